#include "broker/HostState.h"
#include "broker/Lookup.h"
#include "broker/Registration.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <set>

namespace quillmark {
namespace {

const Uuid first = *Uuid::parse("11111111-1111-4111-8111-111111111111");
const Uuid second = *Uuid::parse("22222222-2222-4222-8222-222222222222");

// Processes are "alive" while their pid is in the set; every probe is counted.
struct Processes {
  std::set<pid_t> alive;
  std::atomic<int> probes = 0;

  HostState::ProcessProbe probe() {
    return [this](pid_t pid) {
      ++probes;
      return alive.contains(pid);
    };
  }
};

TEST(HostState, KeepsOneLiveHostAndLetsItsOwnConnectionReplaceIt) {
  Processes processes;
  processes.alive = {100, 200};
  HostState state(processes.probe());
  EXPECT_FALSE(state.host());

  EXPECT_EQ(state.registerHost(first, 100, "/run/a.socket"), std::nullopt);
  EXPECT_EQ(state.host(), (RegisteredHost{first, 100, "/run/a.socket"}));

  // The same connection again: its own endpoint is replaced, nothing probed.
  const int probesBefore = processes.probes;
  EXPECT_EQ(state.registerHost(first, 100, "/run/a2.socket"), std::nullopt);
  EXPECT_EQ(processes.probes, probesBefore);
  EXPECT_EQ(state.endpoint(), "/run/a2.socket");

  // Another connection while the registered process lives is refused.
  EXPECT_EQ(state.registerHost(second, 200, "/run/b.socket"),
            "Another instance of this Quillmark installation is already connected.");
  EXPECT_EQ(state.host(), (RegisteredHost{first, 100, "/run/a2.socket"}));

  // Once that process is gone, before its connection's end is reported, the
  // newcomer takes its place, and the late report leaves the newcomer alone.
  processes.alive.erase(100);
  EXPECT_EQ(state.registerHost(second, 200, "/run/b.socket"), std::nullopt);
  state.remove(first);
  EXPECT_EQ(state.host(), (RegisteredHost{second, 200, "/run/b.socket"}));

  state.remove(second);
  EXPECT_FALSE(state.host());
  EXPECT_EQ(state.endpoint(), std::nullopt);
}

TEST(HostState, ProbesWithSignalZeroByDefault) {
  HostState state;
  ASSERT_EQ(state.registerHost(first, ::getpid(), "/run/a.socket"), std::nullopt);
  // This process exists, so a second connection is refused.
  EXPECT_TRUE(state.registerHost(second, ::getpid(), "/run/b.socket").has_value());

  HostState gone;
  // No process has a pid this large (above the kernel's limit).
  ASSERT_EQ(gone.registerHost(first, 0x7fffffff, "/run/a.socket"), std::nullopt);
  EXPECT_EQ(gone.registerHost(second, ::getpid(), "/run/b.socket"), std::nullopt);
  EXPECT_EQ(gone.endpoint(), "/run/b.socket");
}

TEST(Registration, AcceptsOnlyTheContractVersionUnderItsOwnIdentity) {
  Processes processes;
  processes.alive = {100};
  auto state = std::make_shared<HostState>(processes.probe());
  Registration registration(state, first, 100);

  for (std::int64_t version : {0, 2, -1}) {
    EXPECT_EQ(registration.registerHost("/run/a.socket", version),
              "Update Quillmark and its assistant components together.")
        << version;
    EXPECT_FALSE(state->host()) << version;
  }
  EXPECT_EQ(registration.registerHost("/run/a.socket", 1), std::nullopt);
  EXPECT_EQ(state->host(), (RegisteredHost{first, 100, "/run/a.socket"}));
  // A wrong version leaves a registered host unchanged.
  EXPECT_EQ(registration.registerHost("/run/other.socket", 2),
            "Update Quillmark and its assistant components together.");
  EXPECT_EQ(state->endpoint(), "/run/a.socket");

  Registration other(state, second, 200);
  other.connectionEnded();
  EXPECT_TRUE(state->host());
  registration.connectionEnded();
  EXPECT_FALSE(state->host());
}

TEST(Lookup, AnswersTheEndpointOrTheReasonWithoutProbing) {
  Processes processes;
  auto state = std::make_shared<HostState>(processes.probe());
  const Lookup lookup(state);
  EXPECT_EQ(lookup.lookupHost(),
            (AutomationLookupReply{
                std::nullopt, "Open Quillmark and enable Assistant Connections in Settings."}));

  ASSERT_EQ(state->registerHost(first, 100, "/run/a.socket"), std::nullopt);
  // Process 100 is not alive, yet the lookup hands its endpoint out.
  EXPECT_EQ(lookup.lookupHost(), (AutomationLookupReply{"/run/a.socket", std::nullopt}));
  EXPECT_EQ(processes.probes, 0);
}

}  // namespace
}  // namespace quillmark
