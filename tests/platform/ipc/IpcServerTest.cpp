#include "platform/ipc/IpcServer.h"

#include "platform/files/StandardLocations.h"
#include "platform/ipc/IpcConnection.h"
#include "platform/ipc/IpcSocketPaths.h"
#include "tests/platform/ipc/IpcTestSupport.h"
#include "tests/platform/ipc/TestPeer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using test::ConnectionRecorder;
using test::TestPeer;

const IpcProtocol testProtocol{"QuillmarkTestProtocol", 1};

std::filesystem::path privateFolder() {
  auto folder = test::makeTemporaryFolder("ipc");
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  return folder;
}

// Admits every connection and answers each request with "echo:" + payload.
class EchoService {
 public:
  IpcServer::AcceptHandler acceptor(std::function<bool(const IpcConnection&)> admit = {}) {
    return [this, admit](const std::shared_ptr<IpcConnection>& connection) {
      if (admit && !admit(*connection)) return false;
      std::weak_ptr<IpcConnection> weak = connection;
      connection->start({.onMessage =
                             [weak](IpcMessage message) {
                               if (auto strong = weak.lock()) {
                                 strong->sendReply(message.requestId, "echo:" + message.payload);
                               }
                             },
                         .onReady = {},
                         .onInvalidated = {}});
      std::lock_guard lock(m_mutex);
      m_connections.push_back(connection);
      return true;
    };
  }
  ~EchoService() {
    std::lock_guard lock(m_mutex);
    for (auto& connection : m_connections) connection->invalidate();
  }

 private:
  std::mutex m_mutex;
  std::vector<std::shared_ptr<IpcConnection>> m_connections;
};

std::shared_ptr<IpcConnection> connectAndStart(const std::filesystem::path& path,
                                               ConnectionRecorder& events) {
  auto connected = IpcConnection::connect(path, testProtocol);
  if (!connected) {
    ADD_FAILURE() << connected.error().message;
    return nullptr;
  }
  (*connected)->start(events.handlers());
  return *connected;
}

TEST(IpcServer, ServesRequestsOnARuntimeSocketAndRemovesItWhenStopped) {
  auto path = ipcUniqueSocketPath("test");
  ASSERT_TRUE(path.hasValue()) << path.error().message;
  EXPECT_EQ(path->parent_path(), *runtimeFolder());
  auto server = IpcServer::listen(*path, testProtocol);
  ASSERT_TRUE(server.hasValue()) << server.error().message;
  EchoService service;
  (*server)->start(service.acceptor());

  struct stat status {};
  ASSERT_EQ(::lstat(path->c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 077, 0u);

  ConnectionRecorder events;
  auto client = connectAndStart(*path, events);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->peer().has_value());
  EXPECT_EQ(client->peer()->pid, ::getpid());
  auto reply = client->sendRequestAndWait("echo", "hi", 20s);
  ASSERT_TRUE(reply.hasValue());
  EXPECT_EQ(*reply, "echo:hi");

  (*server)->stop();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(*path)));
  auto late = IpcConnection::connect(*path, testProtocol);
  ASSERT_FALSE(late.hasValue());
  EXPECT_EQ(late.error().code, IpcErrorCode::connectFailed);
  // Admitted connections are the service's to end.
  EXPECT_TRUE(client->sendRequestAndWait("echo", "still", 20s).hasValue());
  client->invalidate();
}

