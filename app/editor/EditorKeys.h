#pragma once

// A key press as the editor window reads it: the key, the four modifiers
// that matter (Shift, Control, Option, Command), the characters ignoring
// modifiers and whether it is an auto-repeat. On this desktop Command is the
// Ctrl key, Control the Meta key and Option the Alt key.

#include <QString>
#include <Qt>

class QKeyEvent;

namespace quillmark {

struct EditorKeyEvent {
  enum Modifier : unsigned { shift = 1, control = 2, option = 4, command = 8 };

  int key = 0;  // Qt::Key
  unsigned modifiers = 0;
  QString characters;  // ignoring modifiers, lower-cased
  bool autoRepeat = false;

  static EditorKeyEvent from(const QKeyEvent& event);

  bool none() const { return modifiers == 0; }
  bool has(Modifier modifier) const { return (modifiers & modifier) != 0; }
  bool isEscape() const { return key == Qt::Key_Escape; }
};

}  // namespace quillmark
