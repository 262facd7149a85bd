// The main window through its real widgets: the layout at the design
// resolution and adapted to another, the first focus, the keyboard, the three
// commands, the failure box and where the focus goes after it, resizing,
// accessible names, Qt's own texts in Russian, the 3D edges, and Exit.
#include <QAccessible>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include "box_watcher.h"
#include "form_controls.h"
#include "paste_cases.h"
#include "russian_layout.h"
#include "toolkit/application/qttexts.h"
#include "toolkit/tapplication.h"
#include "toolkit/text/pixelsperinch.h"
#include "toolkit/text/textmetrics.h"
#include "ui/unit1.h"
#include "verdicts.h"

namespace {

// A field selects its text from the event loop, once its focus has been told
// to assistive technology.
QString SelectionOnceTold(const TEdit* field) {
  // Delivers what has already been posted and returns, without waiting for anything new. Read
  // straight after the focus change, selectedText() would still give the state before the field's
  // posted selection.
  QCoreApplication::sendPostedEvents();
  return field->selectedText();
}

// The verdicts come as UTF-8 bytes and are turned into QStrings once, so that every test compares
// with the same text.
const QString kSurplus = QString::fromUtf8(kSurplusVerdict);
const QString kDeficit = QString::fromUtf8(kDeficitVerdict);

}  // namespace

// QtTest calls initTestCase() once, then init(), the test and cleanup() for each test and for each
// row of its table. A test can therefore count on a shown, active window with empty fields and the
// focus in Edit1.
class MainWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();

  void layoutAtDesignResolution_data();
  void layoutAtDesignResolution();
  void windowSettings();
  void layoutAdaptsToScreen_data();
  void layoutAdaptsToScreen();
  void startsEmptyWithCaretInIncome();
  void tabOrderWrapsBothWays();
  void tabIgnoredWithCtrlOrAlt();
  void focusSelectsAllButNotOnMouse();
  void keys_data();
  void keys();
  void caretKeys_data();
  void caretKeys();
  void calculates_data();
  void calculates();
  void failureLeavesWindowAsItWas_data();
  void failureLeavesWindowAsItWas();
  void repeatedCalculateKeepsCaretAndSelection();
  void resultFieldsAreNeverRead();
  void editingDoesNotRecalculate();
  void resetEmptiesEveryField();
  void focusReturnsWhenWindowComesBack();
  void resizingMovesNothing();
  void fieldsAreNamedForScreenReaders_data();
  void fieldsAreNamedForScreenReaders();
  void contextMenuIsRussian();
  void pasteThenCalculate_data();
  void pasteThenCalculate();
  void everyWayOfPastingKeepsFirstLine_data();
  void everyWayOfPastingKeepsFirstLine();
  void edgesInSystemColours_data();
  void edgesInSystemColours();
  void exitEndsApplication();

 private:
  void Activate();
  void Fill(const QStringList& amounts);
  QStringList Texts() const;

  // Owns the application object, and through it the main window: cleanup() resets it and then
  // expects Form1 to be null.
  std::unique_ptr<TApplication> application_;
  // Plain pointers to the window's fields, valid from init() to cleanup(). Index i holds
  // Edit(i+1): 0 to 4 are the income and the four expenses, 5 the remainder and 6 the verdict.
  // Fill() and Texts() rely on this order.
  QList<TEdit*> edits_;
};

void MainWindowTest::initTestCase() {
  // A form takes its scale from this value while it is constructed, so it has to be set before the
  // first init(). Without it the expected pixels would depend on the test machine's screen.
  toolkit::OverrideScreenPixelsPerInch(96);
  // As the program does at start, whatever the test machine's locale.
  QVERIFY(toolkit::LoadQtTranslations(QStringLiteral("ru")));
}

// Every test gets an application and a main window of its own, so no test
// sees what another left behind (a terminated application, texts, a size).
void MainWindowTest::init() {
  application_ = std::make_unique<TApplication>(0, nullptr);
  // CreateForm() fills in the global Form1, which the helpers and tests use from here on. The
  // checks below end init() before a null pointer could be used.
  application_->CreateForm(Form1);
  QVERIFY(Form1 != nullptr);
  QCOMPARE(application_->MainForm(), Form1);
  edits_ = {EditOf(Form1, 1), EditOf(Form1, 2), EditOf(Form1, 3), EditOf(Form1, 4),
            EditOf(Form1, 5), EditOf(Form1, 6), EditOf(Form1, 7)};
  Form1->show();
  // The window has to be active first: in an inactive window setFocus() only notes the wish, and
  // QApplication::focusWidget() would not yet return the field.
  Activate();
  EditOf(Form1, 1)->setFocus(Qt::OtherFocusReason);
}

void MainWindowTest::cleanup() {
  application_.reset();
  // The window went with the application, and the pointer to it with it.
  QVERIFY2(Form1 == nullptr, "Form1 still points at the destroyed window");
  // The fields were destroyed with their window, so the pointers must not stay for a later use;
  // init() fills the list anew.
  edits_.clear();
}

// Activation is a request to the window system, which answers later, hence the wait. A failed
// QVERIFY marks the test as failed but returns only from this helper, so the caller still runs on.
void MainWindowTest::Activate() {
  Form1->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(Form1));
}

// Writes the given texts from Edit1 onwards and leaves the fields beyond them as they are: three
// amounts fill Edit1 to Edit3. The list may hold seven texts at most. setText() needs no focus, so
// filling moves none.
void MainWindowTest::Fill(const QStringList& amounts) {
  for (int i = 0; i < amounts.size(); ++i) edits_[i]->setText(amounts[i]);
}

