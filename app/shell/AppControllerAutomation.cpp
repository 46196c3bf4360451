// The assistant workspace as the application builds it: its journal, its
// native bridge and every hook through which it reaches the editors, the
// settings and the windows. Each hook holds the controller weakly and answers
// with its fallback once the controller is gone.

#include "app/shell/AppController.h"

#include "app/automation/connection/AutomationConnectionController.h"
#include "app/automation/connection/AutomationConnectionPlatform.h"
#include "app/automation/native/AutomationNative.h"
#include "app/automation/tools/DocumentTools.h"
#include "app/automation/tools/PresentationTools.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/canvas/AnnotationCanvas.h"
#include "app/capture/CaptureService.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/SetupWizardWindowController.h"
#include "app/editor/output/ClipboardExport.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "app/settings/ShortcutManager.h"
#include "app/updates/AppUpdates.h"
#include "platform/files/StandardLocations.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/Completion.h"
#include "platform/tasks/Timer.h"
#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationInstallation.h"
#include "shared/automation/LaunchStoppedStore.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <string>

namespace quillmark {

namespace {

AutomationFailure sourceUnavailable(const char* message) {
  return AutomationFailure("SOURCE_UNAVAILABLE", message, Committed::no, Retryable::no);
}

constexpr const char* noNativeEditor = "This image has no native editor.";
constexpr const char* appUnavailable = "The native application is unavailable.";

// A new editor's window is framed and then changes state well within this,
// also on a loaded machine; the state is looked at as often as
// present_document looks.
constexpr auto windowStateLimit = std::chrono::seconds(5);
constexpr auto windowStatePoll = std::chrono::milliseconds(20);

// Minimising and zooming are requests to the window manager, which drops one
// made before it has taken the window in (as an editor the action has just
// opened): the request waits until the window is mapped, which the manager
// does once it has the window, and is made again whenever the reported state
// is not the one asked for, until the manager reports it. Lives as a child
// of the window: a window that goes ends the wait.
class WindowStateRequest : public QObject {
 public:
  // `state` is "normal", "minimized" or "maximized"; empty, zooming toggles.
  WindowStateRequest(EditorWindowController& editor, std::string state, Completion<> reached)
      : QObject(editor.window()),
        m_editor(editor),
        m_window(*editor.window()),
        m_handle(m_window.windowHandle()),
        m_state(std::move(state)),
        m_reached(std::move(reached)) {
    m_window.installEventFilter(this);
    if (m_handle) m_handle->installEventFilter(this);
  }
  ~WindowStateRequest() override { m_reached.fail(sourceUnavailable(noNativeEditor)); }

