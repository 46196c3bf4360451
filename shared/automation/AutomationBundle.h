#pragma once

// A component's bundle: a folder laid out as <bundle>/Contents/Info.plist
// beside <bundle>/Contents/MacOS/<executable>, as the build and the
// installation lay out the three programs.

#include "platform/coding/KeyedValue.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

struct AutomationBundle {
  // Standardized: absolute, without "." and ".." components or a final "/".
  std::filesystem::path url;
  // The information property list; an empty dictionary when the bundle has
  // none or it is unreadable, as for a bundle without one.
  KeyedValue infoDictionary = KeyedValue::dictionary();

  // A bundle exists where a folder is; nullopt otherwise.
  static std::optional<AutomationBundle> open(const std::filesystem::path& url);
  // The running program's bundle: three folders above an executable in
  // Contents/MacOS, else the executable's own folder.
  static std::optional<AutomationBundle> main();

  // The text under `key`; nullptr when the key is missing or not text.
  const std::string* string(std::string_view key) const;
};

// Absolute (against the working folder), "." and ".." removed lexically, no
// final separator: how bundle and executable locations are compared.
std::filesystem::path standardizedPath(const std::filesystem::path& path);
// Symbolic links resolved where the path exists, then standardized.
std::filesystem::path resolvingSymlinks(const std::filesystem::path& path);

}  // namespace quillmark