TEST(IpcServer, ReplacesOnlyAStaleSocketOfOurs) {
  const auto folder = privateFolder();

  // A socket left behind by a server that is gone.
  const auto stale = folder / "stale.socket";
  {
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, stale.c_str());
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);
  }
  auto replaced = IpcServer::listen(stale, testProtocol);
  ASSERT_TRUE(replaced.hasValue()) << replaced.error().message;

  // A live server keeps its path.
  auto second = IpcServer::listen(stale, testProtocol);
  ASSERT_FALSE(second.hasValue());
  EXPECT_EQ(second.error().code, IpcErrorCode::pathInUse);

  // Files, folders and links are never replaced.
  const auto file = folder / "file";
  std::ofstream(file) << "keep";
  std::filesystem::create_directory(folder / "folder");
  std::filesystem::create_symlink(stale, folder / "link");
  for (const char* name : {"file", "folder", "link"}) {
    auto refused = IpcServer::listen(folder / name, testProtocol);
    ASSERT_FALSE(refused.hasValue()) << name;
    EXPECT_EQ(refused.error().code, IpcErrorCode::pathOccupied) << name;
  }
  std::ifstream kept(file);
  std::string content;
  kept >> content;
  EXPECT_EQ(content, "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link"));
}

TEST(IpcServer, RefusesFoldersThatAreNotPrivateAndOverlongPaths) {
  const auto open = test::makeTemporaryFolder("open");
  std::filesystem::permissions(open, std::filesystem::perms(0755));
  auto refused = IpcServer::listen(open / "s.socket", testProtocol);
  ASSERT_FALSE(refused.hasValue());
  EXPECT_EQ(refused.error().code, IpcErrorCode::folderNotPrivate);

  const auto folder = privateFolder();
  std::filesystem::create_directory_symlink(folder, folder.parent_path() / "linked");
  auto throughLink = IpcServer::listen(folder.parent_path() / "linked" / "s.socket", testProtocol);
  ASSERT_FALSE(throughLink.hasValue());
  EXPECT_EQ(throughLink.error().code, IpcErrorCode::folderNotPrivate);

  auto overlong = IpcServer::listen(folder / std::string(120, 'n'), testProtocol);
  ASSERT_FALSE(overlong.hasValue());
  EXPECT_EQ(overlong.error().code, IpcErrorCode::invalidPath);

  for (const char* name : {"", ".", "..", "a/b"}) {
    auto path = ipcServiceSocketPath(name);
    ASSERT_FALSE(path.hasValue()) << name;
    EXPECT_EQ(path.error().code, IpcErrorCode::invalidPath);
  }
  auto service = ipcServiceSocketPath("com.torvanel.quillmark.automation.app");
  ASSERT_TRUE(service.hasValue());
  EXPECT_EQ(*service, *runtimeFolder() / "com.torvanel.quillmark.automation.app");
}

TEST(IpcServer, RefusedConnectionsSeeTheRefusal) {
  const auto path = privateFolder() / "refusing.socket";
  auto server = IpcServer::listen(path, testProtocol);
  ASSERT_TRUE(server.hasValue());
  (*server)->start([](const std::shared_ptr<IpcConnection>&) { return false; });
  ConnectionRecorder events;
  auto client = connectAndStart(path, events);
  ASSERT_TRUE(client);
  auto reply = client->sendRequestAndWait("echo", "x", 20s);
  ASSERT_FALSE(reply.hasValue());
  EXPECT_EQ(reply.error().reason, IpcInvalidationReason::refusedByPeer);
  EXPECT_EQ(events.waitForInvalidation(), IpcInvalidationReason::refusedByPeer);
}

