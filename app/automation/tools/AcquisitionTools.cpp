#include "app/automation/tools/AcquisitionTools.h"

#include "app/automation/workspace/AutomationWorkspace.h"

namespace quillmark {

void installAcquisitionTools(AutomationWorkspace& workspace) { (void)workspace; }

}  // namespace quillmark
