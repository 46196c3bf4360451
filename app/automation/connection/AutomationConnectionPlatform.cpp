/*
 * Supplies what the connection controller needs from the system: adapters over the workspace, the
 * listener and the IPC connection, and lookups of the installation, launch agent and version. The
 * main path is openRegistration(), which connects to the broker's socket, replaces or starts a
 * broker itself when there is no systemd user manager, and then sends the registration request.
 * Its outcome is not returned but reported through the HostRegistrationEvents, which post() hands
 * to the main thread.
 */
#include "app/automation/connection/AutomationConnectionPlatform.h"

#include "app/automation/connection/BrokerProcess.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "platform/coding/KeyedValue.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/ipc/IpcConnection.h"
#include "platform/ipc/IpcSocketPaths.h"
#include "platform/ipc/PeerCredentials.h"
#include "platform/ipc/SocketListener.h"
#include "platform/log/Logger.h"
#include "platform/tasks/MainThread.h"
#include "shared/automation/AutomationAppListener.h"
#include "shared/automation/AutomationBundle.h"
#include "shared/automation/AutomationProtocols.h"
#include "shared/automation/AutomationServiceHolder.h"
#include "shared/automation/LaunchStoppedStore.h"

#include <QCoreApplication>
#include <QStringList>
#include <QSysInfo>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

extern char** environ;

namespace quillmark {

namespace fs = std::filesystem;

namespace {

// Holds only a reference, so the AutomationWorkspace must outlive the adapter.
class WorkspaceAdapter final : public ConnectionWorkspace {
 public:
  explicit WorkspaceAdapter(AutomationWorkspace& workspace) : m_workspace(workspace) {}
  void configure(const AutomationAccess& access, const std::optional<Uuid>& grant) override {
    m_workspace.configure(access, grant);
  }
  Task<> restoreFromJournal() override { return m_workspace.restoreFromJournal(); }
  AutomationRequestHandler requestHandler() override { return m_workspace.requestHandler(); }
  AutomationValue diagnosticSnapshot() const override { return m_workspace.diagnosticSnapshot(); }

 private:
  AutomationWorkspace& m_workspace;
};

class ListenerAdapter final : public ConnectionListener {
 public:
  explicit ListenerAdapter(std::shared_ptr<AutomationAppListener> listener)
      : m_listener(std::move(listener)) {}
  fs::path endpoint() const override { return m_listener->endpoint(); }
  void stop() override { m_listener->stop(); }

 private:
  std::shared_ptr<AutomationAppListener> m_listener;
};

// A null connection stands for an attempt that failed at once: invalidate() then does nothing, and
// the caller learns of the failure through an event.
class SocketHostRegistration final : public HostRegistration {
 public:
  explicit SocketHostRegistration(std::shared_ptr<IpcConnection> connection)
      : m_connection(std::move(connection)) {}
  // Releasing the object is enough to end the connection. The controller also calls invalidate()
  // before its reset(), so the connection's own invalidate() can be called twice.
  ~SocketHostRegistration() override { invalidate(); }
  void invalidate() override {
    if (m_connection) m_connection->invalidate();
  }