  // Whether the window system shows the state; asks for it otherwise, once
  // the window is mapped (under a window manager, once the manager has it).
  bool check() {
    const AutomationValue view = m_editor.inspectView();
    // A window the manager shows minimised is one it has, though unmapped.
    const AutomationValue* minimized = view["window_minimized"];
    const bool managed =
        m_handle && (m_handle->isExposed() || (minimized && minimized->boolean().value_or(false)));
    if (m_state.empty()) {
      // A toggle reads the state the manager shows once the window is on the
      // screen: presenting a minimised editor brings it back, zoomed if it was.
      const AutomationValue* transitioning = view["window_transitioning"];
      if (!m_handle || !m_handle->isExposed() ||
          (minimized && minimized->boolean().value_or(false)) ||
          (transitioning && transitioning->boolean().value_or(false)))
        return false;
      const AutomationValue* zoomed = view["window_zoomed"];
      m_state = zoomed && zoomed->boolean().value_or(false) ? "normal" : "maximized";
    }
    if (windowStateReached(view, m_state)) {
      m_reached.succeed();
      return true;
    }
    if (managed) request();
    return false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Queued: the window's delegate takes the reported state in from the
    // same event.
    if ((watched == &m_window && event->type() == QEvent::WindowStateChange) ||
        (watched == m_handle && event->type() == QEvent::Expose))
      QMetaObject::invokeMethod(
          this, [this] { check(); }, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
  }

 private:
  // Only what Qt does not already hold as requested, so that a request still
  // on its way is not repeated.
  void request() {
    if (m_state == "minimized") {
      if (!m_window.isMinimized()) m_window.showMinimized();
    } else if (m_state == "maximized") {
      if (!m_window.isMaximized() || m_window.isMinimized()) m_window.showMaximized();
    } else if (m_window.isMaximized() || m_window.isMinimized()) {
      m_window.showNormal();
    }
  }

  EditorWindowController& m_editor;
  QWidget& m_window;
  const QPointer<QWindow> m_handle;
  std::string m_state;
  const Completion<> m_reached;
};

// Ends once the window system shows the editor's window in `state` (empty:
// its zoom toggled); fails with WINDOW_STATE_UNAVAILABLE when it does not
// within `windowStateLimit` (as without a window manager), and with
// SOURCE_UNAVAILABLE when the window goes meanwhile.
Task<> settleWindowState(EditorWindowController& editor, std::string state,
                         CancellationToken token) {
  const Completion<> reached;
  // Gone with the wait however it ends, or with the window before that.
  struct Watching {
    QPointer<WindowStateRequest> request;
    ~Watching() { delete request.data(); }
  };
  const Watching watching{new WindowStateRequest(editor, std::move(state), reached)};
  if (watching.request->check()) co_return;
  // A request the window manager dropped sends the window no event.
  Timer poll;
  poll.start(windowStatePoll, TimerMode::repeating, [request = watching.request] {
    if (request) request->check();
  });
  Timer limit;
  limit.start(windowStateLimit, TimerMode::singleShot,
              [reached] { reached.fail(windowTransitionUnfinished()); });
  const CancellationRegistration registration =
      token.onCancel([reached] { reached.fail(CancellationError()); });
  co_await reached.wait();
}

}  // namespace

std::map<Uuid, std::shared_ptr<EditorWindowController>> AppController::openEditors() const {
  std::map<Uuid, std::shared_ptr<EditorWindowController>> editors = m_retainedEditors;
  if (m_editor) editors[m_editor->captureDocument().id()] = m_editor;
  return editors;
}

EditorWindowController* AppController::editorOf(const CaptureDocument& document) const {
  for (const auto& [id, editor] : openEditors()) {
    if (&editor->captureDocument() == &document) return editor.get();
  }
  return nullptr;
}

AutomationWorkspace& AppController::automationWorkspace() {
  if (!m_automationWorkspace) {
    std::filesystem::path root;
    if (auto last = LastCaptureStore::defaultURL()) {
      root = last->parent_path() / "AssistantWorkspace";
    } else {
      // Without a home folder nothing can be kept; the journal then fails
      // its first write and the connection reports the workspace unrecovered.
      root = temporaryFolder() / "AssistantWorkspace";
    }
    m_automationWorkspace =
        std::make_unique<AutomationWorkspace>(std::make_shared<AutomationJournal>(root));
    installDocumentTools(*m_automationWorkspace);
    auto native = std::make_shared<AutomationNative>(captureService(), *m_settings);
    native->updates = &updates();
    m_automationWorkspace->native = native;
    installAutomationHooks(*m_automationWorkspace, *native);
  }
  return *m_automationWorkspace;
}

void AppController::installAutomationHooks(AutomationWorkspace& workspace,
                                           AutomationNative& native) {
  const QPointer<AppController> weak(this);

  // --- The native bridge ---
  native.documents = [weak] {
    std::vector<std::shared_ptr<CaptureDocument>> listed;
    if (!weak) return listed;
    // Later entries win: an editor's document over the last capture, which
    // wins over a recovered one.
    std::map<Uuid, std::shared_ptr<CaptureDocument>> byID;
    for (const auto& [key, document] : weak->m_recoveredDocuments) byID[document->id()] = document;
    if (std::shared_ptr<CaptureDocument> last = weak->m_lastCapture->trackedDocument())
      byID[last->id()] = last;
    for (const auto& [id, editor] : weak->openEditors()) byID[id] = editor->sharedDocument();
    listed.reserve(byID.size());
    for (auto& [id, document] : byID) listed.push_back(std::move(document));
    return listed;
  };
  native.currentDocumentID = [weak]() -> std::optional<Uuid> {
    if (!weak || !weak->m_editor) return std::nullopt;
    return weak->m_editor->captureDocument().id();
  };
  native.lastCaptureDocumentID = [weak]() -> std::optional<Uuid> {
    if (!weak) return std::nullopt;
    const std::shared_ptr<CaptureDocument> last = weak->m_lastCapture->trackedDocument();
    if (!last) return std::nullopt;
    return last->id();
  };
  native.beginCapture = [weak] {
    if (!weak || weak->capturing() || weak->isImportingFiles() || weak->anyEditorExporting()) {
      throw AutomationFailure("DOCUMENT_BUSY", "Finish the active capture/import/export first.",
                              Committed::no, Retryable::yes);
    }
    weak->m_assistantCapturing = true;
  };
  native.endCapture = [weak] {
    if (weak) weak->m_assistantCapturing = false;
  };
  native.setupCompletionChanged = [weak](bool completed) {
    if (!weak || !completed) return;
    if (std::unique_ptr<SetupWizardWindowController> wizard = std::move(weak->m_setupWizard))
      wizard->close();
    for (const auto& [id, editor] : weak->openEditors()) editor->closeSetupWizard();
  };
  native.registerShortcuts = [weak](const CaptureShortcut& area, const CaptureShortcut& full) {
    if (!weak) throw sourceUnavailable(appUnavailable);
    const Expected<void, ShortcutError> result = weak->m_shortcuts->registerShortcuts(area, full);
    if (!result) throw result.error();
  };

  // --- The workspace, in the order the hooks depend on one another ---
  workspace.styleContext =
      [weak](const CaptureDocument& document) -> std::optional<AnnotationStyleEditing::Context> {
    EditorWindowController* editor = weak ? weak->editorOf(document) : nullptr;
    if (!editor) return std::nullopt;
    return editor->canvas().styleEditingContext();
  };
  const auto fallbackCleanCopy = workspace.makeCleanCopy;
  workspace.makeCleanCopy = [weak, fallbackCleanCopy](const CaptureDocument& document) {
    if (weak) return weak->m_lastCapture->makeCleanReviewDocument(document);
    std::shared_ptr<CaptureDocument> copy = fallbackCleanCopy(document);
    copy->setCleanReview(true);
    copy->setCleanReviewSourceID(document.id());
    return copy;
  };
  workspace.selectCommittedDuplicate = [weak](const CaptureDocument& document,
                                              const Uuid& annotation) {
    EditorWindowController* editor = weak ? weak->editorOf(document) : nullptr;
    if (!editor) return false;
    editor->canvas().selectWithUndo(annotation);
    return true;
  };
  workspace.finishDocument = [weak](std::shared_ptr<CaptureDocument> document,
                                    std::function<void()> check,
                                    CancellationToken token) -> Task<AutomationValue> {
    if (!weak) throw sourceUnavailable("The native app is unavailable.");
    co_return co_await weak->copyForAutomation(std::move(document), std::move(check), true,
                                               std::move(token));
  };
  workspace.copyDocument = [weak](std::shared_ptr<CaptureDocument> document,
                                  std::function<void()> check,
                                  CancellationToken token) -> Task<AutomationValue> {
    if (!weak) throw sourceUnavailable("The native app is unavailable.");
    co_return co_await weak->copyForAutomation(std::move(document), std::move(check), false,
                                               std::move(token));
  };
  workspace.connectionDiagnostics = [weak]() -> std::optional<AutomationValue> {
    if (!weak) return std::nullopt;
    return weak->assistantConnection().diagnostics();
  };
  workspace.onActivity = [weak](int count) {
    if (!weak) return;
    weak->assistantActivityCount = count;
    if (QSystemTrayIcon* item = weak->m_statusItem.get()) {
      item->setToolTip(count > 0 ? QStringLiteral("Quillmark — assistant working")
                                 : QStringLiteral("Quillmark"));
    }
  };
  workspace.defaultAnnotation = [weak](Tool tool) -> std::optional<Annotation> {
    if (!weak) return std::nullopt;
    return weak->m_settings->defaultAnnotation(tool, 0, 0);
  };
  workspace.defaultComposition = [weak] {
    return weak ? weak->m_settings->compositionDefaults() : Composition::defaults();
  };
  workspace.isPresented = [weak](const CaptureDocument& document) {
    return weak && weak->editorOf(document) != nullptr;
  };
  workspace.isBusy = [weak](const CaptureDocument& document) {
    if (document.isAutomationCommitting()) return true;
    EditorWindowController* editor = weak ? weak->editorOf(document) : nullptr;
    return editor && editor->isBusy();
  };
  workspace.nativeView = [weak](const CaptureDocument& document) -> std::optional<AutomationValue> {
    EditorWindowController* editor = weak ? weak->editorOf(document) : nullptr;
    if (!editor) return std::nullopt;
    return editor->inspectView();
  };
  workspace.configureView = [weak](std::shared_ptr<CaptureDocument> document,
                                   const AutomationValue::Object& request) {
    EditorWindowController* editor = weak ? weak->editorOf(*document) : nullptr;
    if (!editor) throw sourceUnavailable(noNativeEditor);
    return editor->applyView(AutomationValue(request));
  };
  workspace.present = [weak](std::shared_ptr<CaptureDocument> document,
                             CancellationToken token) -> Task<> {
    if (!weak) throw sourceUnavailable(appUnavailable);
    co_await weak->presentDocument(std::move(document), std::move(token));
  };
  workspace.confirmedSettingsReset = [weak](std::shared_ptr<CaptureDocument> document,
                                            std::function<void()> check) {
    EditorWindowController* editor = weak ? weak->editorOf(*document) : nullptr;
    if (!editor) throw sourceUnavailable(noNativeEditor);
    check();
    editor->confirmedSettingsReset();
  };
  workspace.applicationHidden = [weak] { return weak && weak->m_applicationHidden; };
  workspace.prepareRestoredDocument = [weak](std::shared_ptr<CaptureDocument> document,
                                             std::string sourceHash) -> Task<> {
    if (!weak) co_return;
    co_await weak->m_lastCapture->adoptCleanReview(std::move(document),
                                                   QString::fromStdString(sourceHash));
  };
  installQuitHooks(workspace);
  workspace.nativeAction = [weak](std::string action, std::shared_ptr<CaptureDocument> document,
                                  CancellationToken token) -> Task<> {
    token.throwIfCancelled();
    if (!weak) throw sourceUnavailable(appUnavailable);
    co_await weak->performNativeAction(std::move(action), std::move(document), std::move(token));
  };
}

Task<AutomationValue> AppController::copyForAutomation(std::shared_ptr<CaptureDocument> document,
                                                       std::function<void()> check, bool close,
                                                       CancellationToken token) {
  const QPointer<AppController> weak(this);
  check();
  co_await presentDocument(document, token);
  if (!weak) throw sourceUnavailable("The native app is unavailable.");
  check();
  EditorWindowController* editor = editorOf(*document);
  if (!editor) throw sourceUnavailable(noNativeEditor);
  // The request's cancellation ends the render and closes a folder panel the
  // save put up.
  co_return co_await editor->clipboardExport().copyAndCloseForAutomation(close, std::move(check),
                                                                         std::move(token));
}

Task<> AppController::performNativeAction(std::string action,
                                          std::shared_ptr<CaptureDocument> document,
                                          CancellationToken token) {
  const auto invalid = [](const char* message) {
    return AutomationFailure("INVALID_ARGUMENT", message, Committed::no, Retryable::no);
  };
  if (action == "connection_diagnostics") throw invalid("Use the diagnostics command handler.");
  if (action == "quit_application") throw invalid("Use the confirmed native quit command.");
  if (action == "hide_application") {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible()) continue;
      m_hiddenWindows.emplace_back(window);
      window->hide();
    }
    m_applicationHidden = true;
    co_return;
  }
  if (action == "show_application") {
    for (const QPointer<QWidget>& window : std::exchange(m_hiddenWindows, {})) {
      if (window) window->show();
    }
    m_applicationHidden = false;
    if (m_editor) {
      if (presentEditor) presentEditor(*m_editor);
    } else if (!capturing()) {
      openWelcome();
    }
    co_return;
  }
  if (action == "resume_application") {
    // Without a readable installation there is no flag to clear.
    const auto installation = AutomationInstallation::enclosingApp();
    if (installation) {
      const std::unique_ptr<LaunchStoppedStore> store = defaultsLaunchStoppedStore();
      installation.value().setLaunchStopped(false, *store);
    }
    co_return;
  }
  if (action == "settings") {
    openSettings();
    co_return;
  }
  if (action == "assistant_connections") {
    showAssistantConnections();
    co_return;
  }
  if (action == "screenshot_setup") {
    setUpScreenshots();
    co_return;
  }
  if (action == "about") {
    if (presentAbout) presentAbout();
    co_return;
  }
  if (action == "welcome") {
    if (!capturing()) openWelcome();
    co_return;
  }
  if (action == "open_file") {
    openFile();
    co_return;
  }
  if (action == "help") {
    openHelp();
    co_return;
  }
  if (action == "updates") {
    AppUpdates& appUpdates = updates();
    if (!appUpdates.canCheckForUpdates()) {
      throw AutomationFailure("UNSUPPORTED_OPERATION",
                              "Native update checks are unavailable or already busy in this "
                              "edition.",
                              Committed::no, Retryable::no);
    }
    appUpdates.checkForUpdates();
    co_return;
  }
  const std::vector<std::string>& documentActions = AutomationContract::documentActions();
  if (std::find(documentActions.begin(), documentActions.end(), action) == documentActions.end()) {
    throw invalid("Unknown native action.");
  }

