/*
 * Builds a line field's context menu from the field's state at the time of the call. Whether an
 * entry is enabled is settled then, while its action works on the field as it is when triggered. A
 * read-only field gets only Copy and Select All.
 */
#include "toolkit/editing/editmenu.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QStyleHints>

namespace toolkit {
namespace {

QString Caption(const char* text, QKeySequence::StandardKey key) {
  // Qt's captions, in Qt's translations.
  QString caption = QLineEdit::tr(text);
  if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus) ||
      !QGuiApplication::styleHints()->showShortcutsInContextMenus()) {
    return caption;
  }
  // QMenu shows what follows a tab in its shortcut column, as in "Copy", tab, "Ctrl+C"; a key
  // without a binding adds no tab.
  const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
  return keys.isEmpty() ? caption : caption + QLatin1Char('\t') + keys;
}

QAction* Add(QMenu* menu, const QString& caption, const char* iconName, bool enabled,
             const std::function<void()>& run) {
  QAction* action = menu->addAction(caption);
  action->setEnabled(enabled);
  const QIcon icon = QIcon::fromTheme(QLatin1String(iconName));
  if (!icon.isNull()) action->setIcon(icon);
  // With the menu as context, the connection ends when the menu is destroyed.
  QObject::connect(action, &QAction::triggered, menu, run);
  return action;
}

}  // namespace

QMenu* MakeEditMenu(QLineEdit* field, bool mayPaste, const std::function<void()>& paste) {
  auto* menu = new QMenu(field);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  const bool editable = !field->isReadOnly();
  // Password and other hidden echo modes turn off Cut and Copy, but not Delete.
  const bool shown = field->echoMode() == QLineEdit::Normal;
  const bool selected = field->hasSelectedText();
  if (editable) {
    Add(menu, Caption("&Undo", QKeySequence::Undo), "edit-undo", field->isUndoAvailable(),
        [field] { field->undo(); });
    Add(menu, Caption("&Redo", QKeySequence::Redo), "edit-redo", field->isRedoAvailable(),
        [field] { field->redo(); });
    menu->addSeparator();
    Add(menu, Caption("Cu&t", QKeySequence::Cut), "edit-cut", selected && shown,
        [field] { field->cut(); });
  }
  Add(menu, Caption("&Copy", QKeySequence::Copy), "edit-copy", selected && shown,
      [field] { field->copy(); });
  if (editable) {
    Add(menu, Caption("&Paste", QKeySequence::Paste), "edit-paste", mayPaste, paste);
    Add(menu, QLineEdit::tr("Delete"), "edit-delete", selected && !field->text().isEmpty(),
        [field] {
          // The selection may have gone since the menu was built, and del() would then remove the
          // character after the cursor.
          if (field->hasSelectedText()) field->del();
        });
  }
  menu->addSeparator();
  // Enabled while something is left to select: on with 3 of 5 characters selected, off with all 5.
  Add(menu, Caption("Select All", QKeySequence::SelectAll), "edit-select-all",
      !field->text().isEmpty() && field->selectedText().size() != field->text().size(),
      [field] { field->selectAll(); });
  return menu;
}

}  // namespace toolkit