 private:
  std::shared_ptr<IpcConnection> m_connection;
};

// An event may be left empty and is then dropped. IPC callbacks pass through here so that the
// controller's state is touched on the main thread.
void post(std::function<void()> event) {
  if (event) runOnMainThread(std::move(event));
}

class DefaultsLaunchStoppedStore final : public LaunchStoppedStore {
 public:
  // A suite name that is not valid reads as false, and writeFlag() ignores it, so neither reaches
  // UserDefaults::shared() with it.
  bool readFlag(const std::string& suite, const std::string& key) override {
    if (!UserDefaults::isValidSuiteName(suite)) return false;
    return UserDefaults::shared(suite).boolForKey(key);
  }
  void writeFlag(const std::string& suite, const std::string& key, bool value) override {
    if (!UserDefaults::isValidSuiteName(suite)) return;
    UserDefaults& defaults = UserDefaults::shared(suite);
    defaults.set(key, KeyedValue(value));
    (void)defaults.synchronize();
  }
};

}  // namespace

std::unique_ptr<LaunchStoppedStore> defaultsLaunchStoppedStore() {
  return std::make_unique<DefaultsLaunchStoppedStore>();
}

std::unique_ptr<ConnectionWorkspace> connectionWorkspace(AutomationWorkspace& workspace) {
  return std::make_unique<WorkspaceAdapter>(workspace);
}

AutomationConnectionPlatform::AutomationConnectionPlatform(
    AutomationConnectionPlatformOptions options)
    : m_options(std::move(options)), m_launchStopped(defaultsLaunchStoppedStore()) {
  if (!m_options.runner) m_options.runner = runCommand;
  // A process of ours that crashed left its request socket behind; one that
  // refuses connections belongs to no running process.
  if (auto folder = ipcSocketFolder()) removeAbandonedSockets(*folder, appSocketPrefix);
}

AutomationConnectionPlatform::~AutomationConnectionPlatform() = default;

Expected<AutomationInstallation, AutomationFailure> AutomationConnectionPlatform::installation() {
  return AutomationInstallation::enclosingApp();
}

void AutomationConnectionPlatform::checkComponent(const fs::path& bundle) {
  // The requirement itself is not used: the call is made for its error, which setEnabled() lets
  // through to its own caller.
  auto requirement = AutomationInstallation::requirement(bundle);
  if (!requirement) throw requirement.error();
}

std::unique_ptr<LaunchAgent> AutomationConnectionPlatform::launchAgent(
    const AutomationInstallation& installation) {
  // The options override both the folder and the manager check. value_or() has its argument
  // evaluated first, so userManagerAvailable() runs even when the option is set. With no folder at
  // all the agent gets an empty path.
  auto folder = m_options.unitFolder ? m_options.unitFolder : systemdUserUnitFolder();
  const bool manager = m_options.userManager.value_or(userManagerAvailable());
  return std::make_unique<SystemdLaunchAgent>(installation, folder.value_or(fs::path()), manager,
                                              m_options.runner);
}

// Needs the QCoreApplication to exist, since Qt takes the list from it. start() searches it for
// "--automation-server".
std::vector<std::string> AutomationConnectionPlatform::arguments() {
  std::vector<std::string> list;
  for (const QString& argument : QCoreApplication::arguments()) {
    list.push_back(argument.toStdString());
  }
  return list;
}

LaunchStoppedStore& AutomationConnectionPlatform::launchStoppedStore() {
  return *m_launchStopped;
}

Expected<std::shared_ptr<ConnectionListener>, std::string>
AutomationConnectionPlatform::openListener(const AutomationInstallation& installation,
                                           AutomationRequestHandler handler) {
  // The listener's own error is replaced by one fixed sentence, which the controller shows as its
  // status.
  auto listener = AutomationAppListener::create(installation, std::move(handler));
  if (!listener) {
    return unexpected(std::string("The assistant connection could not be opened."));
  }
  return std::shared_ptr<ConnectionListener>(std::make_shared<ListenerAdapter>(*listener));
}

// True when a broker started here still runs or a new one was spawned, so that the caller can wait
// for its socket; false when the spawn fails.
bool AutomationConnectionPlatform::startBrokerOnce(const AutomationInstallation& installation) {
  if (m_startedBroker > 0) {
    int status = 0;
    // With WNOHANG, 0 means that the child still runs, so no second one is spawned. Any other
    // result means that it has ended and is now reaped, or cannot be waited for, and a new one may
    // be started.
    if (::waitpid(m_startedBroker, &status, WNOHANG) == 0) return true;
    m_startedBroker = 0;
  }
  // Must live until posix_spawn() returns, as argv points into it.
  const std::string program = installation.brokerExecutable().string();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  ::posix_spawnattr_init(&attributes);
  // A session of its own, so that it outlives this process's terminal.
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t child = 0;
  // posix_spawn() returns the error number itself instead of setting errno, so 0 is the only
  // success.
  const int started = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (started != 0) return false;
  m_startedBroker = child;
  return true;
}

// Returns an object even when nothing is connected, so the controller holds a registration until
// it handles the event that reports the failure.
std::unique_ptr<HostRegistration> AutomationConnectionPlatform::openRegistration(
    const AutomationInstallation& installation, const fs::path& endpoint, std::int64_t version,
    HostRegistrationEvents events) {
  auto path = ipcServiceSocketPath(installation.hostService());
  if (!path) {
    post(events.lost);
    return std::make_unique<SocketHostRegistration>(nullptr);
  }
  auto connected = IpcConnection::connect(*path, AutomationProtocols::hostRegistration());
  const bool manager = m_options.userManager.value_or(userManagerAvailable());
  // The answering broker is examined here only without a user manager, because this process must
  // then replace an unfit one itself. With a manager, admitPeer alone decides.
  if (connected && !manager) {
    const auto& peer = (*connected)->peer();
    const auto image = peer ? processImage(peer->pid) : std::nullopt;
    // Unfit is a peer without credentials, one that isTrustedPeer() does not accept for our
    // broker's executable, one whose image cannot be determined, or one whose image is marked as
    // replaced.
    if (!peer || !isTrustedPeer(*peer, installation.brokerExecutable()) || !image ||
        image->replaced) {
      (*connected)->invalidate();
      // The kind of holder decides what follows. Another installation's broker is ended only if
      // its application is not running, while a replaced broker of ours is ended without that
      // test.
      const AutomationServiceHolder holder =
          serviceHolder(installation, installation.hostService());
      if (holder.kind == ServiceHolderKind::otherInstallation && otherApplicationRuns(holder)) {
        // Its application would lose its assistants: the user chooses.
        post([conflict = events.otherInstallation, app = holder.otherApp] {
          if (conflict) conflict(app);
        });
        // The broker keeps running untouched. The controller tries again after its delay and comes
        // back here for as long as the conflict lasts.
        return std::make_unique<SocketHostRegistration>(nullptr);
      }
      // A broker left from before an upgrade in place, or one of another
      // installation that nobody uses any more (that copy quit, its broker
      // stays), is ended and replaced; anything else is left alone (and
      // refused below).
      if (holder.kind == ServiceHolderKind::ourReplaced ||
          holder.kind == ServiceHolderKind::otherInstallation) {
        Logger("Automation")
            .notice("Replacing the assistant broker {} ({}), which cannot serve.", holder.pid,
                    holder.brokerExecutable.string());
        endBroker(holder.pid, holder.brokerExecutable);
      }
      // Also reached when the broker was left alone. If the same broker answers again, admitPeer
      // meets it; if nothing answers, the start below follows.
      connected = IpcConnection::connect(*path, AutomationProtocols::hostRegistration());
    }
  }
  // With a user manager a failed connection does not lead to a spawn, since starting the broker is
  // then left to systemd.
  if (!connected && !manager && startBrokerOnce(installation)) {
    // A broker just started needs a moment to listen.
    for (int attempt = 0; attempt < 50 && !connected; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      connected = IpcConnection::connect(*path, AutomationProtocols::hostRegistration());
    }
  }
  if (!connected) {
    post(events.lost);
    return std::make_unique<SocketHostRegistration>(nullptr);
  }
  std::shared_ptr<IpcConnection> connection = *connected;
  // The connection keeps its callbacks, so a strong pointer inside one of them would let the
  // connection keep itself alive.
  std::weak_ptr<IpcConnection> weak = connection;
  const fs::path broker = installation.brokerExecutable();
  const std::string arguments = AutomationHostRegistration{endpoint.string(), version}.json();
  connection->start({
      .onMessage = {},
      .onReady =
          [weak, arguments, events] {
            auto strong = weak.lock();
            if (!strong) return;
            strong->sendRequest(AutomationProtocols::registerHostMethod, arguments,
                                [events](Expected<std::string, IpcRequestFailure> reply) {
                                  // A failed request counts as a loss, which the controller
                                  // retries. A reply that does not decode is reported as
                                  // unavailable instead, and the controller then keeps the
                                  // connection and schedules no retry.
                                  if (!reply) {
                                    post(events.lost);
                                    return;
                                  }
                                  std::optional<AutomationRegistrationReply> decoded;
                                  try {
                                    decoded = AutomationRegistrationReply::fromJson(*reply);
                                  } catch (const std::exception&) {
                                  }
                                  if (!decoded) {
                                    post(events.unavailable);
                                    return;
                                  }
                                  // The error is empty when the broker accepted the registration;
                                  // otherwise registrationFinished() shows it as the status.
                                  post([finished = events.finished, error = decoded->error] {
                                    if (finished) finished(error);
                                  });
                                });
          },
      .onInvalidated =
          [events](IpcInvalidationReason reason) {
            // Connecting again would meet the same incompatible protocol, so that reason is not
            // reported as a loss, which would start the retries.
            post(reason == IpcInvalidationReason::incompatibleProtocol ? events.unavailable
                                                                       : events.lost);
          },
      // The broker is the process that answers, which under socket activation
      // is not the one that made the listening socket.
      .admitPeer =
          [broker](const std::optional<PeerCredentials>& sender) {
            // A peer whose credentials are not known is refused too.
            return sender && isTrustedPeer(*sender, broker);
          },
  });
  return std::make_unique<SocketHostRegistration>(std::move(connection));
}

// Empty when there is no main bundle or it lacks the key; diagnostics() then reports "unknown".
std::optional<std::string> AutomationConnectionPlatform::appVersion() {
  const auto bundle = AutomationBundle::main();
  if (!bundle) return std::nullopt;
  const std::string* version = bundle->string("CFBundleShortVersionString");
  if (!version) return std::nullopt;
  return *version;
}

// The system's name as QSysInfo words it for display; diagnostics() reports it under
// "macos_version" whatever the system is.
std::string AutomationConnectionPlatform::operatingSystemVersion() {
  return QSysInfo::prettyProductName().toStdString();
}

}  // namespace quillmark
