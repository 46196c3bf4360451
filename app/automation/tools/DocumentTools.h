#pragma once

#include "app/automation/workspace/AutomationWorkspace.h"

namespace quillmark {

// Fills every document tool slot of the workspace.
void installDocumentTools(AutomationWorkspace& workspace);

}  // namespace quillmark
