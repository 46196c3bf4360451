/*
 * Checks how an installation is derived from application bundles on disk, how a component finds
 * the application it belongs to, and how a running process is matched to an executable. The tests
 * build fake bundles in temporary folders, change one thing such as a property list key, a path, a
 * mode or a file, and compare the result or the whole failure value. Location tests feed a
 * changing executable path to one long-lived object, while peer tests launch real child processes
 * and then replace or remove the files they run. Several tests are tables whose rows share the
 * same paths, so state is rebuilt before a row is judged.
 */
#include "shared/automation/AutomationInstallation.h"

#include "platform/ipc/PeerCredentials.h"
#include "shared/automation/AutomationBundle.h"
#include "shared/automation/AutomationInstallationLocation.h"
#include "shared/automation/LaunchStoppedStore.h"
#include "tests/platform/ipc/TestPeer.h"
#include "tests/shared/automation/FakeInstallation.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <utility>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using test::FakeInstallation;
using test::installationInfo;
using test::writeBundle;

// Shared by the tests where a missing bundle or a bad property list key must be refused. The same
// value is expected whichever key is at fault, so callers cannot learn from it which rule failed.
const AutomationFailure unsupported("INCOMPATIBLE_VERSION",
                                    "This Quillmark installation does not contain assistant "
                                    "connection support.",
                                    Committed::no, Retryable::no);

// The denials tested here share the code and both flags and differ only in their text, so a
// comparison with this value also pins the message.
AutomationFailure denied(const char* message) {
  return AutomationFailure("ACCESS_DENIED", message, Committed::no, Retryable::no);
}

const AutomationFailure unknownRole("INCOMPATIBLE_VERSION", "Unknown assistant component role.",
                                    Committed::no, Retryable::no);

template <typename T>
std::optional<AutomationFailure> failureOf(const Expected<T, AutomationFailure>& result) {
  // Success becomes nullopt, so comparing a result that wrongly succeeded with an expected failure
  // reports a plain mismatch and never calls error() on a result that holds a value.
  if (result) return std::nullopt;
  return result.error();
}

// Uses EXPECT because the ASSERT macros return from the enclosing function without a value, which
// a function returning an installation cannot do. Pass only a path whose bundle is known to be
// valid.
AutomationInstallation installationAt(const fs::path& app) {
  auto installation = AutomationInstallation::make(app);
  EXPECT_TRUE(installation.hasValue());
  return *installation;
}

TEST(AutomationInstallation, DerivesEveryFieldFromOneBundleAndItsPropertyList) {
  const auto folder = test::makeTemporaryFolder("install");
  const auto fake = FakeInstallation::create(folder);
  // The application path is spelled with dots and a trailing slash, yet appURL() must equal the
  // plain path, so make() has to normalize it. The second argument is the bundle of the calling
  // component, here the helper.
  const auto installation = AutomationInstallation::make(folder / "./other/../Quillmark.app/",
                                                         *AutomationBundle::open(fake.helper));
  ASSERT_TRUE(installation.hasValue()) << installation.error().message;
  EXPECT_EQ(installation->appURL(), fake.app);
  EXPECT_EQ(installation->helperURL(), fake.helper);
  EXPECT_EQ(installation->brokerURL(), fake.broker);
  EXPECT_EQ(installation->hostService(), "com.torvanel.quillmark.automation.app");
  EXPECT_EQ(installation->helperService(), "com.torvanel.quillmark.automation.helper");
  EXPECT_EQ(installation->agentPlist(), "com.torvanel.quillmark.automation.plist");
  EXPECT_EQ(installation->appExecutable(), fake.appExecutable);
  EXPECT_EQ(installation->helperExecutable(), fake.helperExecutable);
  EXPECT_EQ(installation->brokerExecutable(), fake.brokerExecutable);
  // The requirement text joins a bundle identifier with the team identifier. All three
  // requirements carry the same team and differ only in the identifier, so a component signed by
  // another team would not satisfy them.
  EXPECT_EQ(installation->appRequirement(),
            "identifier \"com.torvanel.quillmark\" and anchor apple generic and certificate "
            "leaf[subject.OU] = \"TORVANEL01\"");
  EXPECT_EQ(installation->helperRequirement(),
            "identifier \"com.torvanel.quillmark.mcp\" and anchor apple generic and certificate "
            "leaf[subject.OU] = \"TORVANEL01\"");
  EXPECT_EQ(installation->brokerRequirement(),
            "identifier \"com.torvanel.quillmark.automation-broker\" and anchor apple generic "
            "and certificate leaf[subject.OU] = \"TORVANEL01\"");
  // The role is that of the bundle passed as second argument. Had it been read from the
  // application bundle, it would be "app".
  EXPECT_EQ(installation->componentRole(), "helper");

  EXPECT_EQ(failureOf(AutomationInstallation::make(folder / "Missing.app")), unsupported);
}

