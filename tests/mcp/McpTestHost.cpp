// Plays the application for the helper's end-to-end tests and benchmark: it
// opens an application endpoint with a fixed handler, registers it with the
// installation's broker, prints "registered" (or "failed <text>") and serves
// until its standard input ends. The handler answers
//
//   get_app_state    a fixed result and one PNG image
//   any other tool   a response carrying the application's own failure
//   present_document once cancelled; prints "started <id>" and "cancelled <id>"
//
// Started with --automation-server, as the helper launches the application,
// it ends at once, so that a launch in a test starts nothing.

#include "platform/ipc/IpcConnection.h"
#include "platform/ipc/IpcSocketPaths.h"
#include "platform/tasks/Completion.h"
#include "platform/tasks/MainThread.h"
#include "platform/tasks/Task.h"
#include "shared/automation/AutomationAppListener.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationImage.h"
#include "shared/automation/AutomationInstallation.h"
#include "shared/automation/AutomationProtocols.h"
#include "shared/automation/AutomationRequest.h"
#include "shared/automation/AutomationResponse.h"

#include <QByteArray>
#include <QCoreApplication>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

using namespace quillmark;
using namespace std::chrono_literals;

namespace {

void say(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::cout << line << std::endl;
}

AutomationRequestHandler handler() {
  return [](AutomationRequest request, CancellationToken token) -> Task<AutomationResponse> {
    if (request.tool == "get_app_state") {
      AutomationValue result(AutomationValue::Object{{"running", true}, {"path", "a/b"}});
      AutomationImage image(QByteArray("\x89PNG\r\n\x1a\n", 8));
      co_return AutomationResponse(request.id, std::move(result), {std::move(image)});
    }
    if (request.tool == "present_document") {
      say("started " + request.id);
      Completion<> cancelled;
      const CancellationRegistration registration =
          token.onCancel([cancelled] { cancelled.succeed(); });
      co_await cancelled.wait();
      say("cancelled " + request.id);
      co_return AutomationResponse(request.id);
    }
    AutomationFailure failure("NOT_FOUND", "No such source.", Committed::no, Retryable::no);
    co_return AutomationResponse(request.id, std::nullopt, {}, std::move(failure));
  };
}

// The broker keeps the registration while its connection lasts.
std::shared_ptr<IpcConnection> registerWithBroker(const AutomationInstallation& installation,
                                                  const std::filesystem::path& endpoint) {
  auto path = ipcServiceSocketPath(installation.hostService());
  if (!path) return nullptr;
  auto connected = IpcConnection::connect(*path, AutomationProtocols::hostRegistration());
  if (!connected) return nullptr;
  std::shared_ptr<IpcConnection> connection = *connected;
  connection->start({});
  auto reply =
      connection->sendRequestAndWait(AutomationProtocols::registerHostMethod,
                                     AutomationHostRegistration{endpoint.string(), 1}.json(), 10s);
  if (!reply || AutomationRegistrationReply::fromJson(*reply).error) return nullptr;
  return connection;
}

}  // namespace

int main(int argc, char** argv) {
  for (int index = 1; index < argc; ++index) {
    if (std::strcmp(argv[index], "--automation-server") == 0) return 0;
  }
  ::signal(SIGPIPE, SIG_IGN);
  QCoreApplication application(argc, argv);
  auto installation = AutomationInstallation::enclosingApp();
  if (!installation) {
    say("failed " + installation.error().message);
    return 2;
  }
  auto listener = AutomationAppListener::create(*installation, handler());
  if (!listener) {
    say("failed to listen");
    return 2;
  }
  const auto registration = registerWithBroker(*installation, (*listener)->endpoint());
  if (!registration) {
    say("failed to register");
    return 2;
  }
  say("registered");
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
