#pragma once

// What the MCP helper's tests share: running the Qt loop until something has
// happened, draining a message stream, pipes standing in for stdin and stdout,
// and the path of the built helper.

#include "mcp/MCPMessageStream.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmark::test {

// Runs the event loop until `done` answers true or `limit` has passed; false
// on time-out.
bool spinUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// Takes every message of a stream as it arrives, on the main thread.
class StreamReader {
 public:
  explicit StreamReader(MCPMessageStream& stream);

  struct State {
    std::vector<std::string> messages;
    // The batch position of each message, in the same order.
    std::vector<std::optional<MCPMessage::BatchPosition>> batches;
    bool ended = false;
    // The message of the failure the stream ended with; absent for a normal end.
    std::optional<std::string> failure;
    std::optional<std::string> failureCode;
  };
  const State& state() const { return *m_state; }
  bool waitForEnd();
  bool waitForMessages(std::size_t count);

 private:
  std::shared_ptr<State> m_state;
};

// Two pipes: what the test writes reaches `input`, what the pump writes to
// `output` reaches the test's `readOutput`. Every end is closed on destruction.
struct PipePair {
  PipePair();
  ~PipePair();
  PipePair(const PipePair&) = delete;
  PipePair& operator=(const PipePair&) = delete;

  void closeWriteInput();
  void closeReadOutput();
  // Writes everything, blocking; from any thread.
  void write(const std::string& bytes);
  // Reads until `count` bytes have come or the pipe ends.
  std::string read(std::size_t count);

  int writeInput = -1;
  int input = -1;
  int output = -1;
  int readOutput = -1;
};

// The helper program inside the build's application bundle.
std::filesystem::path helperExecutable();

}  // namespace quillmark::test
