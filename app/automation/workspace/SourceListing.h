#pragma once

// list_sources: what an assistant may acquire or work on. The workspace's own
// documents, then the open documents and the capturable windows and displays
// that the bridge lists, each with the handle later calls name.

#include "app/automation/workspace/AutomationWorkspace.h"

namespace quillmark {

// The list_sources slot. Throws INVALID_ARGUMENT for any argument, and a
// capture-service failure that is no AutomationFailure; an AutomationFailure
// of the capture listing becomes "capture_error" beside the sources.
Task<AutomationToolResult> listSources(AutomationWorkspace& workspace,
                                       AutomationValue::Object arguments, Uuid grant,
                                       CancellationToken token);

}  // namespace quillmark