// One change to an otherwise valid property list, with the verdict make() must give on it.
struct KeyRow {
  const char* name;
  const char* key;
  KeyedValue value;  // null: the key is removed
  bool accepted;
};

// A row starts from a valid list and alters a single key, so a refusal can be put down to that key
// alone.
TEST(AutomationInstallation, ChecksEachPropertyListKeyAgainstItsRule) {
  const std::string prefix = "com.torvanel.quillmark";
  // "e" with a combining acute accent: two scalars, one character.
  const std::string accented = "e\xCC\x81";
  // Eleven characters is the shortest accepted service name. This one takes 22 scalars and 33
  // bytes, and the combining marks must not count as forbidden characters.
  std::string elevenAccented;
  for (int index = 0; index < 11; ++index) elevenAccented += accented;
  // Limits are tested from both sides: a service name has 11 to 99 characters, an identifier stays
  // below 150 bytes, an executable name below 100 bytes, and a team has exactly 10. For the
  // identifier of 149 bytes, the prefix takes 22 and the dot 1, which leaves 126 fill bytes. A
  // value of the wrong type is refused even when its digits would have a fitting length, as with
  // the team 1234567890.
  const KeyRow rows[] = {
      {"role app", "QuillmarkAutomationRole", "app", true},
      {"role broker", "QuillmarkAutomationRole", "broker", true},
      {"role in capitals", "QuillmarkAutomationRole", "App", false},
      {"role as a number", "QuillmarkAutomationRole", 1, false},
      {"no role", "QuillmarkAutomationRole", {}, false},
      {"service of 10 characters", "QuillmarkAutomationMachService", std::string(10, 's'), false},
      {"service of 11 characters", "QuillmarkAutomationMachService", std::string(11, 's'), true},
      {"service of 99 characters", "QuillmarkAutomationMachService", std::string(99, 's'), true},
      {"service of 100 characters", "QuillmarkAutomationMachService", std::string(100, 's'), false},
      {"service counted in characters", "QuillmarkAutomationMachService", elevenAccented, true},
      {"service of other scripts", "QuillmarkAutomationMachService",
       "\xD0\xBA\xD0\xB2\xD0\xB8\xD0\xBB\xD0\xBB-\xD0\xBC\xD0\xB0\xD1\x80\xD0\xBA.1", true},
      {"service with an underscore", "QuillmarkAutomationMachService", "com.torvanel_quillmark",
       false},
      {"service with a space", "QuillmarkAutomationMachService", "com.torvanel quillmark", false},
      {"service as a number", "QuillmarkAutomationMachService", 12345678901, false},
      {"identifier without the prefix", "QuillmarkAutomationAppIdentifier", "com.other.quillmark",
       false},
      {"identifier that is only the prefix", "QuillmarkAutomationAppIdentifier", prefix, true},
      {"identifier with an underscore", "QuillmarkAutomationAppIdentifier", prefix + "_beta",
       false},
      {"identifier of 149 bytes", "QuillmarkAutomationAppIdentifier",
       prefix + "." + std::string(149 - prefix.size() - 1, 'x'), true},
      {"identifier of 150 bytes", "QuillmarkAutomationAppIdentifier",
       prefix + "." + std::string(150 - prefix.size() - 1, 'x'), false},
      {"no identifier", "QuillmarkAutomationAppIdentifier", {}, false},
      {"executable \".\"", "QuillmarkAutomationAppExecutable", ".", false},
      {"executable \"..\"", "QuillmarkAutomationAppExecutable", "..", false},
      {"executable with a slash", "QuillmarkAutomationAppExecutable", "bin/Quillmark", false},
      {"empty executable", "QuillmarkAutomationAppExecutable", "", false},
      {"executable of 99 bytes", "QuillmarkAutomationAppExecutable", std::string(99, 'q'), true},
      {"executable of 100 bytes", "QuillmarkAutomationAppExecutable", std::string(100, 'q'), false},
      {"team of 10 bytes", "QuillmarkAutomationTeamIdentifier", "ABCDE12345", true},
      {"team of 9 bytes", "QuillmarkAutomationTeamIdentifier", "ABCDE1234", false},
      {"team of 11 bytes", "QuillmarkAutomationTeamIdentifier", "ABCDE123456", false},
      {"team with a hyphen", "QuillmarkAutomationTeamIdentifier", "ABCDE-1234", false},
      {"team as a number", "QuillmarkAutomationTeamIdentifier", 1234567890, false},
      {"no team", "QuillmarkAutomationTeamIdentifier", {}, false},
  };
  const auto folder = test::makeTemporaryFolder("keys");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Built anew in the loop, so that a key removed or spoiled by one row is back for the next.
    KeyedValue info = installationInfo("app");
    // A null value stands for an absent key, so the entry is erased from the dictionary instead of
    // being stored as null.
    if (row.value.isNull()) {
      auto& members = info.asDictionary();
      std::erase_if(members, [&](const auto& member) { return member.first == row.key; });
    } else {
      info.set(row.key, row.value);
    }
    const auto bundle = folder / "Quillmark.app";
    // The same bundle path is rewritten for each row. The verdicts can differ only if make() reads
    // the property list from disk on each call, so caching by path would break this test.
    writeBundle(bundle, info);
    auto installation = AutomationInstallation::make(bundle);
    if (row.accepted) {
      EXPECT_TRUE(installation.hasValue());
    } else {
      EXPECT_EQ(failureOf(installation), unsupported);
    }
  }
}

