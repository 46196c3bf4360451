/*
 * Lets a test drive the connection controller without a real installation, broker or systemd. The
 * test sets results and failures on one FakeServices, runs the controller against it, then reads
 * back the counters and records. Agents keep no state: each one works on the FakeServices that
 * made it, so a status set through one agent is seen by the next. Listeners and registrations are
 * held both by the caller and by the fake, so they can still be inspected after the caller lets
 * go. FakeWorkspace is separate and records configurations and restorations.
 */
#pragma once

// Fakes of everything the connection controller reaches: the installation,
// the component checks, the launch agent, the listener, the broker
// registrations and the workspace. Each records what was asked of it.

#include "app/automation/connection/AutomationConnectionServices.h"
#include "platform/tasks/Sleep.h"
#include "shared/automation/LaunchStoppedStore.h"
#include "tests/shared/automation/FakeInstallation.h"
#include "tests/support/TestSupport.h"

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillmark::test {

class FakeLaunchStopped final : public LaunchStoppedStore {
 public:
  bool readFlag(const std::string& suite, const std::string& key) override {
    // A flag nobody wrote reads as false, and reading it adds that entry to the map. Count changes
    // with writes, not with the size of flags.
    return flags[suite + "|" + key];
  }
  void writeFlag(const std::string& suite, const std::string& key, bool value) override {
    // Suite and key are joined with a bar, so suite "a" and key "b" are stored under "a|b"; a test
    // that looks into flags has to use that form.
    flags[suite + "|" + key] = value;
    ++writes;
  }
  std::map<std::string, bool> flags;
  int writes = 0;
};

struct FakeListener final : ConnectionListener {
  std::filesystem::path endpoint() const override { return "/run/fake/app.socket"; }
  // Only marks the listener; the endpoint stays the same after stopping.
  void stop() override { stopped = true; }
  bool stopped = false;
};

// The test's view of one registration. It keeps the events passed at opening, so a test can get at
// them later through the services.
struct FakeRegistration {
  HostRegistrationEvents events;
  std::filesystem::path endpoint;
  std::int64_t version = 0;
  bool invalidated = false;
};

class FakeHostRegistration final : public HostRegistration {
 public:
  explicit FakeHostRegistration(std::shared_ptr<FakeRegistration> record)
      : m_record(std::move(record)) {}
  // Dropping the registration without this call leaves the flag false, so a test can tell an
  // explicit invalidation from mere destruction.
  void invalidate() override { m_record->invalidated = true; }

 private:
  std::shared_ptr<FakeRegistration> m_record;
};

class FakeAgent;

class FakeServices final : public AutomationConnectionServices {
 public:
  explicit FakeServices(const std::filesystem::path& folder)
      : files(FakeInstallation::create(folder)) {}

  Expected<AutomationInstallation, AutomationFailure> installation() override {
    // Failed lookups count as well. Nothing is cached: a successful call builds the installation
    // again from the same files.
    ++installationLookups;
    if (installationFailure) return unexpected(*installationFailure);
    return AutomationInstallation::make(files.app);
  }
  void checkComponent(const std::filesystem::path& bundle) override {
    // Recorded before the failure is thrown, so checked also lists the component that failed.
    // Paths match as spelled, without a look at the disk.
    checked.push_back(bundle);
    if (auto found = componentFailures.find(bundle); found != componentFailures.end()) {
      throw found->second;
    }
  }
  std::unique_ptr<LaunchAgent> launchAgent(const AutomationInstallation&) override;
  std::vector<std::string> arguments() override { return processArguments; }
  LaunchStoppedStore& launchStoppedStore() override { return launchStopped; }
  Expected<std::shared_ptr<ConnectionListener>, std::string> openListener(
      const AutomationInstallation&, AutomationRequestHandler) override {
    // A failed opening adds nothing to listeners. The request handler is dropped, so a test cannot
    // send requests through this listener.
    if (listenerFailure) return unexpected(*listenerFailure);
    listeners.push_back(std::make_shared<FakeListener>());
    return std::shared_ptr<ConnectionListener>(listeners.back());
  }
  std::unique_ptr<HostRegistration> openRegistration(const AutomationInstallation&,
                                                     const std::filesystem::path& endpoint,
                                                     std::int64_t version,
                                                     HostRegistrationEvents events) override {
    // The version here is the parameter, which hides the member of the same name that appVersion()
    // returns.
    auto record = std::make_shared<FakeRegistration>(
        FakeRegistration{std::move(events), endpoint, version, false});
    registrations.push_back(record);
    return std::make_unique<FakeHostRegistration>(record);
  }
  std::optional<std::string> appVersion() override { return version; }
  bool isWebsiteEdition() override { return website; }
  std::string operatingSystemVersion() override { return "Debian GNU/Linux 12 (bookworm)"; }

  // The newest registration, or null while none has been opened.
  std::shared_ptr<FakeRegistration> lastRegistration() const {
    return registrations.empty() ? nullptr : registrations.back();
  }

  FakeInstallation files;
  int installationLookups = 0;
  std::optional<AutomationFailure> installationFailure;
  std::vector<std::filesystem::path> checked;
  std::map<std::filesystem::path, AutomationFailure> componentFailures;
  // Starts as enabled; a test that needs an unregistered agent must set this first.
  LaunchAgentStatus agentStatus = LaunchAgentStatus::enabled;
  // What the agent reports once registered (approval may still be pending).
  LaunchAgentStatus statusAfterRegistering = LaunchAgentStatus::enabled;
  // Makes both registering and renewing throw, and stays in force until the test clears it.
  std::optional<AutomationFailure> registerFailure;
  std::optional<AutomationFailure> unregisterFailure;
  int agentRegistrations = 0;
  int agentUnregistrations = 0;
  // Whether the agent's files are another build's, which a renewal takes over.
  bool agentRenewable = false;
  int agentRenewals = 0;
  std::vector<std::string> processArguments{"Quillmark"};
  FakeLaunchStopped launchStopped;
  std::optional<std::string> listenerFailure;
  std::vector<std::shared_ptr<FakeListener>> listeners;
  std::vector<std::shared_ptr<FakeRegistration>> registrations;
  std::optional<std::string> version = "1.0.0";
  bool website = true;
};

class FakeAgent final : public LaunchAgent {
 public:
  explicit FakeAgent(FakeServices& services) : m_services(services) {}
  LaunchAgentStatus status() override { return m_services.agentStatus; }
  void registerAgent() override {
    // Counted before the failure, so refused attempts show in the counter while the status stays
    // as it was.
    ++m_services.agentRegistrations;
    if (m_services.registerFailure) throw *m_services.registerFailure;
    m_services.agentStatus = m_services.statusAfterRegistering;
  }
  bool renewAgent() override {
    // With nothing to renew, neither the counter nor the status moves.
    if (!m_services.agentRenewable) return false;
    ++m_services.agentRenewals;
    if (m_services.registerFailure) throw *m_services.registerFailure;
    // Cleared only on success: after a failed renewal the agent is still renewable, and the next
    // attempt counts again.
    m_services.agentRenewable = false;
    m_services.agentStatus = m_services.statusAfterRegistering;
    return true;
  }
  void unregisterAgent() override {
    ++m_services.agentUnregistrations;
    if (m_services.unregisterFailure) throw *m_services.unregisterFailure;
    m_services.agentStatus = LaunchAgentStatus::notRegistered;
  }

 private:
  FakeServices& m_services;
};

// Defined down here because make_unique needs the complete FakeAgent, which in turn uses the
// members of FakeServices.
inline std::unique_ptr<LaunchAgent> FakeServices::launchAgent(const AutomationInstallation&) {
  return std::make_unique<FakeAgent>(*this);
}

class FakeWorkspace final : public ConnectionWorkspace {
 public:
  struct Configuration {
    AutomationAccess access;
    std::optional<Uuid> grant;
  };

  void configure(const AutomationAccess& access, const std::optional<Uuid>& grant) override {
    configurations.push_back({access, grant});
  }
  Task<> restoreFromJournal() override {
    // Counted before the pause, while restoreFails is read after it. A test can thus see a
    // restoration under way and still decide how it ends.
    ++restorations;
    // Takes a second of the test clock, so that a test can act meanwhile.
    co_await sleepFor(durationFromSeconds(1), CancellationToken());
    if (restoreFails) throw std::runtime_error("journal unreadable");
  }
  AutomationRequestHandler requestHandler() override { return {}; }
  AutomationValue diagnosticSnapshot() const override {
    // Fixed values of an idle workspace; configurations and restorations do not change them.
    return AutomationValue(AutomationValue::Object{{"active_requests", 0},
                                                   {"documents", 0},
                                                   {"interrupted_operations", 0},
                                                   {"receipts", 0},
                                                   {"recovery_required", false},
                                                   {"request_timings", AutomationValue::Object{}},
                                                   {"stages", 0}});
  }

  std::vector<Configuration> configurations;
  int restorations = 0;
  bool restoreFails = false;
};

}  // namespace quillmark::test
