#pragma once

// The tools that bring images in and show them: inspect_document,
// acquire_image and set_document_page.

namespace quillmark {

class AutomationWorkspace;

void installAcquisitionTools(AutomationWorkspace& workspace);

}  // namespace quillmark
