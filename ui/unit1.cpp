#include "ui/unit1.h"

#include "budget/budget.h"
#include "toolkit/accessible/announce.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* owner) : TForm(owner) {
  ui_.setupUi(this);
  Loaded();
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::Button1Click(QObject* /*Sender*/) {
  // A text that is not an amount fails here, before anything is written.
  const TBudgetResult result =
      CalculateBudget(ui_.Edit1->Text(), ui_.Edit2->Text(), ui_.Edit3->Text(), ui_.Edit4->Text(),
                      ui_.Edit5->Text());
  ui_.Edit6->SetText(result.RemainderText);
  ui_.Edit7->SetText(result.VerdictText);
  // The focus stays on the button: a user who cannot see the window hears
  // the result in the window's own words, as its labels and fields show it.
  toolkit::Announce(this, ui_.Label6->text() + u' ' + ui_.Edit6->text() + QStringLiteral(". ") +
                              ui_.Edit7->text());
}

void TForm1::Button2Click(QObject* /*Sender*/) { Close(); }

void TForm1::Button3Click(QObject* /*Sender*/) {
  for (TEdit* edit :
       {ui_.Edit7, ui_.Edit6, ui_.Edit5, ui_.Edit4, ui_.Edit3, ui_.Edit2, ui_.Edit1}) {
    edit->SetText(QString());
  }
}

// Its meta-object code, compiled here rather than in a file of its own that
// would parse the same Qt headers again.
#include "moc_unit1.cpp"
