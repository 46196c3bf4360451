#pragma once

// The application's one long-lived object: it owns the services, the
// current editor and the auxiliary windows, and turns requests (files given
// to the program, later captures and imports) into documents in the editor.
// Main thread only. Callbacks it hands to editors and windows hold it
// weakly.

#include "platform/coding/Uuid.h"
#include "platform/tasks/Task.h"

#include <QObject>
class QMimeData;
class QFileDialog;
class QUrl;
#include <QPointer>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "app/capture/CaptureMode.h"
#include "app/editor/import/ImageImportSource.h"
#include "app/shell/capture/StatusMenus.h"
#include "platform/tasks/Task.h"

class QMenu;
class QSystemTrayIcon;

namespace quillmark {

class AppSettings;
class AutomationJournal;
class EditorPreservation;
class AssistantConnectionsWindow;
class SettingsWindowController;
class CaptureDocument;
class CaptureCommands;
class CaptureService;
class EditorWindowController;
class HotKeyService;
class LastCaptureStore;
class SelectionController;
class ShortcutManager;
class UserDefaults;

class AppUpdates;
class ImportPasteboard;

class AppController : public QObject {
 public:
  // Each service left out takes its default: settings over the standard
  // user defaults, a last-capture store that keeps its document in memory
  // only, the desktop's hot-key service.
  explicit AppController(AppSettings* settings = nullptr,
                         std::shared_ptr<LastCaptureStore> lastCapture = nullptr,
                         std::unique_ptr<HotKeyService> hotKeys = nullptr,
                         std::shared_ptr<AutomationJournal> retainedJournal = nullptr);
  ~AppController() override;
  AppController(const AppController&) = delete;
  AppController& operator=(const AppController&) = delete;

  AppSettings& settings() const { return *m_settings; }
  // The update state its menus and editors show; the process's by default.
  AppUpdates& updates() const;
  void setUpdates(AppUpdates& updates) { m_updates = &updates; }
  LastCaptureStore& lastCapture() const { return *m_lastCapture; }
  ShortcutManager& shortcuts() const { return *m_shortcuts; }
  CaptureService& captureService();
  SelectionController& selection();

  EditorWindowController* editor() const { return m_editor.get(); }
  std::size_t openEditorCount() const;
  bool screenshotPermissionRequired() const { return m_screenshotPermissionRequired; }
  void setScreenshotPermissionRequired(bool required) { m_screenshotPermissionRequired = required; }
  bool capturing() const;

  // --- Captures (menus, hot keys, the permission guide) ---
  CaptureCommands& captureCommands();
  void requestCapture(CaptureMode mode);
  void captureArea();
  void captureFull();
  void captureActiveWindow();

  // --- Status item and menus ---
  MenuState menuState() const;
  MenuModel rebuildStatusMenu() const;
  MenuModel makeCaptureMenu() const;
  // Runs a menu item's action.
  void performMenuAction(const std::string& action, const QString& represented);
  // The status item's menu is about to open: pending edits end and an
  // editor's new capture becomes the last capture first.
  void statusMenuWillOpen();
  // Assigns the status item a freshly built menu.
  void refreshStatusMenu();
  QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }

  // --- Quitting ---
  // Ends the current editor's edits, makes its document the last capture and
  // waits until that is written. No message when the application may end;
  // otherwise why it may not, and nothing was closed.
  Task<std::optional<QString>> prepareToQuit();
  // The menus' Quit: ends only once everything is saved, else says why.
  void quit();

  // --- Launch: hot keys, status item ---
  void finishLaunching();
  std::function<void()> openWelcome;

  // --- Presentation hooks; each has a default and may be replaced ---
  std::function<void(EditorWindowController&)> presentEditor;
  std::function<void(QWidget&)> presentAuxiliaryWindow;
  std::function<void(const QString&, QWidget*)> presentFileImportError;
  std::function<void()> terminateApplication;
  // After the last open editor closed.
  std::function<void()> onLastEditorClosed;

  // --- Auxiliary windows, each made once and kept ---
  void openSettings();
  void showAssistantConnections();
  void openHelp();
  SettingsWindowController* settingsWindow() const { return m_settingsWindow.get(); }
  AssistantConnectionsWindow* assistantWindow() const { return m_assistantWindow.get(); }
  // The help window last shown.
  QWidget* helpWindow() const { return m_helpWindow; }

  // --- Documents in the editor ---
  void openEditor(const std::shared_ptr<CaptureDocument>& document);
  // Files given on the command line or by a later start: the image and PDF
  // files are queued in order; with none among them, one message.
  void openFiles(const QStringList& arguments);

