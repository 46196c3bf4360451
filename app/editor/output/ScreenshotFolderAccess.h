#pragma once
// Where Copy + Close saves its PNG: the user's screenshot folder, read from
// the screenshot preferences (never written), "Screenshots" in the XDG
// pictures folder when they name none, as the Linux desktops keep them. A write the folder refuses
// for lack of permission asks the user, in a folder panel on the window, to confirm that very
// folder; the confirmed folder is kept as a bookmark in the user defaults. Main thread; the file
// work runs in the background.
#include "app/editor/output/ScreenshotFiles.h"
#include "platform/base/Expected.h"
#include "platform/files/FileError.h"
#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QFileDialog;
class QWidget;

namespace quillmark {

class UserDefaults;

struct ScreenshotSaveError {
  // The folder panel was dismissed, another folder was chosen, or the save
  // was cancelled.
  bool cancelled = false;
  QString description;
};

class ScreenshotFolderAccess {
 public:
  static constexpr std::string_view defaultBookmarkKey = "screenshotsFolderBookmark";
  // The preferences whose "location" names the screenshot folder.
  static constexpr std::string_view screenshotPreferencesSuite = "com.apple.screencapture";

  using DirectoryProvider = std::function<Expected<std::filesystem::path, FileError>()>;
  // Asks for access to the suggested folder; the chosen folder or nothing.
  // Cancelling the token dismisses the panel.
  using FolderPanel = std::function<Task<std::optional<std::filesystem::path>>(
      std::filesystem::path suggested, QWidget* window, CancellationToken cancellation)>;
  // ScreenshotFiles::writePNG with the time of the call; runs in the background.
  using Writer = std::function<Expected<std::filesystem::path, FileError>(
      const QByteArray& png, const std::filesystem::path& folder, bool isScreenCapture,
      const CancellationToken& cancellation)>;

  explicit ScreenshotFolderAccess(UserDefaults& defaults);
  virtual ~ScreenshotFolderAccess() = default;

  std::string bookmarkKey{defaultBookmarkKey};
  DirectoryProvider directoryProvider = systemScreenshotFolder;
  FolderPanel presentFolderPanel = defaultFolderPanel;
  Writer writer = writeNow;

  // The written file's path. Cancellation, a dismissed panel and another
  // folder chosen in it end as a cancelled error.
  virtual Task<Expected<QString, ScreenshotSaveError>> save(QByteArray png, bool isScreenCapture,
                                                            QWidget* window,
                                                            CancellationToken cancellation = {});

  // The folder the screenshot preferences name, in the home folder.
  static Expected<std::filesystem::path, FileError> systemScreenshotFolder();
  // Empty or absent: "Screenshots" in the pictures folder; "~": home; "~/…":
  // inside home; "/…": that path. Anything else fails with invalidPath.
  static Expected<std::filesystem::path, FileError> resolveLocation(
      const std::optional<std::string>& location, const std::filesystem::path& home);
  // The XDG pictures folder: XDG_PICTURES_DIR of user-dirs.dirs in
  // $XDG_CONFIG_HOME (else home/.config), as xdg-user-dir reads it, else
  // home/Pictures. Nothing is created.
  static std::filesystem::path picturesFolder(const std::filesystem::path& home);
  // Both paths standardised and with links resolved, as far as they exist.
  static bool sameFolder(const std::filesystem::path& first, const std::filesystem::path& second);

  // The panel of the default FolderPanel, for presenters of their own.
  static QFileDialog* makeFolderPanel(const std::filesystem::path& directory, QWidget* parent);
  static Task<std::optional<std::filesystem::path>> defaultFolderPanel(
      std::filesystem::path suggested, QWidget* window, CancellationToken cancellation);
  static Expected<std::filesystem::path, FileError> writeNow(const QByteArray& png,
                                                             const std::filesystem::path& folder,
                                                             bool isScreenCapture,
                                                             const CancellationToken& cancellation);

 protected:
  // For stand-ins that override save.
  ScreenshotFolderAccess() = default;

 private:
  UserDefaults* m_defaults = nullptr;
};

}  // namespace quillmark
