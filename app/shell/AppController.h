#pragma once

// The application's one long-lived object: it owns the services, the
// current editor and the auxiliary windows, and turns requests (files given
// to the program, later captures and imports) into documents in the editor.
// Main thread only. Callbacks it hands to editors and windows hold it
// weakly.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace quillmark {

class AppSettings;
class CaptureDocument;
class CaptureService;
class EditorWindowController;
class HotKeyService;
class LastCaptureStore;
class SelectionController;
class ShortcutManager;
class UserDefaults;
class Uuid;

class AppController : public QObject {
 public:
  // Each service left out takes its default: settings over the standard
  // user defaults, a last-capture store that keeps its document in memory
  // only, the desktop's hot-key service.
  explicit AppController(AppSettings* settings = nullptr,
                         std::shared_ptr<LastCaptureStore> lastCapture = nullptr,
                         std::unique_ptr<HotKeyService> hotKeys = nullptr);
  ~AppController() override;
  AppController(const AppController&) = delete;
  AppController& operator=(const AppController&) = delete;

  AppSettings& settings() const { return *m_settings; }
  LastCaptureStore& lastCapture() const { return *m_lastCapture; }
  ShortcutManager& shortcuts() const { return *m_shortcuts; }
  CaptureService& captureService();
  SelectionController& selection();

  EditorWindowController* editor() const { return m_editor.get(); }
  std::size_t openEditorCount() const;
  bool screenshotPermissionRequired() const { return m_screenshotPermissionRequired; }
  void setScreenshotPermissionRequired(bool required) { m_screenshotPermissionRequired = required; }
  bool capturing() const { return m_capturing; }

  // --- Presentation hooks; each has a default and may be replaced ---
  std::function<void(EditorWindowController&)> presentEditor;
  std::function<void(QWidget&)> presentAuxiliaryWindow;
  std::function<void(const QString&, QWidget*)> presentFileImportError;
  std::function<void()> terminateApplication;
  // After the last open editor closed.
  std::function<void()> onLastEditorClosed;

  // --- Documents in the editor ---
  void openEditor(const std::shared_ptr<CaptureDocument>& document);
  // Files given on the command line or by a later start: the first readable
  // image opens in the editor; a file that cannot be read is reported.
  void openFiles(const QStringList& arguments);

  // --- Editor hooks ---
  void editorClosed(EditorWindowController* editor);
  void focusEditor(EditorWindowController* editor);

  // The recovered documents of the launch, by identifier, until opened.
  std::map<QString, std::shared_ptr<CaptureDocument>>& recoveredDocuments() {
    return m_recoveredDocuments;
  }

 private:
  std::unique_ptr<UserDefaults> m_ownDefaults;
  std::unique_ptr<AppSettings> m_ownSettings;
  AppSettings* m_settings;
  std::shared_ptr<LastCaptureStore> m_lastCapture;
  std::unique_ptr<ShortcutManager> m_shortcuts;
  std::unique_ptr<CaptureService> m_captureService;
  std::unique_ptr<SelectionController> m_selection;

  std::shared_ptr<EditorWindowController> m_editor;
  // Editors the shell let go of, released once their window has closed.
  std::vector<std::shared_ptr<EditorWindowController>> m_closingEditors;
  std::map<QString, std::shared_ptr<CaptureDocument>> m_recoveredDocuments;
  bool m_screenshotPermissionRequired = false;
  bool m_capturing = false;
};

}  // namespace quillmark
