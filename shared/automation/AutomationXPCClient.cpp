#include "shared/automation/AutomationXPCClient.h"

#include "platform/ipc/IpcConnection.h"
#include "platform/ipc/IpcSocketPaths.h"
#include "platform/ipc/PeerCredentials.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/Clock.h"
#include "platform/tasks/Completion.h"
#include "platform/tasks/Timer.h"
#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationProtocols.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace quillmark {

namespace {

// Requests up to this size go straight into the fresh socket's buffer; larger
// ones are written from a thread of their own, so that a peer that stops
// reading cannot stall the main thread, where the timer must still fire.
constexpr std::size_t inlineSendBytes = 64 * 1024;

constexpr std::size_t maximumMessageBytes =
    static_cast<std::size_t>(AutomationContract::maximumMessageBytes);

AutomationFailure retryable(const char* code, std::string message) {
  return AutomationFailure(code, std::move(message), Committed::no, Retryable::yes);
}

AutomationFailure notRetryable(const char* code, const char* message) {
  return AutomationFailure(code, message, Committed::no, Retryable::no);
}

AutomationFailure timedOut() {
  return retryable("TIMEOUT", "The request timed out. Recover the operation before repeating it.");
}

// The broker's side. Its connection ending (no service, a refusal of this
// helper, a cancelled or timed-out lookup) is the "closed" failure; a message
// that could not be delivered, as to a listener that is not the installation's
// broker, is the "rejected" one.
AutomationFailure brokerClosed() {
  return retryable("CONNECTION_CLOSED",
                   "The assistant service is unavailable. Enable Assistant Connections in "
                   "Quillmark Settings.");
}

AutomationFailure brokerRejected() {
  return retryable("CONNECTION_CLOSED",
                   "The assistant service is unavailable or its signature was rejected.");
}

AutomationFailure brokerIncompatible() {
  return notRetryable("INCOMPATIBLE_VERSION",
                      "The assistant service has an incompatible interface.");
}

AutomationFailure brokerEnded(IpcInvalidationReason reason) {
  return reason == IpcInvalidationReason::incompatibleProtocol ? brokerIncompatible()
                                                               : brokerClosed();
}

AutomationFailure brokerUndelivered(const IpcRequestFailure& failure) {
  if (failure.kind == IpcRequestFailure::Kind::invalidated && failure.reason) {
    return brokerEnded(*failure.reason);
  }
  return brokerRejected();
}

// The application's side, alike.
AutomationFailure appInterrupted() {
  return retryable("REQUEST_INTERRUPTED",
                   "Quillmark disconnected. Recover the operation before retrying.");
}

AutomationFailure appRejected() {
  return retryable("REQUEST_INTERRUPTED",
                   "Quillmark disconnected or rejected this helper. Recover the operation before "
                   "retrying.");
}

AutomationFailure appIncompatible() {
  return notRetryable("INCOMPATIBLE_VERSION", "Quillmark has an incompatible request interface.");
}

AutomationFailure responseTooLarge() {
  return notRetryable("LIMIT_EXCEEDED", "The response exceeds the connection limit.");
}

AutomationFailure appEnded(IpcInvalidationReason reason) {
  switch (reason) {
    case IpcInvalidationReason::incompatibleProtocol:
      return appIncompatible();
    // The frame layer refuses a frame over the contract's limit before
    // reading it.
    case IpcInvalidationReason::frameTooLarge:
      return responseTooLarge();
    // The listener closed without its hello: it did not admit this helper.
    case IpcInvalidationReason::refusedByPeer:
      return appRejected();
    default:
      return appInterrupted();
  }
}

AutomationFailure appUndelivered(const IpcRequestFailure& failure) {
  if (failure.kind == IpcRequestFailure::Kind::invalidated && failure.reason) {
    return appEnded(*failure.reason);
  }
  return appRejected();
}

bool isExpectedPeer(const IpcConnection& connection, const std::filesystem::path& executable) {
  const auto& peer = connection.peer();
  return peer && isTrustedPeer(*peer, executable);
}

// Ends the connection however the operation leaves.
struct InvalidatedAtEnd {
  std::shared_ptr<IpcConnection> connection;
  ~InvalidatedAtEnd() { connection->invalidate(); }
};

Clock::Duration timerDuration(double seconds) {
  if (std::isnan(seconds)) return durationFromSeconds(0.1);
  return durationFromSeconds(seconds > 0.1 ? seconds : 0.1);
}

// timed(timeout:cancel:operation:) around an operation already under way
// that reports into `result`. The first report wins: the operation's value or
// failure, TIMEOUT when the timer ends first (then `cancel` runs), or
// CancellationError when `token` is cancelled first (after `announce`, before
// `cancel`).
template <typename T>
Task<T> timed(double timeoutSeconds, std::function<void()> cancel, std::function<void()> announce,
              Completion<T> result, CancellationToken token) {
  Timer timer;
  auto expire = [result, cancel] {
    if (result.fail(timedOut())) cancel();
  };
  timer.start(timerDuration(timeoutSeconds), TimerMode::singleShot, expire);
  auto cancelled = [result, cancel, announce] {
    if (result.isDone()) return;
    if (announce) announce();
    result.fail(CancellationError());
    cancel();
  };
  const CancellationRegistration registration = token.onCancel(cancelled);
  T value = co_await result.wait();
  co_return value;
}

}  // namespace

