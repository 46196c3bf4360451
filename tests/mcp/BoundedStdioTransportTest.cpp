#include "mcp/BoundedStdioTransport.h"

#include "mcp/MCPMessageStream.h"
#include "platform/tasks/TestClock.h"
#include "shared/automation/AutomationFailure.h"
#include "tests/mcp/McpTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using test::PipePair;
using test::spinUntil;
using test::StreamReader;

constexpr std::size_t limit = 33'554'432;

StdioPump::Options optionsFor(const PipePair& pipes, Clock* clock = nullptr) {
  StdioPump::Options options;
  options.inputDescriptor = pipes.input;
  options.outputDescriptor = pipes.output;
  options.clock = clock;
  return options;
}

// The outcome of one send, filled in on the main thread when it ends.
struct SendOutcome {
  bool done = false;
  std::optional<AutomationFailure> failure;
};

std::shared_ptr<SendOutcome> startSend(BoundedStdioTransport& transport, std::string message,
                                       CancellationToken token = {}) {
  auto outcome = std::make_shared<SendOutcome>();
  auto body = [&transport, outcome, message = std::move(message), token]() mutable -> Task<> {
    try {
      co_await transport.send(std::move(message), token);
    } catch (const AutomationFailure& failure) {
      outcome->failure = failure;
    }
    outcome->done = true;
  };
  startTask(std::move(body));
  return outcome;
}

TEST(BoundedStdioTransport, DeliversMessagesInOrderAndEndsWithTheInput) {
  PipePair pipes;
  BoundedStdioTransport transport(optionsFor(pipes));
  transport.connect();
  StreamReader reader(transport.receive());
  pipes.write("{\"a\":1}\n\n{\"b\"");
  ASSERT_TRUE(reader.waitForMessages(1));
  pipes.write(":2}\r\n\n");
  ASSERT_TRUE(reader.waitForMessages(2));
  pipes.closeWriteInput();
  ASSERT_TRUE(reader.waitForEnd());
  EXPECT_EQ(reader.state().messages, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}\r"}));
  EXPECT_FALSE(reader.state().failure);
}

TEST(BoundedStdioTransport, InputEndingInsideAMessageIsAFailure) {
  PipePair pipes;
  BoundedStdioTransport transport(optionsFor(pipes));
  transport.connect();
  StreamReader reader(transport.receive());
  pipes.write("whole\nhalf");
  pipes.closeWriteInput();
  ASSERT_TRUE(reader.waitForEnd());
  EXPECT_EQ(reader.state().messages, std::vector<std::string>{"whole"});
  EXPECT_EQ(reader.state().failureCode, "INVALID_REQUEST");
  EXPECT_EQ(reader.state().failure, "The MCP input ended inside a message.");
}

TEST(BoundedStdioTransport, AMessageAtTheLimitIsDeliveredAndOneByteMoreEndsTheConnection) {
  PipePair pipes;
  BoundedStdioTransport transport(optionsFor(pipes));
  transport.connect();
  StreamReader reader(transport.receive());
  std::thread writer([&pipes] {
    pipes.write(std::string(limit, 'x') + "\n");
    // No newline follows: the limit holds before the message is complete.
    pipes.write(std::string(limit + 1, 'y'));
  });
  const bool ended = reader.waitForEnd();
  pipes.closeReadOutput();
  // The writer may still be blocked on a pipe that nobody reads any more.
  pipes.closeWriteInput();
  writer.join();
  ASSERT_TRUE(ended);
  ASSERT_EQ(reader.state().messages.size(), 1u);
  EXPECT_EQ(reader.state().messages[0].size(), limit);
  EXPECT_EQ(reader.state().failureCode, "LIMIT_EXCEEDED");
  EXPECT_EQ(reader.state().failure, "MCP input exceeds the message limit.");
}

