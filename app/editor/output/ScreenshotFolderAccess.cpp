/*
 * Finds the desktop's screenshot folder and saves images into it, asking the user to confirm the
 * folder when permission is refused. The location comes from the screenshot preferences, or else
 * from the user's pictures folder. save is a coroutine: looking up the folder, writing and
 * comparing folders run in the background, while the panel is awaited in between. It works on
 * copies of the replaceable provider, writer and panel, and makes at most two write attempts.
 */
#include "app/editor/output/ScreenshotFolderAccess.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/files/StandardLocations.h"
#include "platform/tasks/Background.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "platform/tasks/Completion.h"
#include "platform/tasks/MainThread.h"

#include <QFileDialog>
#include <QPointer>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace quillmark {

namespace {

std::filesystem::path standardised(const std::filesystem::path& path) {
  // Works on the text alone, without touching the disk: "/a/x/../b/" becomes "/a/b/", then "/a/b".
  // The root has no relative part and stays "/".
  std::filesystem::path normal = path.lexically_normal();
  // "/a/b/" and "/a/b" are one folder.
  if (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();
  return normal;
}

// `rest` below home as text: joined as paths, a rest that begins with "/"
// ("~//x") would replace home instead of going inside it.
std::filesystem::path insideHome(const std::filesystem::path& home, const std::string& rest) {
  // With home "/home/u", "~//x" arrives as "/x", joins to "/home/u//x" and is normalised to
  // "/home/u/x".
  return standardised(std::filesystem::path(home.native() + "/" + rest));
}

ScreenshotSaveError saveError(const FileError& error) {
  return ScreenshotSaveError{false, QString::fromStdString(error.message)};
}

// The true flag sets this apart from a failed save. It covers a cancelled token, a dismissed panel
// and the choice of a different folder.
ScreenshotSaveError cancelled() {
  return ScreenshotSaveError{true, QStringLiteral("The operation was cancelled.")};
}

// The value of a user-dirs.dirs line `NAME="…"`, shell quoting undone; none
// for a line of another name or of another form.
std::optional<std::string> userDirectoryValue(const std::string& line, std::string_view name) {
  std::size_t start = line.find_first_not_of(" \t");
  // A blank line has no start, and a comment line begins with "#", so neither matches.
  if (start == std::string::npos || line.compare(start, name.size(), name) != 0)
    return std::nullopt;
  start += name.size();
  // Requiring the equals sign and quote right here also rejects longer names that merely begin
  // with `name`.
  if (line.compare(start, 2, "=\"") != 0) return std::nullopt;
  std::string value;
  for (std::size_t index = start + 2; index < line.size(); ++index) {
    const char c = line[index];
    if (c == '"') return value;
    // A backslash is dropped and the next character taken as it is, so an escaped quote does not
    // end the value.
    if (c == '\\' && index + 1 < line.size()) {
      value += line[++index];
    } else {
      value += c;
    }
  }
  // The closing quote never came, so the line is ignored.
  return std::nullopt;
}

// A bookmark here is the folder's path: nothing grants access on this system.
QByteArray bookmarkFor(const std::filesystem::path& folder) {
  return QByteArray::fromStdString(folder.string());
}

}  // namespace

ScreenshotFolderAccess::ScreenshotFolderAccess(UserDefaults& defaults) : m_defaults(&defaults) {}

Expected<std::filesystem::path, FileError> ScreenshotFolderAccess::resolveLocation(
    const std::optional<std::string>& location, const std::filesystem::path& home) {
  // An unset and an empty preference both mean the "Screenshots" folder within the pictures
  // folder.
  if (!location || location->empty()) return standardised(picturesFolder(home) / "Screenshots");
  const std::string& text = *location;
  if (text == "~") return standardised(home);
  if (text.rfind("~/", 0) == 0) return insideHome(home, text.substr(2));
  if (text.front() == '/') return standardised(std::filesystem::path(text));
  // Relative paths and forms such as "~name/x" end here: the former would depend on the working
  // directory, the latter are not expanded.
  return unexpected(makeFileError(FileErrorCode::invalidPath, 0, text,
                                  "The screenshot location is not a folder path:"));
}

std::filesystem::path ScreenshotFolderAccess::picturesFolder(const std::filesystem::path& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG specification asks.
  const std::filesystem::path folder =
      config && *config == '/' ? std::filesystem::path(config) : home / ".config";
  // If the file cannot be opened the loop reads no line, and the default at the end applies.
  std::ifstream file(folder / "user-dirs.dirs");
  std::optional<std::string> value;
  for (std::string line; std::getline(file, line);) {
    // The last line of the name wins, as when the shell sources the file.
    if (auto found = userDirectoryValue(line, "XDG_PICTURES_DIR")) value = std::move(found);
  }
  if (value) {
    constexpr std::string_view homeVariable = "$HOME";
    if (*value == homeVariable) return standardised(home);
    if (value->rfind("$HOME/", 0) == 0) {
      // Skips "$HOME" and its slash, 5 + 1 characters, so "$HOME/Pics" passes on "Pics".
      return insideHome(home, value->substr(homeVariable.size() + 1));
    }
    if (!value->empty() && value->front() == '/')
      return standardised(std::filesystem::path(*value));
  }
  // Reached when there is no value, or one that is neither absolute nor under $HOME.
  return home / "Pictures";
}

Expected<std::filesystem::path, FileError> ScreenshotFolderAccess::systemScreenshotFolder() {
  // Read only: the screenshot preferences belong to the desktop, not to us.
  UserDefaults& preferences = UserDefaults::shared(std::string(screenshotPreferencesSuite));
  const std::optional<std::string> location = preferences.stringForKey("location");
  const Expected<std::filesystem::path, FileError> home = homeFolder();
  if (!home) return unexpected(home.error());
  return resolveLocation(location, home.value());
}

bool ScreenshotFolderAccess::sameFolder(const std::filesystem::path& first,
                                        const std::filesystem::path& second) {
  std::error_code error;
  // Resolves links in the part of the path that exists, so a linked folder equals its target even
  // if the last folders are missing. If that fails, the standardised text is compared instead. It
  // reads the disk, so save runs it in the background.
  std::filesystem::path a = std::filesystem::weakly_canonical(standardised(first), error);
  if (error) a = standardised(first);
  std::filesystem::path b = std::filesystem::weakly_canonical(standardised(second), error);
  if (error) b = standardised(second);
  return standardised(a) == standardised(b);
}

Expected<std::filesystem::path, FileError> ScreenshotFolderAccess::writeNow(
    const QByteArray& png, const std::filesystem::path& folder, bool isScreenCapture,
    const CancellationToken& cancellation) {
  // The time is taken at each call, so a retry after the panel is named for the moment of the
  // retry.
  return ScreenshotFiles::writePNG(png, folder, std::chrono::system_clock::now(), isScreenCapture,
                                   cancellation);
}

QFileDialog* ScreenshotFolderAccess::makeFolderPanel(const std::filesystem::path& directory,
                                                     QWidget* parent) {
  // A folder that could not be made opens at its nearest existing parent: a
  // file dialog given a missing folder starts in the working directory.
  std::filesystem::path start = directory;
  std::error_code error;
  // With "/home/u/Pictures/Screenshots" and its parent both missing, this stops at "/home/u". The
  // test for a relative part ends the climb at the root.
  while (!std::filesystem::is_directory(start, error) && start.has_relative_path()) {
    start = start.parent_path();
  }
  auto* panel = new QFileDialog(parent, QStringLiteral("Allow Saving Screenshots"),
                                QString::fromStdString(start.string()));
  panel->setOption(QFileDialog::DontUseNativeDialog);
  panel->setFileMode(QFileDialog::Directory);
  panel->setOption(QFileDialog::ShowDirsOnly);
  panel->setAcceptMode(QFileDialog::AcceptOpen);
  panel->setLabelText(QFileDialog::Accept, QStringLiteral("Allow"));
  panel->setToolTip(
      QStringLiteral("Allow Quillmark to save images to your current screenshot folder."));
  // The panel deletes itself on closing, so defaultFolderPanel keeps only a guarded pointer.
  panel->setAttribute(Qt::WA_DeleteOnClose);
  return panel;
}

Task<std::optional<std::filesystem::path>> ScreenshotFolderAccess::defaultFolderPanel(
    std::filesystem::path suggested, QWidget* window, CancellationToken cancellation) {
  if (cancellation.isCancelled() || !window) co_return std::nullopt;
  QPointer<QFileDialog> panel = makeFolderPanel(suggested, window);
  Completion<std::optional<std::filesystem::path>> chosen;
  QObject::connect(panel.data(), &QDialog::finished, panel.data(), [panel, chosen](int result) {
    if (result == QDialog::Accepted && panel && !panel->selectedFiles().isEmpty()) {
      chosen.succeed(std::filesystem::path(panel->selectedFiles().front().toStdString()));
    } else {
      // Dismissal must answer as well, or the coroutine would go on waiting.
      chosen.succeed(std::nullopt);
    }
  });
  // Cancellation may come from another thread, while widgets belong to the main one, and the panel
  // may be gone by the time the call arrives there. Rejecting it emits `finished`, which ends the
  // wait with nothing. The registration stays in the coroutine's frame throughout that wait.
  const CancellationRegistration dismiss = cancellation.onCancel([panel] {
    runOnMainThread([panel] {
      if (panel) panel->reject();
    });
  });
  panel->setWindowModality(Qt::WindowModal);
  // Unlike exec, open returns at once and runs no nested event loop; the result comes through the
  // signal.
  panel->open();
  co_return co_await chosen.wait();
}

Task<Expected<QString, ScreenshotSaveError>> ScreenshotFolderAccess::save(
    QByteArray png, bool isScreenCapture, QWidget* window, CancellationToken cancellation) {
  // A bookmark would grant access to the folder it names; nothing needs a
  // grant here, so it is only written, once the user confirmed the folder.
  // Copies, so a save outlives nothing it still needs.
  const DirectoryProvider provider = directoryProvider;
  const Writer write = writer;
  const FolderPanel panel = presentFolderPanel;
  // Only the pointer is copied, so the defaults store must outlive the save.
  UserDefaults* const defaults = m_defaults;
  const std::string key = bookmarkKey;
  // The window can close during any of the waits below; the guarded pointer then turns null.
  const QPointer<QWidget> parent(window);
  try {
    const Expected<std::filesystem::path, FileError> folder = co_await runInBackground(provider);
    if (!folder) co_return unexpected(saveError(folder.error()));

    cancellation.throwIfCancelled();
    const std::filesystem::path target = folder.value();
    // Shared by both attempts, so that they differ only in the folder.
    const auto writeInto = [write, png, isScreenCapture,
                            cancellation](const std::filesystem::path& into) {
      return write(png, into, isScreenCapture, cancellation);
    };
    Expected<std::filesystem::path, FileError> written =
        co_await runInBackground(writeInto, target);
    if (written) co_return QString::fromStdString(written.value().string());
    // Asking helps only against a permission failure, and needs a window to ask on; other errors
    // are reported directly.
    if (!ScreenshotFiles::isPermissionFailure(written.error()) || !parent) {
      co_return unexpected(saveError(written.error()));
    }

    cancellation.throwIfCancelled();
    const std::optional<std::filesystem::path> chosen =
        co_await panel(target, parent.data(), cancellation);
    if (!chosen) co_return unexpected(cancelled());
    const auto compare = [](const std::filesystem::path& a, const std::filesystem::path& b) {
      return sameFolder(a, b);
    };
    // Compared as folders rather than text, so the same place reached through a link is accepted.
    const bool same = co_await runInBackground(compare, *chosen, target);
    // The save only ever writes into the current screenshot folder.
    if (!same) co_return unexpected(cancelled());
    cancellation.throwIfCancelled();
    // The last attempt: a second permission failure is reported instead of asking again.
    written = co_await runInBackground(writeInto, *chosen);
    if (!written) co_return unexpected(saveError(written.error()));
    // Stored only after a successful write, so a folder that still refuses is not remembered.
    if (defaults) defaults->set(key, KeyedValue(bookmarkFor(*chosen)));
    co_return QString::fromStdString(written.value().string());
  } catch (const CancellationError&) {
    co_return unexpected(cancelled());
  }
}

}  // namespace quillmark
