// The restart after screen access was granted, as the program really does
// it: the guide's restart button in the test host, the host quitting through
// its own quit path, and the replacement that the host starts of itself from
// its bundle. The test holds the ends of the host's pipes itself, so the
// replacement, which inherits them, answers on the same channel once the old
// process is gone. With QUILLMARK_SCREENSHOT_DIR set, the reopened editor is
// saved light and dark.

#include "tests/e2e/ShellHostHome.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const fs::path hostProgram = QUILLMARK_SHELL_HOST_PROGRAM;

// The arguments a process was started with, empty once it is gone.
// A file of /proc/PID, empty when it cannot be read. A process may end while
// its file is read, which makes read() fail with ESRCH; a stream would throw.
std::string procFile(pid_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return {};
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count > 0) {
      text.append(buffer, static_cast<std::size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      if (count < 0) text.clear();
      break;
    }
  }
  ::close(descriptor);
  return text;
}

std::vector<std::string> commandLine(pid_t pid) {
  const std::string text = procFile(pid, "cmdline");
  std::vector<std::string> words;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\0', start);
    words.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return words;
}

// A line of /proc/PID/status, such as "Threads".
std::string statusField(pid_t pid, const std::string& field) {
  std::istringstream file(procFile(pid, "status"));
  for (std::string line; std::getline(file, line);) {
    if (!line.starts_with(field + ":")) continue;
    const std::size_t value = line.find_first_not_of(" \t", field.size() + 1);
    return value == std::string::npos ? std::string() : line.substr(value);
  }
  return {};
}

// Alive and not merely waiting to be reaped.
bool running(pid_t pid) {
  const std::string stat = procFile(pid, "stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The processes of the host's program started with `arguments` after its path.
std::vector<pid_t> startedWith(const std::vector<std::string>& arguments) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    std::vector<std::string> words = commandLine(pid);
    if (words.empty() || fs::path(words.front()) != hostProgram) continue;
    words.erase(words.begin());
    if (words == arguments) found.push_back(pid);
  }
  return found;
}

// The host started on pipes the test owns: whichever process holds the other
// ends, the old host or its replacement, reads the commands and answers.
class PipedHost {
 public:
  PipedHost(const fs::path& home, const std::vector<std::string>& arguments) {
    ::signal(SIGPIPE, SIG_IGN);
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
    const QProcessEnvironment environment = test::shellHostEnvironment(home);
    std::vector<std::string> variables;
    for (const QString& pair : environment.toStringList()) variables.push_back(pair.toStdString());
    std::vector<char*> envp;
    for (std::string& pair : variables) envp.push_back(pair.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{hostProgram.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // The home is its working folder, as when started from a shell there.
    posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
    const int failed =
        ::posix_spawn(&m_pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_toHost = input[1];
    m_fromHost = output[0];
    if (failed != 0) m_pid = -1;
  }
  ~PipedHost() {
    // Without its input the host ends by itself; a stuck one is killed.
    ::close(m_toHost);
    for (pid_t pid : {m_pid, m_replacement}) {
      if (pid <= 0) continue;
      const auto deadline = Clock::now() + 5s;
      while (running(pid) && Clock::now() < deadline) QThread::msleep(50);
      if (running(pid)) ::kill(pid, SIGKILL);
    }
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    ::close(m_fromHost);
  }

  pid_t pid() const { return m_pid; }
  // Killed with the host at the end of the test.
  void adoptReplacement(pid_t pid) { m_replacement = pid; }

  void send(const QString& command) {
    const QByteArray line = command.toUtf8() + '\n';
    ASSERT_EQ(::write(m_toHost, line.constData(), std::size_t(line.size())), line.size());
  }

  // The rest of the next answer that begins with `prefix` (after "host ").
  std::optional<QString> expect(const QString& prefix, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
      int end = 0;
      while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (!line.startsWith("host ")) continue;
        const QString answer = line.mid(5);
        if (answer == prefix || answer.startsWith(prefix + ' '))
          return answer.mid(prefix.size()).trimmed();
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= 0ms) return std::nullopt;
      pollfd ready{m_fromHost, POLLIN, 0};
      if (::poll(&ready, 1, int(std::min(left, 200ms).count())) <= 0) continue;
      char chunk[4096];
      const ssize_t count = ::read(m_fromHost, chunk, sizeof chunk);
      if (count <= 0) return std::nullopt;
      m_pending.append(chunk, int(count));
    }
  }

  std::optional<QString> ask(const QString& command, const QString& prefix) {
    send(command);
    return expect(prefix);
  }

  // Asks until the answer holds, and gives the last answer.
  QString askUntil(const QString& command, const std::function<bool(const QString&)>& holds,
                   std::chrono::milliseconds timeout = 15s) {
    const auto deadline = Clock::now() + timeout;
    QString answer;
    do {
      answer = ask(command, command).value_or(QString());
      if (holds(answer)) break;
      QThread::msleep(150);
    } while (Clock::now() < deadline);
    return answer;
  }

  // Waits for the host this test started to end, and gives its exit status.
  std::optional<int> exitStatus(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return status;
      }
      QThread::msleep(20);
    }
    return std::nullopt;
  }

 private:
  pid_t m_pid = -1;
  pid_t m_replacement = -1;
  int m_toHost = -1;
  int m_fromHost = -1;
  QByteArray m_pending;
};

