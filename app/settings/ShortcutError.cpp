#include "app/settings/ShortcutError.h"

#include "app/settings/CaptureShortcut.h"

namespace quillmark {

ShortcutError ShortcutError::sameShortcuts() {
  return {sameShortcutsCode, "The two capture shortcuts must be different."};
}

ShortcutError ShortcutError::handlerUnavailable() {
  return {handlerUnavailableCode,
          "The desktop couldn't install the capture shortcut handler. Please relaunch Quillmark."};
}

ShortcutError ShortcutError::alreadyInUse(const CaptureShortcut& shortcut, int status) {
  return {status, shortcut.symbolDescription() +
                      " is already in use. Choose another shortcut in Settings."};
}

}  // namespace quillmark