TEST(BoundedStdioTransport, The241stMessageInSixtySecondsEndsTheConnection) {
  PipePair pipes;
  TestClock clock;
  BoundedStdioTransport transport(optionsFor(pipes, &clock));
  transport.connect();
  StreamReader reader(transport.receive());
  // One at a time, so the 8 waiting messages of the input queue never fill.
  auto sendOne = [&](std::size_t expected) {
    pipes.write("m\n");
    return reader.waitForMessages(expected);
  };
  ASSERT_TRUE(sendOne(1));
  clock.advance(30s);
  for (std::size_t count = 2; count <= 240; ++count) ASSERT_TRUE(sendOne(count));
  // The first stamp is now more than 60 seconds old and frees its slot.
  clock.advance(30s + 500ms);
  ASSERT_TRUE(sendOne(241));
  EXPECT_FALSE(reader.state().ended);
  pipes.write("m\n");
  ASSERT_TRUE(reader.waitForEnd());
  EXPECT_EQ(reader.state().messages.size(), 241u);
  EXPECT_EQ(reader.state().failure, "The local MCP request rate exceeded its limit.");
}

TEST(BoundedStdioTransport, ANinthWaitingMessageEndsTheConnectionAfterTheEightAreTaken) {
  PipePair pipes;
  BoundedStdioTransport transport(optionsFor(pipes));
  transport.connect();
  std::string nine;
  for (int index = 1; index <= 9; ++index) nine += std::to_string(index) + "\n";
  pipes.write(nine);
  // Nobody takes messages until the pump has stopped.
  ASSERT_TRUE(spinUntil([&] { return transport.receive().waitingCount() == 8; }));
  std::this_thread::sleep_for(50ms);
  StreamReader reader(transport.receive());
  ASSERT_TRUE(reader.waitForEnd());
  EXPECT_EQ(reader.state().messages.size(), 8u);
  EXPECT_EQ(reader.state().failure, "The MCP input queue is full.");
}

TEST(BoundedStdioTransport, SendsAMessageAtTheLimitAndRefusesOneByteMore) {
  PipePair pipes;
  BoundedStdioTransport transport(optionsFor(pipes));
  transport.connect();
  StreamReader reader(transport.receive());
  std::string written;
  std::thread drain([&] { written = pipes.read(limit + 1); });
  auto largest = startSend(transport, std::string(limit, 'z'));
  ASSERT_TRUE(spinUntil([&] { return largest->done; }));
  drain.join();
  EXPECT_FALSE(largest->failure);
  ASSERT_EQ(written.size(), limit + 1);
  EXPECT_EQ(written.back(), '\n');

  auto tooLarge = startSend(transport, std::string(limit + 1, 'z'));
  ASSERT_TRUE(spinUntil([&] { return tooLarge->done; }));
  ASSERT_TRUE(tooLarge->failure);
  EXPECT_EQ(tooLarge->failure->message, "The MCP output queue exceeded its limit.");
  ASSERT_TRUE(reader.waitForEnd());
  EXPECT_EQ(reader.state().failure, "The MCP output queue exceeded its limit.");
}