void screenshot(PipedHost& host, const QString& window, const QString& name) {
  const QString folder = qEnvironmentVariable("QUILLMARK_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  fs::create_directories(folder.toStdString());
  for (const QString look : {"light", "dark"}) {
    ASSERT_TRUE(host.ask("appearance " + look, "appearance"));
    EXPECT_TRUE(
        host.ask(QStringLiteral("shoot %1 %2/%3-%4.png").arg(window, folder, name, look), "shot"));
  }
}

TEST(PermissionRestartEndToEnd, TheGuidesRestartStartsTheBundlesProgramAndReopensTheEditor) {
  QUILLMARK_REQUIRE_DISPLAY();
  const fs::path home = test::makeTemporaryFolder("relaunch");
  PipedHost host(home, {"--denied"});
  ASSERT_GT(host.pid(), 0);
  const pid_t old = host.pid();
  ASSERT_TRUE(host.ask("wizard-done", "wizard-done"));
  // The old process ends slowly, so that the replacement's wait shows.
  ASSERT_TRUE(host.ask("linger 1500", "lingering"));

  // An editor is open when a capture meets the refused access.
  const QString alpha = host.ask("present Alpha 320 200 CC3344", "presented Alpha").value_or("");
  ASSERT_FALSE(alpha.isEmpty());
  ASSERT_TRUE(host.askUntil("editor", [](const QString& a) { return a.endsWith("shown"); })
                  .endsWith("shown"));
  ASSERT_TRUE(host.ask("choose Capture Full Screen", "chose"));
  ASSERT_EQ(host.askUntil("guide", [](const QString& a) { return a == "open"; }), "open");

  // The user checks in vain, says the switch is on, and is offered the restart.
  ASSERT_TRUE(host.ask("press check", "pressed"));
  // (Its own "not detected" sheet may be the active window meanwhile.)
  const QString failed =
      host.askUntil("guide-state", [](const QString& a) { return a.startsWith("notDetected"); });
  ASSERT_TRUE(failed.startsWith("notDetected - ")) << failed.toStdString();
  ASSERT_TRUE(host.ask("press switch", "pressed"));
  const QString offered = host.ask("guide-state", "guide-state").value_or("");
  ASSERT_TRUE(offered.startsWith("notDetected restart ")) << offered.toStdString();
  // A picture that happens to be named like the old process's identifier,
  // in the folder the program runs in: the replacement's arguments are no
  // file to open.
  QImage stray(40, 30, QImage::Format_RGB32);
  stray.fill(Qt::darkGreen);
  ASSERT_TRUE(stray.save(QString::fromStdString((home / std::to_string(old)).string()), "PNG"));
  ASSERT_TRUE(host.ask("press restart", "pressed"));

  // The replacement: the bundle's program with exactly the switch and the
  // old process's identifier, started while the old one still lives.
  const std::vector<std::string> expected{"--permission-relaunch-after", std::to_string(old)};
  std::vector<pid_t> replacements;
  std::optional<int> status;
  const auto deadline = Clock::now() + 20s;
  while (replacements.empty() && Clock::now() < deadline) {
    replacements = startedWith(expected);
    QThread::msleep(20);
  }
  ASSERT_EQ(replacements.size(), 1u) << "no single replacement process";
  const pid_t replacement = replacements.front();
  host.adoptReplacement(replacement);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(replacement) + "/exe"),
            fs::canonical(hostProgram));
  // While the old one lives, the replacement only waits: one thread, no
  // application object yet (that would start Qt's own threads).
  QThread::msleep(600);
  ASSERT_TRUE(running(old)) << "the old process ended too soon to see the wait";
  EXPECT_EQ(statusField(replacement, "Threads"), "1");
  status = host.exitStatus(20s);

  // The old process ended through its quit path, normally and with 0.
  ASSERT_TRUE(status) << "the old process did not end";
  ASSERT_TRUE(WIFEXITED(*status)) << "the old process was killed by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);

  // It waited for the old one instead of handing its start to it, and now
  // reopens the editor with the same document, and the guide in its waiting
  // state since access is still refused here.
  ASSERT_TRUE(running(replacement));
  const QString editor = host.askUntil(
      "editor", [&](const QString& a) { return a.startsWith(alpha) && a.endsWith("shown"); });
  EXPECT_EQ(editor, alpha + " 320x200 CC3344 shown");
  // The guide is brought forward again, over the reopened editor.
  EXPECT_EQ(host.askUntil(
                "guide-state", [](const QString& a) { return a == "waiting - active"; }, 3s),
            "waiting - active");
  EXPECT_EQ(host.ask("key screenPermissionRestoreEditor", "key screenPermissionRestoreEditor"),
            "absent");
  EXPECT_EQ(host.ask("key screenPermissionSetupInProgress", "key screenPermissionSetupInProgress"),
            "true");
  EXPECT_EQ(commandLine(replacement),
            (std::vector<std::string>{hostProgram.string(), expected[0], expected[1]}));
  screenshot(host, "editor", "permission-restart-editor");
  screenshot(host, "guide", "permission-restart-guide");
}

}  // namespace
}  // namespace quillmark
