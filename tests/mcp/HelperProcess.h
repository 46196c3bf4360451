#pragma once

// A program started with pipes on its standard input, output and error, for
// driving the built helper (and the interoperability client) from tests.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillmark::test {

class HelperProcess {
 public:
  enum class StandardError { separate = 0, intoOutput = 1 };

  // Searches PATH when `program` has no "/". Throws std::runtime_error when it
  // cannot be started.
  HelperProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                StandardError standardError = StandardError::separate,
                const std::optional<std::filesystem::path>& workingFolder = std::nullopt);
  // Kills the process when it still runs.
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Writes the line and a newline.
  void sendLine(const std::string& line);
  void closeInput();
  void closeOutput();
  // The next line of standard output without its newline; nullopt at its end
  // or after `limit`.
  std::optional<std::string> readLine(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Standard output up to its end.
  std::string readAllOutput(std::chrono::milliseconds limit = std::chrono::seconds(60));
  std::string readAllError();

  pid_t pid() const { return m_pid; }

  // The raw wait status; nullopt when the process did not end within `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  pid_t m_pid = 0;
  int m_input = -1;
  int m_output = -1;
  int m_error = -1;
  std::string m_buffered;
  std::optional<int> m_status;
};

// True when the wait status is a normal exit with status 0.
bool exitedCleanly(int status);
std::string describeStatus(int status);

}  // namespace quillmark::test
