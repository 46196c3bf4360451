#include "mcp/InstallationAppLauncher.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/ipc/IpcSocketPaths.h"
#include "platform/tasks/Task.h"
#include "shared/automation/AutomationBundle.h"
#include "tests/mcp/McpTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// An application bundle whose executable is a script that notes its arguments.
struct FakeInstallation {
  FakeInstallation() {
    app = test::makeTemporaryFolder("launcher") / "Quillmark.app";
    const fs::path helper = app / "Contents/Library/Helpers/QuillmarkMCP.app/Contents";
    fs::create_directories(helper);
    fs::copy_file(fs::path(QUILLMARK_SOURCE_DIR) / "resources/bundles/QuillmarkMCP.Info.plist",
                  helper / "Info.plist");
    fs::create_directories(app / "Contents/MacOS");
    const fs::path executable = app / "Contents/MacOS/Quillmark";
    std::ofstream(executable)
        << "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/arguments.tmp\"\n"
        << "mv \"$(dirname \"$0\")/arguments.tmp\" \"$(dirname \"$0\")/arguments\"\n";
    fs::permissions(executable, fs::perms::owner_all);
    auto made = AutomationInstallation::make(
        app, *AutomationBundle::open(app / "Contents/Library/Helpers/QuillmarkMCP.app"));
    EXPECT_TRUE(made);
    installation = *made;
  }

  fs::path app;
  std::optional<AutomationInstallation> installation;
};

TEST(InstallationAppLauncher, KeepsTheStoppedFlagInTheSharedSuite) {
  FakeInstallation fake;
  InstallationAppLauncher launcher(*fake.installation);
  EXPECT_FALSE(launcher.launchStopped());
  launcher.setLaunchStopped(true);
  EXPECT_TRUE(launcher.launchStopped());
  // A separate instance of the suite reads the file, as the application does.
  UserDefaults suite(fake.installation->launchStoppedSuite());
  EXPECT_TRUE(suite.boolForKey(fake.installation->launchStoppedKey()));
  launcher.setLaunchStopped(false);
  EXPECT_FALSE(launcher.launchStopped());
  UserDefaultsLaunchStoppedStore store;
  EXPECT_FALSE(store.readFlag("../escape", "key"));
}

TEST(InstallationAppLauncher, StartsTheApplicationAsAnAutomationServer) {
  FakeInstallation fake;
  InstallationAppLauncher launcher(*fake.installation);
  QCoro::waitFor(launcher.openApp());
  const fs::path noted = fake.app / "Contents/MacOS/arguments";
  ASSERT_TRUE(test::spinUntil([&] { return fs::exists(noted); }));
  std::ifstream file(noted);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "--automation-server\n");
}

// This test program, which is no part of the fake installation, holds the
// single-instance socket as another installation's application would.
TEST(InstallationAppLauncher, RefusesToStartWhileAnotherInstallationRuns) {
  FakeInstallation fake;
  const fs::path socketPath = instanceSocketPath();
  fs::create_directories(socketPath.parent_path());
  fs::permissions(socketPath.parent_path(), fs::perms::owner_all);
  fs::remove(socketPath);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  InstallationAppLauncher launcher(*fake.installation);
  // The failure is caught inside a task: the test's wait would not see it.
  auto attempt = [&launcher]() -> Task<std::optional<AutomationFailure>> {
    try {
      co_await launcher.openApp();
    } catch (const AutomationFailure& failure) {
      co_return failure;
    }
    co_return std::nullopt;
  };
  const std::optional<AutomationFailure> failure = QCoro::waitFor(attempt());
  ASSERT_TRUE(failure) << "the application was started beside another installation";
  EXPECT_EQ(failure->code, "INSTALLATION_CONFLICT");
  EXPECT_EQ(failure->message,
            "Another Quillmark installation is running. Use the helper bundled with that "
            "installation, or close it after saving your work. No other editor was accessed.");
  EXPECT_FALSE(failure->retryable);
  EXPECT_FALSE(fs::exists(fake.app / "Contents/MacOS/arguments"));
  ::close(listener);
  // Once it has gone, the socket it left behind stands in the way of nothing.
  QCoro::waitFor(launcher.openApp());
  EXPECT_TRUE(test::spinUntil([&] { return fs::exists(fake.app / "Contents/MacOS/arguments"); }));
  fs::remove(socketPath);
}

TEST(InstallationAppLauncher, AHelperOutsideAnInstallationCannotBeLocated) {
  FakeInstallation fake;
  InstallationAppLauncher launcher(*fake.installation);
  // The running test program lies in no bundle.
  try {
    launcher.locateInstallation();
    FAIL() << "the test program was located as a helper";
  } catch (const AutomationFailure& failure) {
    EXPECT_EQ(failure.code, "ACCESS_DENIED");
  }
}

}  // namespace
}  // namespace quillmark
