#include "app/automation/tools/DocumentTools.h"

#include "app/automation/tools/AcquisitionTools.h"
#include "app/automation/tools/EditTools.h"
#include "app/automation/tools/ExportTools.h"
#include "app/automation/tools/HistoryNavigation.h"
#include "app/automation/tools/PresentationTools.h"

namespace quillmark {

void installDocumentTools(AutomationWorkspace& workspace) {
  installAcquisitionTools(workspace);
  installEditTools(workspace);
  installHistoryTools(workspace);
  installExportTools(workspace);
  installPresentationTools(workspace);
}

}  // namespace quillmark
