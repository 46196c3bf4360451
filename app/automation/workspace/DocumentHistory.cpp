/*
 * Reports the next undo and redo step of a document, each as a title with an id derived from the
 * state the step depends on. The answer has two layers: the steps of the document's own history,
 * and, when preferences access and the native bridge are present, those of the undo manager.
 * Computing ids waits, so version and generation are read before the first wait and compared
 * afterwards. A mismatch ends in a conflict instead of an answer that mixes two states.
 */
#include "app/automation/workspace/DocumentHistory.h"

#include "app/automation/native/AutomationNative.h"
#include "app/automation/workspace/PrivateRecord.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "shared/automation/AutomationArguments.h"

namespace quillmark {

namespace {

// Committed::no holds for each use here, since reading history changes nothing.
AutomationFailure conflict(std::string message) {
  return AutomationFailure("REVISION_CONFLICT", std::move(message), Committed::no, Retryable::no);
}

AutomationValue entry(std::string id, std::string title) {
  return AutomationValue::Object{{"action_id", std::move(id)}, {"title", std::move(title)}};
}

}  // namespace

std::string preferencesVersion(const AutomationNative& native) {
  return native.preferencesVersion();
}

Task<std::optional<std::string>> historyAction(const AutomationWorkspace::Document& document,
                                               std::string direction, std::string preferences,
                                               CancellationToken token) {
  const CaptureUndoManager& undo = document.model->undo();
  const bool undoing = direction == "undo";
  if (undoing ? !undo.canUndo() : !undo.canRedo()) co_return std::nullopt;
  const AutomationValue::Object step{
      {"version", document.version()},
      {"generation", static_cast<double>(document.model->nativeHistoryGeneration())},
      {"preferences", std::move(preferences)},
      {"title", undoing ? undo.undoActionName() : undo.redoActionName()}};
  // The tool name goes into the fingerprint call beside the step, which tells an undo from a redo
  // even when both have the same title.
  std::string tool = undoing ? "native_undo" : "native_redo";
  co_return co_await backgroundFingerprint(std::move(tool), step, token);
}

Task<AutomationToolResult> getDocumentHistory(AutomationWorkspace& workspace,
                                              AutomationValue::Object arguments, Uuid grant,
                                              CancellationToken token) {
  requireKnownArguments({"document_id"}, arguments);
  const AutomationWorkspace::Document document =
      workspace.resolveDocument(arguments, DocumentUse::read);
  const CaptureDocument& model = *document.model;
  // Read before the first wait, so that a change during any wait is seen.
  const std::int64_t generation = model.nativeHistoryGeneration();
  const std::string version = document.version();
  // Both actions are taken together before any wait, so they belong to the same state as the
  // version above.
  std::optional<CaptureHistory::Action> retained[] = {
      model.nextHistoryAction(CaptureDocument::HistoryDirection::undo),
      model.nextHistoryAction(CaptureDocument::HistoryDirection::redo)};

  AutomationValue::Object result{{"document_id", model.id().string()}, {"version", version}};
  const char* directions[] = {"undo", "redo"};
  for (int index = 0; index < 2; ++index) {
    AutomationValue value;
    if (retained[index]) {
      // The title is copied first because the next line moves the whole action away.
      std::string title = retained[index]->name.toStdString();
      std::string id = co_await historyActionFingerprint(std::move(*retained[index]), token);
      value = entry(std::move(id), std::move(title));
    }
    // With no step in this direction the key is still present, holding a default value.
    result[directions[index]] = std::move(value);
  }
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  // Needed here as well as at the end, because the shorter answer below returns without reaching
  // the later check.
  if (document.version() != version) {
    throw conflict("The document changed while reading history.");
  }
  if (!workspace.access.preferences || !workspace.native) {
    co_return AutomationToolResult{AutomationValue(std::move(result)), {}};
  }

  // Read once, so that both native ids and the reported preferences_version rest on the same
  // value.
  const std::string preferences = preferencesVersion(*workspace.native);
  result["preferences_version"] = preferences;
  for (const std::string direction : directions) {
    AutomationValue value;
    std::optional<std::string> id = co_await historyAction(document, direction, preferences, token);
    if (id) {
      // The title is read after the wait while the id was built from the one before it; the
      // closing check on version and generation guards against the two drifting apart.
      const CaptureUndoManager& undo = model.undo();
      value = entry(std::move(*id),
                    direction == "undo" ? undo.undoActionName() : undo.redoActionName());
    }
    result["native_" + direction] = std::move(value);
  }
  // Nothing waits between this check and the return, so the answer matches the state just
  // compared.
  if (document.version() != version || model.nativeHistoryGeneration() != generation) {
    throw conflict("History changed while reading native actions.");
  }
  co_return AutomationToolResult{AutomationValue(std::move(result)), {}};
}

}  // namespace quillmark
