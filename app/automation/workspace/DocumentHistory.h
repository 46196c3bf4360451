#pragma once

// What an undo and a redo of an assistant document would do next, with ids
// that change whenever anything the step depends on changes, so that an
// assistant asking for a step later is refused when the history moved.

#include "app/automation/workspace/AutomationWorkspace.h"

#include <optional>
#include <string>

namespace quillmark {

// The fingerprint of tool "preferences" over the bridge's preferences object.
std::string preferencesVersion(const AutomationNative& native);

// The id of the undo manager's next undo ("undo") or redo (any other
// direction) under preferences version `preferences`; none when there is
// nothing to step. It covers the document version, the native history
// generation, the preferences version and the step's title.
Task<std::optional<std::string>> historyAction(const AutomationWorkspace::Document& document,
                                               std::string direction, std::string preferences,
                                               CancellationToken token);

// get_document_history.
Task<AutomationToolResult> getDocumentHistory(AutomationWorkspace& workspace,
                                              AutomationValue::Object arguments, Uuid grant,
                                              CancellationToken token);

}  // namespace quillmark
