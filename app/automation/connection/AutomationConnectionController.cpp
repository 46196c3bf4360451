/*
 * Turns the stored switch, grant and permissions into a live connection between the workspace and
 * the broker, and shows each outcome as a status text. start() checks the installation and the
 * launch agent and calls connect(), which opens the listener and then a registration whose events
 * come back to the handlers here. A successful registration leads to the journal's recovery in
 * restore(), while a loss goes through reconnectLater() and back to connect(). Changes to the
 * settings call stop() before they write, and a connection is started again only afterwards.
 */
#include "app/automation/connection/AutomationConnectionController.h"

#include "platform/coding/KeyedValue.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Logger.h"
#include "platform/tasks/Clock.h"
#include "platform/tasks/Sleep.h"
#include "shared/automation/AutomationContract.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace quillmark {

namespace {

// "capture" becomes "assistantPermission.capture".
std::string permissionKey(std::string_view name) {
  return std::string(AutomationConnectionController::permissionPrefix) + std::string(name);
}

bool isPermissionName(std::string_view name) {
  const auto& names = AutomationConnectionController::permissionNames;
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

AutomationConnectionController::AutomationConnectionController(
    ConnectionWorkspace& workspace, UserDefaults& defaults,
    std::shared_ptr<AutomationConnectionServices> services)
    : m_workspace(workspace),
      m_defaults(defaults),
      m_services(std::move(services)),
      m_epoch(Uuid::random()),
      m_status(offText),
      m_self(std::make_shared<AutomationConnectionController*>(this)) {}

AutomationConnectionController::~AutomationConnectionController() {
  // Goes first, so that events set off by the calls below find no controller to act on.
  m_self.reset();
  if (m_retry) m_retry->cancel();
  if (m_listener) m_listener->stop();
  if (m_registration) m_registration->invalidate();
}

bool AutomationConnectionController::isEnabled() const {
  return m_defaults.boolForKey(enabledKey);
}

bool AutomationConnectionController::permission(std::string_view name) const {
  return m_defaults.boolForKey(permissionKey(name));
}

// Each flag is copied by name, so a permission added to permissionNames also needs a line here, or
// the workspace never learns of it.
AutomationAccess AutomationConnectionController::access() const {
  AutomationAccess value;
  value.enabled = isEnabled();
  value.capture = permission("capture");
  value.existingDocuments = permission("existingDocuments");
  value.editExistingDocuments = permission("editExistingDocuments");
  value.finishDocuments = permission("finishDocuments");
  value.clipboard = permission("clipboard");
  value.fileExport = permission("fileExport");
  value.preferences = permission("preferences");
  return value;
}

bool AutomationConnectionController::hasFullControl() const {
  return std::all_of(permissionNames.begin(), permissionNames.end(),
                     [this](std::string_view name) { return permission(name); });
}

void AutomationConnectionController::showStatus(std::string_view text) {
  m_status = std::string(text);
  if (onStatus) onStatus();
}

// A new grant makes storedGrantIs() fail for a recovery still running under the old one. Every
// caller has called stop() before it.
void AutomationConnectionController::storeNewGrant() {
  m_defaults.set(grantKey, KeyedValue(Uuid::random().string()));
}

bool AutomationConnectionController::storedGrantIs(const Uuid& grant) const {
  const auto stored = m_defaults.stringForKey(grantKey);
  return stored && *stored == grant.string();
}

void AutomationConnectionController::start() {
  if (!isEnabled()) return;
  auto installation = m_services->installation();
  if (!installation) {
    showStatus(installation.error().message);
    return;
  }
  // Kept for reconnectLater(), whose task connects without looking the installation up again.
  m_installation = *installation;
  const auto arguments = m_services->arguments();
  // A start by the MCP helper leaves the user's stop in place.
  if (std::find(arguments.begin(), arguments.end(), "--automation-server") == arguments.end()) {
    installation->setLaunchStopped(false, m_services->launchStoppedStore());
  }
  auto agent = m_services->launchAgent(*installation);
  if (agent->status() == LaunchAgentStatus::notRegistered) {
    // After an upgrade the units still name the build that wrote them.
    try {
      agent->renewAgent();
    } catch (const AutomationFailure& failure) {
      showStatus(failure.message);
      return;
    }
  }
  // Asked again because renewAgent() may have changed the answer. Any status but enabled ends with
  // the approval text, and no retry is scheduled.
  if (agent->status() == LaunchAgentStatus::enabled) {
    connect(*installation);
  } else {
    showStatus(approvalText);
  }
}

void AutomationConnectionController::connect(const AutomationInstallation& installation) {
  // A held registration means that an attempt is under way or has succeeded, so a second start()
  // does not open another.
  if (m_registration || !isEnabled()) return;
  // reconnectLater() keeps the listener, so a new registration offers the broker the same endpoint
  // as before. It is closed only by stop() or the destructor.
  if (!m_listener) {
    auto listener = m_services->openListener(installation, m_workspace.requestHandler());
    if (!listener) {
      showStatus(listener.error());
      return;
    }
    m_listener = *listener;
  }
  // The broker may hand our endpoint to a helper before its answer to the
  // registration reaches us: the workspace takes the stored grant now, so
  // that such a request is told to wait for the journal's recovery rather
  // than refused as if the switch were off.
  const auto text = m_defaults.stringForKey(grantKey);
  // A grant that is absent or does not parse leaves the workspace as it is; registrationFinished()
  // then reports it.
  if (const auto grant = text ? Uuid::parse(*text) : std::nullopt) {
    m_workspace.configure(access(), *grant);
  }
  const Uuid epoch = m_epoch;
  std::weak_ptr<AutomationConnectionController*> weak = m_self;
  HostRegistrationEvents events{
      .lost =
          [weak, epoch] {
            if (auto self = weak.lock()) (*self)->connectionLost(epoch);
          },
      .finished =
          [weak, epoch](std::optional<std::string> error) {
            if (auto self = weak.lock()) (*self)->registrationFinished(error, epoch);
          },
      .unavailable =
          [weak, epoch] {
            if (auto self = weak.lock()) (*self)->interfaceUnavailable(epoch);
          },
      .otherInstallation =
          [weak, epoch](std::filesystem::path otherApp) {
            if (auto self = weak.lock()) (*self)->otherInstallationHolds(otherApp, epoch);
          },
  };
  m_registration = m_services->openRegistration(installation, m_listener->endpoint(),
                                                AutomationContract::version, std::move(events));
}

void AutomationConnectionController::interfaceUnavailable(const Uuid& epoch) {
  // The connection stays held: another attempt would meet the same service.
  if (epoch != m_epoch || !isEnabled()) return;
  showStatus(unavailableText);
}

void AutomationConnectionController::registrationFinished(const std::optional<std::string>& error,
                                                          const Uuid& epoch) {
  if (epoch != m_epoch || !isEnabled()) return;
  if (error) {
    // Set without showStatus(), so that onStatus runs after the registration is gone and an
    // observer asking hasRegistration() gets false.
    m_status = *error;
    // The epoch stays, so this connection's invalidation is handled as a loss.
    if (m_registration) m_registration->invalidate();
    m_registration.reset();
    if (onStatus) onStatus();
    return;
  }
  const auto text = m_defaults.stringForKey(grantKey);
  const auto grant = text ? Uuid::parse(*text) : std::nullopt;
  // Without a usable grant the workspace is not configured here, but the registration stays held.
  if (!grant) {
    showStatus(newGrantText);
    return;
  }
  m_workspace.configure(access(), *grant);
  // A task of its own, so that this handler need not wait for the journal. The weak pointer is
  // tested before `this` is used, as the controller may be gone by then.
  auto task = startTask([this, weak = std::weak_ptr(m_self), epoch, grant = *grant]() -> Task<> {
    if (!weak.lock()) co_return;
    co_await restore(epoch, grant);
  });
  (void)task;
}

// The epoch and the grant are taken by value because references to the caller's could dangle once
// the co_await has suspended.
Task<> AutomationConnectionController::restore(Uuid epoch, Uuid grant) {
  std::weak_ptr<AutomationConnectionController*> weak = m_self;
  bool restored = true;
  std::string cause;
  try {
    co_await m_workspace.restoreFromJournal();
  } catch (const std::exception& failure) {
    restored = false;
    cause = failure.what();
  } catch (...) {
    restored = false;
  }
  // Anything may have changed while the journal was read.
  if (!weak.lock()) co_return;
  // A new epoch means that stop() or a reconnection has since set its own status and access, which
  // the outcome of this older recovery must not overwrite.
  if (epoch != m_epoch || !isEnabled() || !storedGrantIs(grant)) co_return;
  if (restored) {
    showStatus(connectedText);
  } else {
    // Takes back the access and the grant given before the recovery. The registration and the
    // stored switch stay as they are.
    m_workspace.configure(AutomationAccess{}, std::nullopt);
    // Records that cannot be read were set aside already: what is left is a
    // cause of the folder's own, named so that the user can mend it.
    std::string status(notRecoveredText);
    // A cause "Disk is full" adds " Disk is full."; one that already ends in a full stop gets no
    // second. An exception of a type outside std::exception leaves the cause empty, and the
    // sentence is left out.
    if (!cause.empty()) status += " " + cause + (cause.ends_with('.') ? "" : ".");
    status += " ";
    status += retryRecoveryText;
    showStatus(status);
  }
}

void AutomationConnectionController::connectionLost(const Uuid& epoch) {
  // A failed reply and the invalidation can both report the same loss. The first renews the epoch
  // in reconnectLater(), so the second ends here and does not restart the delay.
  if (epoch != m_epoch || !isEnabled()) return;
  reconnectLater();
  showStatus(reconnectingText);
}

void AutomationConnectionController::otherInstallationHolds(const std::filesystem::path& otherApp,
                                                            const Uuid& epoch) {
  if (epoch != m_epoch || !isEnabled()) return;
  // Tried again every 2 s like a lost connection, so that this installation
  // connects once the other has quit; the status keeps naming the conflict
  // meanwhile.
  reconnectLater();
  std::string text(otherInstallationText);
  text += otherApp.string();
  text += otherInstallationAdvice;
  // Each retry that meets the same conflict builds the same text, so the comparison logs it once
  // rather than every 2 s.
  if (text != m_status) {
    Logger("Automation")
        .notice("Assistant Connections wait for another installation: {}", otherApp.string());
  }
  showStatus(text);
}

void AutomationConnectionController::reconnectLater() {
  // Renewed before the invalidation, so that a loss reported by it carries the old epoch and does
  // not lead back here.
  m_epoch = Uuid::random();
  if (m_registration) m_registration->invalidate();
  m_registration.reset();
  if (m_retry) m_retry->cancel();
  std::weak_ptr<AutomationConnectionController*> weak = m_self;
  m_retry = startTask([weak](CancellationToken token) -> Task<> {
    // A sleep that throws ends the retry. The token is tested again afterwards for a cancellation
    // that came just as the sleep ended.
    try {
      co_await sleepFor(durationFromSeconds(reconnectDelaySeconds), token);
    } catch (...) {
      co_return;
    }
    if (token.isCancelled()) co_return;
    auto self = weak.lock();
    if (!self) co_return;
    AutomationConnectionController& controller = **self;
    if (!controller.isEnabled() || !controller.m_installation) co_return;
    const AutomationInstallation installation = *controller.m_installation;
    controller.connect(installation);
  });
}

// Takes the connection down but leaves the stored switch alone, which is how setPermission() knows
// whether to start again.
void AutomationConnectionController::stop() {
  m_epoch = Uuid::random();
  if (m_retry) m_retry->cancel();
  m_retry.reset();
  // Access is withdrawn before the listener closes, so a request arriving in between meets a
  // workspace without a grant.
  m_workspace.configure(AutomationAccess{}, std::nullopt);
  if (m_listener) m_listener->stop();
  m_listener.reset();
  if (m_registration) m_registration->invalidate();
  m_registration.reset();
  showStatus(offText);
}

// Leaves the connection stopped and the switch unchanged; setEnabled() stores the switch and
// starts afterwards.
void AutomationConnectionController::grantFullControl() {
  stop();
  for (const auto name : permissionNames) m_defaults.set(permissionKey(name), KeyedValue(true));
  storeNewGrant();
}

void AutomationConnectionController::setEnabled(bool enabled) {
  if (enabled) {
    auto installation = m_services->installation();
    if (!installation) throw installation.error();
    // All three bundles must pass before the agent is registered; the first failure leaves by its
    // exception.
    for (const auto& bundle :
         {installation->appURL(), installation->helperURL(), installation->brokerURL()}) {
      m_services->checkComponent(bundle);
    }
    auto agent = m_services->launchAgent(*installation);
    if (agent->status() != LaunchAgentStatus::enabled) agent->registerAgent();
    // Nothing is stored before this point, so a failure above changes nothing.
    grantFullControl();
    m_defaults.set(enabledKey, KeyedValue(true));
    start();
    return;
  }
  // The switch is stored before the service is touched, so it stays off even when the installation
  // is not found or unregisterAgent() throws.
  stop();
  m_defaults.set(enabledKey, KeyedValue(false));
  storeNewGrant();
  auto installation = m_services->installation();
  if (!installation) return;
  auto agent = m_services->launchAgent(*installation);
  if (agent->status() != LaunchAgentStatus::notRegistered) agent->unregisterAgent();
}

void AutomationConnectionController::setPermission(std::string_view name, bool value) {
  // An unknown name or an unchanged value ends here, so that a needless call neither drops a
  // working connection nor replaces its grant.
  if (!isPermissionName(name) || permission(name) == value) return;
  stop();
  m_defaults.set(permissionKey(name), KeyedValue(value));
  storeNewGrant();
  if (isEnabled()) start();
}

AutomationValue AutomationConnectionController::diagnostics() const {
  AutomationValue::Object permissions;
  for (const auto name : permissionNames) {
    permissions.emplace(std::string(name), AutomationValue(permission(name)));
  }
  AutomationValue::Object report;
  report.emplace("api_version", AutomationValue(AutomationContract::version));
  report.emplace("app_version", AutomationValue(m_services->appVersion().value_or("unknown")));
  report.emplace(
      "edition",
      AutomationValue(std::string(m_services->isWebsiteEdition() ? "website" : "app_store")));
  report.emplace("macos_version", AutomationValue(m_services->operatingSystemVersion()));
  report.emplace("enabled", AutomationValue(isEnabled()));
  // True whenever a registration object is held, also while the broker has yet to answer.
  report.emplace("service_connection_present", AutomationValue(m_registration != nullptr));
  report.emplace("permissions", AutomationValue(std::move(permissions)));
  report.emplace("workspace", m_workspace.diagnosticSnapshot());
  return AutomationValue(std::move(report));
}

}  // namespace quillmark
