// The entry field's pasting and editing shortcuts: what a paste keeps of a
// text, a paste as one undo step, a drop, and the shortcuts (the context
// menu's among them) pressed in a Russian layout with no Latin group, as the
// X server delivers those presses; the failure box's Ctrl+C there too.
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "paste_cases.h"
#include "russian_layout.h"
#include "toolkit/editing/pastedline.h"
#include "toolkit/editing/shortcutkey.h"
#include "toolkit/failure/box.h"
#include "toolkit/tedit.h"

namespace {

// What an editing command leaves behind.
struct EditState {
  QString text;
  QString selected;
  int caret = 0;
  QString clipboard;
  bool operator==(const EditState&) const = default;
};

char* toString(const EditState& state) {
  return QTest::toString(QStringLiteral("text '%1', selected '%2', caret %3, clipboard '%4'")
                             .arg(state.text, state.selected)
                             .arg(state.caret)
                             .arg(state.clipboard));
}

EditState StateOf(const QLineEdit& edit) {
  return {edit.text(), edit.selectedText(), edit.cursorPosition(),
          QGuiApplication::clipboard()->text()};
}

// A field with something for every editing command to do: "12345" with
// "23" selected, one typed character to undo and one undone to redo, and a
// two-line text on the clipboard.
void Prepare(TEdit& edit) {
  edit.setText(QStringLiteral("1234"));
  QTest::keyClicks(&edit, QStringLiteral("5"));
  edit.setCursorPosition(2);
  QTest::keyClicks(&edit, QStringLiteral("6"));
  edit.undo();
  edit.setSelection(1, 2);
  QGuiApplication::clipboard()->setText(QStringLiteral("78\n9"));
}

// The field's own context menu, as a right click opens it.
QMenu* OpenContextMenu(TEdit& edit) {
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4), edit.mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(&edit, &click);
  return edit.findChild<QMenu*>();
}

void CloseMenu(QMenu* menu) {
  menu->close();  // and gone, so the next menu is the only one
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class ToolkitEditTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void cleanup();

  void pastedLine_data();
  void pastedLine();
  void shortcutKey_data();
  void shortcutKey();
  void pasteKeepsFirstLine_data();
  void pasteKeepsFirstLine();
  void pasteIsOneUndoStep_data();
  void pasteIsOneUndoStep();
  void dropKeepsFirstLine_data();
  void dropKeepsFirstLine();
  void dragOverIsAnsweredAsTheDrop_data();
  void dragOverIsAnsweredAsTheDrop();
  void shortcutsInRussianLayout_data();
  void shortcutsInRussianLayout();
  void menuShortcutsInRussianLayout();
  void menuIsQtsOwn_data();
  void menuIsQtsOwn();
  void typingInRussianLayoutUnchanged();
  void failureBoxCopiesInRussianLayout();

 private:
  std::unique_ptr<TEdit> edit_;
};

void ToolkitEditTest::init() {
  edit_ = std::make_unique<TEdit>();
  edit_->resize(200, 21);
  edit_->show();
  edit_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(edit_.get()));
  edit_->setFocus(Qt::MouseFocusReason);
  QGuiApplication::clipboard()->clear();
}

void ToolkitEditTest::cleanup() { edit_.reset(); }

void ToolkitEditTest::pastedLine_data() {
  QTest::addColumn<QString>("pasted");
  QTest::addColumn<QString>("kept");
  for (const PasteCase& paste : PasteCases()) {
    QTest::newRow(paste.name) << paste.pasted << paste.kept;
  }
}

void ToolkitEditTest::pastedLine() {
  QFETCH(QString, pasted);
  QFETCH(QString, kept);
  QCOMPARE(toolkit::PastedLine(pasted), kept);
}