// Starts from a component's bundle and expects the application around it. Success depends on three
// things: a known role, valid keys, and a bundle that lies where the application expects that
// role.
TEST(AutomationInstallation, FindsTheEnclosingApplicationOfEachComponent) {
  const auto folder = test::makeTemporaryFolder("enclosing");
  const auto fake = FakeInstallation::create(folder);
  // Its property list is a valid broker's, so its place outside an application is the reason for
  // the denial.
  writeBundle(folder / "Copies" / "QuillmarkAutomationBroker.app", installationInfo("broker"));
  // This one lies in the right folder with a valid helper list but under another name. Being
  // somewhere inside the application is therefore not enough: the path must be the helper path
  // derived for it.
  writeBundle(fake.app / "Contents/Library/Helpers/Renamed.app", installationInfo("helper"));
  KeyedValue noRole = installationInfo("helper");
  // A number is treated like a missing role and gives the unbundled failure, whereas the text
  // "tool" below is readable but unknown and gives a failure of its own.
  noRole.set("QuillmarkAutomationRole", 7);
  writeBundle(folder / "NoRole.app", noRole);
  KeyedValue otherRole = installationInfo("helper");
  otherRole.set("QuillmarkAutomationRole", "tool");
  writeBundle(folder / "Tool.app", otherRole);
  KeyedValue broken = installationInfo("broker");
  broken.set("QuillmarkAutomationTeamIdentifier", "short");
  // Nested at the place a broker has within an application, so the expected answer is the
  // incompatible version failure and not the denial for a wrong place.
  writeBundle(folder / "Broken.app/Contents/Library/Helpers/QuillmarkAutomationBroker.app", broken);
  fs::create_directories(folder / "Bare.app");

  const AutomationFailure unbundled("SOURCE_UNAVAILABLE",
                                    "Run the helper bundled inside the installed Quillmark app.",
                                    Committed::no, Retryable::no);
  // A row sets either role or failure. The loop tests failure first and dereferences role only
  // when failure is empty, so a new row must keep to this.
  struct Row {
    const char* name;
    fs::path bundle;
    std::optional<std::string> role;
    std::optional<AutomationFailure> failure;
  };
  const Row rows[] = {
      {"the application", fake.app, "app", std::nullopt},
      {"the helper", fake.helper, "helper", std::nullopt},
      {"the broker", fake.broker, "broker", std::nullopt},
      {"the helper reached through dots", fake.helper / "../QuillmarkMCP.app/.", "helper",
       std::nullopt},
      {"a broker copied elsewhere", folder / "Copies" / "QuillmarkAutomationBroker.app",
       std::nullopt, denied("Run the helper from its associated Quillmark installation.")},
      {"a helper under another name", fake.app / "Contents/Library/Helpers/Renamed.app",
       std::nullopt, denied("Run the helper from its associated Quillmark installation.")},
      {"a role that is not text", folder / "NoRole.app", std::nullopt, unbundled},
      {"a bundle without a property list", folder / "Bare.app", std::nullopt, unbundled},
      {"no bundle", folder / "Missing.app", std::nullopt, unbundled},
      {"an unknown role", folder / "Tool.app", std::nullopt, unknownRole},
      {"a broker with a broken key",
       folder / "Broken.app/Contents/Library/Helpers/QuillmarkAutomationBroker.app", std::nullopt,
       unsupported},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto installation = AutomationInstallation::enclosingApp(row.bundle);
    if (row.failure) {
      EXPECT_EQ(failureOf(installation), row.failure);
      continue;
    }
    ASSERT_TRUE(installation.hasValue()) << installation.error().message;
    // Application, helper and broker all lead to the same outer bundle, so the nested .app of a
    // helper must not be taken for the application.
    EXPECT_EQ(installation->appURL(), fake.app);
    EXPECT_EQ(installation->componentRole(), *row.role);
  }

  // This test program is no bundled component.
  EXPECT_EQ(failureOf(AutomationInstallation::enclosingApp()), unbundled);
}

