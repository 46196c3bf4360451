// Which processes the application may end as its broker: only one of this
// user that runs the installation's broker file, or ran the file that stood
// there before it was replaced.

#include "app/automation/connection/BrokerProcess.h"

#include "platform/ipc/IpcSocketPaths.h"
#include "tests/broker/BrokerTestInstallation.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using test::BrokerTestInstallation;

pid_t startSleeping(const fs::path& program) {
  const std::string path = program.string();
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
  pid_t child = 0;
  EXPECT_EQ(::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ), 0);
  return child;
}

bool ended(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == pid || ::kill(pid, 0) != 0;
}

void replaceInPlace(const fs::path& file, const fs::path& with) {
  const fs::path replacement = file.string() + ".new";
  fs::copy_file(with, replacement, fs::copy_options::overwrite_existing);
  fs::rename(replacement, file);
}

TEST(BrokerProcess, EndsOnlyAProcessOfTheBrokerFile) {
  const auto files = BrokerTestInstallation::create(test::makeTemporaryFolder("ours"));
  const auto installation = *AutomationInstallation::make(files.app);
  const fs::path sleeper = fs::canonical("/bin/sleep");

  // Another program, even one of the same name elsewhere, is not ours.
  const fs::path elsewhere = files.app.parent_path() / "elsewhere" / "QuillmarkAutomationBroker";
  fs::create_directories(elsewhere.parent_path());
  fs::copy_file(sleeper, elsewhere);
  for (const fs::path& program : {sleeper, elsewhere}) {
    const pid_t other = startSleeping(program);
    EXPECT_FALSE(endBroker(other, installation.brokerExecutable(), 100)) << program;
    EXPECT_FALSE(ended(other)) << program;
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
  }

  // The broker's file, still there and after an upgrade replaced it.
  for (const bool replaced : {false, true}) {
    fs::copy_file(sleeper, files.brokerExecutable, fs::copy_options::overwrite_existing);
    const pid_t broker = startSleeping(files.brokerExecutable);
    // Until the child has made its exec, it runs this test program.
    const fs::path link = "/proc/" + std::to_string(broker) + "/exe";
    for (int wait = 0; wait < 200; ++wait) {
      std::error_code error;
      if (fs::read_symlink(link, error) == fs::canonical(files.brokerExecutable)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (replaced) replaceInPlace(files.brokerExecutable, sleeper);
    EXPECT_TRUE(endBroker(broker, installation.brokerExecutable(), 2000)) << replaced;
    EXPECT_TRUE(ended(broker)) << replaced;
  }
}

// A socket at the broker's place that this test program made is nobody's
// broker: nothing is ended.
TEST(BrokerProcess, ASocketOfAnotherProgramNamesNoBroker) {
  const auto files = BrokerTestInstallation::create(test::makeTemporaryFolder("foreign"));
  const auto installation = *AutomationInstallation::make(files.app);
  fs::remove(files.hostSocket);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, files.hostSocket.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  EXPECT_FALSE(ourListeningBroker(installation));
  EXPECT_TRUE(endOurListeningBroker(installation));
  ::close(listener);
  fs::remove(files.hostSocket);
  EXPECT_FALSE(ourListeningBroker(installation));
}

}  // namespace
}  // namespace quillmark
