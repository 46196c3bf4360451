#pragma once

// Reads the helper's standard input without blocking, frames, rate-limits and
// delivers the messages, and writes outgoing messages to standard output with
// a deadline. Every limit fails closed: the first failure stops the pump for
// good and ends the incoming stream with it. A full incoming stream is not a
// failure: the pump keeps the rest of its read and stops reading until the
// consumer takes a message. The stream is full by bytes as well as by count,
// so what the pump reads ahead is bounded by the bytes it holds. A batch line is delivered element
// by element, each counted like a message of its own.
//
// Reading happens on a thread of its own that alone touches the buffer, the
// adapter and the rate window; writes run one at a time, in the order
// submitted, on the serial executor "Quillmark.MCP.output". `closed` is shared
// under one lock.

#include "mcp/LegacyInitializationAdapter.h"
#include "mcp/MCPMessageBuffer.h"
#include "platform/tasks/Clock.h"
#include "platform/tasks/SerialExecutor.h"
#include "platform/tasks/Task.h"

#include <chrono>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quillmark {

class MCPMessageStream;
struct MCPMessage;

class StdioPump {
 public:
  struct Options {
    int inputDescriptor = 0;
    int outputDescriptor = 1;
    // The uptime clock of the rate window and the write deadline; the system
    // clock when absent.
    Clock* clock = nullptr;
    // How long one write may take, not counting its wait in the output queue.
    Clock::Duration writeTimeout = std::chrono::seconds(15);
  };

  static constexpr std::size_t readChunkBytes = 16'384;
  static constexpr std::size_t writeChunkBytes = 65'536;
  static constexpr int rateLimit = 240;
  static constexpr Clock::Duration rateWindow = std::chrono::seconds(60);

  // Starts nothing.
  StdioPump(std::shared_ptr<MCPMessageStream> continuation, Options options);
  // Stops the pump (ending the stream normally unless it ended before) and
  // waits for the reading thread.
  ~StdioPump();
  StdioPump(const StdioPump&) = delete;
  StdioPump& operator=(const StdioPump&) = delete;

  // Ignores the broken-pipe signal, makes both descriptors non-blocking and
  // starts reading. Throws AutomationFailure CONNECTION_FAILED "Could not
  // configure MCP pipes." and starts nothing when the descriptors refuse.
  void start();

  // Closes the pump once; the first call decides how the incoming stream ends
  // (normally without an error). Callable from any thread.
  void stop(std::exception_ptr failure = nullptr);
  bool isClosed() const;

  // Writes the message and a newline; resumes on the main thread once all of
  // it is written, or throws the AutomationFailure that stopped the pump.
  Task<> write(std::string message);

 private:
  void readLoop();
  void readAvailable();
  // Waits until the stream has room, then stamps, adapts and offers the
  // message; false when the pump stopped or the consumer has gone, and the
  // rest of the read is dropped.
  bool deliver(MCPMessage message);
  // Runs on the output executor.
  void writeNow(std::string& message);
  [[noreturn]] void failWrite(const char* code, const char* message);

  std::shared_ptr<MCPMessageStream> m_continuation;
  Options m_options;
  Clock& m_clock;

  mutable std::mutex m_lock;
  bool m_closed = false;

  // Wakes the reading thread when the pump stops.
  int m_wakeDescriptor = -1;
  std::thread m_reader;
  MCPMessageBuffer m_buffer;
  LegacyInitializationAdapter m_compatibility;
  std::deque<Clock::TimePoint> m_received;

  // Last, so that it is destroyed first, while what its jobs touch still exists.
  SerialExecutor m_output;
};

}  // namespace quillmark
