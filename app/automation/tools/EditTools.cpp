/*
 * Edits a document in two steps: a preparation applies operations to a snapshot and keeps the
 * outcome as a stage, and a commit later writes that stage to the journal and the live model.
 * Marking regions is a front end that turns regions into operations and passes them to the same
 * preparation. Stages, receipts and pending keys live in the workspace and are shared by the
 * calls, so each coroutine checks access, cancellation and, where it matters, the version again
 * after waiting. A stage remembers the version it was made for and the key of its preparation,
 * which lets the commit refuse an outdated stage and update the earlier receipt.
 */
#include "app/automation/tools/EditTools.h"

#include "app/automation/commands/EditOperations.h"
#include "app/automation/commands/StyleIdentifiers.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/BackgroundWork.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/CaptureUndoManager.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationContract.h"

#include <QImage>

#include <algorithm>

namespace quillmark {

namespace {

AutomationFailure revisionConflict(std::string message) {
  return AutomationFailure("REVISION_CONFLICT", std::move(message), Committed::no, Retryable::no);
}

AutomationFailure differentArguments() {
  return AutomationFailure::invalid("This key identifies different arguments.");
}

AutomationFailure emptyKey() {
  return AutomationFailure::invalid("The idempotency key is empty.");
}

// Looks the document up afresh instead of using a held copy, so a document replaced or removed
// during a wait is noticed. One that is no longer listed gives an empty string.
std::string currentVersion(const AutomationWorkspace& workspace, const Uuid& documentID) {
  const auto found = workspace.documents.find(documentID);
  return found == workspace.documents.end() ? std::string() : found->second.version();
}

// The user's template annotation of each style tool that an "add" names.
AutomationCommands::ToolTemplates toolDefaults(const AutomationWorkspace& workspace,
                                               const AutomationValue::Array& operations) {
  AutomationCommands::ToolTemplates defaults;
  for (const AutomationValue& operation : operations) {
    const AutomationValue::Object* object = operation.object();
    if (!object) continue;
    const auto op = object->find("op");
    const auto tool = object->find("tool");
    // Malformed operations are passed over here without an error; this pass only collects
    // templates, and the operations themselves go on to AutomationCommands::prepare.
    if (op == object->end() || tool == object->end() || !op->second.string() ||
        *op->second.string() != "add" || !tool->second.string()) {
      continue;
    }
    const auto& catalog = AutomationCatalog::tools();
    const auto named = catalog.find(*tool->second.string());
    // One template per tool is enough: two "add" operations with the same tool share the entry
    // stored for the first.
    if (named == catalog.end() || defaults.contains(named->second)) continue;
    if (std::optional<Annotation> annotation = workspace.defaultAnnotation(named->second)) {
      defaults.emplace(named->second, std::move(*annotation));
    }
  }
  return defaults;
}

// Ties each region's marks together: a target, and for the treatments that
// draw a callout its pointer.
void associateMarks(AutomationCommands::Prepared& prepared, std::size_t baseCount,
                    const AutomationWorkspace::Marking& marking) {
  // The count must match what the markup layout produces per region: a target and a pointer for
  // these two treatments, a target alone for the others.
  const std::size_t perRegion =
      marking.treatment == "automatic" || marking.treatment == "hand_drawn" ? 2 : 1;
  const Uuid group = Uuid::random();
  for (std::size_t region = 0; region < marking.regions.size(); ++region) {
    // Relies on the new marks following the base annotations in region order. With 3 base
    // annotations and 2 marks per region, region 1 starts at index 3 + 1 * 2 = 5, its pointer is
    // at 6, and at least 7 annotations are required.
    const std::size_t first = baseCount + region * perRegion;
    if (prepared.annotations.size() < first + perRegion) {
      throw AutomationFailure::invalid(
          "The markup layout did not preserve its target associations.");
    }
    // A region without a label, or with one that is not a string, leaves this empty; the marks are
    // still tied together.
    std::optional<QString> label;
    if (const AutomationValue::Object* object = marking.regions[region].object()) {
      if (const auto found = object->find("label"); found != object->end()) {
        if (const std::string* text = found->second.string()) label = QString::fromStdString(*text);
      }
    }
    Annotation& target = prepared.annotations[first];
    // All marks of one call share the group. The target names no other mark, while the pointer
    // below stores the target's id, so the link runs from pointer to target.
    target.automation = AnnotationAutomation{group, std::nullopt, "target", label};
    if (perRegion == 2) {
      prepared.annotations[first + 1].automation =
          AnnotationAutomation{group, target.id, "pointer", label};
    }
  }
  // Replaces the action name that the operations gave, and drops the selection, so committing
  // marked regions selects nothing.
  prepared.action = AutomationCommands::Prepared::markRegionsAction;
  prepared.selectionID.reset();
}

// Builds a separate model with the prepared annotations, so the preview can be rendered without
// changing the live document. It keeps the document's id, incarnation and source hash, and its
// image comes from the base snapshot.
AutomationWorkspace::Document candidateFor(const AutomationWorkspace::Document& document,
                                           const CaptureSnapshot& base,
                                           const AutomationCommands::Prepared& prepared) {
  std::shared_ptr<CaptureDocument> model = CaptureDocument::make(CaptureDocument::Setup{
      .image = base.image,
      .density = base.density,
      .composition = prepared.composition,
      .id = base.id,
      .annotations = prepared.annotations,
      .pdfPage = document.model->pdfPage(),
  });
  return AutomationWorkspace::Document(std::move(model), document.incarnation, document.sourceHash,
                                       true);
}

// Takes the receipt by value and keeps its key and fingerprint, so a repeat of the original call
// still matches but now gets the new result.
AutomationReceipt replacingResult(AutomationReceipt receipt, const AutomationValue& result,
                                  const Uuid& grant) {
  receipt.result = result;
  receipt.grantID = grant;
  return receipt;
}

}  // namespace

// Creates a stage and its receipt without changing the document. Both are stored only after the
// last check, so a failure or cancellation on the way leaves neither behind.
Task<AutomationToolResult> prepareEdit(AutomationWorkspace& workspace,
                                       AutomationValue::Object arguments, Uuid grant,
                                       std::optional<AutomationWorkspace::Marking> marking,
                                       CancellationToken token) {
  requireKnownArguments(
      {"document_id", "expected_version", "idempotency_key", "operations", "base_stage_id"},
      arguments);
  const AutomationWorkspace::Document document =
      workspace.resolveDocument(arguments, DocumentUse::edit);
  const std::string expectedVersion = stringArgument("expected_version", std::nullopt, arguments);
  const std::string key = stringArgument("idempotency_key", std::nullopt, arguments);
  if (key.empty()) throw emptyKey();
  // Not a conditional expression: GCC 12 destroys a co_await's value in one twice.
  std::string fingerprint;
  // Marked regions keep the fingerprint of the original mark_regions arguments. Hashing the
  // generated operations instead would make a repeated mark_regions call look like one with
  // different arguments.
  if (marking) {
    fingerprint = marking->fingerprint;
  } else {
    fingerprint = co_await backgroundFingerprint("edit_document", arguments, token);
  }
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();

  // Comes before the version and busy checks, so a repeated call gets its answer even when the
  // document has moved on since. The preview images are not kept in the receipt.
  if (const auto stored = workspace.receipts.find(key); stored != workspace.receipts.end()) {
    if (stored->second.fingerprint != fingerprint) throw differentArguments();
    co_return AutomationToolResult{stored->second.result, {}};
  }
  const Uuid documentID = document.model->id();
  if (currentVersion(workspace, documentID) != expectedVersion) {
    throw revisionConflict("Inspect the current document version before editing.");
  }
  if (workspace.isBusy(*document.model)) {
    throw AutomationFailure("DOCUMENT_BUSY", "Finish the active native interaction before editing.",
                            Committed::no, Retryable::yes);
  }
  // Stages that are no longer live are removed before counting, so they do not use up the limit.
  // At the maximum the call is refused; no live stage is dropped to make room.
  std::erase_if(workspace.stages,
                [&](const auto& entry) { return !workspace.stageIsLive(entry.second); });
  if (workspace.stages.size() >= static_cast<std::size_t>(AutomationContract::maximumStages)) {
    throw AutomationFailure("LIMIT_EXCEEDED",
                            "Discard an unused stage before preparing another edit.", Committed::no,
                            Retryable::no);
  }
  const AutomationValue::Array operations = arrayArgument("operations", arguments);

  // The operations apply to the document, or to a live stage of it.
  std::optional<Uuid> baseSelection;
  // Works on a snapshot, so the waits below hold no reference into the workspace's stages, which
  // can change meanwhile. The lambda also sets baseSelection when a base stage is named.
  const CaptureSnapshot base = [&] {
    if (!arguments.contains("base_stage_id")) return document.model->snapshot();
    // Read under its own name, so that a wrong type names the argument sent.
    const std::string baseStage = stringArgument("base_stage_id", std::nullopt, arguments);
    const AutomationWorkspace::Stage& stage =
        workspace.stageFor(AutomationValue::Object{{"stage_id", baseStage}});
    // A base stage must have been made for the same document and the same version. Chaining
    // therefore builds on uncommitted work without skipping over a change to the document.
    if (stage.documentID != documentID || stage.expectedVersion != expectedVersion) {
      throw revisionConflict("The base preview belongs to another document/version.");
    }
    baseSelection = stage.prepared.selectionID;
    return stage.candidate.model->snapshot();
  }();

  const AnnotationStyleEditing::Context context =
      workspace.styleContext(*document.model)
          .value_or(AnnotationStyleEditing::Context::defaultContext());
  const HighlightRecognizer recognizer = workspace.recognizeHighlightText;
  const AutomationCommands::ToolTemplates defaults = toolDefaults(workspace, operations);

  std::vector<HighlightTextLine> lines;
  // Text recognition is run only when an operation needs its lines; otherwise the list stays empty
  // and this wait is avoided.
  if (AutomationCommands::needsHighlightSnapping(operations, base)) {
    lines = co_await HighlightRecognitionQueue::shared().run(base.image.image(), base.density,
                                                             recognizer, token);
  }
  token.throwIfCancelled();
  // Captures its inputs by value, so the background work does not read the workspace or this
  // coroutine's locals.
  std::function<AutomationCommands::Prepared(const CancellationToken&)> preparation =
      [operations, base, lines = std::move(lines), context,
       defaults](const CancellationToken& cancellation) {
        return AutomationCommands::prepare(operations, base, lines, context, defaults,
                                           cancellation);
      };
  AutomationCommands::Prepared prepared =
      co_await awaitBackgroundWork<AutomationCommands::Prepared>(std::move(preparation), token);

  // A chained edit that selects nothing itself keeps the base stage's selection, provided that
  // annotation still exists. If the new operations removed it, the selection stays empty.
  if (!prepared.selectionID && baseSelection &&
      std::ranges::find(prepared.annotations, *baseSelection, &Annotation::id) !=
          prepared.annotations.end()) {
    prepared.selectionID = baseSelection;
  }
  // The base count marks where the new annotations begin, so this has to use the same snapshot the
  // operations were applied to.
  if (marking) associateMarks(prepared, base.annotations.size(), *marking);

  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  // The snapshot may be outdated after recognition and preparation. Stopping here saves rendering
  // a preview for a stage that could not be committed.
  if (currentVersion(workspace, documentID) != expectedVersion) {
    throw revisionConflict("The document changed during preparation.");
  }

  // The last member is the key of this call; commitEdit uses it to find the preparation's receipt
  // and give it the committed result.
  AutomationWorkspace::Stage stage{Uuid::random(),
                                   base.id,
                                   expectedVersion,
                                   candidateFor(document, base, prepared),
                                   prepared,
                                   workspace.currentDate(),
                                   key};
  if (!workspace.tools.inspectDocument) {
    throw AutomationFailure("UNSUPPORTED_OPERATION",
                            "This operation is not implemented in this Quillmark build. Inspect "
                            "implemented_tools in get_capabilities.",
                            Committed::no, Retryable::no);
  }
  AutomationValue::Object noArguments;
  AutomationToolResult inspection =
      co_await workspace.tools.inspectDocument(workspace, stage.candidate, noArguments, token);

  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  if (currentVersion(workspace, documentID) != expectedVersion) {
    throw revisionConflict("The document changed during preview rendering.");
  }
  const AutomationValue::Object* inspected = inspection.result.object();
  if (!inspected) {
    throw AutomationFailure("OPERATION_FAILED", "The stage inspection is not an object.",
                            Committed::no, Retryable::no);
  }
  // Starts from the candidate's inspection and overwrites what would mislead the caller. The
  // version in particular must be that of the live document, since that is what the stage is tied
  // to.
  AutomationValue::Object result = *inspected;
  result["stage_id"] = stage.id.string();
  result["version"] = expectedVersion;
  result["committed"] = false;
  result["status"] = "ready";
  // No editor shows a candidate.
  result["busy"] = false;
  result["native_view"] = nullptr;
  if (prepared.selectionID) result["selection_after_commit"] = prepared.selectionID->string();

  // The receipt holds a short result with the identifiers and state, not the whole inspection, so
  // a replay returns the stage id without the preview's details.
  const AutomationValue receiptResult =
      AutomationValue::Object{{"document_id", documentID.string()},
                              {"stage_id", stage.id.string()},
                              {"version", expectedVersion},
                              {"status", "ready"},
                              {"committed", false}};
  const Uuid stageID = stage.id;
  // No co_await separates the last version check from these two inserts, so the stage and its
  // receipt appear together for the version just confirmed.
  workspace.stages.insert_or_assign(stageID, std::move(stage));
  workspace.receipts.insert_or_assign(
      key, AutomationReceipt{key, fingerprint, "edit_document", workspace.currentDate(),
                             receiptResult, std::nullopt});
  co_return AutomationToolResult{AutomationValue(std::move(result)), std::move(inspection.images)};
}

Task<AutomationToolResult> markRegions(AutomationWorkspace& workspace,
                                       AutomationValue::Object arguments, Uuid grant,
                                       CancellationToken token) {
  requireKnownArguments({"document_id", "expected_version", "idempotency_key", "regions",
                         "treatment", "presentation"},
                        arguments);
  const std::string key = stringArgument("idempotency_key", std::nullopt, arguments);
  const std::string fingerprint = co_await backgroundFingerprint("mark_regions", arguments, token);
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  // Settled before the document is looked at, so that a replay answers even
  // after the document was released.
  if (const auto stored = workspace.receipts.find(key); stored != workspace.receipts.end()) {
    if (stored->second.fingerprint != fingerprint) throw differentArguments();
    co_return AutomationToolResult{stored->second.result, {}};
  }
  // Reading is enough for laying out the marks; prepareEdit resolves the document again with
  // DocumentUse::edit before anything is staged.
  const AutomationWorkspace::Document document =
      workspace.resolveDocument(arguments, DocumentUse::read);
  AutomationValue::Array regions = arrayArgument("regions", arguments);
  const std::string treatment = stringArgument("treatment", "automatic", arguments);
  const CaptureSnapshot snapshot = document.model->snapshot();
  const bool presentation = booleanArgument("presentation", false, arguments);

  // The layout yields ordinary edit operations, computed from the snapshot. The version is
  // compared later in prepareEdit, which refuses the edit if the caller's expected version is no
  // longer current.
  AutomationValue::Array operations =
      co_await awaitMarkupLayout(regions, treatment, presentation, snapshot, token);

  const auto expected = arguments.find("expected_version");
  // Rewrites the call as an edit without a base stage, so the marks are added to the document
  // itself. A missing expected_version is passed on as an empty value and left to prepareEdit's
  // argument check.
  AutomationValue::Object edit{
      {"document_id", arguments.at("document_id")},
      {"expected_version", expected != arguments.end() ? expected->second : AutomationValue()},
      {"idempotency_key", key},
      {"operations", std::move(operations)}};
  // Named, not a temporary in the co_await: GCC 12 destroys those twice.
  std::optional<AutomationWorkspace::Marking> marking =
      AutomationWorkspace::Marking{fingerprint, std::move(regions), treatment};
  AutomationToolResult staged =
      co_await prepareEdit(workspace, std::move(edit), grant, std::move(marking), token);
  co_return staged;
}

// Writes the journal before the model, so a definite storage failure leaves the document
// unchanged. The hold on the model and the pending key cover the wait for the save, and both must
// be given up on each exit after they are taken.
Task<AutomationToolResult> commitEdit(AutomationWorkspace& workspace,
                                      AutomationValue::Object arguments, Uuid grant,
                                      CancellationToken token) {
  requireKnownArguments({"stage_id", "idempotency_key"}, arguments);
  const std::string key = stringArgument("idempotency_key", std::nullopt, arguments);
  const std::string fingerprint = co_await backgroundFingerprint("commit_edit", arguments, token);
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  if (key.empty()) throw emptyKey();
  if (const auto stored = workspace.receipts.find(key); stored != workspace.receipts.end()) {
    if (stored->second.fingerprint != fingerprint) throw differentArguments();
    co_return AutomationToolResult{stored->second.result, {}};
  }
  // A running commit has no receipt yet, so the lookup above cannot find it. This check keeps a
  // second call with the same key from starting the commit again.
  if (workspace.pending.contains(key)) {
    throw AutomationFailure("DOCUMENT_BUSY",
                            "This commit is already running. Recover its operation before "
                            "retrying.",
                            Committed::no, Retryable::yes);
  }
  // A copy, because the stage can leave the workspace during the save, and the code below still
  // uses its prepared content and keys.
  const AutomationWorkspace::Stage stage = workspace.stageFor(arguments);
  const auto found = workspace.documents.find(stage.documentID);
  if (found == workspace.documents.end() || found->second.version() != stage.expectedVersion) {
    throw revisionConflict("The document changed after staging. Prepare a new edit.");
  }
  const AutomationWorkspace::Document document = found->second;
  CaptureDocument& model = *document.model;
  // Access is checked again at commit time, since the settings may have changed after staging.
  // Documents that are not owned need both permissions; owned ones need neither.
  if (!document.owned &&
      !(workspace.access.existingDocuments && workspace.access.editExistingDocuments)) {
    throw AutomationFailure("ACCESS_DENIED",
                            "Allow editing existing Quillmark images in Assistant Connections. "
                            "Read-only access preserves the native image.",
                            Committed::no, Retryable::no);
  }
  // The busy test comes first, so no hold is taken on a document in use. Between the pending check
  // and the insert below there is no co_await, so two calls cannot both pass.
  if (workspace.isBusy(model) || !model.beginAutomationCommit(model.revision())) {
    throw AutomationFailure("DOCUMENT_BUSY",
                            "Finish the active native interaction before committing.",
                            Committed::no, Retryable::yes);
  }

  workspace.pending.insert(key);
  const AutomationCommands::Prepared& prepared = stage.prepared;
  // An edit that changes nothing keeps the version: at revision 7 the result says 7, while a real
  // change gives 8. The number is worked out in advance because the journal record needs it before
  // the model is changed.
  const bool changed =
      model.annotations() != prepared.annotations || model.composition() != prepared.composition;
  const std::int64_t revisionAfter = model.revision() + (changed ? 1 : 0);
  const Date now = workspace.currentDate();
  const AutomationValue result = AutomationValue::Object{
      {"document_id", model.id().string()},
      {"version", document.incarnation.string() + ":" + std::to_string(revisionAfter)},
      {"operation_id", key},
      {"status", "committed"},
      {"committed", true}};
  const AutomationReceipt receipt{key, fingerprint, "commit_edit", now, result, std::nullopt};
  const QString action = QString::fromStdString(prepared.action);

  std::optional<AutomationFailure> uncertain;
  if (workspace.journal) {
    std::vector<AutomationReceipt> receipts = workspace.documentReceipts(model.id());
    // The record carries the preparation's receipt with the committed result, matching the update
    // made in memory below. Otherwise a replay after a restart would still report the stage as
    // ready.
    for (AutomationReceipt& held : receipts) {
      if (held.key == stage.preparationKey) held = replacingResult(held, result, grant);
    }
    receipts.push_back(receipt);
    AutomationStoredDocument record;
    record.grantID = grant;
    record.incarnation = document.incarnation;
    record.sequence = revisionAfter;
    record.owned = document.owned;
    record.sourceHash = document.sourceHash;
    // Asks for the archive as it would be with the edit applied, since the live model still has
    // its old content here.
    record.archive = model.archiveApplying(prepared.annotations, prepared.composition, action);
    record.receipts = std::move(receipts);
    record.modified = now;
    try {
      co_await workspace.journal->saveDocument(std::move(record), std::nullopt);
    } catch (const AutomationFailure& failure) {
      // The record may already carry the commit: apply it so that the
      // document agrees with what a restart would restore.
      if (failure.code != "STORAGE_UNCERTAIN") {
        if (model.isAutomationCommitting()) model.endAutomationCommit();
        workspace.pending.erase(key);
        throw;
      }
      uncertain = failure;
    } catch (...) {
      if (model.isAutomationCommitting()) model.endAutomationCommit();
      workspace.pending.erase(key);
      throw;
    }
  }

  // The edit and the selection that follows share one undo group, so a single undo takes back
  // both. Without a change or a selection no group is needed.
  if (changed && prepared.selectionID) {
    CaptureUndoManager& undo = model.undo();
    undo.beginUndoGrouping();
    model.applyAutomationCommit(prepared.annotations, prepared.composition, action);
    workspace.selectCommittedDuplicate(model, *prepared.selectionID);
    undo.endUndoGrouping();
  } else {
    model.applyAutomationCommit(prepared.annotations, prepared.composition, action);
  }
  // The save may have outlasted the grant. The model keeps the edit either way, but receipts are
  // updated only while this grant is the current generation.
  if (workspace.generation == grant) {
    workspace.receipts.insert_or_assign(key, receipt);
    if (const auto staged = workspace.receipts.find(stage.preparationKey);
        staged != workspace.receipts.end()) {
      staged->second = replacingResult(staged->second, result, grant);
    }
  }
  workspace.stages.erase(stage.id);
  // The hold is ended only if it is still in place, and the key is released after the model and
  // receipts are settled, so a retry sees the finished state.
  if (model.isAutomationCommitting()) model.endAutomationCommit();
  workspace.pending.erase(key);
  // Thrown last, so the caller learns that storage is in doubt although the edit has been applied
  // in memory.
  if (uncertain) throw *uncertain;
  co_return AutomationToolResult{result, {}};
}

// prepareEdit is also called directly by markRegions, so putting another function in its slot
// would not affect marking.
void installEditTools(AutomationWorkspace& workspace) {
  workspace.tools.prepareEdit = prepareEdit;
  workspace.tools.markRegions = markRegions;
  workspace.tools.commitEdit = commitEdit;
}

}  // namespace quillmark
