// The broker's systemd units: what is written, that systemd accepts it for
// awkward installation paths, and the systemctl calls on a recording stand-in.

#include "app/automation/connection/SystemdLaunchAgent.h"
#include "tests/shared/automation/FakeInstallation.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

// A file that cannot be opened reads as an empty string.
std::string readText(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

// Stands in for running systemctl. The runner points back at this object, so the recorder must
// outlive the agent and stay where it is. The exit status is read at each call, which lets a test
// change the outcome between two calls.
struct Recorder {
  std::vector<Arguments> calls;
  int exitStatus = 0;
  CommandRunner runner() {
    return [this](const Arguments& arguments) -> std::optional<int> {
      calls.push_back(arguments);
      return exitStatus;
    };
  }
};

AutomationInstallation installedUnder(const fs::path& folder) {
  const auto files = test::FakeInstallation::create(folder, true);
  return *AutomationInstallation::make(files.app);
}

// systemd's own check of the files as a user manager would load them.
std::optional<int> systemdVerify(const fs::path& folder, const SystemdUnits& units) {
  // Nullopt means the tool is not installed, which the caller keeps apart from a failed check.
  if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) return std::nullopt;
  // The single quotes keep the shell from splitting the folder at spaces or expanding $HOME in it,
  // so the folder name must not contain a single quote itself. The log ends up beside the units,
  // where the test reads it.
  const std::string command = "cd '" + folder.string() + "' && systemd-analyze --user verify ./" +
                              units.socketUnit() + " ./" + units.serviceUnit() +
                              " >verify.log 2>&1";
  // std::system returns a wait status, not the exit code: an exit with 1 comes back as 256, and
  // the macro turns that into 1.
  return WEXITSTATUS(std::system(command.c_str()));
}

TEST(SystemdLaunchAgent, WritesUnitsSystemdAcceptsForAwkwardPaths) {
  // A space separates words in a unit's command line, a percent sign starts a specifier and a
  // dollar sign a variable, so each must be written in a way that systemd reads back literally.
  // The last name has a letter outside ASCII, given as its UTF-8 bytes.
  const char* folders[] = {"plain", "with space", "percent%t and $HOME",
                           "Bildschirmfotos \xC3\xBC"};
  for (const char* name : folders) {
    SCOPED_TRACE(name);
    const fs::path root = test::makeTemporaryFolder("units") / name;
    const auto installation = installedUnder(root);
    const fs::path unitFolder = root / "systemd-user";
    Recorder recorder;
    SystemdLaunchAgent agent(installation, unitFolder, true, recorder.runner());
    EXPECT_EQ(agent.status(), LaunchAgentStatus::notRegistered);
    agent.registerAgent();
    EXPECT_EQ(agent.status(), LaunchAgentStatus::enabled);

    const auto units = *SystemdUnits::make(installation);
    const std::string socket = readText(unitFolder / units.socketUnit());
    // Here %t has to remain a specifier, which systemd replaces with the user's runtime folder, in
    // contrast to the percent sign in the installation path. Both the helper and the host socket
    // belong to the one socket unit.
    EXPECT_NE(socket.find("ListenStream=%t/quillmark/" + installation.helperService() + "\n"),
              std::string::npos);
    EXPECT_NE(socket.find("ListenStream=%t/quillmark/" + installation.hostService() + "\n"),
              std::string::npos);
    // These modes let only the owning user enter the socket folder and connect.
    EXPECT_NE(socket.find("DirectoryMode=0700\n"), std::string::npos);
    EXPECT_NE(socket.find("SocketMode=0600\n"), std::string::npos);

    const auto verified = systemdVerify(unitFolder, units);
    // Skipping leaves the whole test, so without the tool only the first folder name is tried, and
    // only by the text checks above.
    if (!verified) GTEST_SKIP() << "systemd-analyze is not installed";
    EXPECT_EQ(*verified, 0) << readText(unitFolder / "verify.log");
    // The verifier can print warnings and still exit with 0, so the log has to be empty as well.
    EXPECT_EQ(readText(unitFolder / "verify.log"), "");
  }
}

