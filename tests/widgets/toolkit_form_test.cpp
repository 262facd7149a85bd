// The toolkit's form and application behaviour on small forms built for the
// test: binding OnClick by name, the failure display, the last-resort path,
// and labels that keep clear of their neighbours with a substitute font.
#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "base/exception.h"
#include "box_watcher.h"
#include "toolkit/failure/box.h"
#include "toolkit/failure/texts.h"
#include "toolkit/tapplication.h"
#include "toolkit/tbutton.h"
#include "toolkit/tedit.h"
#include "toolkit/text/pixelsperinch.h"
#include "toolkit/text/textmetrics.h"
#include "toolkit/tform.h"
#include "toolkit/tlabel.h"

namespace {

// A form with one button whose OnClick names `handler`; Press() runs `action`.
class ProbeForm : public TForm {
  Q_OBJECT

 public:
  ProbeForm(const QString& handler, std::function<void()> action)
      : action_(std::move(action)), button_(new TButton(this)) {
    button_->setObjectName(QStringLiteral("Button1"));
    button_->setOnClick(handler);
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
    label->setParentFont(false);
    label->setFontName(family);
    label->setFontHeight(-20);
    edit->setGeometry(104, 317, 121, 21);
    // The form's own font is whatever the system gives; nothing is scaled.
    setTextHeight(toolkit::LineHeight(font()));
    Loaded();
  }
  TLabel* label;
  TEdit* edit;
};

// A label given its settings before it joins the form.
class LateLabelForm : public TForm {
  Q_OBJECT

 public:
  LateLabelForm() : label(new TLabel) {
    label->setText(QStringLiteral("Доход"));
    label->setParentFont(false);
    label->setFontName(QStringLiteral("Tahoma"));
    label->setFontHeight(-20);
    label->setFontColor(QColor(Qt::blue));
    label->setParent(this);
    setTextHeight(toolkit::LineHeight(font()));
    Loaded();
  }
  TLabel* label;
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
  void failureSentenceReadsLeftToRight_data();
  void failureSentenceReadsLeftToRight();
  void copyGivesTextWithoutMarks();
  void heldKeyDoesNotCloseBox_data();
  void heldKeyDoesNotCloseBox();
  void keyWithoutTimeClosesBox();
  void longFailureScrollsInALabel();
  void labelKeepsClearOfField();
  void controlKeepsSettingsMadeBeforeJoining();
  void layoutSettingsAreTypedProperties_data();
  void layoutSettingsAreTypedProperties();

 private:
  std::unique_ptr<TApplication> application_;
};

void ToolkitFormTest::initTestCase() {
  application_ = std::make_unique<TApplication>(0, nullptr);
  toolkit::OverrideScreenPixelsPerInch(96);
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

namespace {

// Where the character at `index` of `text` lands on screen: its paragraph
// and its left edge, as Qt lays plain text out in a box's label (every line
// a paragraph, its direction found from the text).
struct Place {
  int paragraph;
  qreal left;
};

QList<Place> PlacesOf(const QString& text) {
  QTextDocument document;
  document.setPlainText(text);
  document.setTextWidth(100000);
  document.size();  // lays the document out
  QList<Place> places;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextLine line = block.layout()->lineAt(0);
    for (int i = 0; i < block.length() - 1; ++i) {
      const qreal a = line.cursorToX(i), b = line.cursorToX(i + 1);
      places.append({block.blockNumber(), std::min(a, b)});
    }
    if (block.next().isValid()) places.append({-1, 0});  // the line break, on no line
  }
  return places;
}

}  // namespace

void ToolkitFormTest::failureSentenceReadsLeftToRight_data() {
  QTest::addColumn<QString>("quoted");

  QTest::newRow("arabic") << QStringLiteral("مرحبا");
  QTest::newRow("hebrew with digits") << QStringLiteral("שלום 12");
  QTest::newRow("latin") << QStringLiteral("abc");
  QTest::newRow("empty") << QString();
  QTest::newRow("right-to-left override") << QStringLiteral("\u202Eabc");
  QTest::newRow("right-to-left embedding, arabic") << QStringLiteral("\u202Bمرحبا");
  QTest::newRow("stray closing isolate, then override") << QStringLiteral("\u2069\u202Eabc");
  QTest::newRow("unclosed right-to-left isolate") << QStringLiteral("\u2067abc");
  QTest::newRow("apostrophe inside, arabic") << QStringLiteral("مر'حبا");
  QTest::newRow("line break inside") << QStringLiteral("\u202Eab\nمرحبا");
}

void ToolkitFormTest::failureSentenceReadsLeftToRight() {
  QFETCH(QString, quoted);
  const QString given =
      QLatin1Char('\'') + quoted + QStringLiteral("' is not a valid integer value.");
  const toolkit::FailureBox box(QStringLiteral("t"), given, nullptr);
  const QString shown = box.text();
  const QList<Place> places = PlacesOf(shown);
  QCOMPARE(places.size(), shown.size());

  // The sentence around the quotation reads left to right in the last line,
  // from the closing apostrophe to the period, and the opening apostrophe
  // starts the first line.
  const qsizetype open = shown.indexOf(QLatin1Char('\''));
  const qsizetype close = shown.lastIndexOf(QLatin1Char('\''));
  for (qsizetype i = close + 1; i < shown.size(); ++i) {
    QCOMPARE(places[i].paragraph, places[close].paragraph);
    QVERIFY2(places[i].left > places[i - 1].left,
             qPrintable(QStringLiteral("character %1 of %2 is out of order").arg(i).arg(shown)));
  }
  // Every character of the quotation stands between its apostrophes (the
  // marks, which take no room, aside).
  for (qsizetype i = open + 1; i < close; ++i) {
    if (shown.at(i).category() == QChar::Other_Format) continue;
    if (places[i].paragraph == places[open].paragraph) {
      QVERIFY2(places[i].left > places[open].left, qPrintable(QString::number(i)));
    }
    if (places[i].paragraph == places[close].paragraph) {
      QVERIFY2(places[i].left < places[close].left, qPrintable(QString::number(i)));
    }
  }
}

void ToolkitFormTest::copyGivesTextWithoutMarks() {
  const QString given = QStringLiteral("'\u202Eمرحبا' is not a valid integer value.");
  toolkit::FailureBox box(QStringLiteral("budget"), given, nullptr);
  QCOMPARE(box.text(), toolkit::FailureDisplayText(given));
  QVERIFY(box.text() != given);
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(),
           QStringLiteral("---------------------------\nbudget\n---------------------------\n") +
               given +
               QStringLiteral("\n---------------------------\nOK\n"
                              "---------------------------\n"));
}