// All seven texts in field order, so that one comparison covers the results and also shows that no
// amount was touched.
QStringList MainWindowTest::Texts() const {
  QStringList texts;
  for (const TEdit* edit : edits_) texts << edit->text();
  return texts;
}

void MainWindowTest::layoutAtDesignResolution_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("bounds");
  // The labels' widths are measured from their captions; this Tahoma's glyph
  // advances differ from the layout's by up to two pixels.
  QTest::addColumn<int>("widthSlack");

  QTest::newRow("Label1") << "Label1" << QRect(26, 157, 36, 16) << 2;
  QTest::newRow("Label2") << "Label2" << QRect(24, 197, 56, 16) << 2;
  QTest::newRow("Label3") << "Label3" << QRect(24, 237, 47, 16) << 2;
  QTest::newRow("Label4") << "Label4" << QRect(26, 277, 35, 16) << 2;
  // The last two expense rows are not aligned like the first four: Label5 and Label6 start a pixel
  // below their fields, 318 against 317 and 358 against 357.
  QTest::newRow("Label5") << "Label5" << QRect(22, 318, 76, 16) << 2;
  QTest::newRow("Label6") << "Label6" << QRect(24, 358, 47, 16) << 2;
  QTest::newRow("Label7") << "Label7" << QRect(24, 421, 37, 16) << 2;
  QTest::newRow("Edit1") << "Edit1" << QRect(104, 157, 121, 21) << 0;
  QTest::newRow("Edit2") << "Edit2" << QRect(104, 197, 121, 21) << 0;
  QTest::newRow("Edit3") << "Edit3" << QRect(104, 237, 121, 21) << 0;
  QTest::newRow("Edit4") << "Edit4" << QRect(104, 277, 121, 21) << 0;
  QTest::newRow("Edit5") << "Edit5" << QRect(104, 317, 121, 21) << 0;
  QTest::newRow("Edit6") << "Edit6" << QRect(104, 357, 121, 21) << 0;
  QTest::newRow("Edit7") << "Edit7" << QRect(104, 421, 321, 21) << 0;
  QTest::newRow("Button1") << "Button1" << QRect(288, 357, 105, 33) << 0;
  QTest::newRow("Button2") << "Button2" << QRect(368, 576, 105, 30) << 0;
  QTest::newRow("Button3") << "Button3" << QRect(392, 296, 75, 25) << 0;
}

void MainWindowTest::layoutAtDesignResolution() {
  QFETCH(QString, name);
  QFETCH(QRect, bounds);
  QFETCH(int, widthSlack);

  // The lookup is by object name among the window's direct children, whatever their class, so one
  // table serves labels, fields and buttons. The geometry is relative to the window.
  const QRect actual = Find<QWidget>(Form1, name)->geometry();
  QCOMPARE(actual.topLeft(), bounds.topLeft());
  QCOMPARE(actual.height(), bounds.height());
  // A label may be off by two pixels either way: Label1, listed as 36 wide, passes from 34 to 38.
  // Fields and buttons have a slack of 0 and must match exactly.
  QVERIFY2(qAbs(actual.width() - bounds.width()) <= widthSlack,
           qPrintable(QStringLiteral("width %1").arg(actual.width())));
  // No control overlaps another.
  for (QWidget* other : Form1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // The control itself is among the children and would always intersect its own rectangle, so it
    // is left out by name. Rectangles that merely touch do not intersect.
    if (other->objectName() != name) QVERIFY(!other->geometry().intersects(actual));
  }
}

