/*
 * Turns a source handle or supplied base64 into a document the assistant holds, with an
 * idempotency key guarding against repeated captures. acquireImage first settles the key against
 * receipts, interrupted and pending, then gathers an AcquiredSource from a held document, decoded
 * bytes or fetchNativeSource. admitAcquiredSource takes it from there: limits, source hash,
 * inspection, journal, and last the workspace's own documents and receipts. The handlers are
 * coroutines on one shared workspace that can change while they are suspended, so access,
 * cancellation and revisions are checked again along the way. AcquisitionEnd frees the key on the
 * way out and marks a capture whose outcome is unknown.
 */
#include "app/automation/tools/AcquisitionTools.h"

#include "app/automation/commands/CoordinateSpaces.h"
#include "app/automation/native/AutomationNative.h"
#include "app/automation/tools/DocumentInspection.h"
#include "app/automation/tools/SourceStorage.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/BackgroundWork.h"
#include "app/editor/import/ImageImportSource.h"
#include "app/model/CaptureDocument.h"
#include "app/model/LastCaptureArchive.h"
#include "app/render/PNGCompression.h"
#include "platform/coding/Base64.h"
#include "platform/coding/Sha256.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationContract.h"

#include <cmath>
#include <set>
#include <unordered_set>

namespace quillmark {

namespace {

constexpr const char* toolName = "acquire_image";

// Failures built here say that nothing was committed, so they belong before the document is saved
// or registered.
AutomationFailure failure(const char* code, const char* message,
                          Retryable retryable = Retryable::no) {
  return AutomationFailure(code, message, Committed::no, retryable);
}

AutomationFailure unavailableSource() {
  return failure("SOURCE_UNAVAILABLE",
                 "This source handle is unavailable. No screenshot was substituted.");
}

bool isCapture(const std::optional<std::string>& source) {
  return source && source->starts_with("capture:");
}

// Recorded under a key when a screenshot may have been taken without a result. acquireImage
// refuses a key it finds in workspace.interrupted, so this value is for recovery: nothing
// committed, yet a retry is not harmless.
AutomationReceipt interruptedReceipt(AutomationWorkspace& workspace, const std::string& key,
                                     const std::string& fingerprint, const Uuid& grant) {
  return AutomationReceipt{key,
                           fingerprint,
                           toolName,
                           workspace.currentDate(),
                           AutomationValue::Object{{"status", "interrupted"},
                                                   {"committed", false},
                                                   {"outcome", "capture_may_have_occurred"},
                                                   {"retry_safe", false}},
                           grant};
}

// The bytes decoded images and PDFs keep in memory, each object once.
class RetainedInputs {
 public:
  void add(const ImageRef& image, const std::optional<ImportedPDFPage>& page) {
    // insert tells whether the serial is new, so an image shared by several documents is charged
    // once. The charge is row stride times height, padding included: 4000 × 3000 pixels at 4 bytes
    // give 16,000 × 3000 = 48,000,000 bytes.
    if (m_images.insert(image.serial()).second) {
      m_total += static_cast<std::int64_t>(image.image().bytesPerLine()) * image.height();
    }
    if (page && page->source && m_pdfs.insert(page->source.get()).second) {
      m_total += page->source->data().size();
    }
  }
  std::int64_t total() const { return m_total; }