Task<AutomationEndpointHandle> AutomationXPCClient::lookup(AutomationInstallation installation,
                                                           double timeoutSeconds,
                                                           CancellationToken token) {
  token.throwIfCancelled();
  auto path = ipcServiceSocketPath(installation.helperService());
  if (!path) throw brokerClosed();
  auto connected = IpcConnection::connect(*path, AutomationProtocols::hostLookup());
  if (!connected) throw brokerClosed();
  const std::shared_ptr<IpcConnection> connection = *connected;
  const InvalidatedAtEnd ending{connection};

  Completion<AutomationEndpointHandle> reply;
  auto onReply = [reply](Expected<std::string, IpcRequestFailure> answer) {
    if (!answer) {
      reply.fail(brokerUndelivered(answer.error()));
      return;
    }
    std::optional<AutomationLookupReply> decoded;
    try {
      decoded = AutomationLookupReply::fromJson(*answer);
    } catch (const std::exception&) {
    }
    if (!decoded) {
      reply.fail(brokerIncompatible());
    } else if (decoded->endpoint) {
      // An error text beside an endpoint is ignored.
      reply.succeed(AutomationEndpointHandle{*decoded->endpoint});
    } else {
      reply.fail(retryable(
          "SOURCE_UNAVAILABLE",
          decoded->error.value_or("Quillmark is not connected to its assistant service.")));
    }
  };
  const std::weak_ptr<IpcConnection> weak = connection;
  connection->start({
      .onMessage = {},
      // Asked only once the broker is known to be the one answering.
      .onReady =
          [weak, onReply] {
            if (auto strong = weak.lock()) {
              strong->sendRequest(AutomationProtocols::lookupHostMethod, {}, onReply);
            }
          },
      .onInvalidated =
          [reply](IpcInvalidationReason reason) {
            reply.fail(reason == IpcInvalidationReason::peerRejected ? brokerRejected()
                                                                     : brokerEnded(reason));
          },
      // The process that wrote the hello, not the socket's maker: under socket
      // activation the service manager made the socket and the broker answers.
      .admitPeer =
          [broker = installation.brokerExecutable()](const std::optional<PeerCredentials>& sender) {
            return sender && isTrustedPeer(*sender, broker);
          },
  });

  const std::function<void()> cancel = [connection] { connection->invalidate(); };
  const std::function<void()> announce;
  co_return co_await timed(timeoutSeconds, cancel, announce, reply, token);
}

Task<AutomationResponse> AutomationXPCClient::call(AutomationRequest request,
                                                   AutomationInstallation installation,
                                                   double timeoutSeconds, CancellationToken token) {
  const AutomationEndpointHandle endpoint = co_await lookup(installation, lookupTimeout, token);

  // Only its id is needed from here on: the arguments, as large as the
  // message, go into the text rather than being held until the answer.
  std::string bytes = request.takeJson();
  // Refused here, before anything reaches the application.
  if (bytes.size() > maximumMessageBytes) {
    throw notRetryable("LIMIT_EXCEEDED", "The request exceeds the connection limit.");
  }
  token.throwIfCancelled();
  auto connected = IpcConnection::connect(endpoint.value, AutomationProtocols::appRequests());
  if (!connected) throw appInterrupted();
  const std::shared_ptr<IpcConnection> connection = *connected;
  const InvalidatedAtEnd ending{connection};
  if (!isExpectedPeer(*connection, installation.appExecutable())) throw appRejected();

  Completion<std::string> reply;
  connection->start({
      .onMessage = {},
      .onReady = {},
      .onInvalidated = [reply](IpcInvalidationReason reason) { reply.fail(appEnded(reason)); },
  });
  auto onReply = [reply](Expected<std::string, IpcRequestFailure> answer) {
    if (!answer) {
      reply.fail(appUndelivered(answer.error()));
    } else if (answer->size() > maximumMessageBytes) {
      reply.fail(responseTooLarge());
    } else {
      reply.succeed(std::move(*answer));
    }
  };
  // Set once the whole request is in the socket: only then can the
  // application hold it, and only then is there anything to cancel.
  auto written = std::make_shared<std::atomic<bool>>(false);
  {
    // The text goes as soon as it is in the socket, not when the answer comes.
    auto payload = std::make_shared<std::string>(std::move(bytes));
    const bool large = payload->size() > inlineSendBytes;
    auto send = [connection, payload = std::move(payload), onReply, written]() mutable {
      connection->sendRequest(AutomationProtocols::performMethod, *payload, std::move(onReply));
      written->store(true);
      payload.reset();
    };
    bool sentInline = !large;
    if (large) {
      try {
        std::thread(send).detach();
      } catch (const std::system_error&) {
        sentInline = true;
      }
    }
    if (sentInline) send();
  }

  const std::function<void()> cancel = [connection] { connection->invalidate(); };
  const std::function<void()> announce = [connection, written, id = request.id] {
    if (written->load()) connection->sendOneWay(AutomationProtocols::cancelMethod, id);
  };
  const std::string responseBytes = co_await timed(timeoutSeconds, cancel, announce, reply, token);

  AutomationResponse response = AutomationResponse::fromJson(responseBytes);
  if (response.version != AutomationContract::version || response.id != request.id) {
    throw notRetryable("INCOMPATIBLE_VERSION", "Unexpected response identity or version.");
  }
  co_return response;
}

}  // namespace quillmark
