#include "tests/broker/BrokerTestInstallation.h"

#include "platform/ipc/IpcSocketPaths.h"
#include "shared/automation/AutomationInstallation.h"

#include <signal.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace quillmark::test {

namespace fs = std::filesystem;

const fs::path& BrokerTestInstallation::brokerProgram() {
  static const fs::path path(QUILLMARK_BROKER_PROGRAM);
  return path;
}

const fs::path& BrokerTestInstallation::peerProgram() {
  static const fs::path path(QUILLMARK_BROKER_TEST_PEER);
  return path;
}

void BrokerTestInstallation::installCopy(const fs::path& program, const fs::path& destination) {
  fs::create_directories(destination.parent_path());
  fs::copy_file(program, destination, fs::copy_options::overwrite_existing);
  fs::permissions(destination, fs::perms(0755));
}

void BrokerTestInstallation::writeInfo(const fs::path& bundle, const std::string& bundleName) {
  std::ifstream source(fs::path(QUILLMARK_SOURCE_DIR) / "resources" / "bundles" /
                       (bundleName + ".Info.plist"));
  std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
  const std::string placeholder = "@PROJECT_VERSION@";
  if (auto at = text.find(placeholder); at != std::string::npos) {
    text.replace(at, placeholder.size(), "1.0.0");
  }
  fs::create_directories(bundle / "Contents");
  std::ofstream(bundle / "Contents" / "Info.plist", std::ios::binary) << text;
}

BrokerTestInstallation BrokerTestInstallation::create(const fs::path& folder) {
  BrokerTestInstallation installation;
  installation.app = folder / "Quillmark.app";
  const fs::path helpers = installation.app / "Contents" / "Library" / "Helpers";
  installation.appExecutable = installation.app / "Contents" / "MacOS" / "Quillmark";
  installation.helperExecutable =
      helpers / "QuillmarkMCP.app" / "Contents" / "MacOS" / "QuillmarkMCP";
  installation.brokerExecutable = helpers / "QuillmarkAutomationBroker.app" / "Contents" / "MacOS" /
                                  "QuillmarkAutomationBroker";
  writeInfo(installation.app, "Quillmark");
  writeInfo(helpers / "QuillmarkMCP.app", "QuillmarkMCP");
  writeInfo(helpers / "QuillmarkAutomationBroker.app", "QuillmarkAutomationBroker");
  installCopy(peerProgram(), installation.appExecutable);
  installCopy(peerProgram(), installation.helperExecutable);
  installCopy(brokerProgram(), installation.brokerExecutable);

  const auto described = AutomationInstallation::make(installation.app);
  if (described) {
    installation.hostSocket = ipcServiceSocketPath(described->hostService()).value();
    installation.helperSocket = ipcServiceSocketPath(described->helperService()).value();
  }
  return installation;
}

bool BrokerTestInstallation::waitForSockets(bool present) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    const bool there = fs::is_socket(hostSocket, error) && fs::is_socket(helperSocket, error);
    if (there == present) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::unique_ptr<ChildProcess> BrokerTestInstallation::startBroker() const {
  auto broker =
      ChildProcess::start(brokerExecutable, ChildProcess::Options{{}, {}, false, SIGTERM});
  if (!broker || !waitForSockets(true)) return nullptr;
  return broker;
}

std::unique_ptr<ChildProcess> BrokerTestInstallation::startApp() const {
  return startPeer(appExecutable, "app");
}

std::unique_ptr<ChildProcess> BrokerTestInstallation::startHelper() const {
  return startPeer(helperExecutable, "helper");
}

std::unique_ptr<ChildProcess> startPeer(const fs::path& executable, const std::string& role,
                                        const fs::path& appBundle) {
  std::vector<std::string> arguments{role};
  if (!appBundle.empty()) arguments.push_back(appBundle.string());
  auto peer = ChildProcess::start(executable, arguments);
  if (!peer || peer->readLine() != "ready") return nullptr;
  return peer;
}

}  // namespace quillmark::test
