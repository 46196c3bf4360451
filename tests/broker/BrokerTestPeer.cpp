// Plays the application ("app") or the MCP helper ("helper") of an
// installation from its own process, so that the broker's and the client's
// peer checks see a real executable at its place. Tests copy it to the
// application's and the helper's executable paths and drive it one command a
// line on standard input; it answers on standard output:
//
//   any role:  raw-lookup                  -> reply <json> | noreply <reason> | unreachable
//              raw-register <version>      -> reply <json> | noreply <reason> | unreachable
//              raw <host|helper> <method> <payload>   (the same, for any frame)
//   app:       register <version>          -> registered <endpoint> | refused <text> | ...
//              register-raw <version>      -> the same, for an endpoint that only reports
//                                             what arrives: perform <id>, cancel <id>, closed
//              register-path <version> <path>  (the same, for any path)
//              unregister                  -> unregistered
//              release                     -> released <count>
//              (its handler prints "started <id>" and "cancelled <id>" for the tool
//              wait_for_cancel, which answers once its work is cancelled, and
//              "held <id>" for the tool hold, which answers at the next release)
//   helper:    lookup <timeout>            -> endpoint <path> | failure <json> | cancelled
//              call <id> <tool> <timeout> [<encoded bytes>]
//                                          -> result <id> response <json> | failure <json>
//                                             | cancelled | error <text>
//              cancel <id>                 (the call answers)
//
// Arguments: the role, then optionally the application bundle to serve (by
// default the installation that encloses this executable). It first prints
// "ready", or "installation-failed <message>" and ends.

#include "platform/ipc/IpcConnection.h"
#include "platform/ipc/IpcServer.h"
#include "platform/ipc/IpcSocketPaths.h"
#include "platform/ipc/PeerCredentials.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "platform/tasks/Completion.h"
#include "platform/tasks/MainThread.h"
#include "platform/tasks/Task.h"
#include "shared/automation/AutomationAppListener.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationInstallation.h"
#include "shared/automation/AutomationProtocols.h"
#include "shared/automation/AutomationXPCClient.h"

#include <QCoreApplication>

#include <signal.h>

#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace quillmark;
using namespace std::chrono_literals;

namespace {

void say(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::cout << line << std::endl;
}

std::string reasonName(const IpcRequestFailure& failure) {
  if (failure.reason) return ipcInvalidationReasonName(*failure.reason);
  return "kind-" + std::to_string(static_cast<int>(failure.kind));
}

// One request to a broker service over a connection of its own; nothing of
// the client is involved.
void rawRequest(const std::string& service, const IpcProtocol& protocol, std::string_view method,
                const std::string& payload) {
  auto path = ipcServiceSocketPath(service);
  auto connected =
      path ? IpcConnection::connect(*path, protocol)
           : Expected<std::shared_ptr<IpcConnection>, IpcError>(unexpected(path.error()));
  if (!connected) {
    say("unreachable");
    return;
  }
  auto connection = *connected;
  connection->start({});
  auto reply = connection->sendRequestAndWait(method, payload, 10s);
  connection->invalidate();
  if (reply) {
    say("reply " + *reply);
  } else {
    say("noreply " + reasonName(reply.error()));
  }
}

// The calls of the tool hold waiting for the next release; main thread.
std::vector<Completion<>>& heldCalls() {
  static std::vector<Completion<>> held;
  return held;
}

AutomationRequestHandler handler() {
  return [](AutomationRequest request, CancellationToken token) -> Task<AutomationResponse> {
    if (request.tool == "hold") {
      const Completion<> released;
      heldCalls().push_back(released);
      say("held " + request.id);
      co_await released.wait();
      co_return AutomationResponse(request.id,
                                   AutomationValue(AutomationValue::Object{{"held", true}}));
    }
    if (request.tool == "wait_for_cancel") {
      say("started " + request.id);
      Completion<> cancelled;
      const CancellationRegistration registration =
          token.onCancel([cancelled] { cancelled.succeed(); });
      co_await cancelled.wait();
      say("cancelled " + request.id);
      co_return AutomationResponse(request.id,
                                   AutomationValue(AutomationValue::Object{{"cancelled", true}}));
    }
    if (request.tool == "wrong_id") co_return AutomationResponse("other-" + request.id);
    if (request.tool == "size") {
      const AutomationValue* pad = request.arguments["pad"];
      const double bytes = pad && pad->string() ? static_cast<double>(pad->string()->size()) : 0;
      co_return AutomationResponse(request.id,
                                   AutomationValue(AutomationValue::Object{{"padBytes", bytes}}));
    }
    co_return AutomationResponse(
        request.id, AutomationValue(AutomationValue::Object{{"tool", request.tool},
                                                            {"arguments", request.arguments}}));
  };
}

class Peer {
 public:
  Peer(std::string role, AutomationInstallation installation)
      : m_role(std::move(role)), m_installation(std::move(installation)) {}

