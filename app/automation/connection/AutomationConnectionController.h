#pragma once

// The application's one owner of Assistant Connections. It keeps the switch,
// the access grant and the seven permissions in the settings' defaults, turns
// them into the workspace's access, and while the switch is on keeps the
// request listener open and registered with the broker, reconnecting every
// 2 s after the broker connection is lost. Everything runs on the main thread;
// every callback of a connection attempt carries the epoch it began in and is
// ignored once the epoch has moved on.

#include "app/automation/connection/AutomationConnectionServices.h"
#include "app/automation/workspace/AutomationAccess.h"
#include "platform/base/Expected.h"
#include "platform/coding/Uuid.h"
#include "platform/tasks/Task.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationInstallation.h"
#include "shared/automation/AutomationValue.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

class UserDefaults;

class AutomationConnectionController {
 public:
  static constexpr std::string_view enabledKey = "assistantConnectionsEnabled";
  static constexpr std::string_view grantKey = "assistantGrantID";
  static constexpr std::string_view permissionPrefix = "assistantPermission.";
  // The order in which flags are written, checked and reported.
  static constexpr std::array<std::string_view, 7> permissionNames = {
      "capture",    "existingDocuments", "editExistingDocuments", "clipboard", "finishDocuments",
      "fileExport", "preferences"};

  static constexpr std::string_view offText = "Assistant connections are off.";
  static constexpr std::string_view approvalText =
      "Quillmark's background service (a systemd user unit) is not enabled. Turn the "
      "connection off and on here to install it.";
  static constexpr std::string_view connectedText =
      "Connected. Local assistants can import, inspect and edit their images.";
  static constexpr std::string_view newGrantText =
      "Enable the connection here to create a new access grant.";
  static constexpr std::string_view notRecoveredText =
      "The private assistant workspace could not be recovered. Your native editor is unchanged.";
  // After the cause, where nothing could be recovered.
  static constexpr std::string_view retryRecoveryText =
      "Once that is mended, turn the connection off and on here to try again.";
  static constexpr std::string_view reconnectingText =
      "The assistant service disconnected. Reconnecting\u2026";
  static constexpr std::string_view unavailableText =
      "The assistant service interface is unavailable.";
  // Before and after the other installation's application bundle.
  static constexpr std::string_view otherInstallationText =
      "Another Quillmark installation is running and holds the assistant service: ";
  static constexpr std::string_view otherInstallationAdvice =
      ". Close it after saving your work; this installation then connects by itself.";
  static constexpr double reconnectDelaySeconds = 2;

  AutomationConnectionController(ConnectionWorkspace& workspace, UserDefaults& defaults,
                                 std::shared_ptr<AutomationConnectionServices> services);
  ~AutomationConnectionController();
  AutomationConnectionController(const AutomationConnectionController&) = delete;
  AutomationConnectionController& operator=(const AutomationConnectionController&) = delete;

  bool isEnabled() const;
  bool permission(std::string_view name) const;
  AutomationAccess access() const;
  bool hasFullControl() const;

  // After launch, whatever the switch says; failures end in the status.
  void start();
  void stop();
  // Throws AutomationFailure for the caller to show; a failed switch-on
  // stores nothing.
  void setEnabled(bool enabled);
  void grantFullControl();
  void setPermission(std::string_view name, bool value);

  AutomationValue diagnostics() const;

  const std::string& status() const { return m_status; }
  std::function<void()> onStatus;

  // Whether a broker registration connection is held.
  bool hasRegistration() const { return m_registration != nullptr; }

 private:
  void connect(const AutomationInstallation& installation);
  void connectionLost(const Uuid& epoch);
  void otherInstallationHolds(const std::filesystem::path& otherApp, const Uuid& epoch);
  // Drops the registration and connects again in 2 s.
  void reconnectLater();
  void registrationFinished(const std::optional<std::string>& error, const Uuid& epoch);
  void interfaceUnavailable(const Uuid& epoch);
  Task<> restore(Uuid epoch, Uuid grant);
  void showStatus(std::string_view text);
  void storeNewGrant();
  bool storedGrantIs(const Uuid& grant) const;

  ConnectionWorkspace& m_workspace;
  UserDefaults& m_defaults;
  std::shared_ptr<AutomationConnectionServices> m_services;
  std::shared_ptr<ConnectionListener> m_listener;
  std::unique_ptr<HostRegistration> m_registration;
  std::optional<TaskHandle<>> m_retry;
  Uuid m_epoch;
  std::string m_status;
  std::optional<AutomationInstallation> m_installation;
  // Callbacks scheduled for later hold this weakly: nothing happens once the
  // controller is gone.
  std::shared_ptr<AutomationConnectionController*> m_self;
};

}  // namespace quillmark