TEST(SystemdLaunchAgent, EnablesAndDisablesThroughTheUserManager) {
  const fs::path root = test::makeTemporaryFolder("manager");
  const auto installation = installedUnder(root);
  const auto units = *SystemdUnits::make(installation);
  Recorder recorder;
  SystemdLaunchAgent agent(installation, root / "units", true, recorder.runner());
  agent.registerAgent();
  // Only the socket unit is enabled: systemd starts the service when something connects to a
  // socket.
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0],
            (Arguments{"systemctl", "--user", "enable", "--now", units.socketUnit()}));
  EXPECT_EQ(agent.status(), LaunchAgentStatus::enabled);

  agent.unregisterAgent();
  ASSERT_EQ(recorder.calls.size(), 2u);
  // Disabling names the service too, so that a broker already started through the socket is
  // stopped along with it.
  EXPECT_EQ(recorder.calls[1], (Arguments{"systemctl", "--user", "disable", "--now",
                                          units.socketUnit(), units.serviceUnit()}));
  EXPECT_FALSE(fs::exists(root / "units" / units.socketUnit()));
  EXPECT_FALSE(fs::exists(root / "units" / units.serviceUnit()));
  EXPECT_EQ(agent.status(), LaunchAgentStatus::notRegistered);
}

TEST(SystemdLaunchAgent, AFailedEnableLeavesNothingThatReadsAsEnabled) {
  const fs::path root = test::makeTemporaryFolder("refused");
  const auto installation = installedUnder(root);
  Recorder recorder;
  recorder.exitStatus = 1;
  SystemdLaunchAgent agent(installation, root / "units", true, recorder.runner());
  // The status is read from the unit files, so a failed enable has to take back the files it
  // wrote, or the agent would read as enabled. The folder itself stays, and is_empty would throw
  // if it were gone.
  EXPECT_THROW(agent.registerAgent(), AutomationFailure);
  EXPECT_EQ(agent.status(), LaunchAgentStatus::notRegistered);
  EXPECT_TRUE(fs::is_empty(root / "units"));
  // A refused disable keeps the files.
  recorder.exitStatus = 0;
  // Needs exit status 0 to put the units in place. The refused disable then throws and leaves
  // them, so the status goes on telling that the agent is registered.
  agent.registerAgent();
  recorder.exitStatus = 1;
  EXPECT_THROW(agent.unregisterAgent(), AutomationFailure);
  EXPECT_EQ(agent.status(), LaunchAgentStatus::enabled);
}

TEST(SystemdLaunchAgent, StatusFollowsWhatTheFilesName) {
  const fs::path root = test::makeTemporaryFolder("status");
  const auto installation = installedUnder(root / "one");
  const auto other = installedUnder(root / "two");
  Recorder recorder;
  SystemdLaunchAgent agent(installation, root / "units", true, recorder.runner());
  // Both agents use one unit folder, so whichever registers last takes the other's place.
  SystemdLaunchAgent otherAgent(other, root / "units", true, recorder.runner());
  otherAgent.registerAgent();
  // Files of another installation's broker are not this agent.
  EXPECT_EQ(agent.status(), LaunchAgentStatus::notRegistered);
  agent.registerAgent();
  EXPECT_EQ(agent.status(), LaunchAgentStatus::enabled);
  EXPECT_EQ(otherAgent.status(), LaunchAgentStatus::notRegistered);
  // Without its broker the agent is not found.
  fs::remove(installation.brokerExecutable());
  // The units written above are still there, but a missing broker outweighs them, and registering
  // again is refused.
  EXPECT_EQ(agent.status(), LaunchAgentStatus::notFound);
  EXPECT_THROW(agent.registerAgent(), AutomationFailure);
}

