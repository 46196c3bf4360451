// The launch handler and the launch task that follows it, the first-run
// decision, and the controller's answers to the application becoming
// active, ending, the displays changing and the update state changing.

#include "app/shell/AppController.h"

#include "app/automation/connection/AutomationConnectionController.h"
#include "app/capture/CaptureService.h"
#include "app/capture/ScreenPermissionController.h"
#include "app/capture/SelectionController.h"
#include "app/chrome/AppBrandIcon.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/output/SavedImageFile.h"
#include "app/editor/output/TemporaryExportStore.h"
#include "app/model/CaptureDocument.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "app/settings/ShortcutError.h"
#include "app/settings/ShortcutManager.h"
#include "app/shell/capture/FirstRun.h"
#include "app/updates/AppUpdates.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Logger.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/tasks/Background.h"
#include "platform/tasks/Sleep.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <functional>
#include <limits>

namespace quillmark {

namespace {

// Runs `then` once the window is first on screen. A window just shown is only
// activated once the window manager has mapped it; a window brought forward
// before that ends up beneath it.
class AfterFirstExposure : public QObject {
 public:
  // The window becomes the parent, so a window destroyed before its first expose takes the filter
  // with it and `then` never runs.
  AfterFirstExposure(QWindow& window, std::function<void()> then)
      : QObject(&window), m_then(std::move(then)) {
    window.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // An expose event is also sent when a window stops being exposed, so the state is checked as
    // well. The cast holds because the constructor installs the filter on a QWindow and nothing
    // else.
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      // Taking the filter off first makes this a single shot: a second expose before the timer
      // fires cannot queue `then` again.
      watched->removeEventFilter(this);
      // After the expose has been handled, so that the window's own
      // activation has gone out first.
      QTimer::singleShot(0, this, [this] {
        // The callback moves into a local because it may destroy the window, and this object with
        // it, while it is still running.
        const std::function<void()> then = std::move(m_then);
        deleteLater();
        then();
      });
    }
    // The event is only watched; false lets the window handle it as usual.
    return false;
  }

 private:
  std::function<void()> m_then;
};

}  // namespace

// A minimized editor counts as open, a hidden one does not. The answer is stored before an update
// restart and read once by the next launch.
bool AppController::editorWorthReopening() const {
  if (!m_editor) return false;
  const EditorWindow* window = m_editor->window();
  return window && (window->isVisible() || window->isMinimized());
}

// The alert is shown with show(), not exec(), so the call returns at once. Whatever has to wait
// for the user belongs in `dismissed`.
void AppController::installLaunchDefaults() {
  presentLaunchAlert = [](const QString& message, std::function<void()> dismissed) {
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quillmark"),
                                  QStringLiteral("Quillmark"), QMessageBox::Ok);
    alert->setInformativeText(message);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::ApplicationModal);
    // finished comes whether the button is pressed or the box is closed, so a launch waiting on
    // the alert goes on in both cases.
    QObject::connect(alert, &QMessageBox::finished, alert, [dismissed](int) {
      if (dismissed) dismissed();
    });
    alert->show();
  };
}