// Works on path text alone: the test creates none of these files. The role selects the tail that
// the executable path must end in, and what remains after removing that tail is the application.
TEST(AutomationInstallation, FindsTheApplicationOfAComponentExecutable) {
  const fs::path app = "/Applications/Quillmark.app";
  struct Row {
    const char* name;
    fs::path executable;
    const char* role;
    // Filled on success only, and failure otherwise, since the loop dereferences it when failure
    // is empty.
    std::optional<fs::path> app;
    std::optional<AutomationFailure> failure;
  };
  const auto outside = denied("Run the component inside its associated Quillmark installation.");
  // For the helper, removing
  // "Contents/Library/Helpers/QuillmarkMCP.app/Contents/MacOS/QuillmarkMCP" leaves
  // /Applications/Quillmark.app. For /opt/Quillmark/Contents/MacOS/Quillmark the tail fits, but
  // the remainder /opt/Quillmark has no .app ending, hence the separate message. The tail is
  // compared with case, and dots are resolved before the comparison, so
  // "Contents/Resources/../MacOS" counts as "Contents/MacOS".
  const Row rows[] = {
      {"the application", app / "Contents/MacOS/Quillmark", "app", app, std::nullopt},
      {"the helper", app / "Contents/Library/Helpers/QuillmarkMCP.app/Contents/MacOS/QuillmarkMCP",
       "helper", app, std::nullopt},
      {"the broker",
       app / "Contents/Library/Helpers/QuillmarkAutomationBroker.app/Contents/MacOS/"
             "QuillmarkAutomationBroker",
       "broker", app, std::nullopt},
      {"dots are removed first", app / "Contents/Resources/../MacOS/./Quillmark", "app", app,
       std::nullopt},
      {"another executable name", app / "Contents/MacOS/Renamed", "app", std::nullopt, outside},
      {"case differs", app / "contents/MacOS/Quillmark", "app", std::nullopt, outside},
      {"the helper in the application's place", app / "Contents/MacOS/QuillmarkMCP", "helper",
       std::nullopt, outside},
      {"too short a path", "/MacOS/Quillmark", "app", std::nullopt, outside},
      {"not inside an .app", "/opt/Quillmark/Contents/MacOS/Quillmark", "app", std::nullopt,
       denied("The associated Quillmark app is unavailable.")},
      {"an unknown role", app / "Contents/MacOS/Quillmark", "tool", std::nullopt, unknownRole},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The last argument is the name of the application's executable. It stays "Quillmark" in the
    // helper and broker rows too, where the executable being located has another name.
    auto found = AutomationInstallation::appURLForExecutable(row.executable, row.role, "Quillmark");
    if (row.failure) {
      EXPECT_EQ(failureOf(found), row.failure);
    } else {
      ASSERT_TRUE(found.hasValue()) << found.error().message;
      EXPECT_EQ(*found, *row.app);
    }
  }
}

