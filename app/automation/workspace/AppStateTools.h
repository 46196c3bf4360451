#pragma once

// The tools that concern the application as a whole: get_app_state, what an
// assistant reads before it acts, and update_preferences, one validated and
// journalled change of the app preferences.

#include "app/automation/workspace/AutomationWorkspace.h"

namespace quillmark {

Task<AutomationToolResult> getAppState(AutomationWorkspace& workspace,
                                       AutomationValue::Object arguments, Uuid grant,
                                       CancellationToken token);
Task<AutomationToolResult> updatePreferences(AutomationWorkspace& workspace,
                                             AutomationValue::Object arguments, Uuid grant,
                                             CancellationToken token);

}  // namespace quillmark
