#pragma once

// The one object through which the assistant workspace reaches the
// application: the capture service, the settings, the open documents, the
// capture bracket, the capture shortcuts, the setup wizard, the updater, the
// login item, the pasteboard and the export folder. Every service that needs
// the application is a closure the application replaces right after creating
// the bridge; with its defaults alone the bridge is complete and safe (no
// documents, nothing registered). Main thread only.

#include "app/capture/CaptureService.h"
#include "app/editor/import/ImportedImage.h"
#include "app/model/ImageRef.h"
#include "platform/coding/Uuid.h"
#include "platform/geometry/Rect.h"
#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Clock.h"
#include "platform/tasks/Task.h"
#include "shared/automation/AutomationValue.h"

#include <QByteArray>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace quillmark {

class AppSettings;
class AppUpdates;
class CaptureDocument;
class ImportPasteboard;
class Pasteboard;
struct CaptureShortcut;

// The login item as the desktop reports it.
enum class LoginItemStatus : int {
  notRegistered = 0,
  enabled = 1,
  requiresApproval = 2,
  notFound = 3,
};

class AutomationNative final {
 public:
  // One listed window or display.
  struct Source {
    CaptureService::AssistantSource value;
    Clock::TimePoint created;
  };

  // One listed open document, with the image and page it showed then.
  struct ExistingSource {
    std::shared_ptr<CaptureDocument> document;
    ImageRef image;
    std::optional<int> page;
    Clock::TimePoint created;
  };

  // What a capture produced.
  struct Acquisition {
    ImportedImage image;
  };

  // Handles live this long after listing; exactly this old is expired.
  static constexpr int sourceLifetimeSeconds = 60;
  static constexpr std::size_t maximumExistingSources = 128;
  static constexpr std::size_t maximumCaptureSources = 1024;
  static constexpr const char* exportFolderKey = "assistantExportFolder";

  AutomationNative(CaptureService& capture, AppSettings& settings);
  ~AutomationNative();
  AutomationNative(const AutomationNative&) = delete;
  AutomationNative& operator=(const AutomationNative&) = delete;

  CaptureService& capture;
  AppSettings& settings;
  std::map<std::string, Source> sources;
  std::map<std::string, ExistingSource> existingSources;

  // Throws when the application cannot start a capture now; returning means
  // it has marked itself as capturing.
  std::function<void()> beginCapture;
  // Clears the application's capturing mark; never throws.
  std::function<void()> endCapture;
  // Every open native document once.
  std::function<std::vector<std::shared_ptr<CaptureDocument>>()> documents;
  std::function<std::optional<Uuid>()> currentDocumentID;
  std::function<std::optional<Uuid>()> lastCaptureDocumentID;
  // The area and the full-screen shortcut; throws when they cannot be registered.
  std::function<void(const CaptureShortcut& area, const CaptureShortcut& full)> registerShortcuts;
  std::function<void(bool setupCompleted)> setupCompletionChanged;
  // Only kept here for the preferences; not owned.
  AppUpdates* updates = nullptr;
  std::function<LoginItemStatus()> loginStatus;
  // Throws LoginItemError when the desktop refuses.
  std::function<void(bool enabled)> setLoginEnabled;
  // The clipboard as copies write it and as imports read it; not owned.
  Pasteboard* pasteboard;
  ImportPasteboard* importPasteboard;
  // The granted export folder, or a failure.
  std::function<Task<std::filesystem::path>()> resolveExportDirectory;
  // Writes the bytes under the name in the folder without replacing anything
  // and returns the file's path.
  std::function<Task<std::filesystem::path>(QByteArray bytes, std::filesystem::path folder,
                                            std::string name)>
      writeExport;
  // Asks the user for a folder (a window-modal panel on `window`); nothing
  // when cancelled.
  std::function<Task<std::optional<std::filesystem::path>>(QWidget* window)> chooseFolder;
  bool captureInProgress = false;

  // Ends the capture bracket that captureSource opened: endCapture runs once
  // per successful beginCapture.
  void finishCapture();
  // Every handle issued so far becomes unavailable.
  void forgetSources();

  std::vector<AutomationValue> existingDocumentSources();
  // Throws AutomationFailure SOURCE_UNAVAILABLE.
  std::shared_ptr<CaptureDocument> resolveExistingSource(const std::string& handle);
  // Throws SCREEN_PERMISSION_REQUIRED or the service's CaptureServiceError.
  Task<std::vector<AutomationValue>> captureSources();
  // `region` is in the source's unit coordinates. The caller calls
  // finishCapture once done, also after a failure. Throws AutomationFailure,
  // CancellationError, or whatever beginCapture throws.
  Task<Acquisition> captureSource(std::string handle, std::optional<Rect> region,
                                  CancellationToken cancellation = {});

  bool hasExportFolder() const;
  // Throws CancellationError when the user cancels; the grant then stays.
  Task<> chooseExportFolder(QWidget* window);
  // Throws FolderGrantError when the folder cannot be read.
  static Task<QByteArray> securityScopedBookmark(std::filesystem::path folder);
  // Checks the name, resolves the folder, runs `check` (the caller's access
  // re-check), writes, and marks images as screen captures or not.
  Task<std::filesystem::path> exportFile(QByteArray bytes, std::string name,
                                         std::string contentType, bool isScreenCapture,
                                         std::function<void()> check,
                                         CancellationToken cancellation = {});

  // Throws INPUT_UNAVAILABLE, ImageImportLoadError or CancellationError.
  Task<ImportedImage> importClipboard(CancellationToken cancellation = {});
  // Throws CLIPBOARD_FAILED.
  void copyToClipboard(const QByteArray& bytes, const std::string& mimeType);

  // The application's preferences as assistants read and change them: one
  // object of thirteen keys, and its fingerprint, which changes with any value.
  AutomationValue preferences() const;
  std::string preferencesVersion() const;
  // Validates every change against `expectedVersion`; with `validateOnly`
  // nothing changes and the result is null, otherwise the changes are applied
  // (a refused shortcut or login change leaves everything as it was) and the
  // result holds the new preferences, their version and committed true.
  AutomationValue updatePreferences(const AutomationValue::Object& changes,
                                    const std::string& expectedVersion, bool validateOnly);
  // {key, modifiers}: the key's name and the set modifiers in the order
  // command, control, option, shift.
  static AutomationValue shortcutValue(const CaptureShortcut& shortcut);
  // The shortcut a {key, modifiers} value names; INVALID_ARGUMENT otherwise.
  static CaptureShortcut parseShortcut(const AutomationValue& value);

 private:
  Task<std::filesystem::path> resolveGrantedFolder();
};

}  // namespace quillmark