TEST(AutomationInstallationLocation, FollowsAnApplicationMovedWhileRunning) {
  const auto folder = test::makeTemporaryFolder("moved");
  fs::create_directories(folder / "A");
  FakeInstallation::create(folder / "A");
  const auto original = installationAt(folder / "A" / "Quillmark.app");

  std::optional<fs::path> running = folder / "A/Quillmark.app/Contents/MacOS/Quillmark";
  // The callback captures the variable by reference and is asked again on each current().
  // Assigning to running below therefore moves the process as the same location object sees it.
  AutomationInstallationLocation location(original, [&] { return running; });
  auto unmoved = location.current();
  ASSERT_TRUE(unmoved.hasValue());
  EXPECT_EQ(*unmoved, original);

  // After the rename nothing is left at the old path, so an answer that still pointed into A would
  // name files that no longer exist.
  fs::rename(folder / "A", folder / "B");
  running = folder / "B/Quillmark.app/Contents/MacOS/Quillmark";
  auto moved = location.current();
  ASSERT_TRUE(moved.hasValue()) << moved.error().message;
  const fs::path app = folder / "B/Quillmark.app";
  EXPECT_EQ(moved->appURL(), app);
  EXPECT_EQ(moved->helperURL(), app / "Contents/Library/Helpers/QuillmarkMCP.app");
  EXPECT_EQ(moved->brokerURL(), app / "Contents/Library/Helpers/QuillmarkAutomationBroker.app");
  EXPECT_EQ(moved->appExecutable(), app / "Contents/MacOS/Quillmark");
  EXPECT_EQ(moved->helperExecutable(),
            app / "Contents/Library/Helpers/QuillmarkMCP.app/Contents/MacOS/QuillmarkMCP");
  // A move changes paths only. Service names, the agent's property list name, the requirements and
  // the role must come through unchanged, or peers that rely on them would no longer agree with
  // the moved component.
  EXPECT_EQ(moved->hostService(), original.hostService());
  EXPECT_EQ(moved->helperService(), original.helperService());
  EXPECT_EQ(moved->agentPlist(), original.agentPlist());
  EXPECT_EQ(moved->appRequirement(), original.appRequirement());
  EXPECT_EQ(moved->helperRequirement(), original.helperRequirement());
  EXPECT_EQ(moved->brokerRequirement(), original.brokerRequirement());
  EXPECT_EQ(moved->componentRole(), "app");

  // A failure leaves the stored installation as it was.
  running = std::nullopt;
  EXPECT_EQ(failureOf(location.current()),
            denied("The running assistant component could not be located."));
  running = folder / "B/Quillmark.app/Contents/MacOS/Renamed";
  EXPECT_EQ(failureOf(location.current()),
            denied("Run the component inside its associated Quillmark installation."));
  // With a usable path again, the same object must answer as it did before the two failures.
  running = folder / "B/Quillmark.app/Contents/MacOS/Quillmark";
  auto again = location.current();
  ASSERT_TRUE(again.hasValue());
  EXPECT_EQ(*again, *moved);

  // The running test program lies in no bundle.
  EXPECT_EQ(failureOf(original.currentProcessLocation()),
            denied("Run the component inside its associated Quillmark installation."));
}

TEST(AutomationInstallationLocation, AnApplicationReachedThroughALinkIsNotMoved) {
  const auto folder = test::makeTemporaryFolder("linked");
  FakeInstallation::create(folder);
  fs::create_directory_symlink(folder / "Quillmark.app", folder / "Link.app");
  const auto linked = installationAt(folder / "Link.app");
  // The installation was made from the link, while the running executable is reported under the
  // real folder. Both name the same bundle, so the result must keep the link's paths and compare
  // equal to the original instead of being rebuilt as moved.
  auto located = linked.locationFromExecutable(folder / "Quillmark.app/Contents/MacOS/Quillmark");
  ASSERT_TRUE(located.hasValue());
  EXPECT_EQ(*located, linked);
}

