// The cost of the framed socket path between the programs against the bare
// socket it runs on: one request answered with the same bytes, 1 KiB for
// latency and 1 MiB for throughput, through a listening socket in the runtime
// folder (as the application's endpoint and the broker's services are), and
// the same bytes written to a socket pair and echoed back by a thread.
// ConnectedCall adds what each assistant call pays twice (for the lookup and
// for the request): connecting, the hello frames and the close.

#include "platform/ipc/IpcConnection.h"
#include "platform/ipc/IpcServer.h"
#include "platform/ipc/IpcSocketPaths.h"
#include "shared/automation/AutomationProtocols.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kibibyte = 1024;
constexpr std::int64_t mebibyte = 1024 * 1024;

// The benchmarks' own runtime folder, so that no socket lands beside the
// user's real ones.
void usePrivateRuntimeFolder() {
  static const bool done = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-bench-XXXXXX");
    if (::mkdtemp(pattern.data())) ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    return true;
  }();
  (void)done;
}

bool writeAll(int descriptor, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t count = ::send(descriptor, bytes, length, MSG_NOSIGNAL);
    if (count <= 0) return false;
    bytes += count;
    length -= static_cast<std::size_t>(count);
  }
  return true;
}

bool readAll(int descriptor, char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t count = ::read(descriptor, bytes, length);
    if (count <= 0) return false;
    bytes += count;
    length -= static_cast<std::size_t>(count);
  }
  return true;
}

void SocketPairRoundTrip(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  std::thread echo([descriptor = ends[1], size] {
    std::string buffer(size, '\0');
    while (readAll(descriptor, buffer.data(), size) && writeAll(descriptor, buffer.data(), size)) {
    }
  });
  const std::string payload(size, 'x');
  std::string answer(size, '\0');
  for (auto _ : state) {
    if (!writeAll(ends[0], payload.data(), size) || !readAll(ends[0], answer.data(), size)) {
      state.SkipWithError("echo failed");
      break;
    }
    benchmark::DoNotOptimize(answer.data());
  }
  ::shutdown(ends[0], SHUT_RDWR);
  echo.join();
  ::close(ends[0]);
  ::close(ends[1]);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size) * 2);
}

// A listener that answers every request with its own payload.
std::unique_ptr<IpcServer> echoServer() {
  usePrivateRuntimeFolder();
  auto path = ipcUniqueSocketPath("bench");
  if (!path) return nullptr;
  auto server = IpcServer::listen(*path, AutomationProtocols::appRequests());
  if (!server) return nullptr;
  (*server)->start([](const std::shared_ptr<IpcConnection>& connection) {
    std::weak_ptr<IpcConnection> weak = connection;
    connection->start({.onMessage = [weak](IpcMessage message) {
      if (auto strong = weak.lock()) strong->sendReply(message.requestId, message.payload);
    }});
    return true;
  });
  return std::move(*server);
}

std::shared_ptr<IpcConnection> connectTo(const IpcServer& server) {
  auto connected = IpcConnection::connect(server.socketPath(), AutomationProtocols::appRequests());
  if (!connected) return nullptr;
  (*connected)->start({});
  return *connected;
}

void FramedRoundTrip(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  auto server = echoServer();
  auto connection = server ? connectTo(*server) : nullptr;
  if (!connection) {
    state.SkipWithError("no listener");
    return;
  }
  const std::string payload(size, 'x');
  for (auto _ : state) {
    auto reply = connection->sendRequestAndWait(AutomationProtocols::performMethod, payload, 10s);
    if (!reply || reply->size() != size) {
      state.SkipWithError("no reply");
      break;
    }
    benchmark::DoNotOptimize(reply->data());
  }
  connection->invalidate();
  connection->waitUntilInvalidated(10s);
  server->stop();
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size) * 2);
}

void ConnectedCall(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  auto server = echoServer();
  if (!server) {
    state.SkipWithError("no listener");
    return;
  }
  const std::string payload(size, 'x');
  for (auto _ : state) {
    auto connection = connectTo(*server);
    if (!connection) {
      state.SkipWithError("no connection");
      break;
    }
    auto reply = connection->sendRequestAndWait(AutomationProtocols::performMethod, payload, 10s);
    connection->invalidate();
    connection->waitUntilInvalidated(10s);
    if (!reply) {
      state.SkipWithError("no reply");
      break;
    }
  }
  server->stop();
}

BENCHMARK(SocketPairRoundTrip)->Arg(kibibyte)->Arg(mebibyte)->Unit(benchmark::kMicrosecond);
BENCHMARK(FramedRoundTrip)->Arg(kibibyte)->Arg(mebibyte)->Unit(benchmark::kMicrosecond);
BENCHMARK(ConnectedCall)->Arg(kibibyte)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillmark
