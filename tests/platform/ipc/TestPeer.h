#pragma once

// Runs the peer program (quillmark_ipc_test_peer) as a child process and talks
// to it one line at a time; see IpcTestPeer.cpp for its commands.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quillmark::test {

class TestPeer {
 public:
  // The built peer program.
  static const std::filesystem::path& programPath();
  // Copies the peer program to `destination` (creating its folders) with `mode`.
  static void installProgram(const std::filesystem::path& destination, unsigned mode = 0755);

  // Starts `executable`, a copy of the peer program; nullptr when it cannot run.
  static std::unique_ptr<TestPeer> launch(const std::filesystem::path& executable);
  // Closes its input and reaps it (killing it after a few seconds).
  ~TestPeer();

  pid_t pid() const { return m_pid; }
  // Sends one command and returns its answer line, or "(no answer)".
  std::string command(const std::string& line,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));
  // The two halves of command(), for a test that must keep its own loop
  // running while the peer works.
  bool send(const std::string& line);
  std::optional<std::string> readLine(std::chrono::milliseconds limit);

 private:
  TestPeer(pid_t pid, int input, int output) : m_pid(pid), m_input(input), m_output(output) {}

  pid_t m_pid;
  int m_input;
  int m_output;
  std::string m_buffered;
};

}  // namespace quillmark::test