// Keeps the flags in memory so that the test leaves no stored setting behind, and stays comparable
// between two installations because both are handed the same object.
class MemoryLaunchStoppedStore : public LaunchStoppedStore {
 public:
  bool readFlag(const std::string& suite, const std::string& key) override {
    auto found = flags.find({suite, key});
    // An absent flag reads as false, and looking it up with find() does not create an entry.
    return found != flags.end() && found->second;
  }
  void writeFlag(const std::string& suite, const std::string& key, bool value) override {
    flags[{suite, key}] = value;
  }
  // Keyed by suite and key together, so equal keys in two suites stay apart.
  std::map<std::pair<std::string, std::string>, bool> flags;
};

TEST(AutomationInstallation, LaunchStoppedFlagIsKeyedByTheRealApplicationPath) {
  const auto folder = test::makeTemporaryFolder("stopped");
  FakeInstallation::create(folder);
  fs::create_directory_symlink(folder / "Quillmark.app", folder / "Link.app");
  const auto real = installationAt(folder / "Quillmark.app");
  const auto linked = installationAt(folder / "Link.app");
  // The temporary folder may itself be reached through a link, so the expected key is built from
  // the canonical path, not from the path the test composed.
  const fs::path canonical = fs::canonical(folder / "Quillmark.app");

  EXPECT_EQ(real.launchStoppedSuite(), "com.torvanel.quillmark.automation");
  EXPECT_EQ(real.launchStoppedKey(), "assistantStopped." + canonical.string());
  EXPECT_EQ(linked.launchStoppedKey(), real.launchStoppedKey());

  MemoryLaunchStoppedStore store;
  EXPECT_FALSE(real.launchStopped(store));
  // Set through the link and read through the real path, then cleared the other way round. Both
  // directions pass only if the two installations use one key, so a stop made under one path holds
  // under the other.
  linked.setLaunchStopped(true, store);
  EXPECT_TRUE(real.launchStopped(store));
  real.setLaunchStopped(false, store);
  EXPECT_FALSE(linked.launchStopped(store));
}

// A match needs two things: the process runs the expected file, and that file is protected against
// writing by others.
TEST(AutomationInstallation, MatchesAPeerByTheProtectedFileItRuns) {
  const auto folder = test::makeTemporaryFolder("match");
  const auto fake = FakeInstallation::create(folder, true);
  const fs::path writable = folder / "writable" / "QuillmarkMCP";
  // Mode 0775 lets the group write to the file. It is otherwise launched and matched in the same
  // way as the helper, so the mode is what this part tests.
  test::TestPeer::installProgram(writable, 0775);

  auto helper = test::TestPeer::launch(fake.helperExecutable);
  ASSERT_TRUE(helper);
  EXPECT_TRUE(AutomationInstallation::matchesExecutable(helper->pid(), fake.helperExecutable));
  // The path is reported with links resolved, so the expected side must be made canonical as well.
  EXPECT_EQ(AutomationInstallation::executableURL(helper->pid()),
            fs::canonical(fake.helperExecutable));
  EXPECT_FALSE(AutomationInstallation::matchesExecutable(helper->pid(), fake.appExecutable));

  auto exposed = test::TestPeer::launch(writable);
  ASSERT_TRUE(exposed);
  // The process does run exactly this path, and is refused all the same because the file could
  // have been changed by the group.
  EXPECT_FALSE(AutomationInstallation::matchesExecutable(exposed->pid(), writable));

  // Copied first, because the peer object that knows the process ID is gone after reset(). Once
  // the process has ended, both queries must answer with no match and no path instead of failing.
  const pid_t gone = helper->pid();
  helper.reset();
  EXPECT_FALSE(AutomationInstallation::matchesExecutable(gone, fake.helperExecutable));
  EXPECT_FALSE(AutomationInstallation::executableURL(gone).has_value());
}

