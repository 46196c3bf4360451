// An assistant's quit, on the application's side. The workspace arms the
// quit against the app state the assistant read (the lifecycle state below,
// fingerprinted); the application then saves everything before the assistant
// gets its answer, and once more before it ends, confirming with the
// workspace before and after that save. Any change cancels the quit and the
// application keeps running with its editors open.

#include "app/shell/AppController.h"

#include "app/automation/native/AutomationNative.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/LastCaptureStore.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/Sleep.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationValue.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace quillmark {

namespace {

// Long enough for the quit request's own answer to reach the assistant, so
// that no request is active any more when the quit is authorised.
constexpr std::chrono::milliseconds quitDelay{200};

AutomationFailure nativeWorkOpen() {
  return AutomationFailure("DOCUMENT_BUSY", "Finish native drafts and dialogs before quitting.",
                           Committed::no, Retryable::no);
}

// Whether the workspace still stands by the quit it armed under `key`.
bool quitAuthorized(AutomationWorkspace& workspace, const std::string& key) {
  try {
    workspace.authorizeQuit(key);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

// The termination handler confirms the stored quit through this; the
// workspace lives exactly as long as the controller that made it.
class AppController::WorkspaceQuit final : public QuitWorkspace {
 public:
  WorkspaceQuit(QPointer<AppController> controller, AutomationWorkspace* workspace)
      : m_controller(std::move(controller)), m_workspace(workspace) {}

  bool authorizeQuit(const QString& key) override {
    AutomationWorkspace* workspace = live();
    return workspace && quitAuthorized(*workspace, key.toStdString());
  }

  Task<> cancelPendingQuit(QString key, QString reason) override {
    AutomationWorkspace* workspace = live();
    if (!workspace) co_return;
    const std::string quitKey = key.toStdString();
    const std::string why = reason.toStdString();
    co_await workspace->cancelPendingQuit(quitKey, why);
  }

 private:
  AutomationWorkspace* live() const {
    if (!m_controller || m_controller->m_automationWorkspace.get() != m_workspace) return nullptr;
    return m_workspace;
  }

  QPointer<AppController> m_controller;
  AutomationWorkspace* m_workspace;
};

void AppController::installQuitHooks(AutomationWorkspace& workspace) {
  // Each hook holds a guard of its own to the controller.
  workspace.appLifecycleState =
      [weak = QPointer<AppController>(this),
       bridge = std::weak_ptr<AutomationNative>(workspace.native)]() -> AutomationValue {
    if (!weak) return nullptr;
    const std::shared_ptr<AutomationNative> native = bridge.lock();
    return weak->lifecycleState(native.get());
  };
  workspace.prepareApplicationQuit =
      [weak = QPointer<AppController>(this)](std::function<void()> check) {
        return prepareApplicationQuitOf(weak, std::move(check));
      };
  workspace.requestApplicationQuit = [weak = QPointer<AppController>(this)](
                                         std::string key, AutomationWorkspace& workspace) {
    if (!weak) return;
    AutomationWorkspace* target = &workspace;
    weak->m_assistantQuit =
        startTask([weak, key = std::move(key), target](CancellationToken token) {
          return runAssistantQuitOf(weak, key, target, token);
        });
  };
}

// The hooks' coroutines take the controller as a parameter rather than as a
// lambda's capture: a coroutine's parameters live in its frame, while the
// closure of a capturing lambda may be gone before the coroutine resumes.
Task<> AppController::prepareApplicationQuitOf(QPointer<AppController> controller,
                                               std::function<void()> check) {
  if (!controller) throw nativeWorkOpen();
  co_await controller->prepareApplicationQuit(std::move(check));
}

Task<> AppController::runAssistantQuitOf(QPointer<AppController> controller, std::string key,
                                         AutomationWorkspace* workspace, CancellationToken token) {
  if (!controller) co_return;
  co_await controller->runAssistantQuit(std::move(key), workspace, std::move(token));
}

AutomationValue AppController::lifecycleState(const AutomationNative* native) const {
  // By the identifier's text, so that the fingerprint does not depend on
  // which editor happens to be the current one.
  std::vector<std::pair<std::string, const EditorWindowController*>> editors;
  for (const auto& [id, editor] : openEditors()) editors.emplace_back(id.string(), editor.get());
  std::sort(editors.begin(), editors.end(),
            [](const auto& left, const auto& right) { return left.first < right.first; });
  AutomationValue::Array documents;
  documents.reserve(editors.size());
  for (const auto& [id, editor] : editors) {
    documents.emplace_back(AutomationValue::Object{
        {"id", id},
        {"revision", editor->captureDocument().revision()},
        {"busy", editor->isBusy()},
    });
  }

  AutomationValue lastCapture = nullptr;
  if (const std::shared_ptr<CaptureDocument> tracked = m_lastCapture->trackedDocument()) {
    lastCapture = tracked->id().string() + ":" + std::to_string(tracked->revision());
  }
  AutomationValue preferences = nullptr;
  if (native) {
    try {
      preferences = native->preferencesVersion();
    } catch (const std::exception&) {
      // Left null: the version then stays what it was until it can be read.
    }
  }
  return AutomationValue::Object{
      {"documents", std::move(documents)},
      {"last_capture", std::move(lastCapture)},
      {"busy", capturing() || isImportingFiles() || anyEditorExporting()},
      {"preferences", std::move(preferences)},
  };
}

Task<> AppController::prepareApplicationQuit(std::function<void()> check) {
  const std::map<Uuid, std::shared_ptr<EditorWindowController>> editors = openEditors();
  const bool editorBusy = std::any_of(editors.begin(), editors.end(),
                                      [](const auto& entry) { return entry.second->isBusy(); });
  if (editorBusy || (hasModalWindow && hasModalWindow())) throw nativeWorkOpen();
  check();
  const QPointer<AppController> weak(this);
  // The quit request itself is the one assistant request allowed to run.
  const std::optional<QString> message = co_await prepareToQuit(1, true);
  if (!weak) throw nativeWorkOpen();
  if (message) {
    throw AutomationFailure("DOCUMENT_BUSY", message->toStdString(), Committed::no, Retryable::no);
  }
  check();
}

Task<> AppController::runAssistantQuit(std::string key, AutomationWorkspace* workspace,
                                       CancellationToken token) {
  const QPointer<AppController> weak(this);
  try {
    co_await sleepFor(quitDelay, token);
  } catch (const CancellationError&) {
    // Whether the quit still stands is decided below all the same.
  }
  const auto live = [&weak, workspace] {
    return weak && weak->m_automationWorkspace.get() == workspace;
  };
  if (!live() || !workspace->quitPending) co_return;

  const auto authorized = [workspace, &key] { return quitAuthorized(*workspace, key); };
  std::optional<std::string> cancellation;
  if (!authorized()) {
    cancellation = "Native state or access changed before quit.";
  } else {
    const std::optional<QString> message = co_await prepareToQuit(0, true);
    if (!live()) co_return;
    if (message) {
      cancellation = message->toStdString();
    } else if (!authorized()) {
      cancellation = "Native state changed while saving.";
    }
  }
  if (cancellation) {
    const std::string reason = *cancellation;
    co_await workspace->cancelPendingQuit(key, reason);
    co_return;
  }

  automationQuitRequest = AutomationQuitRequest{QString::fromStdString(key),
                                                std::make_shared<WorkspaceQuit>(weak, workspace)};
  // The assistant's helper must not start the application again on its own
  // until an assistant asks to resume it.
  setRunningLaunchStopped(true);
  if (terminateApplication) terminateApplication();
}

}  // namespace quillmark
