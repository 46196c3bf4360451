// The application side of the get_operation round trip: the application's
// own request listener and broker registration (the connection platform the
// controller uses) in front of a real assistant workspace, with connections
// on and one retained commit receipt under the key "bench-commit". It prints
// "registered" (or "failed <text>") and serves until its standard input ends.
//
// The workspace runs without a journal: get_operation answers from the
// receipts in memory either way, and a journal would only add the restore
// before the first request.
//
// Started with --automation-server, as the helper launches the application,
// it ends at once, so that a launch in a benchmark starts nothing.

#include "app/automation/connection/AutomationConnectionPlatform.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "platform/base/HeapRelease.h"
#include "platform/tasks/MainThread.h"
#include "shared/automation/AutomationContract.h"

#include <QCoreApplication>

#include <signal.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

using namespace quillmark;

namespace {

// What commit_edit keeps for its key.
void holdCommitReceipt(AutomationWorkspace& workspace) {
  const std::string key = "bench-commit";
  const AutomationValue result =
      AutomationValue::Object{{"document_id", Uuid::random().string()},
                              {"version", Uuid::random().string() + ":2"},
                              {"operation_id", key},
                              {"status", "committed"},
                              {"committed", true}};
  workspace.receipts.insert_or_assign(
      key, AutomationReceipt{key, std::string(64, 'a'), "commit_edit", workspace.currentDate(),
                             result, workspace.generation});
}

}  // namespace

int main(int argc, char** argv) {
  // As the application's own main does.
  HeapRelease::keepLargeBuffersMapped();
  for (int index = 1; index < argc; ++index) {
    if (std::strcmp(argv[index], "--automation-server") == 0) return 0;
  }
  ::signal(SIGPIPE, SIG_IGN);
  QCoreApplication application(argc, argv);

  AutomationWorkspace workspace;
  workspace.configure(AutomationAccess{.enabled = true}, Uuid::random());
  holdCommitReceipt(workspace);

  // The broker is already running: a missing one is a failure here, not
  // something to start.
  AutomationConnectionPlatform platform({.userManager = true});
  auto installation = platform.installation();
  if (!installation) {
    std::cout << "failed " << installation.error().message << std::endl;
    return 2;
  }
  auto listener = platform.openListener(*installation, workspace.requestHandler());
  if (!listener) {
    std::cout << "failed " << listener.error() << std::endl;
    return 2;
  }
  auto registration = platform.openRegistration(
      *installation, (*listener)->endpoint(), AutomationContract::version,
      {.lost = [] { std::cout << "failed to register" << std::endl; },
       .finished =
           [](const std::optional<std::string>& error) {
             std::cout << (error ? "failed " + *error : std::string("registered")) << std::endl;
           },
       .unavailable = [] { std::cout << "failed: another interface" << std::endl; }});

  std::thread([] {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    runOnMainThread([] { QCoreApplication::quit(); });
  }).detach();
  const int status = application.exec();
  (*listener)->stop();
  registration->invalidate();
  return status;
}
