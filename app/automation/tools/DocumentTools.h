#pragma once

// Fills the workspace's slots of the document tools.

namespace quillmark {

class AutomationWorkspace;

void installDocumentTools(AutomationWorkspace& workspace);

}  // namespace quillmark
