/*
 * Shows a document in its native editor, steers that editor's window, and lets go of a document's
 * handle. presentDocument compares the caller's version, opens the editor, falls back to
 * presentRecoveredCopy when an owned document is refused with DOCUMENT_CONFLICT, and only then
 * touches the view. The workspace's documents and recoveredCopies maps are the shared state, which
 * both making a copy and releasing a document change. A co_await lets other work run in between,
 * so presenting checks access, cancellation and versions again after its waits.
 */
#include "app/automation/tools/PresentationTools.h"

#include "app/automation/workspace/AutomationJournal.h"
#include "app/model/CaptureDocument.h"
#include "app/model/LastCaptureArchive.h"
#include "platform/tasks/Sleep.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationContract.h"

#include <chrono>
#include <exception>

namespace quillmark {

namespace {

// Failures made here are not retryable, and they say that nothing was committed unless the caller
// passes Committed::yes.
AutomationFailure failure(const char* code, const char* message,
                          Committed committed = Committed::no) {
  return AutomationFailure(code, message, committed, Retryable::no);
}

// One list serves two uses: presentDocument accepts these names as arguments, and the presence of
// one makes the call a view change that needs a matching expected_version. A new view argument has
// to be added here to get both.
const std::set<std::string, std::less<>> viewKeys = {
    "inspector", "selection_id", "tool", "viewport_center", "window_frame", "window_state", "zoom"};

// A member that is missing or not a boolean never matches.
bool flagIs(const AutomationValue& view, const char* key, bool wanted) {
  const AutomationValue* member = view[key];
  return member && member->boolean() == wanted;
}

bool transitioning(const AutomationValue& view) {
  return flagIs(view, "window_transitioning", true);
}

// Waits for the window to settle in `state`; at most 150 polls of 20 ms.
Task<AutomationValue> awaitWindowState(AutomationWorkspace& workspace,
                                       const AutomationWorkspace::Document& target,
                                       const std::string& version, const std::string& state,
                                       Uuid grant, CancellationToken token) {
  constexpr int maximumPolls = 150;
  const std::shared_ptr<CaptureDocument> model = target.model;
  for (int poll = 0;; ++poll) {
    bool settled = false;
    std::optional<AutomationValue> view = workspace.nativeView(*model);
    // While a transition runs, or the fullscreen flag is still wrong, nothing is applied and the
    // next poll looks again.
    if (view && !transitioning(*view) && flagIs(*view, "window_fullscreen", state == "fullscreen")) {
      settled = true;
      if (state != "fullscreen") {
        // Applying again lets a request the window manager dropped take effect.
        view = workspace.configureView(model, AutomationValue::Object{{"window_state", state}});
        // The view returned by the repeated request decides, not the one read before it.
        // "maximized" needs minimized false and zoomed true; "normal" needs both false.
        settled = flagIs(*view, "window_minimized", state == "minimized") &&
                  (state == "minimized" || flagIs(*view, "window_zoomed", state == "maximized"));
      }
    }
    if (settled) break;
    co_await sleepFor(std::chrono::milliseconds(20), token);
    // The sleep gave other work a turn, so the grant, the cancellation and the document are
    // checked before the next poll can touch the window.
    workspace.requireAccess(grant, Committed::no);
    token.throwIfCancelled();
    if (!target.sourceIsCurrent() || target.version() != version) {
      throw failure("REVISION_CONFLICT", "The image changed while its window was moving.");
    }
    // Poll 149 still sleeps and checks before it ends the loop, so a window that does not settle
    // gets 150 sleeps of 20 ms, about three seconds, and is then judged once more below.
    if (poll == maximumPolls - 1) break;
  }
  // A fresh view is read after either way out of the loop, so a window that settled and then began
  // to move again is still refused.
  std::optional<AutomationValue> view = workspace.nativeView(*model);
  if (!windowStateReached(view, state)) {
    throw windowTransitionUnfinished();
  }
  co_return std::move(*view);
}

}  // namespace

AutomationFailure windowTransitionUnfinished() {
  return failure("WINDOW_STATE_UNAVAILABLE",
                 "macOS did not finish the requested window transition. Inspect the current "
                 "native view before retrying.");
}

// Fullscreen is decided first, then minimized, then zoomed, and a flag that no longer matters is
// not read. For "minimized", fullscreen must be false and minimized true, whatever zoomed says;
// "normal" needs all three false. A flag missing where it is read fails the check, so an
// incomplete view does not pass as "normal", but a missing transition flag counts as no
// transition.
bool windowStateReached(const std::optional<AutomationValue>& view, const std::string& state) {
  if (!view || transitioning(*view)) return false;
  if (!flagIs(*view, "window_fullscreen", state == "fullscreen")) return false;
  if (state == "fullscreen") return true;
  if (!flagIs(*view, "window_minimized", state == "minimized")) return false;
  if (state == "minimized") return true;
  return flagIs(*view, "window_zoomed", state == "maximized");
}

Task<AutomationWorkspace::Document> presentRecoveredCopy(AutomationWorkspace& workspace,
                                                         AutomationWorkspace::Document document,
                                                         Uuid grant, CancellationToken token) {
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  const std::shared_ptr<CaptureDocument> model = document.model;
  const Uuid id = model->id();
  const std::string noted = document.version();
  // A remembered copy counts only if it was made from this same version and is still among the
  // documents. Once the source has a new version, a new copy is made below.
  if (const auto entry = workspace.recoveredCopies.find(id);
      entry != workspace.recoveredCopies.end() && entry->second.version == noted) {
    if (const auto copy = workspace.documents.find(entry->second.id);
        copy != workspace.documents.end()) {
      co_return copy->second;
    }
  }
  // Checked before the copy is built or stored, so a refusal leaves nothing behind. A reused copy
  // has returned above, since it needs no new place.
  if (workspace.documents.size() >= static_cast<std::size_t>(AutomationContract::maximumDocuments)) {
    throw failure("LIMIT_EXCEEDED",
                  "Close and release an unused image before opening this recovered copy. Both "
                  "saved versions were preserved.");
  }
  LastCaptureArchive archive = model->archive();
  archive.version = 1;
  // The image is handed to fromArchive directly, so the archive does not need to carry its encoded
  // bytes as well.
  archive.imageData.clear();
  archive.id = Uuid::random();
  archive.displayName = model->displayName().value_or(QStringLiteral("Image")) +
                        QStringLiteral(" \u2014 Recovered Copy");
  const std::shared_ptr<CaptureDocument> copyModel =
      CaptureDocument::fromArchive(archive, model->image());
  const AutomationWorkspace::Document copy(copyModel, Uuid::random(), document.sourceHash, true);

  std::optional<AutomationFailure> uncertain;
  if (workspace.journal) {
    AutomationStoredDocument record;
    record.schema = AutomationStoredDocument::currentSchema;
    record.grantID = grant;
    record.incarnation = copy.incarnation;
    record.sequence = copyModel->revision();
    record.owned = true;
    record.sourceHash = copy.sourceHash;
    record.archive = copyModel->archive();
    record.modified = workspace.currentDate();
    try {
      // No reservation is passed, because the copy keeps the source hash of the document it came
      // from and no new source image is stored.
      co_await workspace.journal->saveDocument(std::move(record), std::nullopt);
    } catch (const AutomationFailure& saved) {
      if (saved.code != "STORAGE_UNCERTAIN") throw;
      // The record may already be on disk, so this failure is held back until the copy is
      // registered. A retry at the same version then finds this copy instead of making a second
      // one. Other failures leave the workspace maps as they were.
      uncertain = saved;
    }
  }
  // The record may be stored by now, so a refusal from here on is reported as committed.
  workspace.requireAccess(grant, Committed::yes);
  workspace.documents.insert_or_assign(copyModel->id(), copy);
  workspace.recoveredCopies.insert_or_assign(
      id, AutomationWorkspace::RecoveredCopy{noted, copyModel->id()});
  if (uncertain) throw *uncertain;
  token.throwIfCancelled();
  // The save may have taken long enough for the source to change. The copy stays registered in
  // that case; only returning it for presentation is refused.
  if (document.version() != noted || !document.sourceIsCurrent()) {
    throw failure("REVISION_CONFLICT",
                  "A recovered copy was retained, but the requested image changed. Inspect the "
                  "current document before presenting it.",
                  Committed::yes);
  }
  co_return copy;
}

Task<AutomationToolResult> presentDocument(AutomationWorkspace& workspace,
                                           AutomationValue::Object arguments, Uuid grant,
                                           CancellationToken token) {
  std::set<std::string, std::less<>> known = viewKeys;
  known.insert("document_id");
  known.insert("expected_version");
  requireKnownArguments(known, arguments);
  const AutomationWorkspace::Document requested =
      workspace.resolveDocument(arguments, DocumentUse::read);
  const std::string before = requested.version();
  bool changesView = false;
  for (const std::string& key : viewKeys) changesView = changesView || arguments.contains(key);
  // A call with nothing but document_id skips the version comparison. A view argument, or
  // expected_version on its own, turns it on, here and again after the editor has been presented.
  const bool guarded = changesView || arguments.contains("expected_version");
  if (guarded) {
    const std::string expected = stringArgument("expected_version", std::nullopt, arguments);
    if (expected != before) {
      throw failure("REVISION_CONFLICT", "Read the current version before changing the native view.");
    }
  }

  AutomationWorkspace::Document target = requested;
  bool conflict = false;
  try {
    co_await workspace.present(target.model, token);
  } catch (const AutomationFailure& refused) {
    // Only an owned document refused with DOCUMENT_CONFLICT gets a copy; other refusals go to the
    // caller. The flag moves the work out of the handler, because C++ does not allow co_await
    // inside a catch block.
    if (refused.code != "DOCUMENT_CONFLICT" || !requested.owned) throw;
    conflict = true;
  }
  if (conflict) {
    target = co_await presentRecoveredCopy(workspace, requested, grant, token);
    co_await workspace.present(target.model, token);
  }
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  if (!target.sourceIsCurrent()) {
    throw failure("REVISION_CONFLICT", "The source changed while presenting its editor.");
  }
  // The document the caller named is compared, not target, which may be a copy whose version the
  // caller has never seen.
  if (guarded && requested.version() != before) {
    throw failure("REVISION_CONFLICT",
                  "The requested image changed while being presented. No annotation controls "
                  "were changed.");
  }
  const bool copied = target.model != requested.model;
  // A reused copy may have been edited since it was made. One at revision 3, for instance, ends
  // the call here although its editor is already open, so its controls are not changed on the
  // strength of the original's version.
  if (copied && target.model->revision() != 0) {
    throw failure("REVISION_CONFLICT",
                  "The recovered copy changed. Inspect its returned document/version before "
                  "changing controls.");
  }
  const std::string version = target.version();
  AutomationValue::Object result{
      {"document_id", target.model->id().string()}, {"version", version}, {"presented", true}};
  if (copied) result["copied_from_document_id"] = requested.model->id().string();
  if (!changesView) co_return AutomationToolResult{AutomationValue(std::move(result)), {}};

  result["native_view"] = workspace.configureView(target.model, arguments);
  const auto state = arguments.find("window_state");
  // A window change finishes later than the call that asks for it, so with a window_state the view
  // from configureView is replaced by one read after the window settled. Without it,
  // configureView's own answer stands.
  if (state != arguments.end() && state->second.string()) {
    result["native_view"] =
        co_await awaitWindowState(workspace, target, version, *state->second.string(), grant, token);
  }
  co_return AutomationToolResult{AutomationValue(std::move(result)), {}};
}

Task<AutomationToolResult> releaseDocument(AutomationWorkspace& workspace,
                                           AutomationValue::Object arguments, Uuid grant,
                                           CancellationToken) {
  requireKnownArguments({"document_id"}, arguments);
  const AutomationWorkspace::Document document =
      workspace.resolveDocument(arguments, DocumentUse::read);
  const std::shared_ptr<CaptureDocument> model = document.model;
  const auto busy = [] {
    return failure("DOCUMENT_BUSY",
                   "Finish current work and close an assistant-owned editor before releasing its "
                   "handle.");
  };
  if (document.owned && workspace.isPresented(*model)) throw busy();
  // beginAutomationCommit has to be the last test: once it succeeds, each way out below must be
  // matched by endAutomationCommit, and the refusals before it have nothing to undo.
  if (workspace.isBusy(*model) || !model->beginAutomationCommit(model->revision())) throw busy();
  const Uuid id = model->id();
  if (workspace.journal) {
    std::exception_ptr failed;
    try {
      co_await workspace.journal->releaseDocument(id, document.incarnation,
                                                  workspace.documentReceipts(id));
    } catch (...) {
      failed = std::current_exception();
    }
    // The journal goes first, so when it fails the document is still in the workspace maps and its
    // handle keeps working.
    if (failed) {
      model->endAutomationCommit();
      std::rethrow_exception(failed);
    }
  }
  // The grant may have been replaced during the wait for the journal. The maps are changed only
  // while the generation is still the one that asked.
  if (workspace.generation == grant) {
    workspace.documents.erase(id);
    workspace.discardStages(id);
    // The document can appear in both roles, as the original a copy was made from and as the copy
    // itself, so both are matched.
    std::erase_if(workspace.recoveredCopies, [&id](const auto& entry) {
      return entry.first == id || entry.second.id == id;
    });
  }
  model->endAutomationCommit();
  co_return AutomationToolResult{AutomationValue(AutomationValue::Object{{"released", true}}), {}};
}

void installPresentationTools(AutomationWorkspace& workspace) {
  workspace.tools.presentDocument = presentDocument;
  workspace.tools.releaseDocument = releaseDocument;
}

}  // namespace quillmark
