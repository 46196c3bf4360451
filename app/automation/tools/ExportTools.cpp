/*
 * Turns an export request into image bytes and delivers them inline, to the clipboard or to a
 * file, or hands the live document to a native copy or finish hook. exportDocument is the entry
 * point: it sends "finish" and "copy" to finishNatively and has encodeExport work on a snapshot in
 * the background for the rest. Both handlers share the workspace's receipts and interrupted
 * tables, keyed by idempotency key. For an outside effect the order is fixed: journal intent,
 * interrupted placeholder, effect, receipt, then clearing the intent. Access and cancellation are
 * checked again after suspensions that precede an effect.
 */
#include "app/automation/tools/ExportTools.h"

#include "app/automation/native/AutomationNative.h"
#include "app/automation/native/AutomationOutput.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/BackgroundWork.h"
#include "app/model/CaptureDocument.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/PNGCompression.h"
#include "app/render/RasterExport.h"
#include "platform/coding/Sha256.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationContract.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace quillmark {

namespace {

constexpr const char* toolName = "export_document";

AutomationFailure failure(const char* code, const char* message, Committed committed = Committed::no,
                          Retryable retryable = Retryable::no) {
  return AutomationFailure(code, message, committed, retryable);
}

// Builds the stand-by receipt that both handlers put in workspace.interrupted just before an
// outside effect. If the effect throws, the entry stays, and exportDocument then refuses the same
// key instead of exporting twice. A finished operation erases it and stores its real receipt.
AutomationReceipt placeholder(const AutomationWorkspace& workspace, const std::string& key,
                              const std::string& fingerprint, const Uuid& grant,
                              const char* outcome) {
  // "committed" holds a default value instead of true or false, because at this point nobody can
  // tell whether the effect will have happened.
  AutomationValue::Object result{{"status", "interrupted"},
                                 {"committed", AutomationValue()},
                                 {"outcome", outcome},
                                 {"retry_safe", false}};
  return AutomationReceipt{key, fingerprint, toolName, workspace.currentDate(),
                           AutomationValue(std::move(result)), grant};
}

// Releases the automation commit on every way out of the handler.
class CommitHold {
 public:
  // Construct this only after beginAutomationCommit has succeeded. It shares ownership of the
  // model, so the model outlives every suspension of the coroutine that holds it.
  explicit CommitHold(std::shared_ptr<CaptureDocument> model) : m_model(std::move(model)) {}
  ~CommitHold() {
    // The test keeps the destructor from ending a commit that has already been ended elsewhere.
    if (m_model->isAutomationCommitting()) m_model->endAutomationCommit();
  }
  // A copy would end the commit when the first of the two is destroyed, while the handler still
  // relies on it.
  CommitHold(const CommitHold&) = delete;
  CommitHold& operator=(const CommitHold&) = delete;

 private:
  std::shared_ptr<CaptureDocument> m_model;
};

// A missing field or one that is not a boolean counts as not committed.
bool committedFlag(const AutomationValue::Object& result) {
  const auto found = result.find("committed");
  return found != result.end() && found->second.boolean().value_or(false);
}

}  // namespace

// Cancellation is looked at only before the render and after the encoding, so a cancelled request
// still finishes the stages between them before it throws.
EncodedExport encodeExport(const CaptureSnapshot& snapshot, const ExportEncoding& encoding,
                           const CancellationToken& cancellation) {
  cancellation.throwIfCancelled();
  auto rendered = CompositionRenderer::renderImage(snapshot, 0, RenderResolution::full);
  if (!rendered) {
    throw failure("EXPORT_FAILED", "The image could not be rendered at full resolution.");
  }
  auto png = PNGCompression::pngData(*rendered);
  if (!png) throw failure("EXPORT_FAILED", "The image could not be encoded.");
  // The same sizing drives the encoder and the reported width and height below, so the two must
  // not be built separately.
  const RasterExportSizing sizing{encoding.scale, encoding.padding};
  auto encoded = encodeRaster(*png, encoding.jpeg ? RasterExportFormat::jpeg : RasterExportFormat::png,
                              sizing,
                              encoding.removeMetadata ? RasterMetadata::remove : RasterMetadata::keep,
                              encoding.quality);
  if (!encoded) throw failure("EXPORT_FAILED", "The image could not be encoded.");
  cancellation.throwIfCancelled();
  EncodedExport result;
  result.bytes = std::move(*encoded);
  // The digest covers the final encoded bytes, not the intermediate PNG, so it can be compared
  // with the delivered file.
  result.sha256 = sha256Hex(result.bytes).toStdString();
  const Size size = sizing.outputSize(rendered->width(), rendered->height());
  result.width = size.width;
  result.height = size.height;
  // The limit is inclusive: 20,971,520 bytes still get an image, one byte more leaves it empty.
  // That is not an error here; exportDocument turns the empty image into LIMIT_EXCEEDED.
  if (encoding.inlineImage && static_cast<std::size_t>(result.bytes.size()) <= maximumInlineExportBytes) {
    result.image = AutomationImage(result.bytes, encoding.mimeType);
  }
  return result;
}

