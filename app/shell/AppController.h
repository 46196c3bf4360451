#pragma once

// The application's one long-lived object: it owns the services, the
// current editor and the auxiliary windows, and turns requests (files given
// to the program, later captures and imports) into documents in the editor.
// Main thread only. Callbacks it hands to editors and windows hold it
// weakly.

#include "platform/coding/Uuid.h"
#include "platform/tasks/Clock.h"
#include "platform/tasks/Task.h"

#include <QObject>
class QMimeData;
class QFileDialog;
class QUrl;
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "app/capture/CaptureMode.h"
#include "app/editor/import/ImageImportSource.h"
#include "app/shell/ApplicationTermination.h"
#include "app/shell/capture/RunningApplication.h"
#include "app/shell/capture/StatusMenus.h"
#include "platform/base/ObserverList.h"
#include "platform/tasks/Task.h"

class QMenu;
class QSystemTrayIcon;

namespace quillmark {

enum class Appearance : int;
class AppSettings;
class Timer;
class AutomationConnectionController;
class AutomationJournal;
class AutomationWorkspace;
class AutomationNative;
class AutomationValue;
class ConnectionWorkspace;
class EditorPreservation;
class AssistantConnectionsWindow;
class SettingsWindowController;
class SetupWizardWindowController;
class WelcomeWindowController;
class CaptureDocument;
class CaptureCommands;
class CaptureService;
class ScreenPermissionController;
class EditorWindowController;
class HotKeyService;
class LastCaptureStore;
class LaunchStoppedStore;
class SelectionController;
class ShortcutManager;
class UserDefaults;

// What an assistant's quit needs of the workspace that granted it.
class QuitWorkspace {
 public:
  virtual ~QuitWorkspace() = default;
  // The quit under `key` may go ahead.
  virtual bool authorizeQuit(const QString& key) = 0;
  virtual Task<> cancelPendingQuit(QString key, QString reason) = 0;
};

struct AutomationQuitRequest {
  QString key;
  std::shared_ptr<QuitWorkspace> workspace;
};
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
  // A last-capture store at `url`, in memory only without one, that encodes
  // its images as PNG.
  static std::shared_ptr<LastCaptureStore> makeLastCaptureStore(
      std::optional<std::filesystem::path> url);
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
  // Passed on to the editor's screenshot-setup banner.
  void setScreenshotPermissionRequired(bool required);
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
  // The editor windows' menu bar; the update item only in the website edition.
  MenuModel mainMenu() const;
  // Runs a menu item's action.
  void performMenuAction(const std::string& action, const QString& represented);
  // A menu of the controller (the status menu, the Capture menu) is about to
  // open: the editor's pending edits end and its new capture becomes the
  // last capture, before the menu's items are enabled.
  void menuWillOpen();
  // menuWillOpen, then the status menu's items anew.
  void statusMenuWillOpen();
  // Assigns the status item a freshly built menu.
  void refreshStatusMenu();
  // A left click on the status item opens its menu, as a right click does.
  void popUpStatusMenu();
  QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }

  // --- Quitting ---
  // Ends every open editor's edits, saves the open and retained editors
  // (with the last capture's document when `includeLastCapture`), makes the
  // current editor's document the last capture unless `includeLastCapture`,
  // waits until that is written and checks that nothing changed meanwhile,
  // saving again (three passes at most) when something did. No message when
  // the application may end; otherwise why it may not, and nothing was closed.
  Task<std::optional<QString>> prepareToQuit(int allowedAssistantRequests = 0,
                                             bool includeLastCapture = false);
  // The menus' Quit: asks whether the application may end.
  void quit();
  // The question every quit asks; a later reply comes once the editors are saved.
  TerminateReply applicationShouldTerminate();
  // Closing the last window never ends the application.
  static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
  ApplicationTermination& termination() { return m_termination; }
  // The editor's document has this identifier and exactly this revision.
  static bool editorShowsRevision(const EditorWindowController& editor, const Uuid& document,
                                  std::int64_t revision);
  // The native side does nothing a quit would cut short.
  bool nativeSideQuiet() const;
  // Set by the workspace's quit hook just before it asks for termination.
  std::optional<AutomationQuitRequest> automationQuitRequest;
  int assistantActivityCount = 0;
  // Replaceable for tests: clears the running installation's launch-stopped flag.
  std::function<void()> clearLaunchStopped;
  // The installation whose launch-stopped flag an assistant's quit sets and a
  // refused one clears: the running program's by default, else the
  // application bundle at this path; and where that flag is kept (the shared
  // user-defaults suite by default).
  std::optional<std::filesystem::path> installationBundle;
  std::shared_ptr<LaunchStoppedStore> launchStoppedStore;
  // Sets or clears that flag; nothing when the installation is unknown.
  void setRunningLaunchStopped(bool stopped);
  // A restart to update that waits for this quit is abandoned.
  std::function<void()> updateAborted;
  // Shows why a quit or restart was refused, without a window.
  std::function<void(const QString&)> presentQuitFailure;
  // Whether an application-modal window is up; replaceable for tests.
  std::function<bool()> hasModalWindow;

  // --- Launch and first run ---
  // The launch handler, given the process's arguments: update hooks,
  // appearance, display observers, hot keys, status item and the first-run
  // window; then the launch task, which starts once this has returned.
  void applicationDidFinishLaunching(const QStringList& arguments);
  // Started by the assistant server's helper: no reopening, no first run.
  bool launchedForAutomation() const { return m_launchedForAutomation; }
  // Finished once the launch task has run to its end.
  const TaskHandle<>& launchTask() const { return m_launchTask; }
  void applicationDidBecomeActive();
  void applicationWillTerminate();
  // A termination signal: what a quit saves is saved and the application
  // ends, whatever the outcome, without asking anyone. Work under way gets a
  // few seconds to end; a selection waiting for the user is cancelled.
  void terminateOnSignal();
  // The display arrangement changed, or the machine woke: the next capture
  // reads the displays anew.
  void displaysChanged();
  void wake();
  // The update state changed: the status item gets a fresh menu.
  void updatesChanged();
  // Decides and shows the first-run window.
  void startFirstRunFlow();
  // The update state's question before it installs and relaunches: false
  // while a dialog is up or the quit checks refuse.
  Task<bool> prepareUpdateRestart();
  // The hot-key failure at launch; `dismissed` runs once the user closed it.
  std::function<void(const QString&, std::function<void()> dismissed)> presentLaunchAlert;

  // --- Screen-recording permission and the first-run windows ---
  // Opens the guide, or brings it forward; `pending` is the capture that runs
  // once access is proven. With access already there it opens no guide.
  void showPermissionGuide(std::optional<CaptureMode> pending = std::nullopt);
  // The "Set Up Screenshots…" command and the editor's banner.
  void setUpScreenshots() { showPermissionGuide(std::nullopt); }
  ScreenPermissionController* permissionGuide() const { return m_permissionGuide.get(); }
  std::optional<CaptureMode> pendingPermissionCapture() const { return m_pendingPermissionCapture; }
  // The guide's restart: saves, marks the setup as under way and starts the
  // replacement process. False when the application stays open.
  Task<bool> restartAfterPermissionGrant();
  // Starts this program again, told to wait for this process, then asks to
  // quit. Throws std::system_error when it cannot be started.
  void relaunchAfterPermissionGrant();
  std::function<void()> launchAfterPermissionRestart;
  // The menu's "Open Quillmark": ignored while a capture runs.
  void openWelcome();
  // Shows the welcome window without that test; replaceable for tests.
  std::function<void()> presentWelcome;
  QWidget* welcomeWindow() const;
  WelcomeWindowController* welcome() const { return m_welcome.get(); }
  // Opens the demo picture as a new document; replaceable for tests.
  std::function<void()> showDemo;
  // Where the demo picture is: the bundle's "demo_image.png" by default.
  std::function<std::optional<QString>()> demoImageURL;
  // The first-run setup wizard, or the one open brought over the editor.
  void showSetupWizard();
  SetupWizardWindowController* setupWizard() const { return m_setupWizard.get(); }
  // Hides the welcome window and ends the permission guide (without its
  // exits) before an imported picture appears; the pending capture is dropped.
  void dismissFirstRunWindows();

  // --- Presentation hooks; each has a default and may be replaced ---
  std::function<void(EditorWindowController&)> presentEditor;
  std::function<void(QWidget&)> presentAuxiliaryWindow;
  std::function<void(const QString&, QWidget*)> presentFileImportError;
  std::function<void()> terminateApplication;
  // After the last open editor closed.
  std::function<void()> onLastEditorClosed;
  // The desktop's focus: the program whose window is active (this one when
  // the window is ours; nothing when none is), and handing that window the
  // focus back. By default the window manager's active window.
  std::function<std::optional<RunningApplication>()> frontmostApplication;
  std::function<void(const RunningApplication&)> activateApplication;

  // --- Bringing work and windows back ---
  // Opens the last capture, or a clean copy of it without its annotations.
  void reviewLastCapture(bool withAnnotations);
  // Brings forward the window the user most likely wants.
  void showQuillmarkWindow();
  // A second start without files; false when it was ignored.
  bool applicationShouldHandleReopen(bool hasVisibleWindows);
  // What a later start of the program hands over: files to open, the reopen
  // request, or nothing for the assistant server's start.
  void handleLaterStart(const QStringList& arguments);
  std::function<void()> presentAbout;
  // The application's windows, front to back; by default the order they
  // were last activated in.
  std::function<std::vector<QWidget*>()> windowOrder;

  // --- Auxiliary windows, each made once and kept ---
  void openSettings();
  void showAssistantConnections();
  void openHelp();
  SettingsWindowController* settingsWindow() const { return m_settingsWindow.get(); }
  AssistantConnectionsWindow* assistantWindow() const { return m_assistantWindow.get(); }

  // --- Assistants, each made on first use and kept ---
  // Its journal lies in "AssistantWorkspace" beside the last capture's file.
  AutomationWorkspace& automationWorkspace();
  AutomationConnectionController& assistantConnection();
  // The help window while one exists.
  QWidget* helpWindow() const;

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
  // What the queue loads each source with; replaceable for tests.
  std::function<Task<Expected<ImportedImage, ImageImportFailure>>(ImageImportSourceValue,
                                                                  CancellationToken)>
      loadImport = ImageImportSource::loadInBackground;
  // How long an import holds a quit back. One that never ends (a file the PDF
  // library never comes back from) must not keep the application open.
  static constexpr std::chrono::seconds importQuitBound{5};
  // How long the materials of the last editor's window stay after it closed
  // with no editor open: the next capture of a busy moment opens without
  // drawing them again, and a program left idle holds none of them.
  static constexpr std::chrono::seconds keptMaterialsLifetime{60};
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
  // become recovered documents. A failing recovery is logged and changes
  // nothing. It runs once; later calls wait for that run.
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
  Task<> presentDocument(std::shared_ptr<CaptureDocument> document,
                         CancellationToken cancellation = {});
  // The current and retained editors by document id, the current one
  // winning over a retained one filed under the same id.
  std::map<Uuid, std::shared_ptr<EditorWindowController>> openEditors() const;
  // The open editor that holds this very document object.
  EditorWindowController* editorOf(const CaptureDocument& document) const;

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
  // When the queue's current source began to load, here or in the editor.
  std::optional<Clock::TimePoint> m_importStarted;
  // A capture, an export, or an import not yet past importQuitBound runs.
  bool workHoldsQuit() const;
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
  TaskHandle<> m_exportPruneTask;
  std::unique_ptr<AutomationWorkspace> m_automationWorkspace;
  // An assistant's capture runs (between the bridge's begin and end).
  bool m_assistantCapturing = false;
  // The windows an assistant hid, shown again by its show.
  std::vector<QPointer<QWidget>> m_hiddenWindows;
  bool m_applicationHidden = false;
  void installAutomationHooks(AutomationWorkspace& workspace, AutomationNative& native);
  // --- An assistant's quit (AppControllerAssistantQuit.cpp) ---
  // The workspace as the termination handler's QuitWorkspace.
  class WorkspaceQuit;
  void installQuitHooks(AutomationWorkspace& workspace);
  // What the workspace fingerprints as the app state an assistant's quit
  // was asked against.
  AutomationValue lifecycleState(const AutomationNative* native) const;
  Task<> prepareApplicationQuit(std::function<void()> check);
  Task<> runAssistantQuit(std::string key, AutomationWorkspace* workspace, CancellationToken token);
  // The two above for the workspace's hooks, which hold the controller
  // weakly: nothing happens once it is gone.
  static Task<> prepareApplicationQuitOf(QPointer<AppController> controller,
                                         std::function<void()> check);
  static Task<> runAssistantQuitOf(QPointer<AppController> controller, std::string key,
                                   AutomationWorkspace* workspace, CancellationToken token);
  TaskHandle<> m_assistantQuit;
  // Ends an editor's open undo groups, tracking and text editing, touching
  // the canvas only when it is mid-interaction.
  static void finishEditorInteractions(EditorWindowController& editor);
  Task<AutomationValue> copyForAutomation(std::shared_ptr<CaptureDocument> document,
                                          std::function<void()> check, bool close,
                                          CancellationToken token);
  Task<> performNativeAction(std::string action, std::shared_ptr<CaptureDocument> document,
                             CancellationToken token);
  bool anyEditorExporting() const;
  // An editor is gone: the materials it leaves go after keptMaterialsLifetime.
  void editorReleased();
  std::unique_ptr<ConnectionWorkspace> m_connectionWorkspace;
  std::unique_ptr<AutomationConnectionController> m_assistantConnection;
  std::shared_ptr<EditorWindowController> m_editor;
  // Editors the shell let go of, released once their window has closed.
  std::vector<std::shared_ptr<EditorWindowController>> m_closingEditors;
  std::unique_ptr<Timer> m_keptMaterialsRelease;
  std::map<QString, std::shared_ptr<CaptureDocument>> m_recoveredDocuments;
  std::map<Uuid, std::shared_ptr<EditorWindowController>> m_retainedEditors;
  std::vector<Uuid> m_retainedOrder;
  // Shared with the tasks that release closed documents' records.
  std::shared_ptr<AutomationJournal> m_retainedJournal;
  std::unique_ptr<EditorPreservation> m_preservation;

  // Another open or recovered document object under the document's identifier.
  bool holdsOtherDocument(const std::shared_ptr<CaptureDocument>& document) const;
  // A retained editor becomes the current one; the current one is retained.
  void makeRetainedEditorCurrent(std::shared_ptr<EditorWindowController> editor);
  bool presentationBusy(const CaptureDocument& document) const;
  bool m_screenshotPermissionRequired = false;
  std::unique_ptr<CaptureCommands> m_captureCommands;
  std::unique_ptr<QSystemTrayIcon> m_statusItem;
  std::unique_ptr<QMenu> m_statusMenu;
  // The status item with its menu, in the desktop's and the application's
  // appearance, followed as they change.
  void installStatusItem();
  void applyStatusItemAppearance();
  Appearance statusMenuAppearance() const;
  ObserverRegistration m_statusAppearanceObservation;
  ApplicationTermination m_termination;
  std::unique_ptr<ScreenPermissionController> m_permissionGuide;
  std::optional<CaptureMode> m_pendingPermissionCapture;
  std::unique_ptr<WelcomeWindowController> m_welcome;
  std::unique_ptr<SetupWizardWindowController> m_setupWizard;
  void releasePermissionGuide();
  void installFirstRunDefaults();
  void installLaunchDefaults();
  void openDemo();
  void installPermissionDefaults();
  void installWindowDefaults();
  void installFocusDefaults();
  std::vector<QPointer<QWidget>> m_activationOrder;

  TaskHandle<> m_recovery;
  Task<> recoverKeptDocuments();
  bool m_launchedForAutomation = false;
  TaskHandle<> m_launchTask;
  TaskHandle<> m_signalTermination;
  ObserverRegistration m_updatesObservation;
  ObserverRegistration m_assistantAppearanceObservation;
  // The steps after the hot keys, once their alert (if any) is dismissed.
  void finishLaunchSteps(bool reopenAfterUpdate, bool restoreAfterPermission);
  // The quit checks before a restart, without the last capture's document;
  // a refusal is shown. True when the restart may go on.
  Task<bool> prepareForRestart();
  Task<> runLaunchTask(bool reopenAfterUpdate, bool restoreAfterPermission);
  // The guide comes forward again after a permission restart, over the
  // editor that the launch has just reopened.
  void presentOverReopenedEditor(QWidget& window);
  // Display changes, activation and the end of the event loop.
  void observeApplication();
  // A modal window, a sheet or an open or save panel is up.
  bool dialogShowing() const;
  static bool anyWindowHasSheet();
  // A current editor whose window is on screen or minimised.
  bool editorWorthReopening() const;
};

}  // namespace quillmark
