#include "tests/broker/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace quillmark::test {

namespace {

// Above every descriptor the child is given, so that no mapping overwrites
// another's source.
constexpr int firstSpareDescriptor = 100;

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                                  std::vector<std::string> arguments) {
  return start(program, Options{std::move(arguments), {}, false, 0});
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                                  Options options) {
  // A child that died must fail the next write, not end the test process.
  static const bool ignoringBrokenPipes = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)ignoringBrokenPipes;
  int toChild[2], fromChild[2], errors[2] = {-1, -1};
  if (::pipe2(toChild, O_CLOEXEC) != 0) return nullptr;
  if (::pipe2(fromChild, O_CLOEXEC) != 0 ||
      (options.captureErrorOutput && ::pipe2(errors, O_CLOEXEC) != 0)) {
    for (int descriptor : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) {
      if (descriptor >= 0) ::close(descriptor);
    }
    return nullptr;
  }
  std::vector<int> spares;
  for (int descriptor : options.passedDescriptors) {
    spares.push_back(::fcntl(descriptor, F_DUPFD_CLOEXEC, firstSpareDescriptor));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  if (options.captureErrorOutput) posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  for (std::size_t index = 0; index < spares.size(); ++index) {
    posix_spawn_file_actions_adddup2(&actions, spares[index], 3 + static_cast<int>(index));
  }
  std::string path = program.string();
  std::vector<char*> argv{path.data()};
  for (auto& argument : options.arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  for (int spare : spares) ::close(spare);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  if (errors[1] >= 0) ::close(errors[1]);
  if (spawned != 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    if (errors[0] >= 0) ::close(errors[0]);
    return nullptr;
  }
  return std::unique_ptr<ChildProcess>(
      new ChildProcess(pid, toChild[1], fromChild[0], errors[0], options.stopSignal));
}

ChildProcess::~ChildProcess() {
  closeInput();
  if (m_stopSignal != 0) signal(m_stopSignal);
  if (!waitForExit(std::chrono::seconds(5))) {
    ::kill(m_pid, SIGKILL);
    waitForExit(std::chrono::seconds(30));
  }
  ::close(m_output);
  if (m_errors >= 0) ::close(m_errors);
}

bool ChildProcess::send(const std::string& line) {
  if (m_input < 0) return false;
  const std::string text = line + "\n";
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(m_input, text.data() + written, text.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(count);
  }
  return true;
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto end = m_buffered.find('\n'); end != std::string::npos) {
      std::string line = m_buffered.substr(0, end);
      m_buffered.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd descriptor{m_output, POLLIN, 0};
    const int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[65536];
    const ssize_t count = ::read(m_output, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return std::nullopt;
    m_buffered.append(buffer, static_cast<std::size_t>(count));
  }
}

std::string ChildProcess::command(const std::string& line, std::chrono::milliseconds limit) {
  if (!send(line)) return "(no answer)";
  return readLine(limit).value_or("(no answer)");
}

void ChildProcess::closeInput() {
  if (m_input >= 0) ::close(m_input);
  m_input = -1;
}

void ChildProcess::signal(int number) {
  if (!m_status) ::kill(m_pid, number);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!m_status) {
    int status = 0;
    const pid_t reaped = ::waitpid(m_pid, &status, WNOHANG);
    if (reaped == m_pid) {
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (reaped < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return m_status;
}

std::string ChildProcess::errorOutput() {
  std::string text;
  if (m_errors < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(m_errors, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  return text;
}

}  // namespace quillmark::test
