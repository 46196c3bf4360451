#include "mcp/StdioPump.h"

#include "mcp/MCPBatchElements.h"
#include "mcp/MCPMessageStream.h"
#include "platform/tasks/SystemClock.h"
#include "shared/automation/AutomationFailure.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

namespace quillmark {
namespace {

AutomationFailure closedFailure(const char* message) {
  return AutomationFailure("CONNECTION_CLOSED", message, Committed::no, Retryable::no);
}

bool addNonBlocking(int descriptor) {
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0) return false;
  return fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) >= 0;
}

}  // namespace

StdioPump::StdioPump(std::shared_ptr<MCPMessageStream> continuation, Options options)
    : m_continuation(std::move(continuation)),
      m_options(options),
      m_clock(options.clock ? *options.clock : SystemClock::instance()),
      m_wakeDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_output("Quillmark.MCP.output") {}

StdioPump::~StdioPump() {
  stop();
  if (m_reader.joinable()) m_reader.join();
  if (m_wakeDescriptor >= 0) close(m_wakeDescriptor);
}

void StdioPump::start() {
  signal(SIGPIPE, SIG_IGN);
  if (!addNonBlocking(m_options.inputDescriptor) || !addNonBlocking(m_options.outputDescriptor))
    throw AutomationFailure("CONNECTION_FAILED", "Could not configure MCP pipes.", Committed::no,
                            Retryable::no);
  if (m_wakeDescriptor < 0)
    throw AutomationFailure("CONNECTION_FAILED", "Could not configure MCP pipes.", Committed::no,
                            Retryable::no);
  if (m_reader.joinable()) return;
  // A pump stopped before it started reads nothing.
  if (isClosed()) return;
  m_reader = std::thread([this] { readLoop(); });
}

void StdioPump::stop(std::exception_ptr failure) {
  {
    std::lock_guard lock(m_lock);
    if (m_closed) return;
    m_closed = true;
  }
  m_continuation->finish(std::move(failure));
  if (m_wakeDescriptor >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeDescriptor, &one, sizeof one);
  }
}

bool StdioPump::isClosed() const {
  std::lock_guard lock(m_lock);
  return m_closed;
}

void StdioPump::readLoop() {
  while (!isClosed()) {
    pollfd descriptors[2] = {{m_options.inputDescriptor, POLLIN, 0}, {m_wakeDescriptor, POLLIN, 0}};
    const int ready = poll(descriptors, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      stop(std::make_exception_ptr(closedFailure("The MCP input pipe closed.")));
      return;
    }
    if (descriptors[1].revents != 0) return;
    if (descriptors[0].revents != 0) readAvailable();
  }
}

void StdioPump::readAvailable() {
  std::vector<char> chunk(readChunkBytes);
  while (!isClosed()) {
    const ssize_t count = ::read(m_options.inputDescriptor, chunk.data(), chunk.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      stop(std::make_exception_ptr(closedFailure("The MCP input pipe closed.")));
      return;
    }
    if (count == 0) {
      if (m_buffer.pending.empty()) {
        stop();
      } else {
        stop(std::make_exception_ptr(AutomationFailure("INVALID_REQUEST",
                                                       "The MCP input ended inside a message.",
                                                       Committed::no, Retryable::no)));
      }
      return;
    }
    std::vector<std::string> messages;
    try {
      messages = m_buffer.append(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
    } catch (...) {
      stop(std::current_exception());
      return;
    }
    // The messages of this read wait here while the stream is full, and
    // standard input is not read meanwhile: the pipe then holds the client back.
    for (std::string& message : messages) {
      if (!MCPBatchElements::isBatch(message)) {
        if (!deliver(MCPMessage{std::move(message), std::nullopt})) return;
        continue;
      }
      MCPBatchElements elements(std::move(message));
      while (std::optional<MCPMessage> element = elements.next()) {
        if (!deliver(std::move(*element))) return;
      }
    }
  }
}

bool StdioPump::deliver(MCPMessage message) {
  if (!m_continuation->waitForRoom(message.text.size())) return false;
  const Clock::TimePoint now = m_clock.now();
  while (!m_received.empty() && now - m_received.front() > rateWindow) m_received.pop_front();
  if (m_received.size() >= static_cast<std::size_t>(rateLimit)) {
    stop(std::make_exception_ptr(AutomationFailure("LIMIT_EXCEEDED",
                                                   "The local MCP request rate exceeded its limit.",
                                                   Committed::no, Retryable::no)));
    return false;
  }
  m_received.push_back(now);
  // An initialize inside a batch is never the one that opens the session.
  if (!message.batch) {
    try {
      message.text = m_compatibility.prepare(std::move(message.text));
    } catch (...) {
      stop(std::current_exception());
      return false;
    }
  }
  // The adapter may have changed the message's length.
  if (!m_continuation->waitForRoom(message.text.size())) return false;
  switch (m_continuation->offer(std::move(message))) {
    case MCPMessageStream::Offer::accepted:
      return true;
    case MCPMessageStream::Offer::full:
      // Only another producer could have taken the room this pump waited for.
      stop(std::make_exception_ptr(AutomationFailure(
          "LIMIT_EXCEEDED", "The MCP input queue is full.", Committed::no, Retryable::no)));
      return false;
    case MCPMessageStream::Offer::ended:
      return false;
  }
  return false;
}

Task<> StdioPump::write(std::string message) {
  co_await m_output.run([this](std::string text) { writeNow(text); }, std::move(message));
}

void StdioPump::failWrite(const char* code, const char* message) {
  AutomationFailure failure(code, message, Committed::no, Retryable::no);
  stop(std::make_exception_ptr(failure));
  throw failure;
}

void StdioPump::writeNow(std::string& message) {
  const Clock::TimePoint deadline = saturatingAdd(m_clock.now(), m_options.writeTimeout);
  message.push_back('\n');
  std::size_t offset = 0;
  while (offset < message.size()) {
    if (isClosed() || m_clock.now() >= deadline)
      failWrite("CONNECTION_CLOSED", "The MCP output pipe stopped accepting data.");
    const std::size_t length = std::min(writeChunkBytes, message.size() - offset);
    const ssize_t written = ::write(m_options.outputDescriptor, message.data() + offset, length);
    if (written > 0) {
      offset += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd descriptor{m_options.outputDescriptor, POLLOUT, 0};
      poll(&descriptor, 1, 100);
      continue;
    }
    failWrite("CONNECTION_CLOSED", "The MCP output pipe closed.");
  }
}

}  // namespace quillmark