// As a package upgrade writes it: a new file renamed over the old one, so the
// process that runs the old one reads "PATH (deleted)" in /proc/PID/exe.
void replaceInPlace(const fs::path& file) {
  // The new file is written beside the old one, which keeps both on one file system so that the
  // rename can replace the target in one step. Writing into the old file would keep its inode, and
  // the running process would not show as replaced.
  const fs::path replacement = file.string() + ".new";
  test::TestPeer::installProgram(replacement);
  fs::rename(replacement, file);
}

// One rule for "this executable, or that file replaced": a process started
// from one path, then that path changed, against the path expected of it.
TEST(AutomationInstallation, MatchesTheExecutableOrThatFileReplacedAndNothingElse) {
  const auto folder = test::makeTemporaryFolder("rule");
  const fs::path path = folder / "MacOS" / "Quillmark";
  const fs::path other = folder / "Other" / "Quillmark";
  // A file name may really end in the text the kernel appends for a deleted file. The text alone
  // is thus ambiguous, and this file and the folder below test that the two meanings are kept
  // apart.
  const fs::path marked = folder / "MacOS" / "Quillmark (deleted)";
  const fs::path markedFolder = folder / "Old (deleted)" / "Quillmark";
  // What happens to the started file while its process keeps running. In all cases but nothing,
  // the process is left running a file that no longer has a name at its old path.
  enum class Then { nothing, replaced, removed, removedAndMarkedNameMade };
  struct Row {
    const char* name;
    fs::path started;
    Then then;
    fs::path expected;
    bool ran;      // processRanExecutable: the process is of that file
    bool matches;  // matchesExecutable: and the file there now is protected
  };
  // The two verdicts part where the process came from the expected path but no file is there any
  // more: it ran that file, yet there is nothing whose protection could be checked. A replacement
  // at the same path satisfies both. A process started from "Quillmark (deleted)" never counts as
  // one of "Quillmark", even after its own file was replaced and the kernel's mark was added a
  // second time.
  const Row rows[] = {
      {"exact path", path, Then::nothing, path, true, true},
      {"PATH (deleted)", path, Then::replaced, path, true, true},
      {"other path", other, Then::nothing, path, false, false},
      {"other path (deleted)", other, Then::replaced, path, false, false},
      {"removed, nothing at PATH", path, Then::removed, path, true, false},
      {"a live file named PATH (deleted)", marked, Then::nothing, path, false, false},
      {"a live file named PATH (deleted), expected by its name", marked, Then::nothing, marked,
       true, true},
      {"that file replaced in turn", marked, Then::replaced, marked, true, true},
      {"that file replaced, against PATH", marked, Then::replaced, path, false, false},
      {"a folder named (deleted)", markedFolder, Then::nothing, markedFolder, true, true},
      {"a folder named (deleted), file replaced", markedFolder, Then::replaced, markedFolder, true,
       true},
      {"another file put at PATH (deleted)", path, Then::removedAndMarkedNameMade, path, true,
       false},
      {"another file put at PATH (deleted), against it", path, Then::removedAndMarkedNameMade,
       marked, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Rows share these four paths. A marked file left by an earlier row would turn a plain
    // deletion into the case where another file bears the marked name. Removing a file that does
    // not exist is no error here.
    for (const fs::path& file : {path, other, marked, markedFolder}) fs::remove(file);
    test::TestPeer::installProgram(row.started);
    auto process = test::TestPeer::launch(row.started);
    ASSERT_TRUE(process);
    // Answered once it runs the file, not the test program it was forked from.
    ASSERT_EQ(process->command("wait nobody"), "unknown nobody");
    switch (row.then) {
      case Then::nothing:
        break;
      case Then::replaced:
        replaceInPlace(row.started);
        break;
      case Then::removed:
        fs::remove(row.started);
        break;
      case Then::removedAndMarkedNameMade:
        fs::remove(row.started);
        // Now the text "PATH (deleted)" from the kernel is also the path of an existing file. The
        // process must still be traced to PATH, not to this newcomer.
        test::TestPeer::installProgram(row.started.string() + " (deleted)");
        break;
    }
    EXPECT_EQ(processRanExecutable(process->pid(), row.expected), row.ran);
    EXPECT_EQ(AutomationInstallation::matchesExecutable(process->pid(), row.expected), row.matches);
    const auto image = processImage(process->pid());
    ASSERT_TRUE(image);
    // The file may have been removed by now, and canonical() would fail on a missing path.
    // weakly_canonical() resolves the part that exists and appends the rest.
    EXPECT_EQ(image->path, fs::weakly_canonical(row.started));
    // The flag also covers removal with nothing put in place, so it tells that the running file is
    // gone from its path, not that a successor exists.
    EXPECT_EQ(image->replaced, row.then != Then::nothing);
    EXPECT_EQ(AutomationInstallation::executableURL(process->pid()), image->path);
  }
}

// A component whose own file an upgrade replaced still finds its
// installation from the path that file had.
TEST(AutomationInstallation, AComponentWhoseFileWasReplacedFindsItsInstallation) {
  const auto folder = test::makeTemporaryFolder("replaced");
  const auto fake = FakeInstallation::create(folder, true);
  const auto installation = installationAt(fake.app);
  auto helper = test::TestPeer::launch(fake.helperExecutable);
  ASSERT_TRUE(helper);
  // The helper must already run its file before that file is swapped. If the swap came first, the
  // process would start from the new file and there would be no replacement to test.
  ASSERT_EQ(helper->command("wait nobody"), "unknown nobody");
  replaceInPlace(fake.helperExecutable);
  const auto running = AutomationInstallation::executableURL(helper->pid());
  ASSERT_TRUE(running);
  // The path comes back without the deletion mark and names the new file, which is why canonical()
  // can resolve it.
  EXPECT_EQ(*running, fs::canonical(fake.helperExecutable));
  // The stored installation is built from the helper's bundle, so it has the helper role and
  // current() looks for the helper's tail in the reported path. A deletion mark left on that path
  // would make this lookup fail.
  AutomationInstallationLocation location(*AutomationInstallation::enclosingApp(fake.helper),
                                          [&running] { return std::optional(*running); });
  auto located = location.current();
  ASSERT_TRUE(located) << located.error().message;
  EXPECT_EQ(located->appURL(), installation.appURL());
}

TEST(AutomationInstallation, RequirementChecksTheBundleExecutableAndNamesItsIdentity) {
  const auto folder = test::makeTemporaryFolder("requirement");
  const auto fake = FakeInstallation::create(folder, true);
  auto helper = AutomationInstallation::requirement(fake.helper);
  ASSERT_TRUE(helper.hasValue()) << helper.error().message;
  // The requirement read from a single bundle must equal the one derived for the whole
  // installation, or the two ways of checking the helper would disagree.
  EXPECT_EQ(*helper, installationAt(fake.app).helperRequirement());
  EXPECT_EQ(AutomationInstallation::requirement(fake.broker).hasValue(), true);

  // One failure serves all the causes below, from a writable executable to a missing bundle.
  const auto invalid =
      denied("The installed Quillmark components do not have valid matching signatures.");
  // Three states of the same path follow in order: writable by the group, absent, and a directory.
  // The removal has to come before create_directory(), which needs the name to be free.
  fs::permissions(fake.appExecutable, fs::perms(0775));
  EXPECT_EQ(failureOf(AutomationInstallation::requirement(fake.app)), invalid);
  fs::remove(fake.appExecutable);
  EXPECT_EQ(failureOf(AutomationInstallation::requirement(fake.app)), invalid);
  fs::create_directory(fake.appExecutable);
  EXPECT_EQ(failureOf(AutomationInstallation::requirement(fake.app)), invalid);

  // The broker was accepted above. Its list is now written again without the bundle identifier, so
  // no identity can be named in a requirement, and the call must fail instead of returning a text
  // with a gap.
  KeyedValue anonymous = installationInfo("broker");
  std::erase_if(anonymous.asDictionary(),
                [](const auto& member) { return member.first == "CFBundleIdentifier"; });
  writeBundle(fake.broker, anonymous);
  EXPECT_EQ(failureOf(AutomationInstallation::requirement(fake.broker)), invalid);
  // Done last for the helper because the successful check above needs this property list.
  fs::remove(fake.helper / "Contents/Info.plist");
  EXPECT_EQ(failureOf(AutomationInstallation::requirement(fake.helper)), invalid);
  EXPECT_EQ(failureOf(AutomationInstallation::requirement(folder / "Missing.app")), invalid);
}

}  // namespace
}  // namespace quillmark