void ToolkitEditTest::shortcutKey_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<uint>("keyCode");
  QTest::addColumn<int>("read");

  const int ctrl = Qt::ControlModifier;
  const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  QTest::newRow("ru: Ctrl+М at V") << int(u'М') << ctrl << 55u << int(Qt::Key_V);
  QTest::newRow("ru: Ctrl+Shift+Я at Z") << int(u'Я') << ctrlShift << 52u << int(Qt::Key_Z);
  QTest::newRow("ru: Ctrl+Ф at A") << int(u'Ф') << ctrl << 38u << int(Qt::Key_A);
  QTest::newRow("ru: Ctrl+Й at Q, first of its row") << int(u'Й') << ctrl << 24u << int(Qt::Key_Q);
  QTest::newRow("ru: Ctrl+З at P, last of its row") << int(u'З') << ctrl << 33u << int(Qt::Key_P);
  QTest::newRow("ru: Ctrl+Д at L") << int(u'Д') << ctrl << 46u << int(Qt::Key_L);
  QTest::newRow("ru: Ctrl+Ь at M") << int(u'Ь') << ctrl << 58u << int(Qt::Key_M);
  QTest::newRow("greek: Ctrl+Ψ at C") << int(u'Ψ') << ctrl << 54u << int(Qt::Key_C);
  QTest::newRow("ru: Ctrl+Х at [ is no letter") << int(u'Х') << ctrl << 34u << int(u'Х');
  QTest::newRow("ru: Ctrl+Ж at ; is no letter") << int(u'Ж') << ctrl << 47u << int(u'Ж');
  QTest::newRow("ru: Ctrl+Б at , is no letter") << int(u'Б') << ctrl << 59u << int(u'Б');
  QTest::newRow("no place known") << int(u'М') << ctrl << 0u << int(u'М');
  QTest::newRow("typing М") << int(u'М') << int(Qt::NoModifier) << 55u << int(u'М');
  QTest::newRow("Shift+М") << int(u'М') << int(Qt::ShiftModifier) << 55u << int(u'М');
  QTest::newRow("ru,us: Qt gives the Latin V") << int(Qt::Key_V) << ctrl << 55u << int(Qt::Key_V);
  QTest::newRow("dvorak: Ctrl+K stays K") << int(Qt::Key_K) << ctrl << 55u << int(Qt::Key_K);
  QTest::newRow("latin-1 letter stays") << int(u'É') << ctrl << 55u << int(u'É');
  QTest::newRow("Ctrl+Insert stays") << int(Qt::Key_Insert) << ctrl << 118u << int(Qt::Key_Insert);
}

void ToolkitEditTest::shortcutKey() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(uint, keyCode);
  QFETCH(int, read);

  const QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), keyCode, 0, 0,
                        QStringLiteral("x"), true, 2);
  QCOMPARE(toolkit::ShortcutKey(press), read);
  const QKeyEvent shortcut = toolkit::ShortcutPress(press);
  QCOMPARE(shortcut.key(), read);
  // The rest of the press is handed on as it came.
  QCOMPARE(shortcut.type(), press.type());
  QCOMPARE(shortcut.modifiers(), press.modifiers());
  QCOMPARE(shortcut.nativeScanCode(), press.nativeScanCode());
  QCOMPARE(shortcut.text(), press.text());
  QCOMPARE(shortcut.isAutoRepeat(), press.isAutoRepeat());
  QCOMPARE(shortcut.count(), press.count());
}

void ToolkitEditTest::pasteKeepsFirstLine_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<QString>("pasted");
  QTest::addColumn<QString>("text");  // the field's "12|" after the paste

  for (const char* way : {"Ctrl+V", "Shift+Insert", "context menu", "Ctrl+М"}) {
    for (const PasteCase& paste : PasteCases()) {
      QTest::addRow("%s: %s", way, paste.name) << way << paste.pasted << "12" + paste.kept;
    }
  }
}

void ToolkitEditTest::pasteKeepsFirstLine() {
  QFETCH(QString, way);
  QFETCH(QString, pasted);
  QFETCH(QString, text);

  edit_->setText(QStringLiteral("12"));
  QGuiApplication::clipboard()->setText(pasted);
  if (way == QLatin1String("Ctrl+V")) {
    QTest::keyClick(edit_.get(), Qt::Key_V, Qt::ControlModifier);
  } else if (way == QLatin1String("Shift+Insert")) {
    QTest::keyClick(edit_.get(), Qt::Key_Insert, Qt::ShiftModifier);
  } else if (way == QStringLiteral("Ctrl+М")) {
    PressRussian(edit_.get(), Qt::ControlModifier | Qt::Key_V);
  } else {
    QCOMPARE(way, QStringLiteral("context menu"));
    QMenu* menu = OpenContextMenu(*edit_);
    QVERIFY(menu != nullptr);
    QAction* paste = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->text().startsWith(QLatin1String("&Paste"))) paste = action;
    }
    QVERIFY(paste != nullptr);
    paste->trigger();
    CloseMenu(menu);
  }
  QCOMPARE(edit_->text(), text);
  QCOMPARE(edit_->cursorPosition(), text.size());
  // The clipboard keeps what it had.
  QCOMPARE(QGuiApplication::clipboard()->text(), pasted);
}

