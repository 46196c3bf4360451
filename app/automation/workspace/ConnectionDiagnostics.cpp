/*
 * Answers a request for connection diagnostics, either directly in the reply or as an exported
 * JSON file. Both ways share the argument checks, the receipt lookup and the report itself;
 * content requests return before anything is recorded. A file export first notes its intent in the
 * journal and in the interrupted map, then writes the file, then replaces those marks with a
 * receipt. That order matters, because a failure part of the way through must leave a trace that a
 * retry with the same key can find.
 */
#include "app/automation/native/AutomationNative.h"
#include "app/automation/native/AutomationOutput.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "platform/coding/Sha256.h"
#include "shared/automation/AutomationArguments.h"

#include <QByteArray>

#include <functional>

namespace quillmark {
namespace {

constexpr const char* nativeActionTool = "perform_native_action";
constexpr const char* reportType = "application/json";

// The same grant and key always name the same file, so a retry after a lost
// answer meets the file it wrote instead of writing a second one.
std::string defaultFilename(const Uuid& grant, const std::string& key) {
  // The digest has 64 hex digits, of which the file name takes the first 12.
  const std::string digest =
      sha256Hex(QByteArray::fromStdString(grant.string() + key)).toStdString();
  return "Quillmark-Connection-Diagnostics-" + digest.substr(0, 12) + ".json";
}

}  // namespace

Task<AutomationToolResult> AutomationWorkspace::diagnoseConnection(
    AutomationValue::Object arguments, Uuid grant, CancellationToken token) {
  requireKnownArguments({"action", "destination", "filename", "idempotency_key"}, arguments);
  const std::string destination = stringArgument("destination", "content", arguments);
  if (destination != "content" && destination != "file")
    throw AutomationFailure::invalid("Diagnostics destination must be content or file.");
  const std::string key = stringArgument("idempotency_key", "", arguments);
  const bool toFile = destination == "file";
  // The test is for presence, not value, so even an empty filename or key is refused with content.
  if (!toFile && (arguments.contains("filename") || arguments.contains("idempotency_key")))
    throw AutomationFailure::invalid(
        "Content diagnostics do not accept filename or idempotency_key.");
  if (toFile) {
    if (!access.fileExport)
      throw AutomationFailure("ACCESS_DENIED",
                              "Allow file exports and select a folder in Assistant Connections.",
                              Committed::no, Retryable::no);
    // Receipts and intents are stored under this key, so without one a repeated export could not
    // be recognised.
    if (key.empty()) throw AutomationFailure::invalid("File diagnostics require an idempotency key.");
  }

  // Every argument of a co_await below is a named object: this compiler
  // destroys some temporaries of a co_await expression twice.
  const std::string tool = nativeActionTool;
  const AutomationValue request(arguments);
  const std::string interruptedMessage =
      "Recover the earlier diagnostics export before explicitly requesting another file.";
  // Content requests come through here too, with an empty key, because the check above refuses one
  // given by the caller.
  const ReceiptLookup lookup =
      co_await lookUpReceipt(tool, request, key, grant, interruptedMessage, token);
  // A replay returns the stored result and never reaches the export.
  if (lookup.replay) co_return AutomationToolResult{*lookup.replay, {}};
  const std::string& fingerprint = lookup.fingerprint;

  // Nothing has been recorded yet, so a missing report leaves no intent to clear up.
  const std::optional<AutomationValue> report = connectionDiagnostics();
  if (!report)
    throw AutomationFailure("SOURCE_UNAVAILABLE", "Connection diagnostics are unavailable.",
                            Committed::no, Retryable::no);
  // These same bytes are measured, hashed and exported, so the size and sha256 in the result
  // describe the exported content.
  const QByteArray bytes = QByteArray::fromStdString(report->canonicalData());
  AutomationValue::Object result{
      {"status", "completed"},
      {"action", "connection_diagnostics"},
      {"requires_human", false},
      {"committed", false},
      {"destination", destination},
      {"diagnostics", *report},
      {"mime_type", reportType},
      {"bytes", double(bytes.size())},
      {"sha256", sha256Hex(bytes).toStdString()},
  };
  if (!toFile) co_return AutomationToolResult{AutomationValue(std::move(result)), {}};

  // The local pointer keeps the bridge alive through the waits below, even if the member is
  // replaced meanwhile; the journal is held the same way.
  const std::shared_ptr<AutomationNative> bridge = native;
  if (!bridge)
    throw AutomationFailure("SOURCE_UNAVAILABLE", "The native export service is unavailable.",
                            Committed::no, Retryable::no);
  const std::string name = AutomationOutput::validateFilename(
      stringArgument("filename", defaultFilename(grant, key), arguments), reportType);
  const std::shared_ptr<AutomationJournal> written = journal;
  if (written) co_await written->recordIntent(key, fingerprint, tool, grant);
  // Recording the intent may have waited, so access and cancellation are checked once more while
  // nothing has been exported.
  requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  // Set before the export and erased only after it succeeds, so an exception from exportFile
  // leaves the key marked. A null committed value means that the outcome is unknown.
  interrupted.insert_or_assign(
      key, AutomationReceipt{key, fingerprint, nativeActionTool, currentDate(),
                             AutomationValue::Object{
                                 {"status", "interrupted"},
                                 {"committed", nullptr},
                                 {"outcome", "native_action_may_have_occurred"},
                                 {"retry_safe", false},
                             },
                             grant});

  const std::string type = reportType;
  // Lets the bridge repeat the access check during the export. It captures this, so the workspace
  // has to outlive that call.
  const std::function<void()> check = [this, grant] { requireAccess(grant, Committed::no); };
  const std::filesystem::path path =
      co_await bridge->exportFile(bytes, name, type, false, check, token);
  result["path"] = path.string();
  result["committed"] = true;
  const AutomationReceipt receipt{key, fingerprint, nativeActionTool, currentDate(),
                                  AutomationValue(result), grant};
  // If the generation moved on during the export, the receipt stays out of memory and the
  // interrupted mark remains, though the journal below still gets the receipt.
  if (generation == grant) {
    receipts.insert_or_assign(key, receipt);
    interrupted.erase(key);
  }
  expireReceipts();
  if (written) {
    bool saved = true;
    try {
      // The receipt is recorded before the intent is cleared, so if recording fails, clearIntent
      // is not reached.
      co_await written->recordOperation(receipt);
      co_await written->clearIntent(key, grant);
    } catch (...) {
      saved = false;
    }
    // The file already exists at this point, hence Committed::yes and no retry: a blind repeat
    // could export again.
    if (!saved)
      throw AutomationFailure("EXPORT_UNCERTAIN",
                              "The diagnostics file was written but its receipt could not be "
                              "saved. Recover the operation before retrying.",
                              Committed::yes, Retryable::no);
  }
  co_return AutomationToolResult{AutomationValue(std::move(result)), {}};
}

}  // namespace quillmark