// Hashes the grant followed by the key, so a repeated request maps to the same name while another
// grant with the same key gets a different one. With the extension "jpg" the name has 10 + 12 + 4
// = 26 characters. The extension is passed without its dot.
std::string defaultExportName(const Uuid& grant, const std::string& key,
                              const std::string& extension) {
  const QByteArray text = QByteArray::fromStdString(grant.string() + key);
  return "Quillmark-" + sha256Hex(text).left(12).toStdString() + "." + extension;
}

// Returns normally if the finish may go ahead and throws otherwise. finishNatively wraps it in a
// callback for the hook, so it repeats conditions that may have changed since the request was
// first examined.
void verifyFinish(const AutomationWorkspace& workspace, const Uuid& grant,
                  const AutomationWorkspace::Document& document, const std::string& expectedVersion,
                  const CancellationToken& token) {
  workspace.requireAccess(grant, Committed::no);
  // A document marked as owned passes without either switch; any other needs both
  // existingDocuments and editExistingDocuments.
  if (!document.owned &&
      !(workspace.access.existingDocuments && workspace.access.editExistingDocuments)) {
    throw failure("ACCESS_DENIED",
                  "Allow editing existing Quillmark images in Assistant Connections. Read-only "
                  "access preserves the native image.");
  }
  token.throwIfCancelled();
  if (!document.sourceIsCurrent() || document.version() != expectedVersion) {
    throw failure("REVISION_CONFLICT", "The image changed before finishing it.");
  }
}