// Connects the updater, reads the restart flags, sets the icon and the observers, then registers
// the shortcuts. Registration comes last because its failure may put off the remaining steps; they
// then run from the alert's callback with the same two flags.
void AppController::applicationDidFinishLaunching(const QStringList& arguments) {
  m_launchedForAutomation = arguments.contains(QStringLiteral("--automation-server"));
  QPointer<AppController> weak(this);

  AppUpdates& updateState = updates();
  // The reply is sent even when the controller is already gone, with `allowed` still false, so the
  // updater is not left waiting for an answer.
  updateState.prepareToRestart = [weak](std::function<void(bool)> reply) {
    startTask([weak, reply]() -> Task<> {
      bool allowed = false;
      if (weak) allowed = co_await weak->prepareUpdateRestart();
      reply(allowed);
    });
  };
  updateState.willRelaunch = [weak] {
    if (weak) weak->updates().setReopenEditorAfterUpdate(weak->editorWorthReopening());
  };
  // A refused quit drops the restart that waited for it.
  updateAborted = [weak] {
    if (weak) weak->updates().updateAborted();
  };
  m_updatesObservation = NotificationCenter::shared().addObserver(
      std::string(AppUpdates::didChangeNotification), &updateState, [weak](const Notification&) {
        if (weak) weak->updatesChanged();
      });
  // The hooks and the observer are in place before this call, so a change reported while starting
  // already reaches updatesChanged().
  updateState.start();
  // Both flags are read once, before anything could change them.
  const bool reopenAfterUpdate = updateState.takeReopenEditorAfterUpdate();
  // The flag is only read here. runLaunchTask removes it once the reopening has been decided, so a
  // launch that ends earlier leaves it for the next one.
  const bool restoreAfterPermission =
      m_settings->defaults().boolForKey(PermissionSetupKeys::restoreEditor);

  // With no artwork to load, the application keeps whatever icon it had.
  if (const QImage icon = AppBrandIcon::image(); !icon.isNull()) {
    // Every window hands each size of its icon to the window manager when it
    // is created: the sizes a desktop shows, not the artwork's full size.
    QIcon windowIcon;
    for (const int side : AppBrandIcon::desktopSides) {
      windowIcon.addPixmap(QPixmap::fromImage(AppBrandIcon::desktopImage(icon, side)));
    }
    QApplication::setWindowIcon(windowIcon);
  }
  m_settings->refreshAppearance();
  observeApplication();

  m_shortcuts->onCapture = [weak](bool area) {
    if (weak) weak->requestCapture(area ? CaptureMode::area() : CaptureMode::fullScreen());
  };

  // The main menu is each editor window's own bar, built from mainMenu().
  installStatusItem();

  const Expected<void, ShortcutError> registered =
      m_shortcuts->registerShortcuts(m_settings->areaShortcut(), m_settings->fullShortcut());
  // Without a presenter a failed registration falls through to the ordinary finish below; only the
  // log entry is left out.
  if (!registered && presentLaunchAlert) {
    // The rest of the launch waits until the alert is dismissed.
    presentLaunchAlert(QString::fromStdString(registered.error().message),
                       [weak, reopenAfterUpdate, restoreAfterPermission] {
                         if (weak)
                           weak->finishLaunchSteps(reopenAfterUpdate, restoreAfterPermission);
                       });
    // The alert's callback finishes the launch; going on here would run the remaining steps twice.
    return;
  }
  if (registered) {
    Logger("Shortcuts")
        .info("Capture shortcuts registered: {} and {}",
              m_settings->areaShortcut().symbolDescription(),
              m_settings->fullShortcut().symbolDescription());
  }
  finishLaunchSteps(reopenAfterUpdate, restoreAfterPermission);
}

// Reached either straight from the launch handler or from the dismissed alert. It starts the
// clean-up, may open the first-run windows at once, and leaves everything that depends on restored
// documents to runLaunchTask.
void AppController::finishLaunchSteps(bool reopenAfterUpdate, bool restoreAfterPermission) {
  // Temporary exports of earlier runs that are more than a day old go; this
  // run has retained none yet.
  // So do what Save As writes killed in the last Save As folder left.
  m_exportPruneTask = startTask([defaults = &m_settings->defaults()]() -> Task<> {
    co_await TemporaryExportStore::shared().prune();
    // The background job uses the defaults through a plain pointer, so they must outlive
    // m_exportPruneTask.
    co_await runInBackground([defaults] { return removeAbandonedSaveAsTemporaries(*defaults); });
  });
  // This is the early decision, made before anything is restored. runLaunchTask can still come to
  // startFirstRunFlow later, when decideLaunchReopen answers firstRun.
  if (launchRunsFirstRun(m_launchedForAutomation, m_settings->needsSetupWizard(),
                         reopenAfterUpdate)) {
    startFirstRunFlow();
  }
  // Queued behind this handler: it starts from the event loop once launching returned.
  QPointer<AppController> weak(this);
  m_launchTask = startTask([weak, reopenAfterUpdate, restoreAfterPermission]() -> Task<> {
    if (weak) co_await weak->runLaunchTask(reopenAfterUpdate, restoreAfterPermission);
  });
}