namespace {

// A release and then a press of `key` stamped `time`, sent to the box's
// focused control as the window system hands them on.
void ReleaseAndPress(QMessageBox* box, int key, ulong time, bool flaggedRepeat) {
  QWidget* target = box->focusWidget();
  if (target == nullptr) target = box;
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), flaggedRepeat);
  release.setTimestamp(time);
  QApplication::sendEvent(target, &release);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), flaggedRepeat);
  press.setTimestamp(time);
  QApplication::sendEvent(target, &press);
}

}  // namespace

void ToolkitFormTest::heldKeyDoesNotCloseBox_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<bool>("flagged");  // Qt marks the repeat, or only its time tells
  QTest::newRow("Enter") << int(Qt::Key_Return) << true;
  QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
  QTest::newRow("Esc") << int(Qt::Key_Escape) << true;
  QTest::newRow("space") << int(Qt::Key_Space) << true;
  QTest::newRow("Enter, repeat not flagged") << int(Qt::Key_Return) << false;
  QTest::newRow("Esc, repeat not flagged") << int(Qt::Key_Escape) << false;
}

void ToolkitFormTest::heldKeyDoesNotCloseBox() {
  QFETCH(int, key);
  QFETCH(bool, flagged);
  ProbeForm form(QStringLiteral("Press"), [] { throw EConvertError("'x' is bad"); });
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  bool shownThroughRepeats = false;
  const auto holdKey = [&](QMessageBox* shown) {
    // The key that pressed the command, still held: the X server sends a
    // release and a press of one time for each repeat.
    for (ulong time = 1000; time < 1200; time += 40) ReleaseAndPress(shown, key, time, flagged);
    shownThroughRepeats = shown->isVisible();
  };
  const SeenBox box =
      RunExpectingBox([&] { form.Button()->click(); }, CloseBoxBy::PressEnter, holdKey);
  QVERIFY(box.shown);
  QVERIFY(shownThroughRepeats);
  QCOMPARE(form.presses, 1);
}

void ToolkitFormTest::keyWithoutTimeClosesBox() {
  // With a screen reader listening, Qt's accessibility bridge holds every key
  // for the reader and hands on a copy without its time. The release of the
  // Enter that pressed the command may reach the box, and the Enter that
  // follows must still close it.
  ProbeForm form(QStringLiteral("Press"), [] { throw EConvertError("'x' is bad"); });
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  bool closedByEnter = false;
  const auto pressEnterAsBridged = [&](QMessageBox* shown) {
    ReleaseAndPress(shown, Qt::Key_Return, 0, false);
    closedByEnter = !shown->isVisible();
  };
  const SeenBox box = RunExpectingBox([&] { form.Button()->click(); }, CloseBoxBy::PressEscape,
                                      pressEnterAsBridged);
  QVERIFY(box.shown);
  QVERIFY(closedByEnter);
}