  void handle(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "raw-lookup") {
      rawRequest(m_installation.helperService(), AutomationProtocols::hostLookup(),
                 AutomationProtocols::lookupHostMethod, {});
    } else if (command == "raw-register") {
      std::int64_t version = 1;
      words >> version;
      rawRequest(m_installation.hostService(), AutomationProtocols::hostRegistration(),
                 AutomationProtocols::registerHostMethod,
                 AutomationHostRegistration{"/nonexistent.socket", version}.json());
    } else if (command == "raw") {
      std::string service, method;
      words >> service >> method;
      std::string payload;
      std::getline(words, payload);
      if (!payload.empty() && payload.front() == ' ') payload.erase(0, 1);
      const bool host = service == "host";
      rawRequest(host ? m_installation.hostService() : m_installation.helperService(),
                 host ? AutomationProtocols::hostRegistration() : AutomationProtocols::hostLookup(),
                 method, payload);
    } else if (m_role == "app" && command == "register-path") {
      std::int64_t version = 1;
      std::string path;
      words >> version >> path;
      registerEndpoint(path, version);
    } else if (m_role == "app" && command == "register") {
      std::int64_t version = 1;
      words >> version;
      if (!m_listener) {
        auto created = AutomationAppListener::create(m_installation, handler());
        if (!created) {
          say("listener-failed " + created.error().message);
          return;
        }
        m_listener = *created;
      }
      registerEndpoint(m_listener->endpoint(), version);
    } else if (m_role == "app" && command == "register-raw") {
      std::int64_t version = 1;
      words >> version;
      if (!m_rawEndpoint && !openRawEndpoint()) return;
      registerEndpoint(m_rawEndpoint->socketPath(), version);
    } else if (m_role == "app" && command == "release") {
      const std::vector<Completion<>> held = std::exchange(heldCalls(), {});
      for (const Completion<>& call : held) call.succeed();
      say("released " + std::to_string(held.size()));
    } else if (m_role == "app" && command == "unregister") {
      if (m_registration) {
        m_registration->invalidate();
        m_registration->waitUntilInvalidated(10s);
        m_registration.reset();
      }
      say("unregistered");
    } else if (m_role == "helper" && command == "lookup") {
      double timeout = 0;
      words >> timeout;
      lookup(timeout);
    } else if (m_role == "helper" && command == "call") {
      std::string id, tool;
      double timeout = 0;
      std::size_t encodedBytes = 0;
      words >> id >> tool >> timeout >> encodedBytes;
      call(id, tool, timeout, encodedBytes);
    } else if (m_role == "helper" && command == "cancel") {
      std::string id;
      words >> id;
      if (auto found = m_calls.find(id); found != m_calls.end()) found->second.cancel();
    } else {
      say("unknown-command " + line);
    }
  }

 private:
  void registerEndpoint(const std::filesystem::path& endpoint, std::int64_t version) {
    if (!m_registration || !m_registration->isValid()) {
      auto path = ipcServiceSocketPath(m_installation.hostService());
      auto connected =
          path ? IpcConnection::connect(*path, AutomationProtocols::hostRegistration())
               : Expected<std::shared_ptr<IpcConnection>, IpcError>(unexpected(path.error()));
      if (!connected) {
        say("unreachable");
        return;
      }
      m_registration = *connected;
      m_registration->start({});
    }
    auto reply = m_registration->sendRequestAndWait(
        AutomationProtocols::registerHostMethod,
        AutomationHostRegistration{endpoint.string(), version}.json(), 10s);
    if (!reply) {
      say("noreply " + reasonName(reply.error()));
      return;
    }
    const auto answer = AutomationRegistrationReply::fromJson(*reply);
    say(answer.error ? "refused " + *answer.error : "registered " + endpoint.string());
  }

