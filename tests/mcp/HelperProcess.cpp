#include "tests/mcp/HelperProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quillmark::test {
namespace {

void closeDescriptor(int& descriptor) {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
}

}  // namespace

HelperProcess::HelperProcess(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments, StandardError standardError,
                             const std::optional<std::filesystem::path>& workingFolder) {
  int input[2];
  int output[2];
  int error[2];
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(error, O_CLOEXEC) != 0)
    throw std::runtime_error("no pipes");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(
      &actions, standardError == StandardError::intoOutput ? output[1] : error[1], 2);
  if (workingFolder) posix_spawn_file_actions_addchdir_np(&actions, workingFolder->c_str());
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  const int status = program.string().find('/') == std::string::npos
                         ? posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ)
                         : posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  close(error[1]);
  m_input = input[1];
  m_output = output[0];
  m_error = error[0];
  if (status != 0) {
    m_pid = 0;
    throw std::runtime_error("could not start " + program.string());
  }
}

HelperProcess::~HelperProcess() {
  closeDescriptor(m_input);
  if (m_pid > 0 && !m_status) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  closeDescriptor(m_output);
  closeDescriptor(m_error);
}

void HelperProcess::sendLine(const std::string& line) {
  const std::string bytes = line + "\n";
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const ssize_t written = ::write(m_input, bytes.data() + offset, bytes.size() - offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error("the helper's input is closed");
    offset += static_cast<std::size_t>(written);
  }
}

void HelperProcess::closeInput() {
  closeDescriptor(m_input);
}

void HelperProcess::closeOutput() {
  closeDescriptor(m_output);
}

std::optional<std::string> HelperProcess::readLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char chunk[65'536];
  while (true) {
    const auto newline = m_buffered.find('\n');
    if (newline != std::string::npos) {
      std::string line = m_buffered.substr(0, newline);
      m_buffered.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd descriptor{m_output, POLLIN, 0};
    if (poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t got = ::read(m_output, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    m_buffered.append(chunk, static_cast<std::size_t>(got));
  }
}

std::string HelperProcess::readAllOutput(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char chunk[65'536];
  std::string bytes = std::move(m_buffered);
  m_buffered.clear();
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd descriptor{m_output, POLLIN, 0};
    if (poll(&descriptor, 1, 100) <= 0) continue;
    const ssize_t got = ::read(m_output, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

std::string HelperProcess::readAllError() {
  std::string bytes;
  char chunk[4096];
  while (true) {
    const ssize_t got = ::read(m_error, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

std::optional<int> HelperProcess::wait(std::chrono::milliseconds limit) {
  if (m_status) return m_status;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    const pid_t ended = waitpid(m_pid, &status, WNOHANG);
    if (ended == m_pid) {
      m_status = status;
      return status;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool exitedCleanly(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace quillmark::test
