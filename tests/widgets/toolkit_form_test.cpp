// The toolkit's form and application behaviour on small forms built for the
// test: binding OnClick by name, the failure display, the last-resort path,
// and labels that keep clear of their neighbours with a substitute font.
#include <QtTest>

#include "base/exception.h"
#include "box_watcher.h"
#include "toolkit/tapplication.h"
#include "toolkit/tbutton.h"
#include "toolkit/tedit.h"
#include "toolkit/textmetrics.h"
#include "toolkit/tform.h"
#include "toolkit/tlabel.h"
#include "toolkit/tscreen.h"

namespace {

// A form with one button whose OnClick names `handler`; Press() runs `action`.
class ProbeForm : public TForm {
  Q_OBJECT

 public:
  ProbeForm(const QString& handler, std::function<void()> action)
      : action_(std::move(action)), button_(new TButton(this)) {
    button_->setObjectName(QStringLiteral("Button1"));
    button_->setProperty("OnClick", handler);
    button_->setGeometry(10, 10, 80, 25);
    Loaded();
  }
  TButton* Button() const { return button_; }
  int presses = 0;

 public Q_SLOTS:
  void Press(QObject* sender) {
    ++presses;
    lastSender = sender;
    if (action_) action_();
  }

 public:
  QObject* lastSender = nullptr;

 private:
  std::function<void()> action_;
  TButton* button_;
};

// A form whose layout names a handler it lacks, so creating it fails.
class BrokenForm : public ProbeForm {
  Q_OBJECT

 public:
  BrokenForm() : ProbeForm(QStringLiteral("Missing"), {}) {}
};

// A label in a font much wider than the layout was made for, next to a field.
class CrowdedForm : public TForm {
  Q_OBJECT

 public:
  explicit CrowdedForm(const QString& family) : label(new TLabel(this)), edit(new TEdit(this)) {
    label->setText(QStringLiteral("Развлечения"));
    label->setGeometry(22, 318, 76, 16);
    label->setProperty("ParentFont", false);
    label->setProperty("FontName", family);
    label->setProperty("FontHeight", -20);
    edit->setGeometry(104, 317, 121, 21);
    // The form's own font is whatever the system gives; nothing is scaled.
    setProperty("TextHeight", toolkit::LineHeight(font()));
    Loaded();
  }
  TLabel* label;
  TEdit* edit;
};

}  // namespace

class ToolkitFormTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void bindsOnClickByName();
  void missingHandlerFailsCreation();
  void startupFailureShowsLastResortAndExitsWithOne();
  void commandFailureShownAsPlainText();
  void abortIsSilent();
  void foreignFailureGoesToLastResortAndLoopGoesOn();
  void failureOutsideTheFamilyIsStillShown();
  void closingAnotherFormDoesNotTerminate();
  void labelKeepsClearOfField();

 private:
  std::unique_ptr<TApplication> application_;
};

void ToolkitFormTest::initTestCase() {
  application_ = std::make_unique<TApplication>(0, nullptr);
  TScreen::OverridePixelsPerInch(96);
}

void ToolkitFormTest::bindsOnClickByName() {
  ProbeForm form(QStringLiteral("Press"), {});
  form.Button()->click();
  form.Button()->click();
  QCOMPARE(form.presses, 2);
  QCOMPARE(form.lastSender, form.Button());
}

void ToolkitFormTest::missingHandlerFailsCreation() {
  try {
    ProbeForm form(QStringLiteral("Pres"), {});
    QFAIL("created");
  } catch (const EReadError& failure) {
    QCOMPARE(QString::fromStdString(failure.Message()),
             QStringLiteral("Error reading Button1.OnClick: ProbeForm has no method Pres"));
  }
}

