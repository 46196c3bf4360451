/*
 * Registers the application to start at login by writing or removing a desktop autostart entry,
 * and reads that entry back to report its state. setEnabled gets its text from desktopEntry, which
 * escapes the path in two layers, and status has entryProgram undo them in reverse order before
 * testing the program. The two must therefore change together. The entry file is the only state,
 * so edits made by other programs show up in status.
 */
#include "app/automation/native/LoginItem.h"

#include "app/automation/native/NativeErrors.h"
#include "platform/files/AtomicWrite.h"
#include "platform/files/CheckedRead.h"
#include "platform/files/FileRemoval.h"
#include "platform/files/StandardLocations.h"

#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <system_error>

namespace quillmark::LoginItem {

namespace {

constexpr std::size_t maximumEntryBytes = 65'536;

// The carriage return is included because getline leaves it on lines that end in CRLF.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The value of `key` in the [Desktop Entry] group; nothing when absent.
std::optional<std::string> entryValue(const std::string& entry, const std::string& key) {
  // The first match in the group wins, and keys are compared with case.
  std::istringstream lines(entry);
  std::string line;
  bool inMainGroup = false;
  while (std::getline(lines, line)) {
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header switches matching off, so an Exec line of a desktop action is not
      // mistaken for the main one.
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup) continue;
    const auto equals = line.find('=');
    // Only the first equals sign splits the line, so a value may contain more. The key is trimmed,
    // so "Exec = /bin/a" matches too.
    if (equals == std::string::npos || trimmed(line.substr(0, equals)) != key) continue;
    return trimmed(line.substr(equals + 1));
  }
  return std::nullopt;
}

// A bare command name is refused, as PATH is not searched. The regular file test is needed because
// directories usually pass the execute check as well.
bool isRunnable(const std::string& program) {
  struct stat status {};
  return !program.empty() && program.front() == '/' && ::stat(program.c_str(), &status) == 0 &&
         S_ISREG(status.st_mode) && ::access(program.c_str(), X_OK) == 0;
}

}  // namespace

std::filesystem::path entryPath() {
  // The defaults folder is $XDG_CONFIG_HOME/Quillmark: autostart is its sibling.
  const auto configuration = userDefaultsFolder();
  if (!configuration) throw LoginItemError(configuration.error().message);
  // A defaults folder of /home/u/.config/Quillmark gives /home/u/.config/autostart as the entry's
  // folder.
  return configuration->parent_path() / "autostart" / (std::string(identifier) + ".desktop");
}

std::string desktopEntry(const std::filesystem::path& executable) {
  const std::string path = executable.string();
  // A line break would end the Exec line, and the rest of the path would be read as further entry
  // lines.
  if (path.find_first_of("\n\r") != std::string::npos)
    throw LoginItemError("The application's path cannot be written to a login item.");
  // Exec quoting: the argument in double quotes with ", `, $ and \ escaped;
  // then the string escape of the entry file doubles every backslash, and %
  // is doubled so it is no field code.
  std::string quoted = "\"";
  // For /opt/a$b this pass gives "/opt/a\$b" with its quotes, and the next one gives "/opt/a\\$b".
  for (const char character : path) {
    if (character == '"' || character == '`' || character == '$' || character == '\\')
      quoted += '\\';
    quoted += character;
  }
  quoted += '"';
  std::string exec;
  // This must run on the quoted text so that the backslashes just added are doubled too. One
  // backslash in the path therefore ends up as four.
  for (const char character : quoted) {
    if (character == '\\') {
      exec += "\\\\";
    } else if (character == '%') {
      exec += "%%";
    } else {
      exec += character;
    }
  }
  return "[Desktop Entry]\nType=Application\nName=Quillmark\nExec=" + exec +
         "\nX-GNOME-Autostart-enabled=true\n";
}

std::string entryProgram(const std::string& entry) {
  const std::optional<std::string> exec = entryValue(entry, "Exec");
  if (!exec) return {};
  std::string value;
  for (std::size_t index = 0; index < exec->size(); ++index) {
    const char character = (*exec)[index];
    // Both characters of a pair are consumed at once, so four backslashes become two here and one
    // in the unquoting below. A single backslash or percent sign is kept as it stands.
    if (character == '\\' && index + 1 < exec->size() && (*exec)[index + 1] == '\\') {
      value += '\\';
      ++index;
    } else if (character == '%' && index + 1 < exec->size() && (*exec)[index + 1] == '%') {
      value += '%';
      ++index;
    } else {
      value += character;
    }
  }
  std::string program;
  if (!value.empty() && value.front() == '"') {
    for (std::size_t index = 1; index < value.size(); ++index) {
      const char character = value[index];
      // Arguments after the closing quote are ignored.
      if (character == '"') return program;
      // The character after a backslash is taken literally, so an escaped quote does not end the
      // program name.
      if (character == '\\' && index + 1 < value.size()) {
        program += value[++index];
      } else {
        program += character;
      }
    }
    return {};  // no closing quote
  }
  // Without a space, find returns npos and the whole value is the program.
  return value.substr(0, value.find(' '));
}

LoginItemStatus status() {
  const std::filesystem::path path = entryPath();
  const auto contents = readDocumentFile(path, maximumEntryBytes);
  if (!contents) {
    // Only a missing file means not registered. An entry that exists but cannot be read is
    // reported as not found.
    if (contents.error().code == FileErrorCode::notFound) return LoginItemStatus::notRegistered;
    return LoginItemStatus::notFound;
  }
  const std::string entry = contents->toStdString();
  // Hidden=true is the desktop's way of saying the entry was deleted.
  if (entryValue(entry, "Hidden") == "true") return LoginItemStatus::notRegistered;
  // An entry without an Exec line yields an empty program, which isRunnable rejects.
  return isRunnable(entryProgram(entry)) ? LoginItemStatus::enabled : LoginItemStatus::notFound;
}

void setEnabled(bool enabled, const std::filesystem::path& executable) {
  const std::filesystem::path path = entryPath();
  if (!enabled) {
    const auto removed = removeFile(path);
    if (!removed) throw LoginItemError(removed.error().message);
    return;
  }
  std::error_code error;
  // A folder that already exists is no error. The error code form lets a failure surface as
  // LoginItemError instead of a filesystem exception.
  std::filesystem::create_directories(path.parent_path(), error);
  if (error)
    throw LoginItemError("Could not create " + path.parent_path().string() + ": " +
                         error.message());
  // The text is built before the file is touched, so a path that cannot be written leaves an
  // earlier entry as it was.
  const std::string entry = desktopEntry(executable);
  const auto written = writeFileAtomically(path, QByteArray::fromStdString(entry));
  if (!written) throw LoginItemError(written.error().message);
}

std::filesystem::path applicationExecutable() {
  // Qt needs an application object to answer this. Without one the kernel's link to the running
  // program is read, and a failure there gives an empty path.
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath().toStdString();
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

}  // namespace quillmark::LoginItem