// Creates missing folders and replaces existing text. The temporary stream closes at the end of
// its statement, so the file is complete on return.
void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Where no user manager runs, units would never be read: none are written,
// the agent reads as enabled (the application starts the broker), and
// switching off ends that broker and clears units an earlier build left.
TEST(SystemdLaunchAgent, WithoutAUserManagerWritesNothingAndEndsTheBroker) {
  const fs::path root = test::makeTemporaryFolder("no-manager");
  const auto installation = installedUnder(root);
  const auto units = *SystemdUnits::make(installation);
  const fs::path folder = root / "units";
  Recorder recorder;
  int ended = 0;
  bool endSucceeds = true;
  // The false says that no user manager runs. The last argument replaces the ending of the broker,
  // so the test can count the calls and choose their result.
  SystemdLaunchAgent agent(installation, folder, false, recorder.runner(),
                           [&](const AutomationInstallation& broker) {
                             EXPECT_EQ(broker.brokerExecutable(), installation.brokerExecutable());
                             ended += 1;
                             return endSucceeds;
                           });
  EXPECT_EQ(agent.status(), LaunchAgentStatus::enabled);
  agent.registerAgent();
  EXPECT_FALSE(fs::exists(folder));
  // Neither registering nor renewing may end a broker; the count is still 0 after both.
  EXPECT_FALSE(agent.renewAgent());
  EXPECT_EQ(ended, 0);

  // The broker is ended even though there are no unit files to remove, and systemctl is not
  // called.
  agent.unregisterAgent();
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(recorder.calls.empty());

  writeText(folder / units.socketUnit(), units.socketText);
  writeText(folder / units.serviceUnit(), units.serviceText);
  // A unit with another name in the same folder, to show that clearing removes the agent's two
  // files and not the folder's whole content.
  writeText(folder / "other.service", "[Service]\nExecStart=/bin/true\n");
  agent.unregisterAgent();
  EXPECT_FALSE(fs::exists(folder / units.socketUnit()));
  EXPECT_FALSE(fs::exists(folder / units.serviceUnit()));
  EXPECT_TRUE(fs::exists(folder / "other.service"));

  // A broker that could not be ended makes switching off fail, rather than being reported as done.
  endSucceeds = false;
  EXPECT_THROW(agent.unregisterAgent(), AutomationFailure);
  EXPECT_TRUE(recorder.calls.empty());
}