TEST(IpcServer, StopFromTheAcceptHandlerNeitherHangsNorAcceptsMore) {
  const auto path = privateFolder() / "once.socket";
  auto server = IpcServer::listen(path, testProtocol);
  ASSERT_TRUE(server.hasValue());
  IpcServer* raw = server->get();
  std::promise<void> stopped;
  raw->start([&](const std::shared_ptr<IpcConnection>&) {
    raw->stop();
    stopped.set_value();
    return false;
  });
  ConnectionRecorder events;
  auto client = connectAndStart(path, events);
  ASSERT_EQ(stopped.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_EQ(events.waitForInvalidation(), IpcInvalidationReason::refusedByPeer);
  EXPECT_FALSE(IpcConnection::connect(path, testProtocol).hasValue());
  server->reset();
}

TEST(IpcServer, AdmitsOnlyAPeerRunningTheExpectedProtectedExecutable) {
  const auto folder = privateFolder();
  const auto path = folder / "peers.socket";
  auto server = IpcServer::listen(path, testProtocol);
  ASSERT_TRUE(server.hasValue());

  const auto expected = folder / "expected" / "QuillmarkMCP";
  TestPeer::installProgram(expected);
  const auto other = folder / "other" / "QuillmarkMCP";
  TestPeer::installProgram(other);
  const auto writable = folder / "writable" / "QuillmarkMCP";
  TestPeer::installProgram(writable, 0775);

  std::mutex requiredMutex;
  std::filesystem::path required;
  EchoService service;
  (*server)->start(service.acceptor([&](const IpcConnection& connection) {
    std::lock_guard lock(requiredMutex);
    return connection.peer() && isTrustedPeer(*connection.peer(), required);
  }));

  struct Case {
    const char* name;
    std::filesystem::path running;
    std::filesystem::path required;
    const char* answer;
  };
  const Case cases[] = {
      {"the expected program", expected, expected, "ready c"},
      {"another program", other, expected, "invalidated c refusedByPeer"},
      {"a program others can change", writable, writable, "invalidated c refusedByPeer"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    {
      std::lock_guard lock(requiredMutex);
      required = row.required;
    }
    auto peer = TestPeer::launch(row.running);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->command("connect c " + path.string() + " " + testProtocol.name + " 1"),
              row.answer);
    if (std::string(row.answer) == "ready c") {
      EXPECT_EQ(peer->command("request c echo from the peer"), "reply c echo:from the peer");
    }
  }
  // Before what the accept handler uses goes out of scope.
  (*server)->stop();
}

// A listening socket in the abstract namespace, which file permissions do not
// guard, so that a process of another user can reach it.
int abstractListener(const std::string& name, sockaddr_un& address, socklen_t& length) {
  int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(descriptor, 4) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

// A socket passed in by the service manager stays the manager's: once the
// server that adopted it stops, a client still gets in line for the next start.
TEST(IpcServer, AnAdoptedSocketStillTakesConnectionsAfterItsServerStops) {
  sockaddr_un address{};
  socklen_t length = 0;
  const std::string name = "quillmark-adopted-" + std::to_string(::getpid());
  const int managers = abstractListener(name, address, length);
  ASSERT_GE(managers, 0);
  auto server = IpcServer::adopt(::fcntl(managers, F_DUPFD_CLOEXEC, 0), testProtocol);
  ASSERT_TRUE(server.hasValue()) << server.error().message;
  (*server)->start([](const std::shared_ptr<IpcConnection>&) { return false; });
  (*server)->stop();

  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), length), 0)
      << std::strerror(errno);
  ::close(client);
  ::close(managers);
}

TEST(IpcServer, RefusesAPeerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  sockaddr_un address{};
  socklen_t length = 0;
  const std::string name = "quillmark-test-" + std::to_string(::getpid());
  int listening = abstractListener(name, address, length);
  ASSERT_GE(listening, 0);
  auto server = IpcServer::adopt(listening, testProtocol);
  ASSERT_TRUE(server.hasValue()) << server.error().message;

  std::promise<std::pair<uid_t, bool>> seen;
  (*server)->start([&](const std::shared_ptr<IpcConnection>& connection) {
    const auto peer = connection->peer();
    // The peer runs this very executable, so only its user can fail it.
    const bool trusted = peer && isTrustedPeer(*peer, "/proc/self/exe");
    seen.set_value({peer ? peer->uid : 0, trusted});
    return false;
  });

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), length) != 0) ::_exit(3);
    char byte;
    // Refused: the server closes without a word.
    ::_exit(::recv(descriptor, &byte, 1, 0) == 0 ? 0 : 4);
  }
  auto future = seen.get_future();
  ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
  const auto [uid, trusted] = future.get();
  EXPECT_EQ(uid, 65534u);
  EXPECT_FALSE(trusted);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  (*server)->stop();
}

}  // namespace
}  // namespace quillmark