void ToolkitEditTest::pasteIsOneUndoStep_data() {
  QTest::addColumn<QString>("before");  // the field's text, | the caret, [] the selection
  QTest::addColumn<QString>("typed");

  QTest::newRow("after typing") << ""
                                << "12";
  QTest::newRow("over a selection") << "1[23]4"
                                    << "";
  QTest::newRow("over a selection after typing") << "[1]"
                                                 << "5";
  QTest::newRow("empty field") << ""
                               << "";
  QTest::newRow("caret at the start after typing") << "|9"
                                                   << "8";
}

void ToolkitEditTest::pasteIsOneUndoStep() {
  QFETCH(QString, before);
  QFETCH(QString, typed);

  // Qt's own field pasting the first line alone is the measure: the same
  // steps back and forth, whatever was typed before the paste or after it.
  QString beforePaste;
  const auto history = [&](QLineEdit& edit, const QString& clipboard) {
    QString text = before;
    const qsizetype open = text.indexOf(QLatin1Char('['));
    const qsizetype caret = text.indexOf(QLatin1Char('|'));
    text.remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char('|'));
    edit.setText(text);
    if (caret >= 0) edit.setCursorPosition(int(caret));
    QTest::keyClicks(&edit, typed);
    if (open >= 0) edit.setSelection(int(open), int(before.indexOf(QLatin1Char(']')) - open - 1));
    beforePaste = edit.text();
    QGuiApplication::clipboard()->setText(clipboard);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QStringList seen = {edit.text()};
    QTest::keyClicks(&edit, QStringLiteral("7"));
    for (int i = 0; i < 3; ++i) {
      edit.undo();
      seen << edit.text();
    }
    for (int i = 0; i < 3; ++i) {
      edit.redo();
      seen << edit.text();
    }
    return seen;
  };
  QLineEdit plain;
  const QStringList expected = history(plain, QStringLiteral("34"));
  const QStringList seen = history(*edit_, QStringLiteral("34\r\n56"));
  QCOMPARE(seen, expected);
  // Typing after the paste comes off first, then the paste alone.
  QVERIFY(seen[0].contains(QLatin1String("34")));
  QCOMPARE(seen[1], seen[0]);
  QCOMPARE(seen[2], beforePaste);
}

void ToolkitEditTest::dropKeepsFirstLine_data() {
  QTest::addColumn<QString>("dropped");
  QTest::addColumn<QString>("firstLine");  // null: no text to drop

  QTest::newRow("two lines") << "34\n56"
                             << "34";
  QTest::newRow("NUL") << QStringLiteral("34") + QChar(0) + QStringLiteral("56") << "34";
  QTest::newRow("one line") << "34"
                            << "34";
  QTest::newRow("break first: nothing to drop") << "\n56" << QString();
  QTest::newRow("empty: nothing to drop") << "" << QString();
}

