#include "ui/unit1.h"

#include "budget/budget.h"
#include "toolkit/announce.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* owner) : TForm(owner) {
  setupUi(this);
  Loaded();
}

void TForm1::Button1Click(QObject* /*Sender*/) {
  // A text that is not an amount fails here, before anything is written.
  const TBudgetResult result =
      CalculateBudget(Edit1->Text(), Edit2->Text(), Edit3->Text(), Edit4->Text(), Edit5->Text());
  Edit6->SetText(result.RemainderText);
  Edit7->SetText(result.VerdictText);
  // The focus stays on the button: a user who cannot see the window hears
  // the result in the window's own words, as its labels and fields show it.
  toolkit::Announce(this,
                    Label6->text() + u' ' + Edit6->text() + QStringLiteral(". ") + Edit7->text());
}

void TForm1::Button2Click(QObject* /*Sender*/) { Close(); }

void TForm1::Button3Click(QObject* /*Sender*/) {
  for (TEdit* edit : {Edit7, Edit6, Edit5, Edit4, Edit3, Edit2, Edit1}) edit->SetText(QString());
}