// Runs the native workflow on the live model instead of a snapshot, so no image is encoded here.
// Its argument list is shorter than exportDocument's: a request with "format" or "scale" gets
// through the first list but not this one.
Task<AutomationToolResult> finishNatively(AutomationWorkspace& workspace,
                                          AutomationValue::Object arguments, Uuid grant,
                                          CancellationToken token) {
  requireKnownArguments({"destination", "document_id", "expected_version", "idempotency_key"},
                        arguments);
  const std::string destination = stringArgument("destination", std::nullopt, arguments);
  // exportDocument passes on only "copy" and "finish", so everything other than "copy" means
  // finish. The reference points into the workspace, which must outlive this coroutine.
  const auto& hook = destination == "copy" ? workspace.copyDocument : workspace.finishDocument;
  if (!(workspace.access.finishDocuments && workspace.access.clipboard)) {
    throw failure("ACCESS_DENIED",
                  "Allow native Copy / Copy + Close and clipboard access in Assistant Connections. "
                  "These remember appearance defaults; Copy + Close also saves to the macOS "
                  "screenshot folder.");
  }
  const std::string key = stringArgument("idempotency_key", std::nullopt, arguments);
  const std::string expected = stringArgument("expected_version", std::nullopt, arguments);
  if (key.empty()) throw AutomationFailure::invalid("Native Copy requires an idempotency key.");
  // Named objects: this compiler destroys some temporaries of a co_await
  // expression twice.
  const std::string tool = toolName;
  const AutomationValue request(arguments);
  const std::string interruptedMessage =
      "Recover the earlier finish operation before explicitly requesting another finish.";
  const AutomationWorkspace::ReceiptLookup lookup =
      co_await workspace.lookUpReceipt(tool, request, key, grant, interruptedMessage, token);
  // A replay is answered before the document is resolved or its version compared, so repeating a
  // completed request still returns its stored result after the image has changed.
  if (lookup.replay) co_return AutomationToolResult{*lookup.replay, {}};
  const std::string& fingerprint = lookup.fingerprint;
  const AutomationWorkspace::Document document =
      workspace.resolveDocument(arguments, DocumentUse::edit);
  if (expected != document.version()) {
    throw failure("REVISION_CONFLICT", "Inspect the current image before Copy + Close.");
  }
  if (workspace.isBusy(*document.model)) {
    throw failure("DOCUMENT_BUSY", "Finish the native interaction before Copy + Close.");
  }
  // The intent is written before the hook runs, so that a crash in the middle leaves a trace of an
  // operation that may have taken effect.
  if (workspace.journal) {
    co_await workspace.journal->recordIntent(key, fingerprint, toolName, grant);
  }
  // Writing the intent suspends the coroutine, and the grant or the token may have changed in the
  // meantime.
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  workspace.interrupted.insert_or_assign(
      key, placeholder(workspace, key, fingerprint, grant,
                       "finish_may_have_changed_clipboard_file_defaults_or_window"));

  // Grant, document, version and token are captured by value, so the callback does not depend on
  // this function's locals. Only the workspace is held by reference, which lets the check see its
  // current access state.
  std::function<void()> check = [&workspace, grant, document, expected, token] {
    verifyFinish(workspace, grant, document, expected, token);
  };
  const AutomationValue report = co_await hook(document.model, std::move(check), token);

  AutomationValue::Object result;
  // A report that is not an object leaves the result empty, which committedFlag later reads as not
  // committed. The three assignments below replace fields of the same name in the report.
  if (const AutomationValue::Object* fields = report.object()) result = *fields;
  result["document_id"] = document.model->id().string();
  result["version"] = document.version();
  result["destination"] = destination;
  const bool committed = committedFlag(result);
  const AutomationReceipt receipt{
      key, fingerprint, toolName, workspace.currentDate(), AutomationValue(result), grant};
  // The hook may have run for a while. If the workspace has moved on to another generation, its
  // tables are left alone.
  if (workspace.generation == grant) {
    workspace.receipts.insert_or_assign(key, receipt);
    workspace.interrupted.erase(key);
  }
  if (workspace.journal) {
    bool saved = true;
    try {
      // The receipt is saved before the intent is cleared. In the reverse order, a failure between
      // the two would leave the journal with no sign of the operation.
      co_await workspace.journal->recordOperation(receipt);
      co_await workspace.journal->clearIntent(key, grant);
    } catch (const CancellationError&) {
      throw;
    } catch (...) {
      saved = false;
    }
    if (!saved) {
      // The effects cannot be taken back, so the failure carries the committed state the hook
      // reported.
      throw failure("EXPORT_UNCERTAIN",
                    "The native clipboard workflow completed some effects but its receipt could "
                    "not be saved. Recover the operation before retrying.",
                    committed ? Committed::yes : Committed::no);
    }
  }
  // Access is tested once more after the effects, this time passing on whether something was
  // committed, so that a refusal does not pass for an operation that did nothing.
  workspace.requireAccess(grant, committed ? Committed::yes : Committed::no);
  co_return AutomationToolResult{AutomationValue(std::move(result)), {}};
}