  // --- Imports from outside the editor ---
  // Queues what the pasteboard holds; nothing while busy or when nothing fits.
  void captureFromClipboard();
  // The editor's open panel, or without an editor the application's own;
  // a panel already up comes to the front.
  void openFile();
  QFileDialog* fileOpenPanel() const;
  // Shows the application's panel; completes with the chosen file or none.
  std::function<void(QFileDialog&, std::function<void(std::optional<QUrl>)>)> presentFileOpenPanel;
  std::function<void(QFileDialog&)> presentExistingFileOpenPanel;
  // A drop on the welcome window; false when refused.
  bool importFromPasteboard(const QMimeData& data);
  // Sources join the queue; one task takes them in order, each waiting for a
  // capture or an editor's export or import to end.
  void enqueueImports(std::vector<ImageImportSourceValue> sources);
  bool isImportingFiles() const { return m_fileOpenTask.isValid() && !m_fileOpenTask.isFinished(); }
  std::size_t pendingImportCount() const { return m_pendingImports.size(); }
  bool receivedFileOpenRequest() const { return m_receivedFileOpenRequest; }
  // Drops the queue and ends its task (quitting).
  void cancelImports();
  // The pasteboard captureFromClipboard reads; the desktop clipboard by default.
  void setCaptureClipboard(ImportPasteboard& clipboard) { m_captureClipboard = &clipboard; }

  // --- Editor hooks ---
  void editorClosed(EditorWindowController* editor);
  void focusEditor(EditorWindowController* editor);

  // --- Retained editors ---
  // Keeps an open editor other than the current one, most recent last.
  void retainEditor(const std::shared_ptr<EditorWindowController>& editor);
  const std::vector<Uuid>& retainedOrder() const { return m_retainedOrder; }
  EditorWindowController* retainedEditor(const Uuid& document) const;
  // A preserveEditors run is under way.
  bool retainingDocuments() const;
  // Saves the kept documents (recovered, retained, current, then `extra`) into
  // the retained-editor journal and deletes every other record there.
  Task<> preserveEditors(std::shared_ptr<CaptureDocument> extra = nullptr);
  // At launch: the documents the journal kept, except the last capture's,
  // become recovered documents. A failing recovery is logged and changes nothing.
  Task<> recoverRetainedEditors();
  AutomationJournal& retainedJournal() const { return *m_retainedJournal; }
  // The Documents submenu's action: the item carries the document identifier.
  // An unknown identifier, or the current editor's own document, does nothing;
  // a failure to present is shown in an alert.
  void restoreRetainedEditor(const QString& documentID);
  std::function<void(const QString&)> presentRestoreFailure;

  // Shows `document` without closing the current editor, which is retained.
  // Throws AutomationFailure (DOCUMENT_BUSY, DOCUMENT_CONFLICT,
  // LIMIT_EXCEEDED) or what preserving the editors throws.
  Task<> presentDocument(std::shared_ptr<CaptureDocument> document);

  // The recovered documents of the launch, by identifier, until opened.
  std::map<QString, std::shared_ptr<CaptureDocument>>& recoveredDocuments() {
    return m_recoveredDocuments;
  }

 private:
  std::unique_ptr<UserDefaults> m_ownDefaults;
  std::unique_ptr<AppSettings> m_ownSettings;
  AppSettings* m_settings;
  AppUpdates* m_updates = nullptr;
  std::vector<ImageImportSourceValue> m_pendingImports;
  TaskHandle<> m_fileOpenTask;
  bool m_receivedFileOpenRequest = false;
  ImportPasteboard* m_captureClipboard = nullptr;
  QPointer<QFileDialog> m_fileOpenPanel;
  bool importGuard() const;
  Task<> runFileOpenTask(CancellationToken token);
  std::shared_ptr<LastCaptureStore> m_lastCapture;
  std::unique_ptr<ShortcutManager> m_shortcuts;
  std::unique_ptr<CaptureService> m_captureService;
  std::unique_ptr<SelectionController> m_selection;

  std::unique_ptr<SettingsWindowController> m_settingsWindow;
  std::unique_ptr<AssistantConnectionsWindow> m_assistantWindow;
  QPointer<QWidget> m_helpWindow;
  std::shared_ptr<EditorWindowController> m_editor;
  // Editors the shell let go of, released once their window has closed.
  std::vector<std::shared_ptr<EditorWindowController>> m_closingEditors;
  std::map<QString, std::shared_ptr<CaptureDocument>> m_recoveredDocuments;
  std::map<Uuid, std::shared_ptr<EditorWindowController>> m_retainedEditors;
  std::vector<Uuid> m_retainedOrder;
  // Shared with the tasks that release closed documents' records.
  std::shared_ptr<AutomationJournal> m_retainedJournal;
  std::unique_ptr<EditorPreservation> m_preservation;

  // Another open or recovered document object under the document's identifier.
  bool holdsOtherDocument(const std::shared_ptr<CaptureDocument>& document) const;
  bool presentationBusy(const CaptureDocument& document) const;
  bool m_screenshotPermissionRequired = false;
  std::unique_ptr<CaptureCommands> m_captureCommands;
  std::unique_ptr<QSystemTrayIcon> m_statusItem;
  std::unique_ptr<QMenu> m_statusMenu;
};

}  // namespace quillmark
