#pragma once

// navigate_history: one undo or redo of the retained action at the top of a
// document's native history, named by the id its history listing reported.

#include "app/automation/workspace/AutomationWorkspace.h"

namespace quillmark {

// Fills the slots of get_document_history and navigate_history.
void installHistoryTools(AutomationWorkspace& workspace);

Task<AutomationToolResult> navigateHistory(AutomationWorkspace& workspace,
                                           AutomationValue::Object arguments, Uuid grant,
                                           CancellationToken token);

}  // namespace quillmark