// Handles an export in two halves. Up to the encoded result nothing outside changes and a failure
// costs nothing; from the journal intent on, each step must leave enough behind to recover the
// outcome.
Task<AutomationToolResult> exportDocument(AutomationWorkspace& workspace,
                                          AutomationValue::Object arguments, Uuid grant,
                                          CancellationToken token) {
  requireKnownArguments({"destination", "document_id", "expected_version", "filename", "format",
                         "idempotency_key", "padding", "quality", "remove_metadata", "scale"},
                        arguments);
  const std::string destination = stringArgument("destination", "image", arguments);
  if (destination == "finish" || destination == "copy") {
    co_return co_await finishNatively(workspace, std::move(arguments), grant, std::move(token));
  }
  if (destination != "image" && destination != "clipboard" && destination != "file") {
    throw AutomationFailure::invalid("destination must be image, clipboard or file.");
  }
  const std::string format = stringArgument("format", "png", arguments);
  if (format != "png" && format != "jpeg") {
    throw AutomationFailure::invalid("format must be png or jpeg.");
  }
  const bool jpeg = format == "jpeg";
  const std::string mimeType = jpeg ? "image/jpeg" : "image/png";
  const std::string key = stringArgument("idempotency_key", "", arguments);
  // Ties the key to the arguments it was first used with. A key used with scale 1.0 and sent again
  // with 0.5 gives another fingerprint and is rejected below, not answered with the wrong result.
  const std::string fingerprint =
      co_await backgroundFingerprint(toolName, AutomationValue(arguments), token);
  // The grant may have been withdrawn or the request cancelled during the suspension. The same
  // pair of checks follows the encoding and the journal intent.
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  if (!key.empty()) {
    if (const auto stored = workspace.receipts.find(key); stored != workspace.receipts.end()) {
      if (stored->second.fingerprint != fingerprint) {
        throw AutomationFailure::invalid("This key identifies different arguments.");
      }
      co_return AutomationToolResult{stored->second.result, {}};
    }
  }
  // Inline exports change nothing outside, so they need no key, no commit and no receipt; they
  // return before the second half begins.
  const bool inlineImage = destination == "image";
  if (!inlineImage) {
    if (key.empty()) {
      throw AutomationFailure::invalid("File/clipboard exports require an idempotency key.");
    }
    // Only reached when no receipt answered the key, so an entry here means an earlier attempt
    // began its effect without recording an end.
    if (workspace.interrupted.contains(key)) {
      throw failure("REQUEST_INTERRUPTED",
                    "The earlier export may have completed. Recover its outcome before explicitly "
                    "requesting another export.");
    }
    if (destination == "clipboard" && !workspace.access.clipboard) {
      throw failure("ACCESS_DENIED", "Grant clipboard access in Assistant Connections.");
    }
    if (destination == "file" && !workspace.access.fileExport) {
      throw failure("ACCESS_DENIED",
                    "Grant file export access and choose a folder in Assistant Connections.");
    }
  }
  const AutomationWorkspace::Document document =
      workspace.resolveDocument(arguments, DocumentUse::read);
  const std::shared_ptr<CaptureDocument> model = document.model;
  const std::string expected = stringArgument("expected_version", std::nullopt, arguments);
  if (expected != document.version()) {
    throw failure("REVISION_CONFLICT", "Inspect the current document before exporting.");
  }
  if (workspace.isBusy(*model)) {
    throw failure("DOCUMENT_BUSY", "Finish the active native draft/drag/export before exporting.",
                  Committed::no, Retryable::yes);
  }
  CaptureSnapshot snapshot = model->snapshot();
  ExportEncoding encoding;
  encoding.jpeg = jpeg;
  encoding.mimeType = mimeType;
  encoding.inlineImage = inlineImage;
  encoding.quality = numberArgument("quality", 0.9, AutomationArgumentRange{0.05, 1.0}, arguments);
  encoding.scale = numberArgument("scale", 1.0, AutomationArgumentRange{0.1, 1.0}, arguments);
  encoding.padding = booleanArgument("padding", false, arguments);
  encoding.removeMetadata = booleanArgument("remove_metadata", true, arguments);
  // Must be read before the snapshot is moved into the lambda below.
  const bool isScreenCapture = snapshot.isScreenCapture;

  // The job owns its snapshot and settings, so background work never touches the live model or the
  // workspace.
  std::function<EncodedExport(const CancellationToken&)> encode =
      [snapshot = std::move(snapshot), encoding](const CancellationToken& cancellation) {
        return encodeExport(snapshot, encoding, cancellation);
      };
  EncodedExport encoded = co_await awaitBackgroundWork(std::move(encode), token);
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  // Editing can go on during the encoding. If the version has moved, the bytes show an outdated
  // image and are dropped before a destination is touched.
  if (document.version() != expected) {
    throw failure("REVISION_CONFLICT",
                  "The document changed during export. No destination was changed.");
  }
  AutomationValue::Object result{{"document_id", model->id().string()},
                                 {"version", expected},
                                 {"destination", destination},
                                 {"mime_type", mimeType},
                                 {"width", encoded.width},
                                 {"height", encoded.height},
                                 {"sha256", encoded.sha256},
                                 {"committed", false}};
  if (inlineImage) {
    if (!encoded.image) {
      throw failure("LIMIT_EXCEEDED",
                    "This full-resolution image exceeds the MCP response limit. Save it to the "
                    "selected export folder, or request a smaller scale.");
    }
    co_return AutomationToolResult{AutomationValue(std::move(result)), {std::move(*encoded.image)}};
  }
  if (!workspace.native) {
    throw failure("SOURCE_UNAVAILABLE", "The native export service is unavailable.");
  }
  // Nothing suspends between the version check above and this call, so the commit begins on the
  // revision that was encoded.
  if (!model->beginAutomationCommit(model->revision())) {
    throw failure("DOCUMENT_BUSY", "The document is currently busy.", Committed::no,
                  Retryable::yes);
  }
  const CommitHold hold(model);
  // The archive and the earlier receipts are taken now, before the awaits below, for the record
  // written at the end.
  LastCaptureArchive archive = model->archive();
  std::vector<AutomationReceipt> kept = workspace.documentReceipts(model->id());
  // Drops an older receipt with this key, so that appending the new one later leaves a single
  // entry for it.
  std::erase_if(kept, [&key](const AutomationReceipt& receipt) { return receipt.key == key; });
  const std::string filename =
      stringArgument("filename", defaultExportName(grant, key, jpeg ? "jpg" : "png"), arguments);
  // Checked before the intent is recorded, so a bad filename leaves neither an intent nor a
  // placeholder behind.
  if (destination == "file") AutomationOutput::validateFilename(filename, mimeType);

  if (workspace.journal) {
    co_await workspace.journal->recordIntent(key, fingerprint, toolName, grant);
  }
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  workspace.interrupted.insert_or_assign(
      key, placeholder(workspace, key, fingerprint, grant, "export_may_have_occurred"));
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();

  if (destination == "clipboard") {
    workspace.native->copyToClipboard(encoded.bytes, mimeType);
  } else {
    // Lets the file export test access again on its own, since it is awaited and the grant may
    // change meanwhile. The clipboard call above completes without suspending and needs no such
    // callback.
    std::function<void()> check = [&workspace, grant] { workspace.requireAccess(grant, Committed::no); };
    const std::filesystem::path path = co_await workspace.native->exportFile(
        encoded.bytes, filename, mimeType, isScreenCapture, std::move(check), token);
    result["path"] = path.string();
  }
  // Both fields are set before the receipt copies the result, so a replay returns the same answer
  // as this call.
  result["committed"] = true;
  result["status"] = "exported";
  const AutomationReceipt receipt{
      key, fingerprint, toolName, workspace.currentDate(), AutomationValue(result), grant};
  if (workspace.generation == grant) {
    workspace.receipts.insert_or_assign(key, receipt);
    workspace.interrupted.erase(key);
  }
  workspace.expireReceipts();

  if (workspace.journal) {
    AutomationStoredDocument record;
    record.schema = AutomationStoredDocument::currentSchema;
    record.grantID = grant;
    record.incarnation = document.incarnation;
    // Exporting edits nothing, so the record keeps the current revision, unlike a history step,
    // which stores the next one.
    record.sequence = model->revision();
    record.owned = document.owned;
    record.sourceHash = document.sourceHash;
    record.archive = std::move(archive);
    record.receipts = std::move(kept);
    record.receipts.push_back(receipt);
    record.modified = workspace.currentDate();
    bool saved = true;
    try {
      co_await workspace.journal->saveDocument(std::move(record), std::nullopt);
      co_await workspace.journal->clearIntent(key, grant);
    } catch (const CancellationError&) {
      // Cancellation passes through unchanged; other errors become EXPORT_UNCERTAIN. In both cases
      // the destination has already been changed.
      throw;
    } catch (...) {
      saved = false;
    }
    if (!saved) {
      // Reported as committed because the clipboard or file already holds the image; a blind retry
      // would export it again.
      throw failure("EXPORT_UNCERTAIN",
                    "The destination was changed, but its receipt could not be saved. Recover "
                    "this operation before retrying.",
                    Committed::yes);
    }
  }
  co_return AutomationToolResult{AutomationValue(std::move(result)), {}};
}

// One slot serves all five destinations, since exportDocument does the routing to finishNatively.
void installExportTools(AutomationWorkspace& workspace) {
  workspace.tools.exportDocument = exportDocument;
}

}  // namespace quillmark
