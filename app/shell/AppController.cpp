#include "app/shell/AppController.h"
#include "app/shell/EditorMenuBar.h"

#include "app/automation/connection/AutomationConnectionController.h"
#include "app/automation/connection/AutomationConnectionPlatform.h"
#include "app/automation/native/AutomationNative.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/automation/workspace/EditorPreservation.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include "app/capture/CaptureService.h"
#include "app/capture/ScreenPermissionController.h"
#include "app/capture/SelectionController.h"
#include "app/chrome/EditorMaterials.h"
#include "app/chrome/StoredAppearance.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/SetupWizardWindowController.h"
#include "app/editor/import/ImageImportSource.h"
#include "app/editor/import/ImportPasteboard.h"
#include "app/editor/import/ImportedImage.h"
#include "app/editor/output/ClipboardExport.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/model/LastCaptureStore.h"
#include "app/render/PNGCompression.h"
#include "app/render/RasterImageCache.h"
#include "app/settings/AppSettings.h"
#include "app/settings/SettingsNotifications.h"
#include "app/settings/ShortcutManager.h"
#include "app/shell/ShellWindows.h"
#include "app/shell/capture/CaptureCommands.h"
#include "app/updates/AppDistribution.h"
#include "app/updates/AppUpdates.h"
#include "app/updates/UpdateReminderView.h"
#include "app/windows/HelpWindow.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/WelcomeWindowController.h"
#include "platform/base/HeapRelease.h"
#include "platform/coding/DateCoding.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/StandardLocations.h"
#include "platform/graphics/RasterOperations.h"
#include "platform/hotkeys/HotKeyService.h"
#include "platform/log/Logger.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/Sleep.h"
#include "platform/tasks/Timer.h"
#include "platform/window/ActivationPolicy.h"
#include "platform/window/KeyWindow.h"
#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationFailure.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>

