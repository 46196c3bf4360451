#include "tests/mcp/McpTestSupport.h"

#include "platform/tasks/Task.h"
#include "shared/automation/AutomationFailure.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace quillmark::test {

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

StreamReader::StreamReader(MCPMessageStream& stream) : m_state(std::make_shared<State>()) {
  auto body = [state = m_state, &stream]() -> Task<> {
    try {
      while (std::optional<MCPMessage> message = co_await stream.next()) {
        state->messages.push_back(std::move(message->text));
        state->batches.push_back(message->batch);
      }
    } catch (const AutomationFailure& failure) {
      state->failure = failure.message;
      state->failureCode = failure.code;
    } catch (const std::exception& error) {
      state->failure = error.what();
    }
    state->ended = true;
  };
  startTask(std::move(body));
}

bool StreamReader::waitForEnd() {
  return spinUntil([this] { return m_state->ended; });
}

bool StreamReader::waitForMessages(std::size_t count) {
  return spinUntil([this, count] { return m_state->messages.size() >= count || m_state->ended; }) &&
         m_state->messages.size() >= count;
}

PipePair::PipePair() {
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipes");
  input = in[0];
  writeInput = in[1];
  output = out[1];
  readOutput = out[0];
}

PipePair::~PipePair() {
  for (int descriptor : {writeInput, input, output, readOutput}) {
    if (descriptor >= 0) close(descriptor);
  }
}

void PipePair::closeWriteInput() {
  if (writeInput >= 0) close(writeInput);
  writeInput = -1;
}

void PipePair::closeReadOutput() {
  if (readOutput >= 0) close(readOutput);
  readOutput = -1;
}

void PipePair::write(const std::string& bytes) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const ssize_t written = ::write(writeInput, bytes.data() + offset, bytes.size() - offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error("the input pipe refused data");
    offset += static_cast<std::size_t>(written);
  }
}

std::string PipePair::read(std::size_t count) {
  std::string bytes;
  std::vector<char> chunk(65'536);
  while (bytes.size() < count) {
    const ssize_t got =
        ::read(readOutput, chunk.data(), std::min(chunk.size(), count - bytes.size()));
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      pollfd descriptor{readOutput, POLLIN, 0};
      poll(&descriptor, 1, 100);
      continue;
    }
    if (got <= 0) break;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return bytes;
}

std::filesystem::path helperExecutable() {
  return std::filesystem::path(QUILLMARK_BINARY_DIR) /
         "Quillmark.app/Contents/Library/Helpers/QuillmarkMCP.app/Contents/MacOS/QuillmarkMCP";
}

}  // namespace quillmark::test
