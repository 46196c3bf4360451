#pragma once

// Why the capture shortcuts could not be registered, with the text shown to
// the user. Errors of the domain "Shortcut": code 1 and 2 are fixed; a hot key
// the system refused carries the registration's status as its code.

#include <string>
#include <string_view>

namespace quillmark {

struct CaptureShortcut;

struct ShortcutError {
  static constexpr std::string_view domain = "Shortcut";
  static constexpr int sameShortcutsCode = 1;
  static constexpr int handlerUnavailableCode = 2;

  int code = 0;
  std::string message;

  bool operator==(const ShortcutError&) const = default;

  static ShortcutError sameShortcuts();
  static ShortcutError handlerUnavailable();
  static ShortcutError alreadyInUse(const CaptureShortcut& shortcut, int status);
};

}  // namespace quillmark
