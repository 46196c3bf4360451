// Plays the application in the registration tests: the real controller over
// the real services, switched on at start. It reports each status on its
// standard output as "status <text>" and ends when its input closes.

#include "app/automation/connection/AutomationConnectionController.h"
#include "app/automation/connection/AutomationConnectionPlatform.h"
#include "platform/defaults/UserDefaults.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

using namespace quillmark;

// Answers every request with its tool name, with no journal to restore.
class EchoWorkspace final : public ConnectionWorkspace {
 public:
  void configure(const AutomationAccess& access, const std::optional<Uuid>&) override {
    std::cout << "access " << (access.enabled ? "on" : "off") << std::endl;
  }
  Task<> restoreFromJournal() override { co_return; }
  AutomationRequestHandler requestHandler() override {
    return [](AutomationRequest request, CancellationToken) -> Task<AutomationResponse> {
      co_return AutomationResponse(
          request.id, AutomationValue(AutomationValue::Object{{"tool", request.tool}}));
    };
  }
  AutomationValue diagnosticSnapshot() const override {
    return AutomationValue(AutomationValue::Object{});
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  EchoWorkspace workspace;
  UserDefaults defaults("connection-test-host");
  const char* units = std::getenv("QUILLMARK_TEST_UNIT_FOLDER");
  AutomationConnectionController controller(
      workspace, defaults,
      std::make_shared<AutomationConnectionPlatform>(AutomationConnectionPlatformOptions{
          .unitFolder = units ? std::optional<std::filesystem::path>(units) : std::nullopt,
          .userManager = false}));
  controller.onStatus = [&controller] {
    std::cout << "status " << controller.status() << std::endl;
  };
  try {
    controller.setEnabled(true);
  } catch (const AutomationFailure& failure) {
    std::cout << "failure " << failure.message << std::endl;
  }
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
    char buffer[256];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
      controller.stop();
      application.quit();
    }
  });
  return application.exec();
}
