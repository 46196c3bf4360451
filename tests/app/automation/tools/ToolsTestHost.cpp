// Serves a workspace with the document tools on a private journal folder, one
// JSON request a line on standard input, one response a line on standard
// output, for the crash-safety tests. It prints "ready" once restored (or
// "failed <code>") and ends when its input ends. Its inspection answers the
// document's version and annotation count without rendering.
//
//   tools_test_host <folder> <grant UUID> [before|after]
//
// With a kill point, the line "arm" makes it kill itself outright at that
// boundary of the next record write (before or after its rename).

#include "app/automation/tools/DocumentTools.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/model/CaptureDocument.h"
#include "platform/tasks/MainThread.h"
#include "platform/tasks/Task.h"

#include <QCoreApplication>

#include <signal.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

using namespace quillmark;

namespace {

void say(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::cout << line << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc < 3) {
    std::cerr << "usage: tools_test_host <folder> <grant> [before|after]\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::optional<Uuid> grant = Uuid::parse(argv[2]);
  if (!grant) return 2;
  const std::string kill = argc > 3 ? argv[3] : "";

  auto armed = std::make_shared<std::atomic<bool>>(false);
  AutomationJournal::FaultHook fault = [kill, armed](AutomationJournal::WriteBoundary boundary) {
    const bool matches = kill == "before"
                             ? boundary == AutomationJournal::WriteBoundary::beforeRename
                             : boundary == AutomationJournal::WriteBoundary::afterRename;
    if (!kill.empty() && *armed && matches) ::raise(SIGKILL);
  };
  const auto journal = std::make_shared<AutomationJournal>(folder, std::move(fault));
  AutomationWorkspace workspace(journal);
  installDocumentTools(workspace);
  workspace.tools.inspectDocument = [](AutomationWorkspace&, AutomationWorkspace::Document document,
                                       AutomationValue::Object,
                                       CancellationToken) -> Task<AutomationToolResult> {
    co_return AutomationToolResult{
        AutomationValue::Object{
            {"document_id", document.model->id().string()},
            {"version", document.version()},
            {"annotation_count", static_cast<double>(document.model->annotations().size())}},
        {}};
  };

  auto serve = [&]() -> Task<> {
    workspace.configure(AutomationAccess{true, true, true, true, true, true, true, true}, grant);
    try {
      co_await workspace.restoreFromJournal();
    } catch (const AutomationFailure& failure) {
      say("failed " + failure.code);
      QCoreApplication::exit(1);
      co_return;
    }
    say("ready");
  };
  startTask(serve);

  std::thread reader([&workspace, armed] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "arm") {
        *armed = true;
        continue;
      }
      runOnMainThread([&workspace, line] {
        auto answer = [&workspace, line]() -> Task<> {
          AutomationResponse response =
              co_await workspace.handle(AutomationRequest::fromJson(line));
          say(response.json());
        };
        startTask(answer);
      });
    }
    runOnMainThread([] { QCoreApplication::quit(); });
  });
  const int status = application.exec();
  reader.join();
  return status;
}