 private:
  std::unordered_set<std::uint64_t> m_images;
  // Addresses serve as identity only and keep nothing alive. That is enough because admission
  // fills and reads the tally without a co_await in between.
  std::unordered_set<const ImportedPDF*> m_pdfs;
  std::int64_t m_total = 0;
};

// Setting existingModel makes admission reuse or copy this model; fromImport leaves it empty,
// which leads to a new document.
AcquiredSource fromModel(const std::shared_ptr<CaptureDocument>& model) {
  return AcquiredSource{.image = model->image(),
                        .density = model->density(),
                        .pdfPage = model->pdfPage(),
                        .displayName = model->displayName(),
                        .isScreenCapture = model->isScreenCapture(),
                        .existingModel = model};
}

AcquiredSource fromImport(ImportedImage imported) {
  return AcquiredSource{.image = ImageRef::make(std::move(imported.image)),
                        .density = imported.density,
                        .pdfPage = std::move(imported.pdfPage),
                        .displayName = std::move(imported.displayName),
                        .isScreenCapture = imported.isScreenCapture};
}

// Ends an acquisition once, however the handler leaves.
class AcquisitionEnd {
 public:
  AcquisitionEnd(AutomationWorkspace& workspace, std::string key, std::optional<std::string> source,
                 Uuid grant, std::string fingerprint)
      : m_workspace(workspace),
        m_key(std::move(key)),
        m_source(std::move(source)),
        m_grant(grant),
        m_fingerprint(std::move(fingerprint)) {}
  // Runs on return, on a throw and when the suspended coroutine is destroyed, so a key does not
  // stay pending after its acquisition is gone.
  ~AcquisitionEnd() { endAcquisition(m_workspace, m_key, m_source, m_grant, m_fingerprint); }
  // A copy would end the acquisition twice and could free the key while it is still running.
  AcquisitionEnd(const AcquisitionEnd&) = delete;
  AcquisitionEnd& operator=(const AcquisitionEnd&) = delete;

