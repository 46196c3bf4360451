// The program as it ships, with one difference for the lost-response tests:
// its assistant journal ends the process with SIGKILL at one boundary of a
// record write, once a file named by the environment exists. The test touches
// that file just before the call whose answer is to be lost, so everything
// before it runs as it would for a user.
//
//   QUILLMARK_TEST_JOURNAL_KILL_FILE      the file that arms the fault
//   QUILLMARK_TEST_JOURNAL_KILL_BOUNDARY  "beforeRename" or "afterRename"

#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/shell/AppController.h"
#include "app/shell/QuillmarkMain.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

using quillmark::AutomationJournal;

void armJournal(quillmark::AppController& controller) {
  const char* file = std::getenv("QUILLMARK_TEST_JOURNAL_KILL_FILE");
  const char* boundary = std::getenv("QUILLMARK_TEST_JOURNAL_KILL_BOUNDARY");
  if (!file || !*file || !boundary) return;
  const AutomationJournal::WriteBoundary at = std::string_view(boundary) == "afterRename"
                                                  ? AutomationJournal::WriteBoundary::afterRename
                                                  : AutomationJournal::WriteBoundary::beforeRename;
  quillmark::AutomationWorkspace& workspace = controller.automationWorkspace();
  // The same folder as the program's own journal; only the hook is added.
  const std::filesystem::path root = workspace.journal->root();
  workspace.journal = std::make_shared<AutomationJournal>(
      root, [at, armed = std::string(file)](AutomationJournal::WriteBoundary reached) {
        if (reached != at) return;
        // Disarmed first, so the relaunched program writes as usual.
        if (::unlink(armed.c_str()) != 0) return;
        ::kill(::getpid(), SIGKILL);
      });
}

}  // namespace

int main(int argc, char** argv) {
  return quillmark::QuillmarkMain::main(argc, argv, armJournal);
}