void MainWindowTest::windowSettings() {
  QCOMPARE(Form1->windowTitle(), QStringLiteral("Расчёт бюджета семьи"));
  QCOMPARE(Form1->size(), QSize(568, 729));
  QCOMPARE(Form1->palette().color(QPalette::Window), QColor(192, 220, 192));
  QVERIFY(Form1->autoFillBackground());
  QCOMPARE(Form1->font().family(), QStringLiteral("Tahoma"));
  // Two sizes are in use at 96 pixels per inch: 11 for the window and for the controls that follow
  // it, such as the fields and Button2, and 13 for the labels and Button1, checked in the loop
  // below.
  QCOMPARE(Form1->font().pixelSize(), 11);
  QCOMPARE(EditOf(Form1, 1)->font().pixelSize(), 11);
  QCOMPARE(ButtonOf(Form1, 2)->font().pixelSize(), 11);
  // The casts give the list one element type; labels and buttons together would leave the type of
  // the braced list undecided.
  for (QWidget* control :
       {static_cast<QWidget*>(LabelOf(Form1, 1)), static_cast<QWidget*>(LabelOf(Form1, 7)),
        static_cast<QWidget*>(ButtonOf(Form1, 1))}) {
    QCOMPARE(control->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(control->font().pixelSize(), 13);
    QCOMPARE(control->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  }
  QCOMPARE(LabelOf(Form1, 5)->text(), QStringLiteral("Развлечения"));
  QCOMPARE(ButtonOf(Form1, 1)->text(), QStringLiteral("Расчёт"));
  QCOMPARE(ButtonOf(Form1, 2)->text(), QStringLiteral("Выход"));
  QCOMPARE(ButtonOf(Form1, 3)->text(), QStringLiteral("Сброс"));
  // Seven labels, seven fields and three buttons make 17, so an extra child of the window would
  // show up here even if it had no name.
  QCOMPARE(Form1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 17);
  // No lower bound on the size: resizingMovesNothing() shrinks the window to 300 by 400 and
  // expects to get just that.
  QCOMPARE(Form1->minimumSize(), QSize(0, 0));
  QVERIFY(!QApplication::windowIcon().isNull());
  for (const TEdit* edit : edits_) {
    QVERIFY(!edit->isReadOnly());
    // The last row of pasteThenCalculate_data() depends on this limit, where it cuts a pasted line
    // of 40000 characters.
    QCOMPARE(edit->maxLength(), 32767);
    QCOMPARE(edit->echoMode(), QLineEdit::Normal);
  }
  // In a dialog an auto-default button answers a Return pressed in a field; keys() expects such a
  // Return to run nothing.
  for (const QPushButton* button : {ButtonOf(Form1, 1), ButtonOf(Form1, 2), ButtonOf(Form1, 3)}) {
    QVERIFY(!button->isDefault());
    QVERIFY(!button->autoDefault());
  }
}

void MainWindowTest::layoutAdaptsToScreen_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("bounds");

  // At 120 pixels per inch the window font is 14 px, whose "0" is 17 px high,
  // so every stored edge is scaled by 17/13; fields take their font's height
  // (17 + 8) and labels their caption's (21 at 17 px).
  QTest::newRow("Edit1") << "Edit1" << QRect(136, 205, 158, 25);
  // Edges are scaled and rounded, and sizes follow from them. The left edge 104 becomes 136, the
  // right edge 425 becomes 555.8, so 556, and the width is 556 - 136 = 420. The top edge 421
  // becomes 550.5, so 551.
  QTest::newRow("Edit7") << "Edit7" << QRect(136, 551, 420, 25);
  QTest::newRow("Button1") << "Button1" << QRect(377, 467, 137, 43);
  // This row tells scaled edges from scaled sizes. Button1 and Button2 are both 105 wide in the
  // design; here the edges 368 and 473 become 481 and 619, which makes 138, while 105 scaled by
  // itself would give 137, as Button1 has.
  QTest::newRow("Button2") << "Button2" << QRect(481, 753, 138, 39);
  // The width depends on the caption's glyphs, so -1 marks it as not compared; the test skips
  // negative widths.
  QTest::newRow("Label1 top-left") << "Label1" << QRect(34, 205, -1, 21);
}

void MainWindowTest::layoutAdaptsToScreen() {
  QFETCH(QString, name);
  QFETCH(QRect, bounds);

  // The higher resolution holds only while the form is constructed. It is put back before the
  // first QCOMPARE, because a failed comparison returns at once and would leave 120 in force for
  // every later test.
  toolkit::OverrideScreenPixelsPerInch(120);
  TForm1 form;
  toolkit::OverrideScreenPixelsPerInch(96);
  QCOMPARE(toolkit::LineHeight(form.font()), 17);
  QCOMPARE(form.font().pixelSize(), 14);
  // The window's own size follows the same 17/13: 568 gives 742.8, so 743, and 729 gives 953.3, so
  // 953.
  QCOMPARE(form.size(), QSize(743, 953));
  QCOMPARE(ButtonOf(&form, 1)->font().pixelSize(), 17);
  QCOMPARE(LabelOf(&form, 1)->font().pixelSize(), 17);

  const QRect actual = Find<QWidget>(&form, name)->geometry();
  QCOMPARE(actual.topLeft(), bounds.topLeft());
  QCOMPARE(actual.height(), bounds.height());
  if (bounds.width() >= 0) QCOMPARE(actual.width(), bounds.width());
}

void MainWindowTest::startsEmptyWithCaretInIncome() {
  // A form of its own is needed here: init() has already put the focus into Edit1 of Form1, which
  // would hide where a new window places it by itself.
  TForm1 form;
  QCOMPARE(EditOf(&form, 1)->text(), QString());
  for (const auto* edit : form.findChildren<TEdit*>()) QVERIFY(edit->text().isEmpty());
  form.show();
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QCOMPARE(QApplication::focusWidget(), EditOf(&form, 1));
}

void MainWindowTest::tabOrderWrapsBothWays() {
  // The order starts at Edit2, since init() leaves the focus in Edit1. The tenth Tab, pressed on
  // Button3, has to come round to Edit1 again.
  const QList<QWidget*> order = {EditOf(Form1, 2),   EditOf(Form1, 3),   EditOf(Form1, 4),
                                 EditOf(Form1, 5),   EditOf(Form1, 6),   EditOf(Form1, 7),
                                 ButtonOf(Form1, 1), ButtonOf(Form1, 2), ButtonOf(Form1, 3),
                                 EditOf(Form1, 1)};
  for (QWidget* expected : order) {
    // The key goes to whatever has the focus now, so each step starts from the result of the last
    // one, and a wrong stop is caught where it happens.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), expected);
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), ButtonOf(Form1, 3));
  // Qt usually reports Shift+Tab as Key_Backtab; the step above sends Key_Tab with Shift instead.
  // Both have to lead backwards.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), ButtonOf(Form1, 2));
}

void MainWindowTest::tabIgnoredWithCtrlOrAlt() {
  // The focus is checked after each press, so both passes start from Edit1.
  for (Qt::KeyboardModifier held : {Qt::ControlModifier, Qt::AltModifier}) {
    QTest::keyClick(EditOf(Form1, 1), Qt::Key_Tab, held);
    QCOMPARE(QApplication::focusWidget(), EditOf(Form1, 1));
  }
}

void MainWindowTest::focusSelectsAllButNotOnMouse() {
  Fill({"1000", "200", "300"});
  QTest::keyClick(EditOf(Form1, 1), Qt::Key_Tab);
  // Selected once the focus has been told to assistive technology, from
  // the event loop.
  QCOMPARE(SelectionOnceTold(EditOf(Form1, 2)), QStringLiteral("200"));
  // Going back selects the whole of Edit1 again, and Edit2 has to give up the selection it got a
  // moment ago.
  QTest::keyClick(EditOf(Form1, 2), Qt::Key_Tab, Qt::ShiftModifier);
  QCOMPARE(SelectionOnceTold(EditOf(Form1, 1)), QStringLiteral("1000"));
  // Only the field with the focus shows a selection.
  QVERIFY(!EditOf(Form1, 2)->hasSelectedText());

  // The point lies inside the field, which is 21 pixels high, near its left end. A click places
  // the caret where the user aimed, so selecting everything would undo that.
  QTest::mouseClick(EditOf(Form1, 3), Qt::LeftButton, {}, QPoint(4, 10));
  QCOMPARE(QApplication::focusWidget(), EditOf(Form1, 3));
  QVERIFY(!EditOf(Form1, 3)->hasSelectedText());
}

