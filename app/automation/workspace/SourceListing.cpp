/*
 * Builds the list of images an assistant may work on or acquire. Workspace documents come first,
 * then open documents and capture sources from the native bridge, each group subject to the access
 * flags. A capture failure of the known kind is reported beside the list, so the documents already
 * found are not lost.
 */
#include "app/automation/workspace/SourceListing.h"

#include "app/automation/native/AutomationNative.h"
#include "app/model/CaptureDocument.h"
#include "shared/automation/AutomationArguments.h"

#include <memory>

namespace quillmark {

Task<AutomationToolResult> listSources(AutomationWorkspace& workspace,
                                       AutomationValue::Object arguments, Uuid, CancellationToken) {
  requireKnownArguments({}, arguments);
  const AutomationAccess access = workspace.access;
  // Held across the wait: the bridge may be replaced meanwhile.
  const std::shared_ptr<AutomationNative> native = workspace.native;

  AutomationValue::Array sources;
  // The table is keyed by identifier, which orders as its upper-case text.
  for (const auto& [id, document] : workspace.documents) {
    if (!document.sourceIsCurrent()) continue;
    // Documents the workspace owns are listed without the existing-documents grant; others need
    // it.
    if (!document.owned && !access.existingDocuments) continue;
    const std::string text = document.model->id().string();
    sources.emplace_back(AutomationValue::Object{
        {"source", text},
        {"kind", "document"},
        {"document_id", text},
        {"version", document.version()},
    });
  }
  if (access.existingDocuments && native) {
    for (AutomationValue& source : native->existingDocumentSources())
      sources.push_back(std::move(source));
  }

  AutomationValue::Object result;
  if (access.capture && native) {
    std::optional<AutomationFailure> captureError;
    try {
      // The document table has been read to its end before this wait, so changes made to it
      // meanwhile cannot upset the loop above.
      std::vector<AutomationValue> listed = co_await native->captureSources();
      for (AutomationValue& source : listed) sources.push_back(std::move(source));
    } catch (const AutomationFailure& failure) {
      captureError = failure;
    }
    // Sources gathered before the failure are still returned, so a client should look for this
    // member before taking the list as complete.
    if (captureError)
      result["capture_error"] = AutomationValue::encode(captureError->toKeyedValue());
  }
  result["sources"] = std::move(sources);
  co_return AutomationToolResult{AutomationValue(std::move(result)), {}};
}

}  // namespace quillmark