void ToolkitFormTest::startupFailureShowsLastResortAndExitsWithOne() {
  TApplication* app = application_.get();
  // Whatever the reference held before, a form that cannot be created
  // leaves it empty.
  alignas(BrokenForm) static char stale[sizeof(BrokenForm)];
  BrokenForm* created = reinterpret_cast<BrokenForm*>(stale);
  bool ranOn = false;
  int exitCode = 0;
  const SeenBox box = RunExpectingBox([&] {
    exitCode = app->Execute([&] {
      app->CreateForm(created);
      ranOn = true;
    });
  });
  QCOMPARE(exitCode, 1);
  QVERIFY(!ranOn);
  QVERIFY2(created == nullptr, "the reference still points at the form that failed");
  QCOMPARE(app->MainForm(), nullptr);
  QVERIFY(box.shown);
  QCOMPARE(box.title, QStringLiteral("Application Error"));
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
  QCOMPARE(box.owner, nullptr);
  static const QRegularExpression format(
      QStringLiteral("^Exception EReadError in module toolkit_form_test at [0-9A-F]{8}\\.\\r\\n"
                     "Error reading Button1\\.OnClick: ProbeForm has no method Missing\\.\\r\\n$"));
  QVERIFY2(format.match(box.text).hasMatch(), qPrintable(box.text));
}

void ToolkitFormTest::commandFailureShownAsPlainText() {
  ProbeForm form(QStringLiteral("Press"), [] { throw EConvertError("'<b>1</b>' is bad"); });
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const SeenBox box = RunExpectingBox([&] { form.Button()->click(); });
  QVERIFY(box.shown);
  QCOMPARE(box.title, application_->Title());
  QCOMPARE(box.title, QStringLiteral("toolkit_form_test"));
  QCOMPARE(box.text, QStringLiteral("'<b>1</b>' is bad."));
  QCOMPARE(box.format, Qt::PlainText);
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
  QCOMPARE(box.modality, Qt::ApplicationModal);
  // The command ran once and the form is usable afterwards.
  QCOMPARE(form.presses, 1);
  QVERIFY(form.isEnabled() && form.isVisible());
}

void ToolkitFormTest::abortIsSilent() {
  ProbeForm form(QStringLiteral("Press"), [] { throw EAbort(); });
  // A box would be seen and closed while the command runs; none may show.
  const SeenBox box = RunExpectingBox([&] { form.Button()->click(); });
  QVERIFY(!box.shown);
  QCOMPARE(form.presses, 1);
}

void ToolkitFormTest::foreignFailureGoesToLastResortAndLoopGoesOn() {
  ProbeForm form(QStringLiteral("Press"), [] { throw std::runtime_error("disk"); });
  const SeenBox box = RunExpectingBox([&] { form.Button()->click(); });
  QCOMPARE(box.title, QStringLiteral("Application Error"));
  QVERIFY2(box.text.startsWith(QStringLiteral("Exception std::runtime_error in module ")),
           qPrintable(box.text));
  QVERIFY(box.text.endsWith(QStringLiteral("\r\ndisk.\r\n")));
}

void ToolkitFormTest::failureOutsideTheFamilyIsStillShown() {
  ProbeForm form(QStringLiteral("Press"), [] { throw 42; });
  const SeenBox box = RunExpectingBox([&] { form.Button()->click(); });
  QCOMPARE(box.title, QStringLiteral("Application Error"));
  QVERIFY2(box.text.contains(QStringLiteral("unknown failure.")), qPrintable(box.text));
  QCOMPARE(form.presses, 1);
}

void ToolkitFormTest::closingAnotherFormDoesNotTerminate() {
  // Only the main form ends the application; this one is an ordinary form.
  ProbeForm form(QStringLiteral("Press"), {});
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  form.Close();
  QVERIFY(!form.isVisible());
  QVERIFY(!application_->Terminated());
}

void ToolkitFormTest::labelKeepsClearOfField() {
  CrowdedForm form(QStringLiteral("DejaVu Sans"));
  QVERIFY2(!form.label->geometry().intersects(form.edit->geometry()),
           qPrintable(QStringLiteral("label right edge %1").arg(form.label->geometry().right())));
  QCOMPARE(form.label->geometry().topLeft(), QPoint(22, 318));
  QVERIFY(form.label->font().pixelSize() < 20);
}

QTEST_MAIN(ToolkitFormTest)
#include "toolkit_form_test.moc"