void ToolkitFormTest::longFailureScrollsInALabel() {
  // One word of 5000 digits: longer than a box that fits the screen shows.
  const QString given = QLatin1Char('\'') + QString(5000, QLatin1Char('7')) +
                        QStringLiteral("' is not a valid integer value.");
  toolkit::FailureBox box(QStringLiteral("budget"), given, nullptr);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  auto* pane = box.findChild<QScrollArea*>();
  QVERIFY(pane != nullptr);
  auto* text = qobject_cast<QLabel*>(pane->widget());
  QVERIFY(text != nullptr);
  QVERIFY(!box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->isVisible());

  // A screen reader reads an alert from its labels: the whole text is one.
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(text);
  QVERIFY(read != nullptr);
  QCOMPARE(read->role(), QAccessible::StaticText);
  QCOMPARE(read->text(QAccessible::Name), given);
  QVERIFY(read->state().invisible == false);

  // Broken at the pane's edge inside the word, so it scrolls down only.
  QVERIFY2(text->width() <= pane->viewport()->width(),
           qPrintable(QStringLiteral("%1 > %2").arg(text->width()).arg(pane->viewport()->width())));
  QVERIFY(text->height() > pane->viewport()->height());
  QVERIFY(pane->verticalScrollBar()->isVisible());
  QVERIFY(pane->verticalScrollBar()->maximum() > 0);
  QVERIFY(pane->width() >= 480);
  QVERIFY(pane->height() >= 200 && pane->height() <= 400);
  const QSize screen = box.screen()->availableGeometry().size();
  QVERIFY(box.width() <= screen.width() && box.height() <= screen.height());

  // Clicked into, the pane scrolls by the keys, Ctrl+C copies the box and
  // Enter still closes it.
  QTest::mouseClick(pane->viewport(), Qt::LeftButton);
  QCOMPARE(QApplication::focusWidget(), pane);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
  QVERIFY(pane->verticalScrollBar()->value() > 0);
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), box.CopyText());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QVERIFY(!box.isVisible());
  QCOMPARE(box.result(), int(QMessageBox::Ok));
}

void ToolkitFormTest::controlKeepsSettingsMadeBeforeJoining() {
  LateLabelForm form;
  QCOMPARE(form.label->font().family(), QStringLiteral("Tahoma"));
  QCOMPARE(form.label->font().pixelSize(), 20);
  QCOMPARE(form.label->palette().color(QPalette::WindowText), QColor(Qt::blue));
}

void ToolkitFormTest::layoutSettingsAreTypedProperties_data() {
  QTest::addColumn<QString>("owner");
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("type");
  for (const char* control : {"TLabel", "TEdit", "TButton"}) {
    const QString owner = QString::fromLatin1(control);
    QTest::addRow("%s.ParentFont", control) << owner << "ParentFont" << int(QMetaType::Bool);
    QTest::addRow("%s.FontName", control) << owner << "FontName" << int(QMetaType::QString);
    QTest::addRow("%s.FontHeight", control) << owner << "FontHeight" << int(QMetaType::Int);
    QTest::addRow("%s.FontColor", control) << owner << "FontColor" << int(QMetaType::QColor);
  }
  QTest::newRow("TButton.OnClick") << "TButton"
                                   << "OnClick" << int(QMetaType::QString);
  QTest::newRow("TForm.Color") << "TForm"
                               << "Color" << int(QMetaType::QColor);
  QTest::newRow("TForm.FontName") << "TForm"
                                  << "FontName" << int(QMetaType::QString);
  QTest::newRow("TForm.FontHeight") << "TForm"
                                    << "FontHeight" << int(QMetaType::Int);
  QTest::newRow("TForm.PixelsPerInch") << "TForm"
                                       << "PixelsPerInch" << int(QMetaType::Int);
  QTest::newRow("TForm.TextHeight") << "TForm"
                                    << "TextHeight" << int(QMetaType::Int);
}

// Each setting a layout stores is a declared property of its real type, as
// Designer, uic and a reader of the class see it.
void ToolkitFormTest::layoutSettingsAreTypedProperties() {
  QFETCH(QString, owner);
  QFETCH(QString, name);
  QFETCH(int, type);
  const QHash<QString, const QMetaObject*> classes = {
      {QStringLiteral("TLabel"), &TLabel::staticMetaObject},
      {QStringLiteral("TEdit"), &TEdit::staticMetaObject},
      {QStringLiteral("TButton"), &TButton::staticMetaObject},
      {QStringLiteral("TForm"), &TForm::staticMetaObject}};
  const QMetaObject* meta = classes.value(owner);
  const int index = meta->indexOfProperty(name.toLatin1().constData());
  QVERIFY2(index >= meta->superClass()->propertyCount(), "not declared by the class itself");
  const QMetaProperty property = meta->property(index);
  QCOMPARE(property.metaType().id(), type);
  QVERIFY(property.isWritable());
}

QTEST_MAIN(ToolkitFormTest)
#include "toolkit_form_test.moc"