  bool openRawEndpoint() {
    auto path = ipcUniqueSocketPath("app");
    auto server = path ? IpcServer::listen(*path, AutomationProtocols::appRequests())
                       : Expected<std::unique_ptr<IpcServer>, IpcError>(unexpected(path.error()));
    if (!server) {
      say("listener-failed");
      return false;
    }
    m_rawEndpoint = std::move(*server);
    m_rawEndpoint->start([helper = m_installation.helperExecutable()](
                             const std::shared_ptr<IpcConnection>& connection) {
      if (!connection->peer() || !isTrustedPeer(*connection->peer(), helper)) return false;
      connection->start({
          .onMessage =
              [](IpcMessage message) {
                if (message.method == AutomationProtocols::performMethod) {
                  say("perform " + AutomationRequest::fromJson(message.payload).id);
                } else {
                  say("cancel " + message.payload);
                }
              },
          .onReady = {},
          .onInvalidated = [](IpcInvalidationReason) { say("closed"); },
      });
      return true;
    });
    return true;
  }

  void lookup(double timeout) {
    startTask([installation = m_installation, timeout]() -> Task<> {
      try {
        const auto endpoint =
            co_await AutomationXPCClient::lookup(installation, timeout, CancellationToken());
        say("endpoint " + endpoint.value.string());
      } catch (const AutomationFailure& failure) {
        say("failure " + failure.json());
      } catch (const CancellationError&) {
        say("cancelled");
      } catch (const std::exception& error) {
        say(std::string("error ") + error.what());
      }
    });
  }

  void call(const std::string& id, const std::string& tool, double timeout,
            std::size_t encodedBytes) {
    AutomationRequest request(m_connectionID, tool, AutomationValue::Object{}, id);
    if (encodedBytes > 0) {
      request.arguments = AutomationValue(AutomationValue::Object{{"pad", ""}});
      const std::size_t base = request.json().size();
      const std::size_t padding = encodedBytes > base ? encodedBytes - base : 0;
      request.arguments =
          AutomationValue(AutomationValue::Object{{"pad", std::string(padding, 'x')}});
    }
    CancellationSource source;
    m_calls.insert_or_assign(id, source);
    startTask([installation = m_installation, request = std::move(request), timeout,
               token = source.token()]() -> Task<> {
      const std::string prefix = "result " + request.id + " ";
      try {
        const AutomationResponse response =
            co_await AutomationXPCClient::call(request, installation, timeout, token);
        say(prefix + "response " + response.json());
      } catch (const AutomationFailure& failure) {
        say(prefix + "failure " + failure.json());
      } catch (const CancellationError&) {
        say(prefix + "cancelled");
      } catch (const std::exception& error) {
        say(prefix + "error " + error.what());
      }
    });
  }

  const std::string m_role;
  const AutomationInstallation m_installation;
  const Uuid m_connectionID = Uuid::random();
  std::shared_ptr<AutomationAppListener> m_listener;
  std::unique_ptr<IpcServer> m_rawEndpoint;
  std::shared_ptr<IpcConnection> m_registration;
  std::map<std::string, CancellationSource> m_calls;
};

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  QCoreApplication application(argc, argv);
  const std::string role = argc > 1 ? argv[1] : "";
  auto installation =
      argc > 2 ? AutomationInstallation::make(argv[2]) : AutomationInstallation::enclosingApp();
  if (!installation) {
    say("installation-failed " + installation.error().message);
    return 2;
  }
  auto peer = std::make_shared<Peer>(role, *installation);
  say("ready");
  std::thread([peer] {
    std::string line;
    while (std::getline(std::cin, line)) {
      runOnMainThread([peer, line] { peer->handle(line); });
    }
    runOnMainThread([] { QCoreApplication::quit(); });
  }).detach();
  return application.exec();
}