void MainWindowTest::keys_data() {
  QTest::addColumn<QString>("focused");
  // Key and modifiers travel through the table as plain ints, and keys() casts them back to Qt's
  // types.
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("effect");  // "calculate", "reset" or "none"
  QTest::addColumn<QString>("focusAfter");

  const int none = Qt::NoModifier;
  QTest::newRow("Return on Calculate") << "Button1" << int(Qt::Key_Return) << none << "calculate"
                                       << "Button1";
  // The keypad's Enter has a key code of its own and arrives with KeypadModifier set. That
  // modifier must not count as one held down, while Shift, Ctrl and Alt in the rows below keep the
  // command from running.
  QTest::newRow("keypad Enter on Calculate")
      << "Button1" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "calculate"
      << "Button1";
  QTest::newRow("Space on Calculate") << "Button1" << int(Qt::Key_Space) << none << "calculate"
                                      << "Button1";
  QTest::newRow("Return on Reset") << "Button3" << int(Qt::Key_Return) << none << "reset"
                                   << "Button3";
  QTest::newRow("Shift+Return runs nothing")
      << "Button1" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "none"
      << "Button1";
  QTest::newRow("Ctrl+Return runs nothing")
      << "Button1" << int(Qt::Key_Return) << int(Qt::ControlModifier) << "none"
      << "Button1";
  QTest::newRow("Alt+Return runs nothing")
      << "Button3" << int(Qt::Key_Return) << int(Qt::AltModifier) << "none"
      << "Button3";
  QTest::newRow("Return in a field runs nothing")
      << "Edit1" << int(Qt::Key_Return) << none << "none"
      << "Edit1";
  QTest::newRow("Return in the verdict field") << "Edit7" << int(Qt::Key_Return) << none << "none"
                                               << "Edit7";
  QTest::newRow("Esc in a field") << "Edit2" << int(Qt::Key_Escape) << none << "none"
                                  << "Edit2";
  QTest::newRow("Esc on a button") << "Button1" << int(Qt::Key_Escape) << none << "none"
                                   << "Button1";
  // On a button the arrows walk the tab order: Right and Down go to the next control, Left and Up
  // to the one before.
  QTest::newRow("Right from a button") << "Button1" << int(Qt::Key_Right) << none << "none"
                                       << "Button2";
  QTest::newRow("Down from a button") << "Button2" << int(Qt::Key_Down) << none << "none"
                                      << "Button3";
  // The control before Button1 in the tab order is Edit7, so the arrows lead from the buttons back
  // into the fields.
  QTest::newRow("Left from a button") << "Button1" << int(Qt::Key_Left) << none << "none"
                                      << "Edit7";
  QTest::newRow("Up from a button") << "Button1" << int(Qt::Key_Up) << none << "none"
                                    << "Edit7";
  // Button3 is last in the tab order, so the walk wraps to Edit1 just as Tab does.
  QTest::newRow("Right wraps from last") << "Button3" << int(Qt::Key_Right) << none << "none"
                                         << "Edit1";
  QTest::newRow("Right in a field moves the caret")
      << "Edit1" << int(Qt::Key_Right) << none << "none"
      << "Edit1";
  QTest::newRow("Up in a field moves the caret") << "Edit2" << int(Qt::Key_Up) << none << "none"
                                                 << "Edit2";
  // Button1 comes next in the tab order, yet the focus stays: in a field the arrows belong to the
  // caret, even at the end of its text.
  QTest::newRow("Down in the last field moves the caret")
      << "Edit7" << int(Qt::Key_Down) << none << "none"
      << "Edit7";
}

void MainWindowTest::keys() {
  QFETCH(QString, focused);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, effect);
  QFETCH(QString, focusAfter);

  const QStringList amounts = {"1000", "100", "100", "100", "100"};
  Fill(amounts);
  // The focus comes as if by Tab, the way a keyboard user would reach the control.
  Find<QWidget>(Form1, focused)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

  // The base case is that nothing ran: the amounts stand and both results are empty. Calculate
  // adds 1000 - 4 * 100 = 600 and the surplus verdict; Reset leaves seven empty texts.
  QStringList expected = amounts + QStringList{"", ""};
  if (effect == QLatin1String("calculate")) expected = amounts + QStringList{"600", kSurplus};
  if (effect == QLatin1String("reset")) expected = QStringList(7, QString());
  QCOMPARE(Texts(), expected);
  QCOMPARE(QApplication::focusWidget(), Find<QWidget>(Form1, focusAfter));
}

void MainWindowTest::caretKeys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<int>("caret");
  QTest::addColumn<QString>("selected");

  // From the caret between "12" and "34" of "1234".
  const int none = Qt::NoModifier;
  const int shift = Qt::ShiftModifier;
  QTest::newRow("Left") << int(Qt::Key_Left) << none << 1 << "";
  QTest::newRow("Right") << int(Qt::Key_Right) << none << 3 << "";
  QTest::newRow("Up moves back like Left") << int(Qt::Key_Up) << none << 1 << "";
  QTest::newRow("Down moves on like Right") << int(Qt::Key_Down) << none << 3 << "";
  // With Shift the caret moves as without it, and the character passed over is selected: from
  // position 2 back to 1 that is "2", and on to 3 it is "3".
  QTest::newRow("Shift+Up selects back") << int(Qt::Key_Up) << shift << 1 << "2";
  QTest::newRow("Shift+Down selects on") << int(Qt::Key_Down) << shift << 3 << "3";
  QTest::newRow("keypad Up") << int(Qt::Key_Up) << int(Qt::KeypadModifier) << 1 << "";
}