// The last capture and the retained editors are restored before the assistant connection starts,
// so a request finds them in place. Each wait may outlast the controller, hence the check of
// `weak` after both.
Task<> AppController::runLaunchTask(bool reopenAfterUpdate, bool restoreAfterPermission) {
  QPointer<AppController> weak(this);
  // This copy keeps the store alive through the wait even if the controller is destroyed
  // meanwhile.
  const std::shared_ptr<LastCaptureStore> store = m_lastCapture;
  co_await store->restore();
  if (!weak) co_return;
  co_await recoverRetainedEditors();
  if (!weak) co_return;
  assistantConnection().start();

  // The inputs are read only now because the restores above, or a file opened during the waits,
  // can change the editor and the tracked document.
  const std::shared_ptr<CaptureDocument> last = m_lastCapture->trackedDocument();
  switch (decideLaunchReopen(m_launchedForAutomation, reopenAfterUpdate, restoreAfterPermission,
                             m_receivedFileOpenRequest, m_editor != nullptr, last != nullptr)) {
    case LaunchReopen::lastCapture:
      openEditor(last);
      break;
    case LaunchReopen::firstRun:
      startFirstRunFlow();
      break;
    case LaunchReopen::nothing:
      break;
  }
  // Removed whatever was decided above, so a permission restart asks for its editor in one launch
  // only.
  m_settings->defaults().removeObject(PermissionSetupKeys::restoreEditor);
  // An editor reopened just above would cover the guide, so the guide is brought forward again
  // after it.
  if (restoreAfterPermission && m_permissionGuide && presentAuxiliaryWindow) {
    if (QWidget* window = m_permissionGuide->window()) presentOverReopenedEditor(*window);
  }
  refreshStatusMenu();
}

// Presents the window at once when no visible editor could cover it or when that editor is already
// exposed. Otherwise it waits for the editor's first expose.
void AppController::presentOverReopenedEditor(QWidget& window) {
  QWidget* editor = m_editor ? m_editor->window() : nullptr;
  QWindow* handle = editor && editor->isVisible() ? editor->windowHandle() : nullptr;
  if (!handle || handle->isExposed()) {
    presentAuxiliaryWindow(window);
    return;
  }
  QPointer<AppController> weak(this);
  QPointer<QWidget> guide(&window);
  // Nothing here keeps the pointer: the object belongs to the editor's window and deletes itself
  // after its one call.
  new AfterFirstExposure(*handle, [weak, guide] {
    // The guide may have been closed, or replaced by another, before the editor appeared. Only the
    // same window, still owned by the current guide, is brought forward.
    if (weak && guide && weak->m_permissionGuide && weak->m_permissionGuide->window() == guide &&
        weak->presentAuxiliaryWindow)
      weak->presentAuxiliaryWindow(*guide);
  });
}

// Gathers the facts, lets decideFirstRun choose, and carries the choice out. It holds no rule of
// its own, so a change to when a window appears belongs in decideFirstRun.
void AppController::startFirstRunFlow() {
  const UserDefaults& defaults = m_settings->defaults();
  FirstRunState state;
  state.fileOpenRequested = m_receivedFileOpenRequest;
  state.hasEditor = m_editor != nullptr;
  state.needsSetupWizard = m_settings->needsSetupWizard();
  state.setupInProgress = defaults.boolForKey(PermissionSetupKeys::inProgress);
  state.setupSkipped = defaults.boolForKey(PermissionSetupKeys::skipped);
  state.hasPermission = captureService().hasPermission();
  const FirstRunDecision decision = decideFirstRun(state);
  // Only ever set here, not cleared: a decision without the requirement leaves the earlier state
  // alone.
  if (decision.requiresPermission) setScreenshotPermissionRequired(true);
  switch (decision.window) {
    case FirstRunWindow::setupWizard:
      showSetupWizard();
      break;
    case FirstRunWindow::permissionGuide:
      // No capture is waiting. If access turns out to be granted by now, the call shows the
      // welcome window instead of a new guide.
      showPermissionGuide(std::nullopt);
      break;
    case FirstRunWindow::welcome:
      if (presentWelcome) presentWelcome();
      break;
    case FirstRunWindow::demo:
      if (showDemo) showDemo();
      break;
    case FirstRunWindow::none:
      break;
  }
}

// Asks for modal windows and sheets first, then the two known file panels. The last loop finds
// visible file dialogs that none of these report.
bool AppController::dialogShowing() const {
  if ((hasModalWindow && hasModalWindow()) || anyWindowHasSheet()) return true;
  if (m_fileOpenPanel || (m_editor && m_editor->fileOpenPanel())) return true;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && qobject_cast<QFileDialog*>(window)) return true;
  }
  return false;
}

