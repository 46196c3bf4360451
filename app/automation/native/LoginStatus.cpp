/*
 * Reads a login item's desktop entry and reports whether it is registered and its program can run,
 * without changing anything. The entry's text passes from the key lookup through unquoting to a
 * test of the program on disk. No result is kept, so each call reflects the file as it is then.
 */
#include "app/automation/native/LoginStatus.h"

#include "app/settings/LoginItem.h"
#include "platform/files/CheckedRead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <sstream>

namespace quillmark::LoginStatus {

namespace {

constexpr std::int64_t maximumEntryBytes = 65'536;

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The value of `key` in the [Desktop Entry] group; nothing when absent.
std::optional<std::string> entryValue(const std::string& entry, const std::string& key) {
  // Returns the first match within the main group; the same key under another header is skipped.
  std::istringstream lines(entry);
  std::string line;
  bool inMainGroup = false;
  while (std::getline(lines, line)) {
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup) continue;
    const auto equals = line.find('=');
    // Splitting at the first equals sign leaves later ones in the value.
    if (equals == std::string::npos || trimmed(line.substr(0, equals)) != key) continue;
    return trimmed(line.substr(equals + 1));
  }
  return std::nullopt;
}

bool isRunnable(const std::string& program) {
  struct stat status {};
  // The path must be absolute, and a directory is refused even though it may pass the execute
  // check.
  return !program.empty() && program.front() == '/' && ::stat(program.c_str(), &status) == 0 &&
         S_ISREG(status.st_mode) && ::access(program.c_str(), X_OK) == 0;
}

}  // namespace

std::string entryProgram(const std::string& entry) {
  const std::optional<std::string> exec = entryValue(entry, "Exec");
  if (!exec) return {};
  // First the string value's escapes (a doubled backslash) and the doubled
  // "%" of field codes, then the argument's own quoting.
  std::string value;
  for (std::size_t index = 0; index < exec->size(); ++index) {
    const char character = (*exec)[index];
    // True for any repeated character, so the condition below limits skipping to backslashes and
    // percent signs: "%%" becomes "%", while the "ll" in "/all" stays.
    const bool doubled = index + 1 < exec->size() && (*exec)[index + 1] == character;
    value += character;
    if ((character == '\\' || character == '%') && doubled) ++index;
  }
  // An unquoted program ends at the first space, or at the end of the value when there is none. An
  // empty value must be caught before front() is called.
  if (value.empty() || value.front() != '"') return value.substr(0, value.find(' '));
  std::string program;
  for (std::size_t index = 1; index < value.size(); ++index) {
    const char character = value[index];
    if (character == '"') return program;
    // An escaped quote is added to the program here instead of ending it.
    if (character == '\\' && index + 1 < value.size()) {
      program += value[++index];
    } else {
      program += character;
    }
  }
  return {};  // no closing quote
}

LoginItemStatus of(const LoginItem& item) {
  const auto contents = readDocumentFile(item.entryPath(), maximumEntryBytes);
  if (!contents) {
    // Failures other than a missing file mean an entry may exist but is unusable, so they are kept
    // apart from not registered.
    return contents.error().code == FileErrorCode::notFound ? LoginItemStatus::notRegistered
                                                            : LoginItemStatus::notFound;
  }
  const std::string entry = contents->toStdString();
  // Tested before the program, so a hidden entry counts as not registered even when its program is
  // gone.
  if (entryValue(entry, "Hidden") == "true") return LoginItemStatus::notRegistered;
  // A missing Exec line or closing quote gives an empty program, and so not found.
  return isRunnable(entryProgram(entry)) ? LoginItemStatus::enabled : LoginItemStatus::notFound;
}

}  // namespace quillmark::LoginStatus
