#pragma once

// A program started by a test, with its standard input and output as pipes,
// driven one line at a time.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmark::test {

class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> arguments;
    // Descriptors of this process given to the child as 3, 4, ... in order.
    std::vector<int> passedDescriptors;
    // Standard error goes to a pipe read by errorOutput() instead of ours.
    bool captureErrorOutput = false;
    // Sent at the end besides closing its input, for a program that does not
    // read it; 0 sends nothing.
    int stopSignal = 0;
  };

  // nullptr when the program cannot be started.
  static std::unique_ptr<ChildProcess> start(const std::filesystem::path& program, Options options);
  static std::unique_ptr<ChildProcess> start(const std::filesystem::path& program,
                                             std::vector<std::string> arguments = {});
  // Closes its input (and sends the stop signal) and reaps it, killing it
  // when it lingers.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return m_pid; }

  bool send(const std::string& line);
  // The next line of its output; nullopt when none came within `limit` or the
  // output ended.
  std::optional<std::string> readLine(std::chrono::milliseconds limit = std::chrono::seconds(30));
  // send() then readLine(), "(no answer)" when none came.
  std::string command(const std::string& line,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));

  void closeInput();
  void signal(int number);
  // The exit status (128 + the signal for a killed process); nullopt when it
  // still runs after `limit`.
  std::optional<int> waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Everything it wrote to standard error, once it has exited.
  std::string errorOutput();

 private:
  ChildProcess(pid_t pid, int input, int output, int errors, int stopSignal)
      : m_pid(pid), m_input(input), m_output(output), m_errors(errors), m_stopSignal(stopSignal) {}

  pid_t m_pid;
  int m_input;
  int m_output;
  int m_errors;
  int m_stopSignal;
  std::optional<int> m_status;
  std::string m_buffered;
};

}  // namespace quillmark::test
