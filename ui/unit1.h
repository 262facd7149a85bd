// The program's one window: five amount fields, the remainder and the
// verdict, and the commands Calculate, Exit and Reset.
//
// The controls and their settings come from the stored layout (unit1.ui);
// this class holds only the three commands, which the layout names in each
// button's OnClick. The window keeps nothing but the texts of its fields.
#pragma once

#include "toolkit/tform.h"
#include "ui_unit1.h"

class TForm1 : public TForm {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* owner = nullptr);
  ~TForm1() override;

 public Q_SLOTS:
  void Button1Click(QObject* Sender);  // Calculate
  void Button2Click(QObject* Sender);  // Exit
  void Button3Click(QObject* Sender);  // Reset

 private:
  Ui::TFORM1 ui_;
};

// The main window, while it exists: the application creates it into here,
// and it empties this as it is destroyed.
extern TForm1* Form1;
