#pragma once

// present_document (with the recovered copy that stands in for an owned
// document whose id the native side already uses for other work) and
// release_document.

#include "app/automation/workspace/AutomationWorkspace.h"
#include "platform/tasks/CancellationToken.h"
#include "shared/automation/AutomationFailure.h"
#include "platform/tasks/Task.h"

#include <optional>
#include <string>

namespace quillmark {

// The copy presented in place of `document`: reused while the document's
// version is unchanged and the copy is still held, else made, stored and held.
Task<AutomationWorkspace::Document> presentRecoveredCopy(AutomationWorkspace& workspace,
                                                         AutomationWorkspace::Document document,
                                                         Uuid grant, CancellationToken token);

// Whether the view shows `state` ("normal", "minimized", "maximized",
// "fullscreen") with no transition under way.
bool windowStateReached(const std::optional<AutomationValue>& view, const std::string& state);

// WINDOW_STATE_UNAVAILABLE: the window system did not show the state asked for in time.
AutomationFailure windowTransitionUnfinished();

Task<AutomationToolResult> presentDocument(AutomationWorkspace& workspace,
                                           AutomationValue::Object arguments, Uuid grant,
                                           CancellationToken token);
Task<AutomationToolResult> releaseDocument(AutomationWorkspace& workspace,
                                           AutomationValue::Object arguments, Uuid grant,
                                           CancellationToken token);

void installPresentationTools(AutomationWorkspace& workspace);

}  // namespace quillmark