void MainWindowTest::caretKeys() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(int, caret);
  QFETCH(QString, selected);

  EditOf(Form1, 2)->setText(QStringLiteral("1234"));
  // Focus given with the mouse as its reason does not make the field select its text, so the caret
  // set on the next line stands alone. With the Tab reason the field would select all of "1234".
  EditOf(Form1, 2)->setFocus(Qt::MouseFocusReason);
  EditOf(Form1, 2)->setCursorPosition(2);
  QTest::keyClick(EditOf(Form1, 2), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  QCOMPARE(EditOf(Form1, 2)->cursorPosition(), caret);
  QCOMPARE(EditOf(Form1, 2)->selectedText(), selected);
  // The arrow must neither change the text nor leave the field, which the focus check below
  // completes.
  QCOMPARE(EditOf(Form1, 2)->text(), QStringLiteral("1234"));
  QCOMPARE(QApplication::focusWidget(), EditOf(Form1, 2));
}

void MainWindowTest::calculates_data() {
  QTest::addColumn<QStringList>("amounts");
  QTest::addColumn<QString>("remainder");
  QTest::addColumn<QString>("verdict");

  // 1000 - 200 - 300 - 100 - 400 = 0, and a remainder of zero gets the deficit verdict: a surplus
  // has to be above zero.
  QTest::newRow("exactly even is a deficit")
      << QStringList{"1000", "200", "300", "100", "400"} << "0" << kDeficit;
  QTest::newRow("surplus") << QStringList{"1000", "100", "100", "100", "100"} << "600" << kSurplus;
  QTest::newRow("deficit") << QStringList{"1000", "1500", "0", "0", "0"} << "-500" << kDeficit;
  // "$64" and "0x0A" are hexadecimal, 100 and 10, and blanks in front are allowed. The sum is 100
  // - 5 - 10 - 0 + 1 = 86, as taking away -1 adds one.
  QTest::newRow("blanks before and hex")
      << QStringList{"  $64", "+5", "0x0A", "000", "-1"} << "86" << kSurplus;
  // Each amount fits a signed 32-bit integer, but 2147483647 + 1 does not; arithmetic in 32 bits
  // would overflow here.
  QTest::newRow("remainder beyond 32 bits stays exact")
      << QStringList{"2147483647", "-1", "0", "0", "0"} << "2147483648" << kSurplus;
}

void MainWindowTest::calculates() {
  QFETCH(QStringList, amounts);
  QFETCH(QString, remainder);
  QFETCH(QString, verdict);

  Fill(amounts);
  ButtonOf(Form1, 1)->setFocus(Qt::TabFocusReason);
  QTest::mouseClick(ButtonOf(Form1, 1), Qt::LeftButton);
  // The amounts are compared too: they have to stay as typed, "  $64" included, and not be
  // rewritten as the numbers they were read as.
  QCOMPARE(Texts(), (amounts + QStringList{remainder, verdict}));
  QCOMPARE(QApplication::focusWidget(), ButtonOf(Form1, 1));
}

void MainWindowTest::failureLeavesWindowAsItWas_data() {
  QTest::addColumn<QStringList>("amounts");
  QTest::addColumn<QString>("message");

  // With five empty fields the message can only quote '', so this row shows that an empty text is
  // refused and not taken as zero.
  QTest::newRow("all empty: income quoted")
      << QStringList{"", "", "", "", ""} << "'' is not a valid integer value.";
  QTest::newRow("clothing not a number")
      << QStringList{"1000", "200", "abc", "100", "400"} << "'abc' is not a valid integer value.";
  // The amounts are read in field order and the first bad one ends the calculation, so only 'abc'
  // is reported and 'xyz' is not.
  QTest::newRow("first of two bad texts")
      << QStringList{"abc", "xyz", "0", "0", "0"} << "'abc' is not a valid integer value.";
  // The text reaches the message unchanged and the box is set to plain text, so the tags are read
  // as characters and not shown as bold.
  QTest::newRow("markup quoted literally")
      << QStringList{"<b>1</b>", "0", "0", "0", "0"} << "'<b>1</b>' is not a valid integer value.";
  // Blanks are treated differently at the two ends: "  $64" is accepted in calculates_data(),
  // while "100 " is refused. The quotation marks make the blank visible in the message.
  QTest::newRow("trailing blank quoted")
      << QStringList{"100 ", "0", "0", "0", "0"} << "'100 ' is not a valid integer value.";
  QTest::newRow("cyrillic quoted")
      << QStringList{"сто", "0", "0", "0", "0"} << "'сто' is not a valid integer value.";
}