  if (!document) throw invalid("Save As needs a document.");
  const std::int64_t revision = document->revision();
  const QPointer<AppController> weak(this);
  if (action == "close_document") {
    if (!editorOf(*document)) co_return;
  } else {
    co_await presentDocument(document, token);
    if (!weak) throw sourceUnavailable(appUnavailable);
    if (document->revision() != revision) {
      throw AutomationFailure(
          "REVISION_CONFLICT",
          "The document changed before the requested native action. Read it again.", Committed::no,
          Retryable::no);
    }
  }
  EditorWindowController* editor = editorOf(*document);
  if (!editor || editor->isBusy()) {
    throw AutomationFailure("DOCUMENT_BUSY",
                            "Finish the current native interaction before Save As.", Committed::no,
                            Retryable::no);
  }
  EditorWindow* window = editor->window();
  if (action == "save_as") {
    editor->saveAs();
  } else if (action == "share") {
    QObject sender;
    editor->share(&sender);
  } else if (action == "open_preview") {
    co_await editor->openInPreview(token);
  } else if (action == "close_document") {
    if (window) window->close();
  } else if (action == "minimize_document" || action == "zoom_document") {
    if (window) {
      // Zooming again restores the frame of a window the window system shows zoomed.
      co_await settleWindowState(*editor, action == "minimize_document" ? "minimized" : "", token);
    }
  } else if (action == "undo_document") {
    document->undo().undo();
  } else if (action == "redo_document") {
    document->undo().redo();
  } else if (action == "reset_all_settings") {
    editor->confirmResetAllSettings();
  }
}

}  // namespace quillmark
