// Peers that share a socket with another process: a process forks, its child
// connects a socket both hold and then runs the MCP helper (here the test
// peer at the helper's place), so the accepting end's check of the connecting
// process passes, and the parent speaks on the socket. The broker and the
// application serve only the process that connected. Also the broker's bound
// on the connections it serves.

#include "broker/BrokerListener.h"
#include "platform/coding/Uuid.h"
#include "platform/ipc/IpcFrame.h"
#include "shared/automation/AutomationAppListener.h"
#include "shared/automation/AutomationProtocols.h"
#include "shared/automation/AutomationRequest.h"
#include "shared/automation/AutomationValue.h"
#include "tests/broker/BrokerTestInstallation.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::BrokerTestInstallation;
using test::ChildProcess;

std::string helloFrame(const IpcProtocol& protocol) {
  return *encodeIpcFrame(
      IpcMessage{IpcMessageKind::hello, protocol.name, 0, encodeIpcHelloVersion(protocol.version)});
}

std::string requestFrame(std::string_view method, const std::string& payload) {
  return *encodeIpcFrame(IpcMessage{IpcMessageKind::request, std::string(method), 1, payload});
}

bool writeAll(int descriptor, const std::string& bytes) {
  return ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(bytes.size());
}

// A child that connects a socket this process holds too, writes `before` on
// it, and then runs `program` (the test peer) in `role`, idle on a pipe.
class SharedSocketChild {
 public:
  static std::unique_ptr<SharedSocketChild> start(const fs::path& socketPath,
                                                  const fs::path& program,
                                                  const std::string& before = {},
                                                  const char* role = "helper") {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // Inheritable on purpose.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    int input[2];
    if (socket < 0 || ::pipe(input) != 0) return nullptr;
    const pid_t pid = ::fork();
    if (pid < 0) return nullptr;
    if (pid == 0) {
      if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::_exit(2);
      }
      if (!before.empty() && !writeAll(socket, before)) ::_exit(3);
      ::dup2(input[0], 0);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(program.c_str(), program.c_str(), role, static_cast<char*>(nullptr));
      ::_exit(4);
    }
    ::close(input[0]);
    auto child = std::unique_ptr<SharedSocketChild>(new SharedSocketChild(pid, socket, input[1]));
    // Until it runs the helper.
    const fs::path expected = fs::canonical(program);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    while (std::chrono::steady_clock::now() < deadline) {
      std::error_code error;
      if (fs::read_symlink(link, error) == expected) return child;
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ADD_FAILURE() << "the child ended with " << status;
        child->m_pid = -1;
        return nullptr;
      }
      std::this_thread::sleep_for(5ms);
    }
    return nullptr;
  }

  ~SharedSocketChild() {
    ::close(m_input);
    ::close(m_socket);
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }

  int socket() const { return m_socket; }

  // Reads frames until a reply (its payload) or the end of the stream
  // (nullopt); "(no answer)" when neither came in time.
  std::optional<std::string> reply() const {
    for (;;) {
      unsigned char header[ipcFrameHeaderBytes];
      const auto got = readExactly(header, sizeof header);
      if (!got) return std::nullopt;
      if (!*got) return "(no answer)";
      const IpcFrameHeader decoded = IpcFrameHeader::decode(header);
      std::string rest(decoded.methodLength + decoded.payloadLength, '\0');
      const auto body = readExactly(rest.data(), rest.size());
      if (!body || !*body) return std::nullopt;
      if (decoded.kind == IpcMessageKind::reply) return rest.substr(decoded.methodLength);
    }
  }

  // Whether the server took the connection: its hello comes (true) or the
  // stream ends first (false); nullopt while neither has happened.
  std::optional<bool> admitted(std::chrono::milliseconds limit = 20s) const {
    unsigned char byte = 0;
    pollfd waiting{m_socket, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
    return ::recv(m_socket, &byte, 1, MSG_PEEK) == 1;
  }

 private:
  SharedSocketChild(pid_t pid, int socket, int input)
      : m_pid(pid), m_socket(socket), m_input(input) {}

  // nullopt at the end of the stream, false when nothing came in time.
  std::optional<bool> readExactly(void* buffer, std::size_t length) const {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
      pollfd waiting{m_socket, POLLIN, 0};
      if (::poll(&waiting, 1, 20'000) <= 0) return false;
      const ssize_t count = ::recv(m_socket, bytes + done, length - done, 0);
      if (count <= 0) return std::nullopt;
      done += static_cast<std::size_t>(count);
    }
    return true;
  }

  pid_t m_pid;
  int m_socket;
  int m_input;
};

// Whether every thread of the process has stopped: SIGSTOP is delivered
// to each thread in its own time, and one still running could accept.
bool allThreadsStopped(pid_t pid) {
  std::error_code error;
  bool any = false;
  for (fs::directory_iterator entry("/proc/" + std::to_string(pid) + "/task", error), end;
       !error && entry != end; entry.increment(error)) {
    std::ifstream stat(entry->path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The state follows the command's closing parenthesis.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    const char state = line[close + 2];
    if (state != 'T' && state != 't') return false;
    any = true;
  }
  return any;
}

// Freezes a process, so that the connections made meanwhile are accepted
// only once the children run the helper.
class Frozen {
 public:
  explicit Frozen(pid_t pid) : m_pid(pid) {
    ::kill(m_pid, SIGSTOP);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!allThreadsStopped(m_pid) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(allThreadsStopped(m_pid)) << "the process did not stop";
  }
  ~Frozen() { thaw(); }
  void thaw() {
    if (m_pid > 0) ::kill(m_pid, SIGCONT);
    m_pid = 0;
  }

 private:
  pid_t m_pid;
};

int threadCount(pid_t pid) {
  int count = 0;
  std::error_code error;
  for (fs::directory_iterator entry("/proc/" + std::to_string(pid) + "/task", error), end;
       !error && entry != end; entry.increment(error)) {
    ++count;
  }
  return count;
}

long residentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

struct SharedSocketFixture : ::testing::Test {
  fs::path folder = test::makeTemporaryFolder("shared-socket");
  BrokerTestInstallation files = BrokerTestInstallation::create(folder);
  std::unique_ptr<ChildProcess> broker = files.startBroker();

  void SetUp() override { ASSERT_TRUE(broker); }
};

// Who writes what on the shared socket: the hello and the request, each by
// the child before it runs the helper, or by the parent afterwards.
struct Speaker {
  const char* name;
  bool childWritesHello;
  bool childWritesRequest;
  bool served;
};
const Speaker speakers[] = {
    {"the child says everything", true, true, true},
    {"the parent says everything", false, false, false},
    {"the child greets, the parent asks", true, false, false},
};

void expectOnlyTheConnectingProcessServed(pid_t server, const fs::path& socket,
                                          const fs::path& helper, const IpcProtocol& protocol,
                                          std::string_view method, const std::string& payload) {
  for (const Speaker& speaker : speakers) {
    SCOPED_TRACE(speaker.name);
    std::string before;
    if (speaker.childWritesHello) before += helloFrame(protocol);
    if (speaker.childWritesRequest) before += requestFrame(method, payload);
    Frozen frozen(server);
    auto child = SharedSocketChild::start(socket, helper, before);
    ASSERT_TRUE(child);
    frozen.thaw();
    std::string after;
    if (!speaker.childWritesHello) after += helloFrame(protocol);
    if (!speaker.childWritesRequest) after += requestFrame(method, payload);
    if (!after.empty()) writeAll(child->socket(), after);
    const auto reply = child->reply();
    if (speaker.served) {
      ASSERT_TRUE(reply.has_value());
      EXPECT_NE(*reply, "(no answer)");
    } else {
      EXPECT_EQ(reply, std::nullopt) << *reply;
    }
  }
}

TEST_F(SharedSocketFixture, TheBrokerServesOnlyTheProcessThatConnected) {
  auto app = files.startApp();
  ASSERT_TRUE(app);
  const std::string registered = app->command("register 1");
  ASSERT_TRUE(registered.starts_with("registered /")) << registered;
  expectOnlyTheConnectingProcessServed(broker->pid(), files.helperSocket, files.helperExecutable,
                                       AutomationProtocols::hostLookup(),
                                       AutomationProtocols::lookupHostMethod, "");
}

std::string echoRequest() {
  return AutomationRequest(Uuid::random(), "echo", AutomationValue(AutomationValue::Object{}),
                           Uuid::random().string())
      .json();
}

TEST_F(SharedSocketFixture, TheApplicationServesOnlyTheProcessThatConnected) {
  auto app = files.startApp();
  ASSERT_TRUE(app);
  const std::string answer = app->command("register 1");
  ASSERT_TRUE(answer.starts_with("registered /")) << answer;
  const fs::path endpoint = answer.substr(11);
  expectOnlyTheConnectingProcessServed(app->pid(), endpoint, files.helperExecutable,
                                       AutomationProtocols::appRequests(),
                                       AutomationProtocols::performMethod, echoRequest());
}

TEST_F(SharedSocketFixture, SilentConnectionsLeaveTheSessionsToRealAssistants) {
  auto app = files.startApp();
  ASSERT_TRUE(app);
  const std::string answer = app->command("register 1");
  ASSERT_TRUE(answer.starts_with("registered /")) << answer;
  const fs::path endpoint = answer.substr(11);
  std::vector<std::unique_ptr<SharedSocketChild>> silent;
  {
    Frozen frozen(app->pid());
    for (std::size_t index = 0; index < AutomationAppListener::maximumConnections; ++index) {
      silent.push_back(SharedSocketChild::start(endpoint, files.helperExecutable));
      ASSERT_TRUE(silent.back());
    }
  }
  // Each waits for its hello, neither greeted nor refused, and holds no
  // session; all waited together, well within the hello's time limit.
  for (const auto& child : silent)
    EXPECT_EQ(child->admitted(child == silent.front() ? 200ms : 1ms), std::nullopt);
  auto helper = files.startHelper();
  ASSERT_TRUE(helper);
  for (int call = 0; call < 3; ++call) {
    const std::string id = "R" + std::to_string(call);
    const std::string line = helper->command("call " + id + " echo 10");
    EXPECT_TRUE(line.starts_with("result " + id + " response ")) << line;
  }
}

TEST_F(SharedSocketFixture, TheBrokerServesBoundedConnectionsAndHoldsNoAnnouncedFrame) {
  // Each child greets as the application, announces the largest frame, sends
  // one byte of it and then idles: it holds one of the broker's threads.
  const std::string_view method = AutomationProtocols::registerHostMethod;
  const std::string stalled = helloFrame(AutomationProtocols::hostRegistration()) + [method] {
    const auto header =
        IpcFrameHeader{IpcMessageKind::request, static_cast<std::uint8_t>(method.size()), 1,
                       ipcMaximumPayloadBytes}
            .encode();
    return std::string(reinterpret_cast<const char*>(header.data()), header.size());
  }() + std::string(method) + "x";
  const std::size_t limit = BrokerListener::maximumConnections(BrokerService::host);
  const std::size_t attempts = limit + 4;
  std::this_thread::sleep_for(200ms);
  const int threadsBefore = threadCount(broker->pid());
  const long residentBefore = residentKilobytes(broker->pid());
  std::vector<std::unique_ptr<SharedSocketChild>> children;
  {
    Frozen frozen(broker->pid());
    for (std::size_t index = 0; index < attempts; ++index) {
      children.push_back(
          SharedSocketChild::start(files.hostSocket, files.appExecutable, stalled, "app"));
      ASSERT_TRUE(children.back());
    }
  }
  std::size_t admitted = 0;
  std::size_t refused = 0;
  for (const auto& child : children) {
    const auto taken = child->admitted();
    ASSERT_TRUE(taken.has_value());
    (*taken ? admitted : refused) += 1;
  }
  EXPECT_EQ(admitted, limit);
  EXPECT_EQ(refused, attempts - limit);
  std::this_thread::sleep_for(200ms);
  EXPECT_LE(threadCount(broker->pid()), threadsBefore + static_cast<int>(limit));
  EXPECT_LT(residentKilobytes(broker->pid()) - residentBefore, 4 * 1024);
  // Once they are gone, the application is served again.
  children.clear();
  auto app = files.startApp();
  ASSERT_TRUE(app);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  std::string line;
  while (std::chrono::steady_clock::now() < deadline) {
    line = app->command("register 1");
    if (line.starts_with("registered /")) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(line.starts_with("registered /")) << line;
}

}  // namespace
}  // namespace quillmark
