#include "app/editor/EditorKeys.h"

#include <QKeyEvent>

namespace quillmark {

EditorKeyEvent EditorKeyEvent::from(const QKeyEvent& event) {
  EditorKeyEvent key;
  key.key = event.key();
  const Qt::KeyboardModifiers flags = event.modifiers();
  if (flags & Qt::ShiftModifier) key.modifiers |= shift;
  if (flags & Qt::MetaModifier) key.modifiers |= control;
  if (flags & Qt::AltModifier) key.modifiers |= option;
  if (flags & Qt::ControlModifier) key.modifiers |= command;
  // Letters and digits come from the key, which Shift and Ctrl leave alone;
  // the text of a Ctrl chord is a control character.
  if (key.key >= Qt::Key_A && key.key <= Qt::Key_Z) {
    key.characters = QChar(u'a' + (key.key - Qt::Key_A));
  } else if (key.key >= Qt::Key_0 && key.key <= Qt::Key_9) {
    key.characters = QChar(u'0' + (key.key - Qt::Key_0));
  } else {
    key.characters = event.text().toLower();
  }
  key.autoRepeat = event.isAutoRepeat();
  return key;
}

}  // namespace quillmark
