// The client against what this process can stand up itself: no broker at all,
// or a listener at the broker's place that is not the installation's broker.
// The paths through the real broker and application are tested with the
// broker's end-to-end tests.

#include "shared/automation/AutomationXPCClient.h"

#include "platform/ipc/IpcConnection.h"
#include "platform/ipc/IpcServer.h"
#include "platform/ipc/IpcSocketPaths.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "shared/automation/AutomationProtocols.h"
#include "tests/shared/automation/FakeInstallation.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace quillmark {
namespace {

using test::FakeInstallation;
using namespace std::chrono_literals;

const Uuid connection = *Uuid::parse("0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E");

const AutomationFailure brokerClosed(
    "CONNECTION_CLOSED",
    "The assistant service is unavailable. Enable Assistant Connections in Quillmark Settings.",
    Committed::no, Retryable::yes);
const AutomationFailure brokerRejected(
    "CONNECTION_CLOSED", "The assistant service is unavailable or its signature was rejected.",
    Committed::no, Retryable::yes);

// Runs one client operation to its end on the main loop; the failure it ended
// with, if any.
std::exception_ptr failureOf(std::function<Task<>()> operation) {
  std::exception_ptr failure;
  bool done = false;
  startTask([&]() -> Task<> {
    try {
      co_await operation();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  EXPECT_TRUE(done);
  return failure;
}

std::optional<AutomationFailure> automationFailure(const std::exception_ptr& failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const AutomationFailure& thrown) {
    return thrown;
  } catch (...) {
  }
  return std::nullopt;
}

struct ClientFixture {
  FakeInstallation fake = FakeInstallation::create(test::makeTemporaryFolder("client"), true);
  AutomationInstallation installation = *AutomationInstallation::make(fake.app);

  std::function<Task<>()> lookup(CancellationToken token = {}) const {
    return [this, token]() -> Task<> {
      co_await AutomationXPCClient::lookup(installation, 10, token);
    };
  }
  std::function<Task<>()> call(CancellationToken token = {}) const {
    return [this, token]() -> Task<> {
      const AutomationRequest request(connection, "list_sources", {}, "R1");
      co_await AutomationXPCClient::call(request, installation, 60, token);
    };
  }
};

// Listens where the broker's helper service belongs, counting what arrives.
struct Impostor {
  std::unique_ptr<IpcServer> server;
  std::atomic<int> connections = 0;
  std::atomic<int> requests = 0;

  explicit Impostor(const AutomationInstallation& installation) {
    auto listening = IpcServer::listen(*ipcServiceSocketPath(installation.helperService()),
                                       AutomationProtocols::hostLookup());
    EXPECT_TRUE(listening);
    if (!listening) return;
    server = std::move(*listening);
    server->start([this](const std::shared_ptr<IpcConnection>& accepted) {
      ++connections;
      std::weak_ptr<IpcConnection> weak = accepted;
      accepted->start({.onMessage = [this, weak](IpcMessage message) {
        ++requests;
        if (auto strong = weak.lock()) {
          strong->sendReply(message.requestId,
                            AutomationLookupReply{"/somewhere.socket", std::nullopt}.json());
        }
      }});
      return true;
    });
  }
  ~Impostor() {
    if (server) server->stop();
  }
};

TEST(AutomationXPCClient, ReportsAMissingBrokerAsRetryable) {
  const ClientFixture fixture;
  EXPECT_EQ(automationFailure(failureOf(fixture.lookup())), brokerClosed);
  EXPECT_EQ(automationFailure(failureOf(fixture.call())), brokerClosed);
}

TEST(AutomationXPCClient, SendsNothingToAListenerThatIsNotTheBroker) {
  const ClientFixture fixture;
  Impostor impostor(fixture.installation);
  EXPECT_EQ(automationFailure(failureOf(fixture.lookup())), brokerRejected);
  EXPECT_EQ(automationFailure(failureOf(fixture.call())), brokerRejected);
  EXPECT_EQ(impostor.requests, 0);
}

TEST(AutomationXPCClient, DoesNotStartOnceCancelled) {
  const ClientFixture fixture;
  Impostor impostor(fixture.installation);
  CancellationSource source;
  source.cancel();
  for (const auto& operation : {fixture.lookup(source.token()), fixture.call(source.token())}) {
    const std::exception_ptr failure = failureOf(operation);
    EXPECT_TRUE(isCancellation(failure));
  }
  EXPECT_EQ(impostor.connections, 0);
}

}  // namespace
}  // namespace quillmark