void MainWindowTest::failureLeavesWindowAsItWas() {
  QFETCH(QStringList, amounts);
  QFETCH(QString, message);

  // Earlier results stay, even though they no longer match the amounts.
  EditOf(Form1, 6)->setText(QStringLiteral("600"));
  EditOf(Form1, 7)->setText(kSurplus);
  Fill(amounts);
  ButtonOf(Form1, 1)->setFocus(Qt::TabFocusReason);

  // The box runs a loop of its own inside this key press, so keyClick() returns only after the box
  // has closed. The watcher copies the box's properties and clicks OK from within that loop.
  const SeenBox box = RunExpectingBox([] { QTest::keyClick(ButtonOf(Form1, 1), Qt::Key_Return); });
  QVERIFY(box.shown);
  QCOMPARE(box.text, message);
  QCOMPARE(box.title, application_->Title());
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
  QCOMPARE(box.buttonTexts, QStringList{QStringLiteral("OK")});  // with Qt's Russian loaded
  QCOMPARE(box.format, Qt::PlainText);
  QCOMPARE(box.modality, Qt::ApplicationModal);
  // The box belongs to the main window, so it stays above it.
  QCOMPARE(box.owner, Form1);

  // A failed calculation writes nothing, neither clearing the old results nor storing a partial
  // one: the 600 and the verdict put in above are still there.
  QCOMPARE(Texts(), (amounts + QStringList{"600", kSurplus}));
  // The window becomes active again only some time after the box has closed, and until then no
  // widget of it is reported as having the focus.
  QVERIFY(QTest::qWaitForWindowActive(Form1));
  QCOMPARE(QApplication::focusWidget(), ButtonOf(Form1, 1));
}

void MainWindowTest::repeatedCalculateKeepsCaretAndSelection() {
  Fill({"1000", "100", "100", "100", "100"});
  ButtonOf(Form1, 1)->click();
  // Selects four characters starting at index 3, which is why mid(3, 4) of the verdict is expected
  // below. The two fields are set apart: one keeps a selection, the other a bare caret.
  EditOf(Form1, 7)->setSelection(3, 4);
  EditOf(Form1, 6)->setCursorPosition(1);
  // The same amounts give the same texts. QLineEdit::setText() would drop the selection and send
  // the caret to the end even for an equal text, so the second run must leave both as they were.
  ButtonOf(Form1, 1)->click();
  QCOMPARE(EditOf(Form1, 7)->selectionStart(), 3);
  QCOMPARE(EditOf(Form1, 7)->selectedText(), kSurplus.mid(3, 4));
  QCOMPARE(EditOf(Form1, 6)->cursorPosition(), 1);
}

void MainWindowTest::resultFieldsAreNeverRead() {
  // "not read" and "free text" are no numbers: if the calculation read its own result fields, it
  // would fail instead of writing 600 over them.
  Fill({"1000", "100", "100", "100", "100", "not read", "free text"});
  ButtonOf(Form1, 1)->click();
  QCOMPARE(EditOf(Form1, 6)->text(), QStringLiteral("600"));
  QCOMPARE(EditOf(Form1, 7)->text(), kSurplus);
}

void MainWindowTest::editingDoesNotRecalculate() {
  Fill({"1000", "100", "100", "100", "100"});
  ButtonOf(Form1, 1)->click();
  EditOf(Form1, 1)->setFocus();
  // Selecting the old text makes the typed "50" replace it; otherwise the digits would be added to
  // "1000".
  EditOf(Form1, 1)->selectAll();
  QTest::keyClicks(EditOf(Form1, 1), "50");
  QCOMPARE(EditOf(Form1, 1)->text(), QStringLiteral("50"));
  // 50 - 400 would be a deficit, so the old surplus proves that nothing was calculated while
  // typing.
  QCOMPARE(EditOf(Form1, 6)->text(), QStringLiteral("600"));
  QCOMPARE(EditOf(Form1, 7)->text(), kSurplus);
}

void MainWindowTest::resetEmptiesEveryField() {
  Fill({"1", "2", "3", "4", "5", "6", "7"});
  EditOf(Form1, 4)->setFocus(Qt::TabFocusReason);
  QTest::mouseClick(ButtonOf(Form1, 3), Qt::LeftButton);
  // QStringList(7) holds seven null strings, which compare equal to empty ones.
  QCOMPARE(Texts(), QStringList(7));
  // A click on a push button takes the focus, as on any desktop; Reset
  // itself moves none: Space on the focused button keeps it there.
  ButtonOf(Form1, 3)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(ButtonOf(Form1, 3), Qt::Key_Space);
  QCOMPARE(Texts(), QStringList(7));
  QCOMPARE(QApplication::focusWidget(), ButtonOf(Form1, 3));
}

void MainWindowTest::focusReturnsWhenWindowComesBack() {
  Fill({"", "", "987"});
  EditOf(Form1, 3)->setFocus(Qt::TabFocusReason);
  QCOMPARE(SelectionOnceTold(EditOf(Form1, 3)), QStringLiteral("987"));
  QWidget other;
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  // An inactive window shows no selection.
  QVERIFY(!EditOf(Form1, 3)->hasSelectedText());
  // Nothing sets the focus here: the window has to give it back to the field it was in. The text
  // is then selected again, as when the field is reached by Tab.
  Activate();
  QCOMPARE(QApplication::focusWidget(), EditOf(Form1, 3));
  QCOMPARE(SelectionOnceTold(EditOf(Form1, 3)), QStringLiteral("987"));
}

void MainWindowTest::resizingMovesNothing() {
  const QRect button2 = ButtonOf(Form1, 2)->geometry();
  const QRect edit7 = EditOf(Form1, 7)->geometry();
  // One size below the design's 568 by 729 and one above. At 300 by 400 Button2, whose corner is
  // at 368, 576, lies wholly outside the window, and still it must not move nor scroll bars
  // appear.
  for (const QSize size : {QSize(300, 400), QSize(900, 1000)}) {
    Form1->resize(size);
    // Gives the event loop a turn, so that a layout pass put off until later would have happened
    // before the positions are read.
    QTest::qWait(1);
    QCOMPARE(Form1->size(), size);
    QCOMPARE(ButtonOf(Form1, 2)->geometry(), button2);
    QCOMPARE(EditOf(Form1, 7)->geometry(), edit7);
    QVERIFY(Form1->findChildren<QScrollBar*>().isEmpty());
  }
}

