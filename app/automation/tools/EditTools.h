#pragma once

// Staging and committing an assistant's edits: edit_document and mark_regions
// prepare a stage (a previewed copy of the document as the edit leaves it)
// without touching the document; commit_edit applies a stage as one undo step.

#include "app/automation/workspace/AutomationWorkspace.h"

#include <optional>
#include <string>

namespace quillmark {

// Fills the slots of edit_document, mark_regions and commit_edit.
void installEditTools(AutomationWorkspace& workspace);

Task<AutomationToolResult> prepareEdit(AutomationWorkspace& workspace,
                                       AutomationValue::Object arguments, Uuid grant,
                                       std::optional<AutomationWorkspace::Marking> marking,
                                       CancellationToken token);
Task<AutomationToolResult> markRegions(AutomationWorkspace& workspace,
                                       AutomationValue::Object arguments, Uuid grant,
                                       CancellationToken token);
Task<AutomationToolResult> commitEdit(AutomationWorkspace& workspace,
                                      AutomationValue::Object arguments, Uuid grant,
                                      CancellationToken token);

}  // namespace quillmark