namespace quillmark {

namespace {

// The editor is released on a later pass of the event loop, never inside
// one of its own callbacks. Its frames go with it, and so does the memory
// that drawing kept for the next frames: a closed editor would otherwise
// leave a composed frame or more resident until the next capture. Only the
// materials of its window stay for a while (`released` sees to that), a
// bounded set that the next editor of that size would render again.
std::shared_ptr<EditorWindowController> makeEditor(std::shared_ptr<CaptureDocument> document,
                                                   AppSettings& settings,
                                                   std::function<void()> released) {
  auto* created = new EditorWindowController(std::move(document), settings);
  QObject::connect(created, &QObject::destroyed, [released = std::move(released)] {
    RasterImageCache::removeAllShared();
    MaterialImageCache::keepLastWindowSet();
    raster::releaseKeptMemory();
    HeapRelease::returnFreePages();
    released();
  });
  return std::shared_ptr<EditorWindowController>(
      created, [](EditorWindowController* editor) { editor->deleteLater(); });
}

const Logger& logger() {
  static const Logger instance("RetainedEditors");
  return instance;
}

std::shared_ptr<AutomationJournal> defaultRetainedJournal() {
  const auto support = applicationSupportFolder();
  const std::filesystem::path folder = support ? *support : temporaryFolder() / "Quillmark";
  return std::make_shared<AutomationJournal>(AutomationJournal::retainedEditorsFolder(folder));
}

QString documentKey(const Uuid& id) {
  return QString::fromStdString(id.string());
}

// Whether the store keeps the document as the last capture (a clean-review
// copy through its source); it writes it now.
Task<bool> keptAsLastCapture(std::shared_ptr<LastCaptureStore> store,
                             std::shared_ptr<CaptureDocument> document) {
  if (!store->url()) co_return false;
  const std::shared_ptr<CaptureDocument> tracked = store->trackedDocument();
  if (!tracked) co_return false;
  if (tracked != document &&
      !(document->isCleanReview() && document->cleanReviewSourceID() == tracked->id())) {
    co_return false;
  }
  const LastCaptureStore::SaveResult saved = co_await store->flush();
  co_return bool(saved);
}

// A Copy + Close whose screenshot could not be saved: unless the last capture
// keeps the document, the clipboard holds the only copy, and the user is told
// as the editor closes.
void tellWhenKeptNowhere(std::shared_ptr<LastCaptureStore> store,
                         std::shared_ptr<CaptureDocument> document, QString reason) {
  startTask([store = std::move(store), document = std::move(document),
             reason = std::move(reason)]() -> Task<> {
    if (co_await keptAsLastCapture(store, document)) co_return;
    QString why = reason.trimmed();
    while (why.endsWith(u'.')) why.chop(1);
    showAlert(QStringLiteral("The screenshot could not be saved (%1), nor kept as the last "
                             "capture: it is only on the clipboard now.")
                  .arg(why),
              nullptr);
  });
}

}  // namespace

std::shared_ptr<LastCaptureStore> AppController::makeLastCaptureStore(
    std::optional<std::filesystem::path> url) {
  return LastCaptureStore::make(
      std::move(url), [](const QImage& image) -> Expected<QByteArray, std::string> {
        auto data = PNGCompression::pngData(image);
        if (!data) return unexpected(std::string("The image could not be encoded as PNG."));
        return *data;
      });
}

AppController::AppController(AppSettings* settings, std::shared_ptr<LastCaptureStore> lastCapture,
                             std::unique_ptr<HotKeyService> hotKeys,
                             std::shared_ptr<AutomationJournal> retainedJournal)
    : m_settings(settings),
      m_lastCapture(std::move(lastCapture)),
      m_retainedJournal(retainedJournal ? std::move(retainedJournal) : defaultRetainedJournal()) {
  m_preservation = std::make_unique<EditorPreservation>(*m_retainedJournal, [this] {
    EditorPreservation::KeptDocuments kept;
    for (const auto& [key, document] : m_recoveredDocuments) kept.recovered.push_back(document);
    for (const Uuid& id : m_retainedOrder) {
      kept.retained.push_back(m_retainedEditors.at(id)->sharedDocument());
    }
    if (m_editor) kept.current = m_editor->sharedDocument();
    return kept;
  });
  if (!m_settings) {
    m_ownSettings = std::make_unique<AppSettings>(UserDefaults::standard());
    m_settings = m_ownSettings.get();
  }
  if (!m_lastCapture) m_lastCapture = makeLastCaptureStore(std::nullopt);
  m_shortcuts = hotKeys ? std::make_unique<ShortcutManager>(std::move(hotKeys))
                        : std::make_unique<ShortcutManager>();

  presentEditor = [](EditorWindowController& editor) {
    ActivationPolicyPort::shared().setPolicy(ActivationPolicy::regular);
    editor.present();
  };
  presentAuxiliaryWindow = [](QWidget& window) {
    ActivationPolicyPort::shared().setPolicy(ActivationPolicy::regular);
    if (window.isMinimized()) window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
  };
  presentFileImportError = [](const QString& message, QWidget* window) {
    showAlert(message, window);
  };
  // The workspace's quit hook and the menus' Quit both ask first.
  terminateApplication = [this] { m_termination.requestTermination(); };
  m_termination.shouldTerminate = [this] { return applicationShouldTerminate(); };
  clearLaunchStopped = [this] { setRunningLaunchStopped(false); };
  presentQuitFailure = [](const QString& message) { showAlert(message, nullptr); };
  hasModalWindow = [] { return QApplication::activeModalWidget() != nullptr; };
  presentRestoreFailure = [](const QString& message) { showAlert(message, nullptr); };
  installPermissionDefaults();
  installFirstRunDefaults();
  installLaunchDefaults();
  installWindowDefaults();
  installFocusDefaults();
}

AppController::~AppController() {
  m_assistantQuit.cancel();
  if (m_editor) {
    m_editor->onClose = nullptr;
    m_editor->onRestoreFocus = nullptr;
  }
  for (const auto& [id, editor] : m_retainedEditors) {
    editor->onClose = nullptr;
    editor->onBecameKey = nullptr;
  }
}

// Created on first use: both talk to the display, which tests without one
// never need.
CaptureService& AppController::captureService() {
  if (!m_captureService) m_captureService = std::make_unique<CaptureService>();
  return *m_captureService;
}

SelectionController& AppController::selection() {
  if (!m_selection) m_selection = std::make_unique<SelectionController>();
  return *m_selection;
}

void AppController::openSettings() {
  if (!m_settingsWindow) {
    m_settingsWindow = std::make_unique<SettingsWindowController>(*m_settings, &updates());
    QPointer<AppController> weak(this);
    m_settingsWindow->onAssistantConnections = [weak] {
      if (weak) weak->showAssistantConnections();
    };
    m_settingsWindow->onShortcuts =
        [weak](const CaptureShortcut& area,
               const CaptureShortcut& full) -> Expected<void, ShortcutError> {
      if (!weak) return {};
      AppSettings& settings = *weak->m_settings;
      const Expected<void, ShortcutError> result = weak->m_shortcuts->registerShortcuts(area, full);
      if (!result) {
        // The stored pair goes back; its own failure changes nothing more.
        (void)weak->m_shortcuts->registerShortcuts(settings.areaShortcut(),
                                                   settings.fullShortcut());
        return result;
      }
      settings.setAreaShortcut(area);
      settings.setFullShortcut(full);
      // The menus and the welcome window show the shortcuts.
      weak->refreshStatusMenu();
      if (weak->m_welcome) weak->m_welcome->appearanceChanged();
      return {};
    };
    QPointer<SettingsWindowController> window(m_settingsWindow.get());
    m_settingsWindow->onRecordingChanged = [weak, window](bool recording) {
      if (!weak) return;
      // While a recorder listens, the hot keys must not fire.
      if (recording) {
        weak->m_shortcuts->unregisterAll();
        return;
      }
      const Expected<void, ShortcutError> result = weak->m_shortcuts->registerShortcuts(
          weak->m_settings->areaShortcut(), weak->m_settings->fullShortcut());
      if (!result) showAlert(QString::fromStdString(result.error().message), window);
    };
  }
  // Shown again, it comes forward in the stored look, freshly built (a first
  // showing builds it as it shows).
  if (m_settingsWindow->isVisible()) {
    m_settingsWindow->applyAppearance();
    m_settingsWindow->settingsView().rebuild();
  }
  presentAuxiliaryWindow(*m_settingsWindow);
}

void AppController::showAssistantConnections() {
  if (!m_assistantWindow) {
    AssistantConnectionsWindow::Actions actions;
    QPointer<AppController> weak(this);
    // Without a native bridge the window offers no folder choice.
    if (const std::shared_ptr<AutomationNative> native = automationWorkspace().native) {
      actions.chooseExportFolder = [native](QWidget* window) -> Task<> {
        co_await native->chooseExportFolder(window);
      };
    }
    actions.removeRetiredFiles = [weak]() -> Task<> {
      if (!weak) co_return;
      co_await weak->automationWorkspace().removeRetiredFiles();
    };
    m_assistantWindow =
        std::make_unique<AssistantConnectionsWindow>(assistantConnection(), std::move(actions));
    // The window takes the stored appearance, as every other window does.
    m_assistantAppearanceObservation = NotificationCenter::shared().addObserver(
        std::string(SettingsNotifications::appearanceChanged), m_settings,
        [weak](const Notification&) {
          if (weak && weak->m_assistantWindow) {
            assignWindowAppearance(*weak->m_assistantWindow, weak->m_settings->storedAppearance());
          }
        });
  }
  assignWindowAppearance(*m_assistantWindow, m_settings->storedAppearance());
  presentAuxiliaryWindow(*m_assistantWindow);
}

AutomationConnectionController& AppController::assistantConnection() {
  if (!m_assistantConnection) {
    AutomationWorkspace& workspace = automationWorkspace();
    m_connectionWorkspace = connectionWorkspace(workspace);
    m_assistantConnection = std::make_unique<AutomationConnectionController>(
        *m_connectionWorkspace, m_settings->defaults(),
        std::make_shared<AutomationConnectionPlatform>(
            AutomationConnectionPlatformOptions{.websiteEdition = AppDistribution::isWebsite}));
  }
  return *m_assistantConnection;
}

void AppController::openHelp() {
  // The window the user is in as the window manager says: a command that
  // comes before Qt has taken in the last change of focus goes there too.
  std::vector<QWidget*> candidates = {keyWindow()};
  if (m_editor) candidates.push_back(m_editor->window());
  candidates.push_back(m_settingsWindow.get());
  candidates.push_back(welcomeWindow());
  QWidget* host = nullptr;
  for (QWidget* candidate : candidates) {
    if (candidate && candidate->isVisible()) {
      host = candidate;
      break;
    }
  }
  HelpController::show(host, *m_settings);
}

QWidget* AppController::helpWindow() const {
  HelpWindowController* help = HelpController::current();
  return help ? help->window() : nullptr;
}

std::size_t AppController::openEditorCount() const {
  return m_retainedEditors.size() + (m_editor ? 1 : 0);
}

AppUpdates& AppController::updates() const {
  return m_updates ? *m_updates : AppUpdates::shared();
}

void AppController::openEditor(const std::shared_ptr<CaptureDocument>& document) {
  m_recoveredDocuments.erase(documentKey(document->id()));
  if (!document->isCleanReview()) m_lastCapture->track(document);

  std::optional<QRect> frame;
  if (m_editor) {
    if (&m_editor->captureDocument() == document.get()) {
      presentEditor(*m_editor);
      return;
    }
    if (EditorWindow* window = m_editor->window()) frame = window->geometry();
    std::shared_ptr<EditorWindowController> old = std::exchange(m_editor, nullptr);
    old->onRestoreFocus = nullptr;
    m_closingEditors.push_back(old);
    old->closeEditor();
  }

  QPointer<AppController> weak(this);
  std::shared_ptr<EditorWindowController> editor = makeEditor(document, *m_settings, [weak] {
    if (weak) weak->editorReleased();
  });
  if (frame) editor->window()->setGeometry(*frame);

  QPointer<EditorWindowController> weakEditor(editor.get());
  editor->onClose = [weak, weakEditor] {
    if (weak && weakEditor) weak->editorClosed(weakEditor);
  };
  editor->clipboardExport().setScreenshotNotSaved(
      [store = m_lastCapture, document](const QString& reason) {
        tellWhenKeptNowhere(store, document, reason);
      });
  editor->onBecameKey = [weak, weakEditor] {
    if (weak && weakEditor) weak->focusEditor(weakEditor);
  };
  // After onClose: a retained editor has become current by then, and only the
  // last editor's closing hands the focus back, once.
  editor->onRestoreFocus = [weak] {
    if (!weak || weak->m_editor || !weak->m_captureCommands) return;
    const std::optional<RunningApplication> previous = weak->m_captureCommands->previousApp();
    if (!previous) return;
    weak->m_captureCommands->setPreviousApp(std::nullopt);
    if (weak->activateApplication) weak->activateApplication(*previous);
  };
  editor->setOnImport([weak, weakEditor](const ImportedImage& imported) {
    if (!weak || !weakEditor || weak->m_editor.get() != weakEditor) return;
    weakEditor->replaceImage(imported);
    weak->dismissFirstRunWindows();
    weak->m_lastCapture->track(weakEditor->sharedDocument());
    weak->refreshStatusMenu();
  });
  editor->onScreenshotSetup = [weak] {
    if (weak) weak->showPermissionGuide(std::nullopt);
  };
  editor->onSetupRequested = [weak] {
    if (weak) weak->showSetupWizard();
  };
  editor->onOpenSettings = [weak] {
    if (weak) weak->openSettings();
  };
  editor->onShowHelp = [weak](QWidget& window) {
    if (weak) HelpController::show(&window, *weak->m_settings);
  };

  if (updates().website()) {
    editor->setUpdateReminder(new UpdateReminderView(updates(), UpdateReminderView::Style::canvas));
  }
  m_editor = editor;
  installEditorMenuBar(*this, *editor);
  editor->showScreenshotSetupBanner(m_screenshotPermissionRequired);
  refreshStatusMenu();
  presentEditor(*editor);
}

void AppController::editorClosed(EditorWindowController* editor) {
  const bool wasCurrent = m_editor.get() == editor;
  if (wasCurrent) m_editor.reset();
  // Release it once its own close handling is over.
  std::erase_if(m_closingEditors, [editor](const auto& held) { return held.get() == editor; });
  const Uuid id = editor->captureDocument().id();
  std::shared_ptr<EditorWindowController> retained;
  if (auto found = m_retainedEditors.find(id);
      found != m_retainedEditors.end() && found->second.get() == editor) {
    retained = found->second;
    m_retainedEditors.erase(found);
    std::erase(m_retainedOrder, id);
  }

  // Nothing keeps the document any more: its record goes at the next chance.
  QPointer<AppController> weak(this);
  startTask([weak, journal = m_retainedJournal, id]() -> Task<> {
    if (!weak) co_return;
    const bool held = weak->m_recoveredDocuments.contains(documentKey(id)) ||
                      weak->m_retainedEditors.contains(id) ||
                      (weak->m_editor && weak->m_editor->captureDocument().id() == id);
    if (held) co_return;
    try {
      co_await journal->releaseDocument(id, std::nullopt, {});
    } catch (...) {
    }
  });

  // A replaced or retained editor is not the current one: its closing leaves
  // the current editor as it is.
  if (!wasCurrent) return;
  if (!m_retainedOrder.empty()) {
    const Uuid next = m_retainedOrder.back();
    m_retainedOrder.pop_back();
    m_editor = m_retainedEditors.at(next);
    m_retainedEditors.erase(next);
    presentEditor(*m_editor);
    return;
  }
  ActivationPolicyPort::shared().setPolicy(ActivationPolicy::accessory);
  if (onLastEditorClosed) onLastEditorClosed();
}

void AppController::focusEditor(EditorWindowController* editor) {
  if (m_editor.get() == editor) return;
  auto found = std::find_if(m_retainedEditors.begin(), m_retainedEditors.end(),
                            [editor](const auto& entry) { return entry.second.get() == editor; });
  if (found == m_retainedEditors.end()) return;
  makeRetainedEditorCurrent(found->second);

  QPointer<AppController> weak(this);
  startTask([weak]() -> Task<> {
    if (!weak || weak->retainingDocuments()) co_return;
    try {
      co_await weak->preserveEditors();
    } catch (...) {
      logger().error("Retained editor focus saving failed; existing saved records were preserved.");
    }
  });
}

void AppController::retainEditor(const std::shared_ptr<EditorWindowController>& editor) {
  const Uuid id = editor->captureDocument().id();
  m_retainedEditors[id] = editor;
  std::erase(m_retainedOrder, id);
  m_retainedOrder.push_back(id);
}

void AppController::makeRetainedEditorCurrent(std::shared_ptr<EditorWindowController> editor) {
  const Uuid id = editor->captureDocument().id();
  if (m_editor) retainEditor(m_editor);
  m_retainedEditors.erase(id);
  std::erase(m_retainedOrder, id);
  m_editor = std::move(editor);
  if (!m_editor->captureDocument().isCleanReview())
    m_lastCapture->track(m_editor->sharedDocument());
}

EditorWindowController* AppController::retainedEditor(const Uuid& document) const {
  auto found = m_retainedEditors.find(document);
  return found == m_retainedEditors.end() ? nullptr : found->second.get();
}

bool AppController::retainingDocuments() const {
  return m_preservation->isRunning();
}

Task<> AppController::preserveEditors(std::shared_ptr<CaptureDocument> extra) {
  // Saving deletes every record it does not keep: the last run's records
  // must be recovered first, or a quit early in the launch would lose them.
  QPointer<AppController> weak(this);
  co_await recoverRetainedEditors();
  if (!weak) co_return;
  co_await m_preservation->preserve(std::move(extra));
}

void AppController::restoreRetainedEditor(const QString& documentID) {
  const std::optional<Uuid> id = Uuid::parse(documentID.toStdString());
  if (!id) return;
  std::shared_ptr<CaptureDocument> document;
  if (auto retained = m_retainedEditors.find(*id); retained != m_retainedEditors.end()) {
    document = retained->second->sharedDocument();
  } else if (auto recovered = m_recoveredDocuments.find(documentKey(*id));
             recovered != m_recoveredDocuments.end()) {
    document = recovered->second;
  }
  if (!document) return;
  QPointer<AppController> weak(this);
  startTask([weak, document]() -> Task<> {
    if (!weak) co_return;
    try {
      co_await weak->presentDocument(document);
    } catch (const std::exception& error) {
      if (weak && weak->presentRestoreFailure) {
        weak->presentRestoreFailure(QString::fromUtf8(error.what()));
      }
    }
  });
}

bool AppController::holdsOtherDocument(const std::shared_ptr<CaptureDocument>& document) const {
  const Uuid id = document->id();
  if (m_editor && m_editor->captureDocument().id() == id &&
      m_editor->sharedDocument() != document) {
    return true;
  }
  if (auto retained = m_retainedEditors.find(id);
      retained != m_retainedEditors.end() && retained->second->sharedDocument() != document) {
    return true;
  }
  auto recovered = m_recoveredDocuments.find(documentKey(id));
  return recovered != m_recoveredDocuments.end() && recovered->second != document;
}

void AppController::editorReleased() {
  if (!m_keptMaterialsRelease) m_keptMaterialsRelease = std::make_unique<Timer>();
  m_keptMaterialsRelease->start(keptMaterialsLifetime, TimerMode::singleShot, [this] {
    // An editor open now wears them; its own end starts the wait again.
    if (m_editor) return;
    MaterialImageCache::clear();
    HeapRelease::returnFreePages();
    // The last capture is on disk by now; its pixels need not stay.
    startTask([weak = QPointer<AppController>(this), store = m_lastCapture]() -> Task<> {
      co_await store->releaseWrittenDocument();
      if (weak) HeapRelease::returnFreePages();
    });
  });
}

bool AppController::anyEditorExporting() const {
  if (m_editor && m_editor->exporting()) return true;
  return std::any_of(m_retainedEditors.begin(), m_retainedEditors.end(),
                     [](const auto& entry) { return entry.second->exporting(); });
}

bool AppController::presentationBusy(const CaptureDocument& document) const {
  return capturing() || isImportingFiles() || document.isAutomationCommitting() ||
         anyEditorExporting();
}

Task<> AppController::presentDocument(std::shared_ptr<CaptureDocument> document,
                                      CancellationToken cancellation) {
  cancellation.throwIfCancelled();
  auto busy = [] {
    return AutomationFailure(
        "DOCUMENT_BUSY",
        "Finish the active capture, import or export before presenting another document.",
        Committed::no, Retryable::yes);
  };
  if (presentationBusy(*document)) throw busy();
  if (m_editor && m_editor->sharedDocument() == document) {
    presentEditor(*m_editor);
    co_return;
  }
  if (holdsOtherDocument(document)) {
    throw AutomationFailure("DOCUMENT_CONFLICT",
                            "Another native image with this ID has newer or different work. "
                            "Acquire that existing source explicitly before presenting it. Both "
                            "saved images were preserved.",
                            Committed::no, Retryable::no);
  }
  QPointer<AppController> weak(this);
  co_await preserveEditors(document);
  if (!weak) co_return;
  cancellation.throwIfCancelled();
  if (presentationBusy(*document)) throw busy();
  if (holdsOtherDocument(document)) {
    throw AutomationFailure(
        "DOCUMENT_CONFLICT",
        "Native work with this ID changed while preparing presentation. Both saved versions "
        "were preserved.",
        Committed::no, Retryable::no);
  }
  if (m_editor && m_editor->sharedDocument() == document) {
    presentEditor(*m_editor);
    co_return;
  }
  if (auto retained = m_retainedEditors.find(document->id()); retained != m_retainedEditors.end()) {
    makeRetainedEditorCurrent(retained->second);
    presentEditor(*m_editor);
    co_return;
  }
  if (openEditorCount() >= static_cast<std::size_t>(AutomationContract::maximumDocuments)) {
    throw AutomationFailure(
        "LIMIT_EXCEEDED",
        "Close an unused editor before presenting another document. Existing work was preserved.",
        Committed::no, Retryable::no);
  }
  // The current editor stays open, retained, instead of being replaced.
  if (m_editor) retainEditor(std::exchange(m_editor, nullptr));
  openEditor(document);
}

Task<> AppController::recoverRetainedEditors() {
  if (!m_recovery.isValid()) {
    QPointer<AppController> weak(this);
    m_recovery = startTask([weak]() -> Task<> {
      if (weak) co_await weak->recoverKeptDocuments();
    });
  }
  const TaskHandle<> recovery = m_recovery;
  co_await recovery.value();
}

Task<> AppController::recoverKeptDocuments() {
  QPointer<AppController> weak(this);
  std::shared_ptr<AutomationJournal> journal = m_retainedJournal;
  try {
    const Date now = dateFromTimePoint(std::chrono::system_clock::now());
    const AutomationJournal::Recovery recovery = co_await journal->recover(std::nullopt, now);
    if (!weak) co_return;
    const std::shared_ptr<CaptureDocument> last = m_lastCapture->trackedDocument();
    for (const auto& recovered : recovery.documents) {
      const Uuid id = recovered.document.archive.id;
      if (last && last->id() == id) continue;
      std::shared_ptr<CaptureDocument> document =
          CaptureDocument::fromArchive(recovered.document.archive, recovered.image);
      // A kept clean copy of the last capture takes over at its first edit again.
      co_await m_lastCapture->adoptCleanReview(
          document, QString::fromStdString(recovered.document.sourceHash));
      if (!weak) co_return;
      m_recoveredDocuments[documentKey(id)] = document;
    }
  } catch (...) {
    logger().error("Retained editor recovery failed; existing saved work was preserved.");
  }
}

void AppController::openFiles(const QStringList& arguments) {
  // Only files of an image or PDF type are taken; the others are dropped,
  // with one message when nothing is left.
  std::vector<ImageImportSourceValue> files;
  bool named = false;
  bool unsupported = false;
  for (const QString& argument : arguments) {
    if (argument.startsWith(u'-') || argument.isEmpty()) continue;
    const QFileInfo file(argument);
    named = true;
    // Nothing there, a dangling link or a loop of links: said at once, so
    // that a mistyped name is not met with silence.
    if (!file.exists()) {
      Logger("Import").error("Refused to import {}: no such file", file.fileName());
      if (presentFileImportError)
        presentFileImportError(
            QStringLiteral("“%1” could not be opened: there is no such file.").arg(file.fileName()),
            m_editor ? m_editor->window() : nullptr);
      continue;
    }
    if (ImageImportSource::canImport(QUrl::fromLocalFile(file.absoluteFilePath())))
      files.push_back(ImageImportSourceValue::file(file.absoluteFilePath()));
    else
      unsupported = true;
  }
  if (!named) return;
  m_receivedFileOpenRequest = true;
  if (files.empty()) {
    if (!unsupported) return;
    presentFileImportError(errorDescription(ImageImportError::unreadable),
                           m_editor ? m_editor->window() : nullptr);
    return;
  }
  enqueueImports(std::move(files));
}

bool AppController::importGuard() const {
  return capturing() || isImportingFiles() || (m_editor && m_editor->exporting());
}

void AppController::captureFromClipboard() {
  if (importGuard()) return;
  ImportPasteboard& clipboard =
      m_captureClipboard ? *m_captureClipboard : SystemImportPasteboard::shared();
  const QMimeData* data = clipboard.contents();
  if (!data) return;
  if (auto source = ImageImportSource::fromPasteboard(*data)) enqueueImports({*source});
}

QFileDialog* AppController::fileOpenPanel() const {
  return m_fileOpenPanel;
}

void AppController::openFile() {
  if (m_fileOpenPanel) {
    if (presentExistingFileOpenPanel) presentExistingFileOpenPanel(*m_fileOpenPanel);
    return;
  }
  const bool editorPanel = m_editor && m_editor->fileOpenPanel();
  if (!editorPanel) {
    if (capturing() || isImportingFiles()) return;
    if (!m_editor) {
      auto* panel = new QFileDialog(nullptr, QStringLiteral("Open Image/PDF"));
      panel->setAttribute(Qt::WA_DeleteOnClose);
      panel->setFileMode(QFileDialog::ExistingFile);
      panel->setNameFilter(EditorWindowController::openPanelFilter());
      m_fileOpenPanel = panel;
      QPointer<AppController> weak(this);
      QPointer<QFileDialog> weakPanel(panel);
      const auto finished = [weak, weakPanel](std::optional<QUrl> url) {
        if (!weak || !weakPanel || weak->m_fileOpenPanel != weakPanel) return;
        weak->m_fileOpenPanel = nullptr;
        if (url && url->isLocalFile())
          weak->enqueueImports({ImageImportSourceValue::file(url->toLocalFile())});
      };
      if (presentFileOpenPanel) {
        presentFileOpenPanel(*panel, finished);
      } else {
        QObject::connect(panel, &QFileDialog::finished, panel, [weakPanel, finished](int result) {
          if (result == QDialog::Accepted && weakPanel && !weakPanel->selectedUrls().isEmpty())
            finished(weakPanel->selectedUrls().front());
          else
            finished(std::nullopt);
        });
        panel->open();
      }
      return;
    }
    if (m_editor->exporting()) return;
  }
  if (presentEditor) presentEditor(*m_editor);
  m_editor->runOpenPanel();
}

bool AppController::importFromPasteboard(const QMimeData& data) {
  if (importGuard() || m_fileOpenPanel || (m_editor && m_editor->fileOpenPanel())) return false;
  auto source = ImageImportSource::fromPasteboard(data);
  if (!source) return false;
  enqueueImports({*source});
  return true;
}

void AppController::enqueueImports(std::vector<ImageImportSourceValue> sources) {
  for (ImageImportSourceValue& source : sources) m_pendingImports.push_back(std::move(source));
  if (isImportingFiles()) return;
  QPointer<AppController> weak(this);
  m_fileOpenTask = startTask([weak](CancellationToken token) -> Task<> {
    if (weak) co_await weak->runFileOpenTask(token);
  });
}

void AppController::cancelImports() {
  m_pendingImports.clear();
  m_fileOpenTask.cancel();
}

Task<> AppController::runFileOpenTask(CancellationToken token) {
  QPointer<AppController> weak(this);
  const auto busy = [weak] {
    return weak && (weak->capturing() || (weak->m_editor && weak->m_editor->exporting()));
  };
  try {
    while (weak && !weak->m_pendingImports.empty()) {
      while (busy()) co_await sleepFor(std::chrono::milliseconds(50), token);
      if (!weak) co_return;
      if (token.isCancelled()) throw CancellationError();
      const ImageImportSourceValue source = weak->m_pendingImports.front();
      weak->m_pendingImports.erase(weak->m_pendingImports.begin());

      if (std::shared_ptr<EditorWindowController> editor = weak->m_editor) {
        // The open editor takes it, through its own import and hook; the
        // first-run windows only step aside.
        if (weak->m_welcome) weak->m_welcome->hide();
        if (weak->m_permissionGuide) {
          if (QWidget* guide = weak->m_permissionGuide->window()) guide->hide();
        }
        if (weak->presentEditor) weak->presentEditor(*editor);
        editor->importImage(source);
        weak->m_importStarted = Clock::current().now();
        while (weak && weak->m_editor == editor && editor->exporting())
          co_await sleepFor(std::chrono::milliseconds(20), token);
        if (weak) weak->m_importStarted.reset();
        continue;
      }

      weak->m_importStarted = Clock::current().now();
      const auto load = weak->loadImport;
      auto loaded = co_await load(source, token);
      if (!weak) co_return;
      weak->m_importStarted.reset();
      if (token.isCancelled()) throw CancellationError();
      if (!loaded) {
        // A refused file must not vanish silently: its name goes to the log.
        const QString reason = failureDescription(loaded.error());
        const QUrl* url = std::get_if<QUrl>(&source.origin);
        const QString name = url ? QFileInfo(url->toLocalFile()).fileName() : QString();
        Logger("Import").error("Refused to import {}: {}",
                               name.isEmpty() ? QStringLiteral("pasteboard content") : name,
                               reason);
        if (weak->presentFileImportError) {
          weak->presentFileImportError(
              name.isEmpty() ? reason : fileFailureDescription(name, loaded.error()),
              weak->m_editor ? weak->m_editor->window() : nullptr);
        }
        continue;
      }
      while (busy()) co_await sleepFor(std::chrono::milliseconds(50), token);
      if (!weak) co_return;
      weak->dismissFirstRunWindows();
      if (std::shared_ptr<EditorWindowController> editor = weak->m_editor) {
        editor->replaceImage(*loaded);
        weak->m_lastCapture->track(editor->sharedDocument());
        weak->refreshStatusMenu();
        if (weak->presentEditor) weak->presentEditor(*editor);
        continue;
      }
      CaptureDocument::Setup setup{
          ImageRef::make(loaded->image.convertToFormat(QImage::Format_ARGB32_Premultiplied))};
      setup.density = loaded->density;
      setup.pdfPage = loaded->pdfPage;
      setup.isScreenCapture = loaded->isScreenCapture;
      setup.displayName = loaded->displayName;
      setup.composition = weak->m_settings->compositionDefaults();
      weak->openEditor(CaptureDocument::make(std::move(setup)));
    }
  } catch (const CancellationError&) {
    if (weak) {
      weak->m_pendingImports.clear();
      weak->m_importStarted.reset();
    }
  }
}

}  // namespace quillmark