void MainWindowTest::fieldsAreNamedForScreenReaders_data() {
  QTest::addColumn<int>("field");
  QTest::addColumn<QString>("name");
  const QStringList names = {"Доход",       "Продукты", "Одежда", "Учёба",
                             "Развлечения", "Остаток",  "Вывод"};
  for (int i = 0; i < names.size(); ++i) {
    // The names are listed in field order, so index i belongs to the field numbered i + 1, in the
    // row's name as well as in its first column.
    QTest::addRow("Edit%d", i + 1) << i + 1 << names[i];
  }
}

void MainWindowTest::fieldsAreNamedForScreenReaders() {
  QFETCH(int, field);
  QFETCH(QString, name);
  // Asks for the name the way assistive technology gets it. The interface belongs to Qt's own
  // cache and must not be deleted here.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(EditOf(Form1, field));
  QVERIFY(accessible != nullptr);
  QCOMPARE(accessible->role(), QAccessible::EditableText);
  QCOMPARE(accessible->text(QAccessible::Name), name);
  // The field's label says the same thing on screen.
  const auto* label = Form1->findChild<QLabel*>(QStringLiteral("Label%1").arg(field));
  QCOMPARE(label->text(), name);
}

void MainWindowTest::contextMenuIsRussian() {
  // The field's own menu, as a right click opens it.
  TEdit* income = EditOf(Form1, 1);
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4),
                          income->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(income, &click);
  // The menu is a child of the field and is there as soon as sendEvent() returns, since that call
  // delivers the event directly. The pointer takes it over and deletes it when the test ends,
  // before the field goes.
  const std::unique_ptr<QMenu> menu(income->findChild<QMenu*>());
  QVERIFY(menu != nullptr);
  QStringList captions;
  for (const QAction* action : menu->actions()) {
    // An action's text may carry its shortcut after a tab, as in "Ctrl+V". Those Latin letters are
    // not part of the caption and would fail the check below.
    if (!action->isSeparator()) captions << action->text().section(QLatin1Char('\t'), 0, 0);
  }
  // Undo, Redo, Cut, Copy, Paste, Delete, Select All.
  QCOMPARE(captions.size(), 7);
  static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
  static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
  for (const QString& caption : captions) {
    // Both halves are needed: without Latin letters alone an empty caption would pass, and with
    // Cyrillic ones alone a half-translated caption would.
    QVERIFY2(!caption.contains(latin) && caption.contains(cyrillic), qPrintable(caption));
  }
}

// The number of results tells the outcomes apart: two texts are the remainder and the verdict, a
// single one is the message of the failure box. The expenses come to 400, so a kept "12" gives 12
// - 400 = -388.
void MainWindowTest::pasteThenCalculate_data() {
  QTest::addColumn<QString>("clipboard");
  QTest::addColumn<QString>("pasted");       // the income field's text after Ctrl+V
  QTest::addColumn<QStringList>("results");  // remainder and verdict, or the box's text

  // The calculation of each line the paste rule keeps, with 100 for each
  // expense.
  const auto results = [](const QString& kept) {
    if (kept == QLatin1String("1000")) return QStringList{"600", kSurplus};
    if (kept == QLatin1String("100")) return QStringList{"-300", kDeficit};
    if (kept == QLatin1String("12")) return QStringList{"-388", kDeficit};
    return QStringList{"'" + kept + "' is not a valid integer value."};
  };
  // The pasting cases come from a shared list; what this table adds is the calculation that
  // follows from the line each one keeps.
  for (const PasteCase& paste : PasteCases()) {
    QTest::newRow(paste.name) << paste.pasted << paste.kept << results(paste.kept);
  }
  // The field's length limit takes the first 32767 characters of the line:
  // all zeros, without the 1000 at its end.
  QTest::newRow("40000-character first line")
      << QString(39996, QLatin1Char('0')) + QStringLiteral("1000\n5")
      << QString(32767, QLatin1Char('0')) << QStringList{"-400", kDeficit};
}