void ToolkitEditTest::dropKeepsFirstLine() {
  QFETCH(QString, dropped);
  QFETCH(QString, firstLine);

  // Qt's own field given the first line alone is the measure: where the
  // text goes, and whether the drop is taken (a move from another program
  // then removes the text there).
  struct Outcome {
    QString text;
    int caret;
    bool accepted;
    Qt::DropAction action;
  };
  const auto dropInto = [](QLineEdit& edit, const QString& text) {
    edit.resize(200, 21);
    edit.setText(QStringLiteral("12"));
    edit.setCursorPosition(0);
    QMimeData data;
    if (!text.isNull()) data.setText(text);
    // Dropped past the end of "12".
    const QPointF end(edit.width() - 4, edit.height() / 2);
    QDropEvent drop(end, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Qt's application object passes a drop on only while a drag is under
    // way; the window hands it to the field's own handler as here.
    static_cast<QObject&>(edit).event(&drop);
    return Outcome{edit.text(), edit.cursorPosition(), drop.isAccepted(), drop.dropAction()};
  };
  QLineEdit plain;
  const Outcome expected = dropInto(plain, firstLine);
  const Outcome seen = dropInto(*edit_, dropped);
  QCOMPARE(seen.text, expected.text);
  QCOMPARE(seen.caret, expected.caret);
  QCOMPARE(seen.accepted, expected.accepted);
  QCOMPARE(seen.action, expected.action);
  QCOMPARE(seen.text, QStringLiteral("12") + firstLine);
}

void ToolkitEditTest::dragOverIsAnsweredAsTheDrop_data() {
  QTest::addColumn<QString>("dragged");
  QTest::addColumn<QString>("firstLine");  // null: no text to drop
  QTest::addColumn<Qt::DropAction>("proposed");

  const std::pair<const char*, Qt::DropAction> actions[] = {{"move", Qt::MoveAction},
                                                            {"copy", Qt::CopyAction}};
  for (const auto& offered : actions) {
    const Qt::DropAction action = offered.second;
    const auto row = [&offered](const char* what) {
      return QByteArray(what) + ", " + offered.first;
    };
    QTest::newRow(row("line break first")) << "\n99" << QString() << action;
    QTest::newRow(row("carriage return first")) << "\r\n99" << QString() << action;
    QTest::newRow(row("paragraph separator first")) << "\u202999" << QString() << action;
    QTest::newRow(row("NUL first"))
        << QString(QChar(0)) + QStringLiteral("99") << QString() << action;
    QTest::newRow(row("empty")) << "" << QString() << action;
    QTest::newRow(row("no text at all")) << QString() << QString() << action;
    QTest::newRow(row("two lines")) << "12\n99"
                                    << "12" << action;
    QTest::newRow(row("one line")) << "12"
                                   << "12" << action;
  }
}

void ToolkitEditTest::dragOverIsAnsweredAsTheDrop() {
  QFETCH(QString, dragged);
  QFETCH(QString, firstLine);
  QFETCH(Qt::DropAction, proposed);

  // What the field answers as a drag comes in and moves over it is what the
  // program the drag comes from is told; Qt's own field given the first line
  // alone is the measure, and the drop that follows gives the same answer.
  struct Answer {
    bool enter;
    bool move;
    Qt::DropAction moveAction;
    bool drop;
    Qt::DropAction dropAction;
    QString text;
  };
  const auto dragInto = [proposed](QLineEdit& edit, const QString& text) {
    edit.resize(200, 21);
    edit.setText(QStringLiteral("55"));
    QMimeData data;
    if (!text.isNull()) data.setText(text);
    const QPoint end(edit.width() - 4, edit.height() / 2);
    // The drag offers the one action, so that it is the one proposed.
    const Qt::DropActions possible = proposed;
    QDragEnterEvent enter(end, possible, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(proposed);
    static_cast<QObject&>(edit).event(&enter);
    QDragMoveEvent move(end, possible, &data, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(proposed);
    static_cast<QObject&>(edit).event(&move);
    QDropEvent drop(QPointF(end), possible, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(proposed);
    static_cast<QObject&>(edit).event(&drop);
    return Answer{enter.isAccepted(), move.isAccepted(), move.dropAction(),
                  drop.isAccepted(),  drop.dropAction(), edit.text()};
  };
  QLineEdit plain;
  const Answer expected = dragInto(plain, firstLine);
  const Answer seen = dragInto(*edit_, dragged);
  QCOMPARE(seen.enter, expected.enter);
  QCOMPARE(seen.move, expected.move);
  QCOMPARE(seen.drop, expected.drop);
  QCOMPARE(seen.text, expected.text);
  // Taken, the move or the copy stays what was proposed.
  QCOMPARE(seen.move, !firstLine.isNull());
  if (seen.move) {
    QCOMPARE(seen.moveAction, proposed);
    QCOMPARE(seen.dropAction, proposed);
    QCOMPARE(seen.text, QStringLiteral("55") + firstLine);
  } else {
    QCOMPARE(seen.text, QStringLiteral("55"));
  }
}

void ToolkitEditTest::shortcutsInRussianLayout_data() {
  QTest::addColumn<QKeyCombination>("chord");

  // Every key the platform binds to the field's editing commands.
  const std::pair<const char*, QKeySequence::StandardKey> commands[] = {
      {"Undo", QKeySequence::Undo},
      {"Redo", QKeySequence::Redo},
      {"Cut", QKeySequence::Cut},
      {"Copy", QKeySequence::Copy},
      {"Paste", QKeySequence::Paste},
      {"Select All", QKeySequence::SelectAll},
      {"Delete", QKeySequence::Delete},
      {"Delete to line end", QKeySequence::DeleteEndOfLine},
      {"Delete line", QKeySequence::DeleteCompleteLine}};
  for (const auto& [name, command] : commands) {
    for (const QKeySequence& binding : QKeySequence::keyBindings(command)) {
      QTest::addRow("%s: %s", name, qPrintable(binding.toString())) << binding[0];
    }
  }
}

void ToolkitEditTest::shortcutsInRussianLayout() {
  QFETCH(QKeyCombination, chord);

  // As with a layout that has Latin letters, where Qt reads the chord by them.
  Prepare(*edit_);
  const EditState before = StateOf(*edit_);
  QTest::keyClick(edit_.get(), chord.key(), chord.keyboardModifiers());
  const EditState latin = StateOf(*edit_);
  QVERIFY(latin != before);

  Prepare(*edit_);
  PressRussian(edit_.get(), chord);
  QCOMPARE(StateOf(*edit_), latin);
}

// Each item as caption, enabled, separator; the icons are the theme's.
QStringList ItemsOf(const QMenu& menu) {
  QStringList items;
  for (const QAction* action : menu.actions()) {
    items << (action->isSeparator() ? QStringLiteral("---")
                                    : action->text() + (action->isEnabled() ? "" : " (off)"));
  }
  return items;
}

void ToolkitEditTest::menuIsQtsOwn_data() {
  QTest::addColumn<QString>("text");  // [] the selection
  QTest::addColumn<bool>("edited");   // typed into, so Undo has a step
  QTest::addColumn<QString>("clipboard");
  QTest::addColumn<bool>("readOnly");

  QTest::newRow("empty, nothing to paste") << "" << false << "" << false;
  QTest::newRow("empty, text to paste") << "" << false << "12" << false;
  QTest::newRow("text, none selected") << "123" << false << "" << false;
  QTest::newRow("part selected") << "1[23]" << false << "4" << false;
  QTest::newRow("all selected") << "[123]" << false << "4" << false;
  QTest::newRow("typed into: undo") << "12" << true << "" << false;
  QTest::newRow("read-only with a selection") << "1[23]" << false << "4" << true;
}

void ToolkitEditTest::menuIsQtsOwn() {
  QFETCH(QString, text);
  QFETCH(bool, edited);
  QFETCH(QString, clipboard);
  QFETCH(bool, readOnly);

  // Qt's own menu, which reads the clipboard to enable Paste, is the measure
  // where the clipboard is the program's own.
  const qsizetype open = text.indexOf(QLatin1Char('['));
  const qsizetype close = text.indexOf(QLatin1Char(']'));
  text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
  if (edited) {
    QTest::keyClicks(edit_.get(), text);
  } else {
    edit_->setText(text);
  }
  if (open >= 0) edit_->setSelection(int(open), int(close - open - 1));
  edit_->setReadOnly(readOnly);
  QGuiApplication::clipboard()->setText(clipboard);

  QMenu* menu = OpenContextMenu(*edit_);
  QVERIFY(menu != nullptr);
  const QStringList items = ItemsOf(*menu);
  CloseMenu(menu);
  const std::unique_ptr<QMenu> qts(edit_->createStandardContextMenu());
  QCOMPARE(items, ItemsOf(*qts));
}

void ToolkitEditTest::menuShortcutsInRussianLayout() {
  // Each shortcut the context menu shows does what its item does, pressed
  // at the keys the menu names.
  QMenu* menu = OpenContextMenu(*edit_);
  QVERIFY(menu != nullptr);
  QStringList shortcuts;
  for (const QAction* action : menu->actions()) {
    const QString shortcut = action->text().section(QLatin1Char('\t'), 1);
    if (!shortcut.isEmpty()) shortcuts << shortcut;
  }
  CloseMenu(menu);
  QCOMPARE(shortcuts.size(), 6);  // Undo, Redo, Cut, Copy, Paste, Select All

  for (const QString& shortcut : std::as_const(shortcuts)) {
    Prepare(*edit_);
    const EditState before = StateOf(*edit_);
    menu = OpenContextMenu(*edit_);
    for (QAction* action : menu->actions()) {
      if (action->text().endsWith(QLatin1Char('\t') + shortcut)) action->trigger();
    }
    CloseMenu(menu);
    const EditState chosen = StateOf(*edit_);
    QVERIFY2(chosen != before, qPrintable(shortcut));

    Prepare(*edit_);
    const QKeySequence keys = QKeySequence::fromString(shortcut, QKeySequence::NativeText);
    QCOMPARE(keys.count(), 1);
    PressRussian(edit_.get(), keys[0]);
    QVERIFY2(StateOf(*edit_) == chosen, qPrintable(shortcut));
  }
}

void ToolkitEditTest::typingInRussianLayoutUnchanged() {
  edit_->setText(QStringLiteral("1"));
  for (const QKeyCombination chord : {QKeyCombination(Qt::Key_V), Qt::ShiftModifier | Qt::Key_Z}) {
    PressRussian(edit_.get(), chord);
  }
  QCOMPARE(edit_->text(), QStringLiteral("1мЯ"));
}

void ToolkitEditTest::failureBoxCopiesInRussianLayout() {
  toolkit::FailureBox box(QStringLiteral("budget"), QStringLiteral("'x' is bad."), nullptr);
  PressRussian(&box, Qt::ControlModifier | Qt::Key_C);
  QVERIFY(QGuiApplication::clipboard()->text().contains(QLatin1String("'x' is bad.")));
}

QTEST_MAIN(ToolkitEditTest)
#include "toolkit_edit_test.moc"
