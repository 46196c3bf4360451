#include "mcp/InstallationAppLauncher.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/Task.h"
#include "shared/automation/AutomationBundle.h"
#include "tests/mcp/McpTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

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