void MainWindowTest::pasteThenCalculate() {
  QFETCH(QString, clipboard);
  QFETCH(QString, pasted);
  QFETCH(QStringList, results);

  Fill({"", "100", "100", "100", "100"});
  QGuiApplication::clipboard()->setText(clipboard);
  EditOf(Form1, 1)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(EditOf(Form1, 1), Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(EditOf(Form1, 1)->text(), pasted);

  ButtonOf(Form1, 1)->setFocus(Qt::TabFocusReason);
  // The run is watched in every row, also where no box is expected. If none shows, the command
  // simply returns and box.shown stays false.
  const SeenBox box = RunExpectingBox([] { QTest::keyClick(ButtonOf(Form1, 1), Qt::Key_Return); });
  QCOMPARE(box.shown, results.size() == 1);
  if (box.shown) {
    QCOMPARE(box.text, results[0]);
    // After a failure nothing was written, so the two result fields, empty from the start, are
    // what the last comparison has to find.
    results = QStringList{"", ""};
  }
  QCOMPARE(Texts(), (QStringList{pasted, "100", "100", "100", "100"} + results));
}

void MainWindowTest::everyWayOfPastingKeepsFirstLine_data() {
  QTest::addColumn<QString>("way");
  for (const char* way : {"Ctrl+V", "Shift+Insert", "Ctrl+М in the layout ru alone",
                          "the context menu's Вставить", "a drop"}) {
    // The text is both the row's name and the value the test branches on, so a change of wording
    // here has to be made in the test's comparisons too.
    QTest::newRow(way) << way;
  }
}

void MainWindowTest::everyWayOfPastingKeepsFirstLine() {
  QFETCH(QString, way);

  Fill({"", "100", "100", "100", "100"});
  // The line ends in a carriage return and a line feed. Both have to go: one left behind would
  // make the text differ from "1000" below.
  QGuiApplication::clipboard()->setText(QStringLiteral("1000\r\n"));
  TEdit* income = EditOf(Form1, 1);
  income->setFocus(Qt::TabFocusReason);
  if (way == QLatin1String("Ctrl+V")) {
    QTest::keyClick(income, Qt::Key_V, Qt::ControlModifier);
  } else if (way == QLatin1String("Shift+Insert")) {
    QTest::keyClick(income, Qt::Key_Insert, Qt::ShiftModifier);
  } else if (way.startsWith(QStringLiteral("Ctrl+М"))) {
    // The Cyrillic М sits on the key that carries V in a Latin layout, so the shortcut has to be
    // found by the key and not by the letter it types.
    PressRussian(income, Qt::ControlModifier | Qt::Key_V);
  } else if (way.startsWith(QLatin1String("the context menu"))) {
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4),
                            income->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(income, &click);
    auto* menu = income->findChild<QMenu*>();
    QVERIFY(menu != nullptr);
    QAction* paste = nullptr;
    for (QAction* action : menu->actions()) {
      // The caption is stripped of its shortcut and of the ampersand that marks its access key, so
      // the comparison does not depend on where the translation puts that mark.
      QString caption = action->text().section(QLatin1Char('\t'), 0, 0);
      if (caption.remove(QLatin1Char('&')) == QStringLiteral("Вставить")) paste = action;
    }
    QVERIFY(paste != nullptr);
    paste->trigger();
    // Triggering an action from code does not close its menu, and an open popup would go on taking
    // the input.
    menu->close();
  } else {
    // The last branch accepts only the drop, so a way added to the table without a branch of its
    // own fails here instead of being tested as a drop.
    QCOMPARE(way, QStringLiteral("a drop"));
    QMimeData dragged;
    // The event keeps only a pointer to this data, so the data is declared first and outlives it.
    dragged.setText(QGuiApplication::clipboard()->text());
    QDropEvent drop(QPointF(4, 10), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    // The window hands a drop to the field's own handler (Qt's application
    // object passes one on only while a drag is under way).
    static_cast<QObject*>(income)->event(&drop);
    QVERIFY(drop.isAccepted());
  }
  QCOMPARE(income->text(), QStringLiteral("1000"));
  // The calculation confirms that the pasted text is a clean number: 1000 - 400 = 600, without a
  // failure box.
  ButtonOf(Form1, 1)->click();
  QCOMPARE(Texts(), (QStringList{"1000", "100", "100", "100", "100", "600", kSurplus}));
}

void MainWindowTest::edgesInSystemColours_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<QList<int>>("roles");  // outer then inner line: top-left, bottom-right

  // A sunken field edge and a raised button edge, in the system's 3D colours.
  QTest::newRow("field") << "Edit1"
                         << QList<int>{QPalette::Dark, QPalette::Light, QPalette::Shadow,
                                       QPalette::Button};
  // The result fields have the same edge as the fields for the amounts.
  QTest::newRow("result field") << "Edit7"
                                << QList<int>{QPalette::Dark, QPalette::Light, QPalette::Shadow,
                                              QPalette::Button};
  // Raised is the reverse of sunken: the light comes at the top left and the shadows at the bottom
  // right.
  QTest::newRow("button") << "Button1"
                          << QList<int>{QPalette::Light, QPalette::Shadow, QPalette::Button,
                                        QPalette::Dark};
}

void MainWindowTest::edgesInSystemColours() {
  QFETCH(QString, control);
  QFETCH(QList<int>, roles);

  QWidget* widget = Find<QWidget>(Form1, control);
  const QImage image = widget->grab().toImage();
  const int right = image.width() - 1, bottom = image.height() - 1;
  // The probes sit in the middle of each side, away from the corners, where lines of two colours
  // meet.
  const int midX = image.width() / 2, midY = image.height() / 2;
  // The colours are taken from the application's palette, not from the window's, which has a
  // background of its own.
  const QPalette system = QApplication::palette();
  const QColor form = Form1->palette().color(QPalette::Window);
  const auto expect = [&](int at) { return system.color(QPalette::ColorRole(roles[at])); };
  struct Line {
    QPoint point;
    int role;
  };
  // Each role is looked for on two sides, left and top or right and bottom. In an image of 121 by
  // 21, role 0 is read at (0, 10) and (60, 0), role 1 at (120, 10) and (60, 20), and the inner
  // roles 2 and 3 one pixel further in.
  const Line lines[] = {
      {{0, midY}, 0}, {{midX, 0}, 0}, {{right, midY}, 1},     {{midX, bottom}, 1},
      {{1, midY}, 2}, {{midX, 1}, 2}, {{right - 1, midY}, 3}, {{midX, bottom - 1}, 3},
  };
  for (const Line& line : lines) {
    const QColor seen = image.pixelColor(line.point);
    // Checked first, because the window's colour at this point means that no edge was drawn there
    // at all; the message then says where.
    QVERIFY2(seen != form,
             qPrintable(
                 QStringLiteral("window colour at %1,%2").arg(line.point.x()).arg(line.point.y())));
    QCOMPARE(seen.name(), expect(line.role).name());
  }
}

void MainWindowTest::exitEndsApplication() {
  // Shows that the flag was not set from the start, so that the check after the key press proves
  // something.
  QVERIFY(!application_->Terminated());
  ButtonOf(Form1, 2)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(ButtonOf(Form1, 2), Qt::Key_Return);
  QVERIFY(application_->Terminated());
  // The window stays until the application has ended.
  QVERIFY(Form1->isVisible());
}

// Creates a full QApplication, which the widgets, the clipboard and the focus checks need.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