// Units an earlier build of ours wrote (with the marker line, or worded as
// before it, for another broker) are rewritten for this build and enabled at
// start; files of the same names that are not ours stay as they are.
TEST(SystemdLaunchAgent, RenewsOnlyUnitsThatAnotherBuildOfOursWrote) {
  const std::string marker =
      "# Written by Quillmark for its assistants; Quillmark replaces this file.\n";
  // The earlier wording is spelled out here instead of being taken from SystemdUnits, so a change
  // to the current text cannot alter what these rows test.
  const auto unmarkedSocket = [](const SystemdUnits& units,
                                 const AutomationInstallation& installation) {
    return "[Unit]\nDescription=Quillmark assistant service sockets\n\n[Socket]\n"
           "ListenStream=%t/quillmark/" +
           installation.helperService() + "\nListenStream=%t/quillmark/" +
           installation.hostService() +
           "\nDirectoryMode=0700\nSocketMode=0600\nService=" + units.serviceUnit() +
           "\n\n[Install]\nWantedBy=sockets.target\n";
  };
  const auto unmarkedService = [](const SystemdUnits& units, const std::string& broker) {
    return "[Unit]\nDescription=Quillmark assistant service\nRequires=" + units.socketUnit() +
           "\n\n[Service]\nExecStart=\"" + broker + "\"\n";
  };
  // One pair of files found at start. Both texts are built by functions because they depend on the
  // unit and socket names of an installation that is made only inside the loop.
  struct Row {
    const char* what;
    std::function<std::string(const SystemdUnits&, const AutomationInstallation&)> socket;
    std::function<std::string(const SystemdUnits&)> service;
    bool renewed;
  };
  const Row rows[] = {
      {"marked, in other words",
       [&](const SystemdUnits&, const AutomationInstallation&) {
         // The marker is on the second line here and on the first line of the service below; the
         // pair is renewed all the same.
         return "[Unit]\n" + marker + "Description=Older wording\n[Socket]\nListenStream=%t/x\n";
       },
       [&](const SystemdUnits&) {
         return marker + "[Service]\nExecStart=/usr/lib/quillmark/broker --old\n";
       },
       true},
      {"unmarked, another broker path", unmarkedSocket,
       [&](const SystemdUnits& units) {
         return unmarkedService(units, "/opt/Quillmark 1.2/QuillmarkAutomationBroker");
       },
       true},
      {"a foreign socket beside our service",
       [](const SystemdUnits&, const AutomationInstallation&) {
         // One foreign file is enough to leave both alone, even though the service beside it has
         // our wording.
         return std::string(
             "[Unit]\nDescription=Someone else's sockets\n[Socket]\n"
             "ListenStream=/run/user/1000/other\n");
       },
       [&](const SystemdUnits& units) { return unmarkedService(units, "/opt/old/broker"); }, false},
      {"a foreign service with our wording but more", unmarkedSocket,
       [&](const SystemdUnits& units) {
         // A single added line makes the service someone's own: text without the marker has to
         // match as a whole, not just at its beginning.
         return unmarkedService(units, "/opt/old/broker") + "ExecStartPost=/bin/true\n";
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path root = test::makeTemporaryFolder("renew");
    const auto installation = installedUnder(root / "new");
    const auto units = *SystemdUnits::make(installation);
    const fs::path folder = root / "units";
    // Kept so that the last branch can compare the files with exactly what was written.
    const std::string socket = row.socket(units, installation);
    const std::string service = row.service(units);
    writeText(folder / units.socketUnit(), socket);
    writeText(folder / units.serviceUnit(), service);
    Recorder recorder;
    SystemdLaunchAgent agent(installation, folder, true, recorder.runner());
    // The files exist under the right names but do not hold what this installation writes, so they
    // do not count as registered.
    EXPECT_EQ(agent.status(), LaunchAgentStatus::notRegistered);

    EXPECT_EQ(agent.renewAgent(), row.renewed);
    if (row.renewed) {
      EXPECT_EQ(agent.status(), LaunchAgentStatus::enabled);
      EXPECT_EQ(readText(folder / units.socketUnit()), units.socketText);
      EXPECT_EQ(readText(folder / units.serviceUnit()), units.serviceText);
      EXPECT_EQ(
          recorder.calls,
          (std::vector<Arguments>{{"systemctl", "--user", "enable", "--now", units.socketUnit()}}));
      // What this build writes is recognised by the next one.
      EXPECT_TRUE(units.writtenByUs(units.socketText, units.serviceText));
      // The files now match this build, so a second renewal finds nothing to do.
      EXPECT_FALSE(agent.renewAgent());
    } else {
      EXPECT_EQ(agent.status(), LaunchAgentStatus::notRegistered);
      EXPECT_EQ(readText(folder / units.socketUnit()), socket);
      EXPECT_EQ(readText(folder / units.serviceUnit()), service);
      EXPECT_TRUE(recorder.calls.empty());
    }
  }
}

TEST(SystemdLaunchAgent, RefusesPathsThatCannotBeWrittenIntoAUnit) {
  // A line break would end the unit's line early, the tab and 0x7F are control characters, and
  // quotes and backslashes have a meaning of their own inside a quoted command.
  for (const char* name : {"line\nbreak", "tab\there", "delete\x7f", "quote\"", "back\\slash"}) {
    SCOPED_TRACE(name);
    const fs::path root = test::makeTemporaryFolder("refused-path") / name;
    // The installation itself accepts these folders; it is SystemdUnits::make that refuses them.
    const auto installation = installedUnder(root);
    EXPECT_FALSE(SystemdUnits::make(installation));
    Recorder recorder;
    SystemdLaunchAgent agent(installation, root / "units", true, recorder.runner());
    EXPECT_EQ(agent.status(), LaunchAgentStatus::notFound);
    EXPECT_THROW(agent.registerAgent(), AutomationFailure);
    EXPECT_TRUE(recorder.calls.empty());
    // The refusal comes before anything is written, so not even the folder is created.
    EXPECT_FALSE(fs::exists(root / "units"));
  }
}

}  // namespace
}  // namespace quillmark
