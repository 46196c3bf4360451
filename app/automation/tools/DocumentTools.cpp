#include "app/automation/tools/DocumentTools.h"

#include "app/automation/tools/AcquisitionTools.h"

namespace quillmark {

void installDocumentTools(AutomationWorkspace& workspace) {
  installAcquisitionTools(workspace);
}

}  // namespace quillmark
