#pragma once

// What the connection controller needs of the system, as interfaces: the
// installation and its component checks, the broker's launch agent, the
// request listener, the registration with the broker's host service and the
// workspace that serves requests. The real ones live in
// AutomationConnectionPlatform; tests give fakes.

#include "app/automation/workspace/AutomationAccess.h"
#include "platform/base/Expected.h"
#include "platform/coding/Uuid.h"
#include "platform/tasks/Task.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationInstallation.h"
#include "shared/automation/AutomationRequestHandler.h"
#include "shared/automation/AutomationValue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

class AutomationWorkspace;
class LaunchStoppedStore;

enum class LaunchAgentStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

// The broker as a service the user's session starts on demand.
class LaunchAgent {
 public:
  virtual ~LaunchAgent() = default;
  virtual LaunchAgentStatus status() = 0;
  // Both throw AutomationFailure.
  virtual void registerAgent() = 0;
  virtual void unregisterAgent() = 0;
  // Registers again, for this build, an agent that another build of ours
  // left registered; false when there is none. Throws AutomationFailure.
  virtual bool renewAgent() = 0;
};

// The application's request endpoint while connections are on.
class ConnectionListener {
 public:
  virtual ~ConnectionListener() = default;
  virtual std::filesystem::path endpoint() const = 0;
  // Stops accepting and ends every helper connection.
  virtual void stop() = 0;
};

// What one registration attempt reports, always on the main thread. Any
// number of `lost` calls may come for one attempt (the controller's epoch
// makes all but the first harmless).
struct HostRegistrationEvents {
  // The connection ended, was interrupted or could not be made.
  std::function<void()> lost;
  // The broker answered: no text means registered, else its refusal.
  std::function<void(std::optional<std::string> error)> finished;
  // The service speaks another interface than ours.
  std::function<void()> unavailable;
  // The services are held by the broker of another Quillmark installation
  // (the application bundle given) whose application is running: nothing is
  // connected, and that broker is left alone.
  std::function<void(std::filesystem::path otherApp)> otherInstallation;
};

// One connection to the broker's host service.
class HostRegistration {
 public:
  virtual ~HostRegistration() = default;
  virtual void invalidate() = 0;
};

// The workspace as the controller uses it.
class ConnectionWorkspace {
 public:
  virtual ~ConnectionWorkspace() = default;
  virtual void configure(const AutomationAccess& access, const std::optional<Uuid>& grant) = 0;
  virtual Task<> restoreFromJournal() = 0;
  virtual AutomationRequestHandler requestHandler() = 0;
  virtual AutomationValue diagnosticSnapshot() const = 0;
};

// The application's workspace behind that interface; it must outlive the
// adapter.
std::unique_ptr<ConnectionWorkspace> connectionWorkspace(AutomationWorkspace& workspace);

class AutomationConnectionServices {
 public:
  virtual ~AutomationConnectionServices() = default;

  // The installation of the running application.
  virtual Expected<AutomationInstallation, AutomationFailure> installation() = 0;
  // What stands in for a component's signature check; throws AutomationFailure.
  virtual void checkComponent(const std::filesystem::path& bundle) = 0;
  virtual std::unique_ptr<LaunchAgent> launchAgent(const AutomationInstallation& installation) = 0;
  // The process's argument list.
  virtual std::vector<std::string> arguments() = 0;
  virtual LaunchStoppedStore& launchStoppedStore() = 0;
  // Failure: its description.
  virtual Expected<std::shared_ptr<ConnectionListener>, std::string> openListener(
      const AutomationInstallation& installation, AutomationRequestHandler handler) = 0;
  // Connects to the host service and sends the registration once the broker
  // is admitted; everything after this call comes as events.
  virtual std::unique_ptr<HostRegistration> openRegistration(
      const AutomationInstallation& installation, const std::filesystem::path& endpoint,
      std::int64_t version, HostRegistrationEvents events) = 0;

  // For the diagnostics report: the application's short version string, and
  // whether this is the website edition.
  virtual std::optional<std::string> appVersion() = 0;
  virtual bool isWebsiteEdition() = 0;
  virtual std::string operatingSystemVersion() = 0;
};

}  // namespace quillmark
