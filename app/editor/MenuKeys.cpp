/*
 * Stores a key on a menu action, shows it in the action's text, and turns key presses into
 * sequences that can be compared with the stored ones. The text is only for display: menuKey reads
 * the property, not the title.
 */
#include "app/editor/MenuKeys.h"

#include <QAction>
#include <QKeyEvent>

namespace quillmark {

namespace {

constexpr char keyProperty[] = "quillmarkMenuKey";

QString bareTitle(const QString& text) {
  const qsizetype tab = text.indexOf(u'\t');
  return tab < 0 ? text : text.left(tab);
}

}  // namespace

QString menuKeyText(const QKeySequence& key) {
  if (key.isEmpty()) return {};
  // Only the first chord of a sequence is shown.
  return QKeySequence(key[0]).toString(QKeySequence::NativeText);
}

void setMenuKey(QAction& action, const QKeySequence& key) {
  action.setProperty(keyProperty, QVariant::fromValue(key));
  // Drops the old key first: "Undo", tab, "Ctrl+Z" becomes "Undo", tab, "Ctrl+Y" rather than
  // gaining a second tab.
  const QString title = bareTitle(action.text());
  action.setText(key.isEmpty() ? title : title + u'\t' + menuKeyText(key));
}

QKeySequence menuKey(const QAction& action) {
  // An action that was given no key yields an empty sequence.
  return action.property(keyProperty).value<QKeySequence>();
}

QKeySequence keyEquivalentOf(const QKeyEvent& event) {
  const int key = event.key();
  if (key == 0 || key == Qt::Key_unknown || key == Qt::Key_Shift || key == Qt::Key_Control ||
      key == Qt::Key_Alt || key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_Super_L ||
      key == Qt::Key_Super_R)
    return {};
  const Qt::KeyboardModifiers modifiers =
      event.modifiers() &
      (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // Shift+Tab arrives as Backtab; menus name it by the key pressed.
  const Qt::Key named = key == Qt::Key_Backtab ? Qt::Key_Tab : Qt::Key(key);
  // Shift stays in the modifiers, so Backtab with Shift becomes Shift+Tab.
  return QKeySequence(QKeyCombination(modifiers, named));
}

}  // namespace quillmark