TEST(BoundedStdioTransport, ANinthSendOnAStalledOutputEndsTheConnection) {
  PipePair pipes;
  fcntl(pipes.output, F_SETPIPE_SZ, 4096);
  BoundedStdioTransport transport(optionsFor(pipes));
  transport.connect();
  StreamReader reader(transport.receive());
  std::vector<std::shared_ptr<SendOutcome>> sends;
  for (int index = 0; index < 8; ++index)
    sends.push_back(startSend(transport, std::string(65'536, 'a')));
  ASSERT_TRUE(spinUntil([&] { return transport.queued() == 8; }));
  auto ninth = startSend(transport, "9");
  ASSERT_TRUE(spinUntil([&] { return ninth->done; }));
  ASSERT_TRUE(ninth->failure);
  EXPECT_EQ(ninth->failure->code, "LIMIT_EXCEEDED");
  EXPECT_EQ(ninth->failure->message, "The MCP output queue exceeded its limit.");
  // The stopped pump fails every write still waiting, and the counters fall back.
  ASSERT_TRUE(spinUntil([&] {
    for (const auto& send : sends) {
      if (!send->done) return false;
    }
    return true;
  }));
  for (const auto& send : sends) {
    ASSERT_TRUE(send->failure);
    EXPECT_EQ(send->failure->message, "The MCP output pipe stopped accepting data.");
  }
  EXPECT_EQ(transport.queued(), 0);
  EXPECT_EQ(transport.queuedBytes(), 0);
  ASSERT_TRUE(reader.waitForEnd());
  EXPECT_EQ(reader.state().failure, "The MCP output queue exceeded its limit.");
}

TEST(BoundedStdioTransport, AStalledReaderMakesTheWriteFailAtItsDeadline) {
  PipePair pipes;
  StdioPump::Options options = optionsFor(pipes);
  options.writeTimeout = 300ms;
  BoundedStdioTransport transport(options);
  transport.connect();
  StreamReader reader(transport.receive());
  auto send = startSend(transport, std::string(1 << 20, 'a'));
  ASSERT_TRUE(spinUntil([&] { return send->done; }));
  ASSERT_TRUE(send->failure);
  EXPECT_EQ(send->failure->code, "CONNECTION_CLOSED");
  EXPECT_EQ(send->failure->message, "The MCP output pipe stopped accepting data.");
  ASSERT_TRUE(reader.waitForEnd());
  EXPECT_EQ(reader.state().failure, "The MCP output pipe stopped accepting data.");
}

TEST(BoundedStdioTransport, AReaderClosingTheOutputFailsTheWriteWithoutASignal) {
  PipePair pipes;
  BoundedStdioTransport transport(optionsFor(pipes));
  transport.connect();
  StreamReader reader(transport.receive());
  pipes.closeReadOutput();
  auto send = startSend(transport, "{}");
  ASSERT_TRUE(spinUntil([&] { return send->done; }));
  ASSERT_TRUE(send->failure);
  EXPECT_EQ(send->failure->message, "The MCP output pipe closed.");
  ASSERT_TRUE(reader.waitForEnd());
  EXPECT_EQ(reader.state().failure, "The MCP output pipe closed.");
}

TEST(BoundedStdioTransport, CancellingASendEndsTheConnectionNormally) {
  PipePair pipes;
  fcntl(pipes.output, F_SETPIPE_SZ, 4096);
  BoundedStdioTransport transport(optionsFor(pipes));
  transport.connect();
  StreamReader reader(transport.receive());
  CancellationSource source;
  auto send = startSend(transport, std::string(1 << 20, 'a'), source.token());
  ASSERT_TRUE(spinUntil([&] { return transport.queued() == 1; }));
  source.cancel();
  ASSERT_TRUE(spinUntil([&] { return send->done; }));
  ASSERT_TRUE(send->failure);
  EXPECT_EQ(send->failure->message, "The MCP output pipe stopped accepting data.");
  ASSERT_TRUE(reader.waitForEnd());
  EXPECT_FALSE(reader.state().failure);
}

TEST(BoundedStdioTransport, ConnectsOnlyOnce) {
  PipePair pipes;
  BoundedStdioTransport transport(optionsFor(pipes));
  transport.connect();
  StreamReader reader(transport.receive());
  transport.disconnect();
  ASSERT_TRUE(reader.waitForEnd());
  EXPECT_FALSE(reader.state().failure);
  try {
    transport.connect();
    FAIL() << "a disconnected transport connected again";
  } catch (const AutomationFailure& failure) {
    EXPECT_EQ(failure.code, "CONNECTION_CLOSED");
    EXPECT_EQ(failure.message, "Create a new MCP connection after disconnecting.");
  }
}

TEST(BoundedStdioTransport, DescriptorsThatCannotBeConfiguredFailTheStart) {
  StdioPump::Options options;
  options.inputDescriptor = 1'000'000;
  options.outputDescriptor = 1'000'001;
  BoundedStdioTransport transport(options);
  try {
    transport.connect();
    FAIL() << "a transport on closed descriptors started";
  } catch (const AutomationFailure& failure) {
    EXPECT_EQ(failure.code, "CONNECTION_FAILED");
    EXPECT_EQ(failure.message, "Could not configure MCP pipes.");
  }
}

}  // namespace
}  // namespace quillmark
