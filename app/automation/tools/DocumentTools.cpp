#include "app/automation/tools/DocumentTools.h"

#include "app/automation/tools/AcquisitionTools.h"
#include "app/automation/tools/EditTools.h"
#include "app/automation/tools/HistoryNavigation.h"

namespace quillmark {

void installDocumentTools(AutomationWorkspace& workspace) {
  installAcquisitionTools(workspace);
  installEditTools(workspace);
  installHistoryTools(workspace);
}

}  // namespace quillmark
