/*
 * Switches an imported PDF document to another page by building everything slow on a separate
 * candidate document and changing the live model only at the end, under a commit hold. Control
 * runs from argument checks and receipt replay through rendering, source storage and a preview of
 * the candidate to the journal, and then to the model. Other work can run during a co_await, so
 * access, cancellation and the document's version are checked again before the hold is taken. The
 * receipt kept under the idempotency key answers a repeated call.
 */
#include "app/automation/tools/AcquisitionTools.h"
#include "app/automation/tools/DocumentInspection.h"
#include "app/automation/tools/SourceStorage.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/BackgroundWork.h"
#include "app/model/CaptureDocument.h"
#include "app/model/LastCaptureArchive.h"
#include "shared/automation/AutomationArguments.h"

#include <cmath>

namespace quillmark {

namespace {

constexpr const char* toolName = "set_document_page";

// Carries Committed::no, so it fits only the exits where the model has not been changed yet.
AutomationFailure failure(const char* code, const char* message,
                          Retryable retryable = Retryable::no) {
  return AutomationFailure(code, message, Committed::no, retryable);
}

}  // namespace

Task<AutomationToolResult> setDocumentPage(AutomationWorkspace& workspace,
                                           AutomationValue::Object arguments, Uuid grant,
                                           CancellationToken token) {
  requireKnownArguments({"document_id", "expected_version", "idempotency_key", "page"}, arguments);
  const std::string key = stringArgument("idempotency_key", std::nullopt, arguments);
  const double requested =
      numberArgument("page", std::nullopt, AutomationArgumentRange{1, 10'000}, arguments);
  // The range admits 1 to 10000 and the rounding test refuses fractions: 3 passes, 3.5 does not,
  // so the cast to int loses nothing.
  if (key.empty() || requested != std::round(requested)) {
    throw AutomationFailure::invalid("Supply a nonempty key and an integer page.");
  }
  const int page = static_cast<int>(requested);
  const std::string fingerprint =
      co_await backgroundFingerprint(toolName, AutomationValue(arguments), token);
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  // Settled before the document is resolved, so a replay does not depend on the document's present
  // state. It returns the stored result without images.
  if (const auto stored = workspace.receipts.find(key); stored != workspace.receipts.end()) {
    if (stored->second.fingerprint != fingerprint) {
      throw AutomationFailure::invalid("This key identifies different arguments.");
    }
    co_return AutomationToolResult{stored->second.result, {}};
  }

  const AutomationWorkspace::Document document =
      workspace.resolveDocument(arguments, DocumentUse::edit);
  const std::shared_ptr<CaptureDocument> model = document.model;
  const std::string expected = stringArgument("expected_version", std::nullopt, arguments);
  if (expected != document.version()) {
    throw failure("REVISION_CONFLICT", "Read the current PDF page before switching pages.");
  }
  const std::optional<ImportedPDFPage> shown = model->pdfPage();
  if (!shown || !shown->source || page > shown->source->pageCount()) {
    throw AutomationFailure::invalid("This document has no such PDF page.");
  }
  if (workspace.isBusy(*model)) {
    throw failure("DOCUMENT_BUSY", "Finish the current native interaction before switching pages.",
                  Retryable::yes);
  }
  // Already on this page: the answer is a plain inspection, with no new version, journal record or
  // receipt.
  if (page == shown->number) {
    co_return co_await DocumentInspection::inspect(workspace, document, {}, token);
  }

  std::function<ImportedImage(const CancellationToken&)> render =
      [pdf = shown->source, page](const CancellationToken& cancellation) {
        return renderPDFPage(pdf, page, cancellation);
      };
  ImportedImage rendered = co_await awaitBackgroundWork(std::move(render), token);
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  // Asked after the render and again after the preview, because the document can change during
  // either wait.
  const auto unchanged = [&] {
    return expected == document.version() && document.sourceIsCurrent();
  };
  if (!unchanged()) {
    throw failure("REVISION_CONFLICT", "The PDF changed while rendering the requested page.");
  }
  const ImageRef pageImage = ImageRef::make(std::move(rendered.image));
  const std::shared_ptr<const ImportedPDF> pdf = rendered.pdfPage->source;
  const double density = rendered.density;
  // This one archive both builds the candidate and goes into the journal record, so the preview
  // and the stored state agree.
  const LastCaptureArchive archive = model->archiveForPDFPage(pdf, page, density);
  const std::shared_ptr<CaptureDocument> candidateModel =
      CaptureDocument::fromArchive(archive, pageImage);

  const Uuid reservation = Uuid::random();
  const ReservationGuard release(workspace, reservation);
  const std::string hash = co_await storeOrHashSource(workspace, pageImage, reservation, token);
  // A new incarnation keeps version strings from before the switch from matching, even where the
  // revision numbers coincide.
  const Uuid incarnation = Uuid::random();
  const AutomationWorkspace::Document candidate(candidateModel, incarnation, hash, document.owned);
  AutomationToolResult inspection =
      co_await DocumentInspection::inspect(workspace, candidate, {}, token);
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  if (!unchanged()) throw failure("REVISION_CONFLICT", "The PDF changed while preparing the page.");
  const std::int64_t revision = model->revision();
  // Once the hold is taken, each way out below has to end it, the failed save included.
  if (workspace.isBusy(*model) || !model->beginAutomationCommit(revision)) {
    throw failure("DOCUMENT_BUSY", "Finish the native interaction before switching pages.",
                  Retryable::yes);
  }

  AutomationValue::Object result = *inspection.result.object();
  // The inspection described the candidate, so its version is replaced by the one expected after
  // the apply: at revision 7 the string ends in ":8".
  result["version"] = incarnation.string() + ":" + std::to_string(revision + 1);
  result["status"] = "page_changed";
  const AutomationReceipt receipt{
      key, fingerprint, toolName, workspace.currentDate(), AutomationValue(result), grant};
  std::optional<AutomationFailure> uncertain;
  if (workspace.journal) {
    try {
      co_await workspace.journal->saveDocument(
          documentRecord(workspace, grant, candidate, revision + 1, archive, receipt), reservation);
    } catch (const AutomationFailure& saved) {
      // An uncertain save may have reached storage, so the switch still goes ahead and the failure
      // is thrown after the model has changed. With other failures the model stays on its old
      // page.
      if (saved.code != "STORAGE_UNCERTAIN") {
        model->endAutomationCommit();
        throw;
      }
      uncertain = saved;
    } catch (...) {
      model->endAutomationCommit();
      throw;
    }
  }
  // The hold has kept the document as it was checked since beginAutomationCommit.
  model->applyAutomationPDFPage(pageImage, pdf, page, density);
  // The grant may have been replaced during the save. The model is changed regardless, but the
  // workspace takes the new entries only while this grant is current.
  if (workspace.generation == grant) {
    workspace.documents.insert_or_assign(
        model->id(), AutomationWorkspace::Document(model, incarnation, hash, document.owned));
    workspace.receipts.insert_or_assign(key, receipt);
    workspace.discardStages(model->id());
  }
  workspace.expireReceipts();
  if (model->isAutomationCommitting()) model->endAutomationCommit();
  if (uncertain) throw *uncertain;
  co_return AutomationToolResult{AutomationValue(std::move(result)), std::move(inspection.images)};
}

}  // namespace quillmark
