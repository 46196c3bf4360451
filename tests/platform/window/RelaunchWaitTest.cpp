/*
 * Checks the wait a relaunched program makes for its predecessor, without real time passing except
 * in the last test. The wait sees time and processes only through the callbacks in
 * RelaunchWaitServices, so SimulatedProcess supplies a clock that moves when sleep is called and a
 * process whose life is measured on that clock. Tests read the decision, the probe count and the
 * simulated time afterwards. The argument parsing and the removal of the switch are checked
 * directly, with no services.
 */
#include "platform/window/RelaunchWait.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

// A simulated clock and a process that ends at a chosen time (or never).
struct SimulatedProcess {
  // Starts at the clock's epoch, so time_since_epoch() is the total time slept.
  std::chrono::steady_clock::time_point clock{};
  // Empty means the process never ends.
  std::optional<std::chrono::duration<double>> endsAfter;
  pid_t pid = 4242;
  int probes = 0;

  // The callbacks capture this, so the SimulatedProcess must outlive the services it returns.
  RelaunchWaitServices services() {
    RelaunchWaitServices services;
    services.ownProcess = 777;
    services.now = [this] { return clock; };
    services.sleep = [this](std::chrono::duration<double> step) {
      clock += std::chrono::duration_cast<std::chrono::steady_clock::duration>(step);
    };
    // The probe is counted before the identifier is compared, so asking about an unknown process
    // such as 99 still counts.
    services.processAlive = [this](pid_t probed) {
      ++probes;
      if (probed != pid) return false;
      // The comparison is strict: with endsAfter at 3s the process is already gone when the clock
      // reads exactly 3s.
      return !endsAfter || clock.time_since_epoch() < *endsAfter;
    };
    return services;
  }
};

struct ArgumentCase {
  std::vector<std::string> arguments;
  RelaunchDecision expected;
  // Whether the process must be looked up at all; rejected identifiers, including the program's
  // own 777, have to be turned down before any probe.
  bool probes;
};

TEST(RelaunchWait, ArgumentTable) {
  const std::vector<ArgumentCase> cases = {
      {{}, RelaunchDecision::start, false},
      {{"--automation-server"}, RelaunchDecision::start, false},
      {{"--permission-relaunch-after"}, RelaunchDecision::start, false},
      {{"--permission-relaunch-after", "0"}, RelaunchDecision::quit, false},
      {{"--permission-relaunch-after", "1"}, RelaunchDecision::quit, false},
      {{"--permission-relaunch-after", "-5"}, RelaunchDecision::quit, false},
      {{"--permission-relaunch-after", "abc"}, RelaunchDecision::quit, false},
      {{"--permission-relaunch-after", ""}, RelaunchDecision::quit, false},
      {{"--permission-relaunch-after", "+"}, RelaunchDecision::quit, false},
      {{"--permission-relaunch-after", " 12"}, RelaunchDecision::quit, false},
      {{"--permission-relaunch-after", "2147483648"}, RelaunchDecision::quit, false},
      {{"--permission-relaunch-after", "777"}, RelaunchDecision::quit, false},
      // A process that does not exist: no wait.
      {{"--permission-relaunch-after", "99"}, RelaunchDecision::start, true},
      // Only the first switch counts.
      {{"--permission-relaunch-after", "99", "--permission-relaunch-after", "0"},
       RelaunchDecision::start,
       true},
  };
  for (const ArgumentCase& row : cases) {
    SimulatedProcess process;
    std::string shown;
    for (const auto& argument : row.arguments) shown += "[" + argument + "]";
    EXPECT_EQ(waitForRelaunch(row.arguments, process.services()), row.expected) << shown;
    EXPECT_EQ(process.probes > 0, row.probes) << shown;
    // No row may sleep, not even the one that probes, because 99 is gone at the first look.
    EXPECT_EQ(process.clock.time_since_epoch(), 0s) << shown;
  }
}

TEST(RelaunchWait, TheSwitchAndItsIdentifierAreNotLeftToTheProgram) {
  using Arguments = std::vector<std::string>;
  // Removal does not depend on the identifier being acceptable: "1" makes the wait quit, yet it is
  // taken out here with its switch.
  const std::pair<Arguments, Arguments> cases[] = {
      {{}, {}},
      {{"picture.png"}, {"picture.png"}},
      {{"--permission-relaunch-after", "4242"}, {}},
      {{"--permission-relaunch-after"}, {}},
      {{"a.png", "--permission-relaunch-after", "4242", "b.png"}, {"a.png", "b.png"}},
      // Only the first switch is the wait's.
      {{"--permission-relaunch-after", "1", "--permission-relaunch-after", "2"},
       {"--permission-relaunch-after", "2"}},
  };
  for (const auto& [given, left] : cases) EXPECT_EQ(withoutRelaunchSwitch(given), left);
}

TEST(RelaunchWait, ParsesSignedThirtyTwoBitDecimals) {
  EXPECT_EQ(parseProcessIdentifier("+123"), 123);
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so negating that
  // literal would give a wider type.
  EXPECT_EQ(parseProcessIdentifier("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(parseProcessIdentifier("2147483647"), 2147483647);
  EXPECT_EQ(parseProcessIdentifier("-2147483649"), std::nullopt);
  EXPECT_EQ(parseProcessIdentifier("99999999999999999999"), std::nullopt);
  EXPECT_EQ(parseProcessIdentifier("12a"), std::nullopt);
  EXPECT_EQ(parseProcessIdentifier("-"), std::nullopt);
}

TEST(RelaunchWait, StartsWithinOnePollOfTheOldProcessEnding) {
  SimulatedProcess process;
  process.endsAfter = 3s;
  EXPECT_EQ(waitForRelaunch({"--permission-relaunch-after", "4242"}, process.services()),
            RelaunchDecision::start);
  const auto waited = std::chrono::duration<double>(process.clock.time_since_epoch());
  EXPECT_GE(waited.count(), 3.0);
  // Allows one poll of 0.05 s past the end, plus a sliver for floating-point rounding.
  EXPECT_LE(waited.count(), 3.0 + 0.05 + 1e-9);
}

TEST(RelaunchWait, GivesUpAfterTwelveSecondsWhileTheOldProcessLives) {
  // endsAfter stays empty, so only the time limit can end this wait.
  SimulatedProcess process;
  EXPECT_EQ(waitForRelaunch({"--permission-relaunch-after", "+4242"}, process.services()),
            RelaunchDecision::quit);
  const auto waited = std::chrono::duration<double>(process.clock.time_since_epoch());
  EXPECT_GE(waited.count(), 12.0);
  EXPECT_LE(waited.count(), 12.0 + 0.05 + 1e-9);
}

TEST(RelaunchWait, SystemServicesSeeALivingProcess) {
  // Uses the real services; the test's own process is the one certain to be alive.
  const RelaunchWaitServices services = RelaunchWaitServices::system();
  EXPECT_TRUE(services.processAlive(services.ownProcess));
}

}  // namespace
}  // namespace quillmark
