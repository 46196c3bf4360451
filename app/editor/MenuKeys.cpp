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
  const QKeyCombination combination = key[0];
  const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
  QStringList parts;
  if (modifiers & Qt::MetaModifier) parts << QStringLiteral("Meta");
  if (modifiers & Qt::AltModifier) parts << QStringLiteral("Alt");
  if (modifiers & Qt::ShiftModifier) parts << QStringLiteral("Shift");
  if (modifiers & Qt::ControlModifier) parts << QStringLiteral("Ctrl");
  parts << QKeySequence(combination.key()).toString(QKeySequence::PortableText);
  return parts.join(u'+');
}

void setMenuKey(QAction& action, const QKeySequence& key) {
  action.setProperty(keyProperty, QVariant::fromValue(key));
  const QString title = bareTitle(action.text());
  action.setText(key.isEmpty() ? title : title + u'\t' + menuKeyText(key));
}

QKeySequence menuKey(const QAction& action) {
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
  return QKeySequence(QKeyCombination(modifiers, named));
}

}  // namespace quillmark