// The dialog check comes before the save, so a refusal costs nothing. The reopen flag is written
// only once the restart is allowed, and the editor is looked at after the wait, when it may have
// changed.
Task<bool> AppController::prepareUpdateRestart() {
  if (dialogShowing()) {
    if (presentQuitFailure) {
      presentQuitFailure(QStringLiteral("Finish the current dialog before restarting to update."));
    }
    co_return false;
  }
  QPointer<AppController> weak(this);
  const bool prepared = co_await prepareForRestart();
  if (!weak || !prepared) co_return false;
  updates().setReopenEditorAfterUpdate(editorWorthReopening());
  co_return true;
}

// Shared by the update restart and the permission restart. prepareToQuit also returns no message
// when the controller has gone, so `weak` is checked before a missing message is taken as consent.
Task<bool> AppController::prepareForRestart() {
  QPointer<AppController> weak(this);
  const std::optional<QString> message = co_await prepareToQuit(0, false);
  if (!weak) co_return false;
  if (message) {
    if (presentQuitFailure) presentQuitFailure(*message);
    co_return false;
  }
  co_return true;
}

// Access may have been granted or withdrawn while another application was in front, so it is asked
// for again on each return.
void AppController::applicationDidBecomeActive() {
  if (m_permissionGuide) m_permissionGuide->refresh(true);
  // Passed on to the current editor's banner.
  setScreenshotPermissionRequired(!captureService().hasPermission());
}

// Runs from aboutToQuit, when the event loop is ending and a new task might never finish. Saving
// must therefore be done earlier, through prepareToQuit.
void AppController::applicationWillTerminate() {
  if (m_assistantConnection) m_assistantConnection->stop();
  cancelImports();
  m_shortcuts->invalidate();
}

void AppController::terminateOnSignal() {
  // Once the termination task has been started, a further signal changes nothing.
  if (m_signalTermination.isValid()) return;
  // An open selection waits for the user, so it is cancelled rather than waited for.
  if (m_selection && m_selection->isOpen()) m_selection->cancel();
  cancelImports();
  QPointer<AppController> weak(this);
  m_signalTermination = startTask([weak]() -> Task<> {
    const auto busy = [weak] {
      return weak && (weak->capturing() || weak->isImportingFiles() || weak->anyEditorExporting());
    };
    // At most 60 waits of 50 milliseconds, 3 seconds in all. Work still running after that is not
    // waited for any longer.
    for (int waits = 0; busy() && waits < 60; ++waits) {
      co_await sleepFor(std::chrono::milliseconds(50), CancellationToken());
    }
    if (!weak) co_return;
    // Assistant requests under way are cut short: the session is ending.
    const std::optional<QString> refusal =
        co_await weak->prepareToQuit(std::numeric_limits<int>::max(), false);
    if (!weak) co_return;
    // Unlike a quit chosen by the user, a refusal does not stop this one: it is logged and the
    // application ends all the same.
    if (refusal) Logger("Termination").error("Ending without saving everything: {}", *refusal);
    if (weak->m_termination.terminate) weak->m_termination.terminate();
  });
}

// One change can arrive here more than once, for example when an added screen also becomes the
// primary one, so the work must bear repeating.
void AppController::displaysChanged() {
  captureService().invalidateContent();
}

void AppController::wake() {
  captureService().invalidateContent();
}

void AppController::updatesChanged() {
  // Each editor window's menu bar retitles its update item as it opens.
  if (m_statusItem) refreshStatusMenu();
}

// The connections use the controller as context and end with it. Without a QGuiApplication nothing
// is observed.
void AppController::observeApplication() {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!application) return;
  const auto watch = [this](QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, this, [this] { displaysChanged(); });
  };
  // screenAdded reports only later screens, so those already present are watched here.
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  QObject::connect(application, &QGuiApplication::screenAdded, this,
                   [this, watch](QScreen* screen) {
                     watch(screen);
                     displaysChanged();
                   });
  QObject::connect(application, &QGuiApplication::screenRemoved, this,
                   [this] { displaysChanged(); });
  QObject::connect(application, &QGuiApplication::primaryScreenChanged, this,
                   [this] { displaysChanged(); });
  QObject::connect(application, &QGuiApplication::applicationStateChanged, this,
                   [this](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive) applicationDidBecomeActive();
                   });
  QObject::connect(application, &QCoreApplication::aboutToQuit, this,
                   [this] { applicationWillTerminate(); });
}

}  // namespace quillmark