 private:
  AutomationWorkspace& m_workspace;
  std::string m_key;
  std::optional<std::string> m_source;
  Uuid m_grant;
  std::string m_fingerprint;
};

Task<AcquiredSource> fetchNativeSource(AutomationWorkspace& workspace, const std::string& source,
                                       const AutomationValue::Object& arguments, Uuid grant,
                                       std::optional<Rect> region, std::string key,
                                       std::string fingerprint, CancellationToken token);

}  // namespace

ImportedImage decodeImageBytes(std::string_view text, const CancellationToken& cancellation) {
  const std::optional<QByteArray> bytes = decodeBase64(text);
  if (!bytes || bytes->isEmpty()) {
    throw AutomationFailure::invalid("Supply valid bounded image/PDF bytes.");
  }
  // Decoding takes no token, so a cancellation during it is noticed here, before the import
  // starts.
  cancellation.throwIfCancelled();
  auto imported = ImageImportSource::loadImage(ImageImportSourceValue::bytes(*bytes), cancellation);
  if (!imported) {
    throw ImageImportFailureError(failureDescription(imported.error()).toStdString());
  }
  return std::move(*imported);
}

ImportedImage renderPDFPage(const std::shared_ptr<const ImportedPDF>& pdf, int page,
                            const CancellationToken& cancellation) {
  auto rendered = ImportedImage::fromPDF(pdf, page, cancellation);
  if (!rendered) {
    throw ImageImportFailureError(failureDescription(rendered.error()).toStdString());
  }
  return std::move(*rendered);
}

std::string sourceImageHash(const QImage& image) {
  // The hash covers the encoded PNG, not the raw pixels, so a change in how PNGs are written would
  // change the hash of an unchanged image.
  auto png = PNGCompression::pngData(image);
  if (!png) throw std::runtime_error("The source image could not be encoded.");
  return sha256Hex(*png).toStdString();
}

void endAcquisition(AutomationWorkspace& workspace, const std::string& key,
                    const std::optional<std::string>& source, const Uuid& grant,
                    const std::string& fingerprint) {
  workspace.pending.erase(key);
  if (!isCapture(source) || !workspace.native) return;
  // A screenshot may exist without a result: the key must never take another.
  if (workspace.native->captureInProgress && !workspace.receipts.contains(key) &&
      workspace.generation == grant) {
    // Reached only while captureInProgress is set, no receipt is stored and the grant is
    // unchanged. A successful admission has stored its receipt by now, and a workspace under a new
    // grant must not inherit the old one's interruption.
    workspace.interrupted.insert_or_assign(key,
                                           interruptedReceipt(workspace, key, fingerprint, grant));
  }
  // Comes last because the test above reads captureInProgress, and runs whether or not an
  // interruption was recorded.
  workspace.native->finishCapture();
}

Task<AutomationToolResult> admitAcquiredSource(AutomationWorkspace& workspace,
                                               AcquiredSource source,
                                               AutomationValue::Object arguments,
                                               CancellationToken token) {
  const Uuid grant = source.grant;
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();

  // An imported PDF arrives showing one page, so a different requested page is rendered from the
  // same source here. An import showing page 1 is rendered again for requestedPage 3 and used as
  // it is for requestedPage 1. A reused model keeps the page it shows.
  if (source.pdfPage && !source.existingModel && source.requestedPage != source.pdfPage->number) {
    std::function<ImportedImage(const CancellationToken&)> render =
        [pdf = source.pdfPage->source, page = source.requestedPage](const CancellationToken& c) {
          return renderPDFPage(pdf, page, c);
        };
    AcquiredSource page = fromImport(co_await awaitBackgroundWork(std::move(render), token));
    source.image = page.image;
    source.density = page.density;
    source.pdfPage = page.pdfPage;
    source.displayName = page.displayName;
    source.isScreenCapture = page.isScreenCapture;
  } else if (!source.pdfPage && arguments.contains("page")) {
    throw AutomationFailure::invalid("page is only valid for PDFs.");
  }

  // Acquiring a model the workspace already holds replaces its entry under the same id, so it is
  // allowed even at the document limit. A clean copy adds an entry and is not exempt.
  const bool replacesHeld =
      !source.cleanCopy && source.existingModel && workspace.holdsDocument(*source.existingModel);
  if (workspace.documents.size() >= AutomationContract::maximumDocuments && !replacesHeld) {
    throw failure("LIMIT_EXCEEDED",
                  "Release an unused assistant document before acquiring another image.");
  }

  // Sums what held documents, open native documents and the new source keep together; an image or
  // PDF already counted adds nothing. A total equal to the limit of 268,435,456 passes: five
  // images of 48,000,000 bytes fit at 240,000,000, a sixth makes 288,000,000 and is refused.
  RetainedInputs retained;
  for (const auto& [id, held] : workspace.documents)
    retained.add(held.model->image(), held.model->pdfPage());
  if (workspace.native) {
    for (const auto& open : workspace.native->documents()) {
      if (open) retained.add(open->image(), open->pdfPage());
    }
  }
  retained.add(source.image, source.pdfPage);
  if (retained.total() > AcquisitionLimits::retainedInputBytes) {
    throw failure("LIMIT_EXCEEDED",
                  "Retained images and PDF inputs exceed the memory budget. Close/release an "
                  "unused image.");
  }

  std::shared_ptr<CaptureDocument> model;
  if (source.existingModel && source.cleanCopy) {
    model = workspace.makeCleanCopy(*source.existingModel);
  } else if (source.existingModel) {
    model = source.existingModel;
  } else {
    model =
        CaptureDocument::make(CaptureDocument::Setup{.image = source.image,
                                                     .density = source.density,
                                                     .composition = workspace.defaultComposition(),
                                                     .pdfPage = source.pdfPage,
                                                     .displayName = source.displayName,
                                                     .isScreenCapture = source.isScreenCapture});
  }
  // A clean copy is a separate object from its original, so both revisions are noted before
  // storing suspends and compared afterwards.
  const std::optional<std::int64_t> existingRevision =
      source.existingModel ? std::optional(source.existingModel->revision()) : std::nullopt;
  const std::int64_t revision = model->revision();
  const Uuid reservation = Uuid::random();

  // Declared ahead of the reservation's first use, so its lifetime spans storing the source and
  // saving the record under the same id, failures in between included.
  const ReservationGuard release(workspace, reservation);
  const std::string hash = co_await storeOrHashSource(workspace, source.image, reservation, token);
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  // The hash describes source.image, so it may only be attached while the model still shows that
  // image. A moved revision is refused even if the image is the same.
  if (model->revision() != revision || !(model->image() == source.image) ||
      (existingRevision && source.existingModel->revision() != *existingRevision)) {
    throw failure("REVISION_CONFLICT",
                  "The existing image changed while acquiring it. Request a fresh source.");
  }

  // A document borrowed as it is from the native side is not owned; new images, clean copies and
  // re-based documents are. acquireImage reads this flag later, before it re-bases a held
  // document.
  const bool owned = !source.existingModel || source.cleanCopy || source.rebased.has_value();
  const AutomationWorkspace::Document document(model, Uuid::random(), hash, owned);
  AutomationToolResult inspection =
      co_await DocumentInspection::inspect(workspace, document, {}, token);
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();

  // The receipt keeps the inspection's values without the preview image, so a replay under the
  // same key answers without a picture.
  const AutomationReceipt receipt{
      source.key, source.fingerprint, toolName, workspace.currentDate(), inspection.result, grant};
  std::optional<AutomationFailure> uncertain;
  if (workspace.journal) {
    AutomationStoredDocument record =
        documentRecord(workspace, grant, document, revision, model->archive(), receipt);
    try {
      co_await workspace.journal->saveDocument(std::move(record), reservation);
    } catch (const AutomationFailure& saved) {
      // With STORAGE_UNCERTAIN the record may have been stored, so the failure is held back until
      // the document and receipt are registered in memory. Other failures leave here with neither
      // registered.
      if (saved.code != "STORAGE_UNCERTAIN") throw;
      uncertain = saved;
    }
    if (isCapture(source.sourceText)) {
      try {
        co_await workspace.journal->clearIntent(source.key, grant);
      } catch (...) {
        // The receipt is stored: a leftover intent only costs a recovery.
      }
    }
  }
  // Saving is over, so lost access is now reported as committed, and cancellation is no longer
  // consulted.
  workspace.requireAccess(grant, Committed::yes);
  workspace.documents.insert_or_assign(model->id(), document);
  workspace.receipts.insert_or_assign(source.key, receipt);
  workspace.expireReceipts();
  // Thrown after the receipt is in place, so a repeat of the key finds it instead of acquiring a
  // second time.
  if (uncertain) throw *uncertain;
  co_return inspection;
}

Task<AutomationToolResult> acquireImage(AutomationWorkspace& workspace,
                                        AutomationValue::Object arguments, Uuid grant,
                                        CancellationToken token) {
  requireKnownArguments({"source", "image_base64", "page", "rect", "idempotency_key", "clean_copy"},
                        arguments);
  const std::string key = stringArgument("idempotency_key", std::nullopt, arguments);
  if (key.empty()) throw AutomationFailure::invalid("idempotency_key must not be empty.");
  // Hashing suspends, so the key lookups come after it. On the path that goes on to pending.insert
  // no co_await follows them, so another call cannot slip in between the check and the insert.
  const std::string fingerprint =
      co_await backgroundFingerprint(toolName, AutomationValue(arguments), token);
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();

  // Age is judged before the fingerprint, so an expired key is refused whatever its arguments.
  if (const auto stored = workspace.receipts.find(key); stored != workspace.receipts.end()) {
    if (workspace.ageOf(stored->second.created) > AutomationContract::receiptLifetime) {
      throw failure("OPERATION_EXPIRED",
                    "The retained acquisition expired. Do not automatically repeat a capture.");
    }
    if (stored->second.fingerprint != fingerprint) {
      throw AutomationFailure::invalid(
          "This idempotency key already identifies different arguments.");
    }
    co_return AutomationToolResult{stored->second.result, {}};
  }
  if (workspace.interrupted.contains(key)) {
    throw failure("REQUEST_INTERRUPTED",
                  "The previous acquisition was interrupted. Recover its operation; it will not "
                  "take another screenshot under the same key.");
  }
  if (workspace.pending.contains(key)) {
    throw failure("DOCUMENT_BUSY",
                  "This acquisition is already running. Recover its operation before retrying.",
                  Retryable::yes);
  }
  // Equal answers mean that both are present or both are missing.
  if (arguments.contains("source") == arguments.contains("image_base64")) {
    throw AutomationFailure::invalid("Supply exactly one of source or image_base64.");
  }
  std::optional<std::string> source;
  if (arguments.contains("source")) source = stringArgument("source", std::nullopt, arguments);
  const bool cleanCopy = booleanArgument("clean_copy", false, arguments);
  const bool hasPage = arguments.contains("page");
  const bool hasRect = arguments.contains("rect");
  if (cleanCopy && (!source || *source == "clipboard" || isCapture(source) || hasPage || hasRect)) {
    throw AutomationFailure::invalid(
        "clean_copy requires an existing document source, without page/rect.");
  }

  std::shared_ptr<CaptureDocument> existingModel;
  std::optional<AutomationWorkspace::Document> rebased;
  // A handle that is no id, or an id the workspace does not hold, goes on to fetchNativeSource,
  // which refuses what it does not recognize.
  const std::optional<Uuid> heldID = source ? Uuid::parse(*source) : std::nullopt;
  if (const auto held = heldID ? workspace.documents.find(*heldID) : workspace.documents.end();
      held != workspace.documents.end()) {
    if (hasPage || hasRect) {
      throw AutomationFailure::invalid("page/rect cannot replace an existing document's source.");
    }
    const AutomationValue::Object handle{{"document_id", *source}};
    const AutomationWorkspace::Document& document = held->second;
    const auto& shown = document.model->pdfPage();
    if (cleanCopy) {
      existingModel = workspace.resolveDocument(handle, DocumentUse::read).model;
    } else if (document.sourceIsCurrent()) {
      // The document is inspected as it stands: nothing becomes pending and no receipt is stored
      // on this path.
      AutomationWorkspace::Document current = workspace.resolveDocument(handle, DocumentUse::read);
      co_return co_await DocumentInspection::inspect(workspace, std::move(current), {}, token);
    } else if (document.owned && document.sourcePDF && shown &&
               shown->source == document.sourcePDF) {
      // The same PDF is still behind the model, so the model is kept, and admission hashes the
      // page it shows now and registers it with a new incarnation.
      rebased = document;
      existingModel = document.model;
    } else {
      throw failure("SOURCE_UNAVAILABLE",
                    "The original source was replaced. Acquire the new image explicitly.");
    }
  }

  // The range is checked first, then floor rejects fractions: 3 passes, 2.5 is refused. Without
  // the argument the page is 1.
  const double page = numberArgument("page", 1.0, AutomationArgumentRange{1, 10'000}, arguments);
  if (page != std::floor(page)) throw AutomationFailure::invalid("page must be an integer.");
  std::optional<Rect> region;
  if (const auto rect = arguments.find("rect"); rect != arguments.end()) {
    region = AutomationGeometry::convertRegion(rect->second);
    if (!isCapture(source)) {
      throw AutomationFailure::invalid("rect is only valid for a display source.");
    }
  }

  // The guard follows at once, before anything suspends, and lives until the admission below has
  // finished, so a duplicate call meets DOCUMENT_BUSY all that time.
  workspace.pending.insert(key);
  const AcquisitionEnd end(workspace, key, source, grant, fingerprint);
  AcquiredSource acquired = [&] {
    if (existingModel) return fromModel(existingModel);
    return AcquiredSource{.image = ImageRef::make(QImage())};
  }();
  if (existingModel) {
    // Built from the model as it shows now.
  } else if (!source) {
    const AutomationValue& bytes = arguments.at("image_base64");
    const std::string* text = bytes.string();
    // The length is checked before the text is copied or decoded. 28,000,000 characters of base64
    // carry at most 21,000,000 bytes, since four characters hold three.
    if (!text || text->size() > AcquisitionLimits::maximumBase64Bytes) {
      throw AutomationFailure::invalid("Supply valid bounded image/PDF bytes.");
    }
    std::function<ImportedImage(const CancellationToken&)> decode =
        [text = *text](const CancellationToken& cancellation) {
          return decodeImageBytes(text, cancellation);
        };
    acquired = fromImport(co_await awaitBackgroundWork(std::move(decode), token));
  } else {
    acquired = co_await fetchNativeSource(workspace, *source, arguments, grant, region, key,
                                          fingerprint, token);
  }
  // Set last, because the assignments above replace the whole struct and would wipe these fields.
  acquired.rebased = std::move(rebased);
  acquired.cleanCopy = cleanCopy;
  acquired.requestedPage = static_cast<int>(page);
  acquired.sourceText = source;
  acquired.key = key;
  acquired.fingerprint = fingerprint;
  acquired.grant = grant;
  co_return co_await admitAcquiredSource(workspace, std::move(acquired), std::move(arguments),
                                         token);
}

namespace {

// Tells handles apart by prefix and checks the matching permission before using the native side. A
// workspace without native is answered like a missing permission.
Task<AcquiredSource> fetchNativeSource(AutomationWorkspace& workspace, const std::string& source,
                                       const AutomationValue::Object& arguments, Uuid grant,
                                       std::optional<Rect> region, std::string key,
                                       std::string fingerprint, CancellationToken token) {
  const auto refuse = [](const char* message) {
    return AutomationFailure("ACCESS_DENIED", message, Committed::no, Retryable::no);
  };
  AutomationNative* native = workspace.native.get();
  if (source.starts_with("existing:")) {
    if (!workspace.access.existingDocuments || !native) {
      throw refuse("Grant existing-document access in Assistant Connections.");
    }
    if (arguments.contains("page")) {
      throw AutomationFailure::invalid(
          "Use document page navigation after acquiring an existing PDF.");
    }
    co_return fromModel(native->resolveExistingSource(source));
  }
  if (source.starts_with("capture:")) {
    if (!workspace.access.capture || !native) {
      throw refuse("Grant capture access in Assistant Connections.");
    }
    if (arguments.contains("page")) throw AutomationFailure::invalid("page applies only to PDFs.");
    // The intent is written before the screenshot is attempted, so an acquisition cut off later
    // leaves a trace in the journal. Writing suspends, hence the fresh access check before
    // capturing.
    if (workspace.journal)
      co_await workspace.journal->recordIntent(key, fingerprint, toolName, grant);
    workspace.requireAccess(grant, Committed::no);
    token.throwIfCancelled();
    // A catch handler may not contain co_await, so the exception is parked and the journal is
    // tidied outside the handler.
    std::exception_ptr failed;
    try {
      AutomationNative::Acquisition capture = co_await native->captureSource(source, region, token);
      co_return fromImport(std::move(capture.image));
    } catch (...) {
      failed = std::current_exception();
    }
    // Still in progress after a failure means a screenshot may exist: the key is blocked and the
    // intent stays. Otherwise the intent is cleared and the same key may be tried again.
    if (native->captureInProgress) {
      if (workspace.generation == grant) {
        workspace.interrupted.insert_or_assign(
            key, interruptedReceipt(workspace, key, fingerprint, grant));
      }
    } else if (workspace.journal) {
      try {
        co_await workspace.journal->clearIntent(key, grant);
      } catch (...) {
        // Nothing was captured; a leftover intent only costs a recovery.
      }
    }
    std::rethrow_exception(failed);
  }
  if (source == "clipboard") {
    if (!workspace.access.clipboard || !native) {
      throw refuse("Grant clipboard access in Assistant Connections.");
    }
    co_return fromImport(co_await native->importClipboard(token));
  }
  throw unavailableSource();
}

}  // namespace

// Stores plain function pointers; each handler receives the workspace as an argument, so nothing
// is bound here.
void installAcquisitionTools(AutomationWorkspace& workspace) {
  workspace.tools.inspectDocument = &DocumentInspection::inspect;
  workspace.tools.acquireImage = &acquireImage;
  workspace.tools.setDocumentPage = &setDocumentPage;
}

}  // namespace quillmark
