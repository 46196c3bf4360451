/*
 * Runs BoundedStdioTransport over real pipes and pins its framing, its limits on message size,
 * rate and queue length, its back-pressure, and the failure each kind of ending reports. Bytes
 * written to the input pipe come out of transport.receive(), taken either by a StreamReader or by
 * the slower consumeSlowly; startSend drives the opposite direction. Sends and consumers are tasks
 * that need the main thread's loop, so a test starts them and then spins until a condition holds.
 * They refer to the transport without owning it, so they have to end before it is destroyed. Pipes
 * and clocks are declared ahead of the transport and therefore outlive it.
 */
#include "mcp/BoundedStdioTransport.h"

#include "mcp/MCPMessageStream.h"
#include "platform/tasks/Sleep.h"
#include "platform/tasks/TestClock.h"
#include "shared/automation/AutomationFailure.h"
#include "tests/mcp/McpTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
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

// 32 MiB, counted without the newline that ends a message: a text of exactly this size passes in
// both directions, although limit + 1 bytes cross the pipe.
constexpr std::size_t limit = 33'554'432;

// The options carry bare descriptor numbers and a bare clock pointer, so the PipePair and the
// clock stay with the caller. The rate tests pass a TestClock to move time by hand.
StdioPump::Options optionsFor(const PipePair& pipes, Clock* clock = nullptr) {
  StdioPump::Options options;
  options.inputDescriptor = pipes.input;
  options.outputDescriptor = pipes.output;
  options.clock = clock;
  return options;
}

// The outcome of one send, filled in on the main thread when it ends.
struct SendOutcome {
  // Set after failure, so a test that has seen done can read the failure as final.
  bool done = false;
  // Empty after a send that succeeded.
  std::optional<AutomationFailure> failure;
};

// The outcome is shared between the task and the test, so it stays valid whichever lets go first.
// The transport is held by reference and must outlive the send.
std::shared_ptr<SendOutcome> startSend(BoundedStdioTransport& transport, std::string message,
                                       CancellationToken token = {}) {
  auto outcome = std::make_shared<SendOutcome>();
  // A coroutine lambda's captures live in the closure and not in the coroutine's frame, so the
  // closure itself is handed to startTask. It is mutable because the message is moved out of its
  // capture.
  auto body = [&transport, outcome, message = std::move(message), token]() mutable -> Task<> {
    try {
      co_await transport.send(std::move(message), token);
    } catch (const AutomationFailure& failure) {
      outcome->failure = failure;
    }
    // Reached on success and after an AutomationFailure alike, so waiting for done ends in both
    // cases.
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
  // One whole message, an empty line and the start of a second message. Waiting for the first
  // before writing the rest makes the second one span two writes.
  pipes.write("{\"a\":1}\n\n{\"b\"");
  ASSERT_TRUE(reader.waitForMessages(1));
  pipes.write(":2}\r\n\n");
  ASSERT_TRUE(reader.waitForMessages(2));
  pipes.closeWriteInput();
  ASSERT_TRUE(reader.waitForEnd());
  // Messages are cut at the newline alone: the carriage return stays in the text, and the empty
  // lines yield no messages.
  EXPECT_EQ(reader.state().messages, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}\r"}));
  EXPECT_FALSE(reader.state().failure);
}

TEST(BoundedStdioTransport, InputEndingInsideAMessageIsAFailure) {
  PipePair pipes;
  BoundedStdioTransport transport(optionsFor(pipes));
  transport.connect();
  StreamReader reader(transport.receive());
  // The complete line is still delivered; the four bytes without a newline are what turns the end
  // of input into a failure.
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
  // Both texts are far larger than a pipe holds, so writing blocks until the pump reads. A
  // separate thread leaves the main one free to wait on the reader.
  std::thread writer([&pipes] {
    pipes.write(std::string(limit, 'x') + "\n");
    // No newline follows: the limit holds before the message is complete.
    pipes.write(std::string(limit + 1, 'y'));
  });
  // Kept for later and not asserted here: a failing ASSERT returns from the test, and destroying a
  // thread that has not been joined terminates the process.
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
  // These 239 messages are stamped at 30 s and, with the one at 0 s, fill the window of 240.
  for (std::size_t count = 2; count <= 240; ++count) ASSERT_TRUE(sendOne(count));
  // The first stamp is now more than 60 seconds old and frees its slot.
  clock.advance(30s + 500ms);
  // At 60.5 s the window holds the 239 stamps from 30 s, so this message is the 240th in it and
  // passes.
  ASSERT_TRUE(sendOne(241));
  EXPECT_FALSE(reader.state().ended);
  // The 242nd message overall but the 241st within the window: it ends the connection and is not
  // delivered, so the count stays at 241.
  pipes.write("m\n");
  ASSERT_TRUE(reader.waitForEnd());
  EXPECT_EQ(reader.state().messages.size(), 241u);
  EXPECT_EQ(reader.state().failure, "The local MCP request rate exceeded its limit.");
}

// Lines to write to the input, padded with spaces to at least width characters before the newline:
// numberedLines(2, 3) gives "1  \n2  \n".
std::string numberedLines(int count, std::size_t width = 0) {
  std::string lines;
  for (int index = 1; index <= count; ++index) {
    std::string line = std::to_string(index);
    if (line.size() < width) line.append(width - line.size(), ' ');
    lines += line + "\n";
  }
  return lines;
}

// The messages expected from numberedLines with the same arguments, so the padding must match:
// numbers(2, 3) gives "1  " and "2  ".
std::vector<std::string> numbers(int count, std::size_t width = 0) {
  std::vector<std::string> texts;
  for (int index = 1; index <= count; ++index) {
    std::string text = std::to_string(index);
    if (text.size() < width) text.append(width - text.size(), ' ');
    texts.push_back(text);
  }
  return texts;
}

// Takes one message at a time, giving the loop a turn between takes, and
// notes the most messages seen waiting in the stream.
struct SlowConsumer {
  std::vector<std::string> messages;
  std::size_t mostWaiting = 0;
  bool ended = false;
  // Set before ended, and left empty when the stream ends normally.
  std::optional<std::string> failure;
};

// Holds the stream by reference until ended is set, so a test waits for that before its transport
// goes out of scope.
std::shared_ptr<SlowConsumer> consumeSlowly(MCPMessageStream& stream) {
  auto consumer = std::make_shared<SlowConsumer>();
  auto body = [consumer, &stream]() -> Task<> {
    try {
      while (true) {
        // Sampled just before a message is taken, when the stream is at its fullest.
        consumer->mostWaiting = std::max(consumer->mostWaiting, stream.waitingCount());
        std::optional<MCPMessage> message = co_await stream.next();
        if (!message) break;
        consumer->messages.push_back(std::move(message->text));
        // The pause gives the pump time to refill the stream, so a count above 8 would show in the
        // next sample.
        co_await sleepFor(1ms, CancellationToken());
      }
    } catch (const AutomationFailure& failure) {
      consumer->failure = failure.message;
    }
    consumer->ended = true;
  };
  startTask(std::move(body));
  return consumer;
}

TEST(BoundedStdioTransport, PipelinedMessagesWaitForTheConsumerAndAllArriveInOrder) {
  // The stream holds 8 messages: 9 is the first count that has to wait, 16 fills it twice and 64
  // eight times.
  for (const int count : {9, 16, 64}) {
    SCOPED_TRACE(count);
    PipePair pipes;
    BoundedStdioTransport transport(optionsFor(pipes));
    transport.connect();
    pipes.write(numberedLines(count));
    // Nobody takes messages yet: the stream fills and the pump waits, failing nothing.
    ASSERT_TRUE(spinUntil([&] { return transport.receive().waitingCount() == 8; }));
    // Time for a ninth message to slip in if the pump did not hold back.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(transport.receive().waitingCount(), 8u);

    auto consumer = consumeSlowly(transport.receive());
    ASSERT_TRUE(spinUntil([&] { return consumer->messages.size() == std::size_t(count); }));
    pipes.closeWriteInput();
    ASSERT_TRUE(spinUntil([&] { return consumer->ended; }));
    EXPECT_EQ(consumer->messages, numbers(count));
    EXPECT_LE(consumer->mostWaiting, 8u);
    EXPECT_FALSE(consumer->failure);
  }
}

TEST(BoundedStdioTransport, AFullStreamStopsTheReadingUntilAMessageIsTaken) {
  PipePair pipes;
  // A small pipe fills after a few lines, so the writer soon feels that the pump has stopped. On
  // success the call returns the capacity set, hence the check for a positive value.
  ASSERT_GT(fcntl(pipes.writeInput, F_SETPIPE_SZ, 4096), 0);
  // Without O_NONBLOCK a write to the full pipe would block the main thread, which also has to run
  // the consumer.
  ASSERT_EQ(fcntl(pipes.writeInput, F_SETFL, fcntl(pipes.writeInput, F_GETFL) | O_NONBLOCK), 0);
  BoundedStdioTransport transport(optionsFor(pipes));
  transport.connect();
  // Lines shorter than the pipe's atomic size are written whole or not at all.
  constexpr int total = 200;
  // With its newline a line takes 1000 bytes, so a pipe of 4096 holds four.
  constexpr std::size_t width = 999;
  const std::vector<std::string> texts = numbers(total, width);
  int written = 0;
  auto writeWhatFits = [&] {
    while (written < total) {
      const std::string line = texts[std::size_t(written)] + "\n";
      // A full pipe makes the write fail with nothing written; written is left as it was, and the
      // same line is tried again on the next call.
      if (::write(pipes.writeInput, line.data(), line.size()) != ssize_t(line.size())) return;
      ++written;
    }
  };
  // Write until the pipe has stayed full for a while: the pump has 8
  // messages in the stream, the rest of its read in hand, and reads no more.
  int before = -1;
  // The starting value of -1 forces a first pass. The loop ends when a pass places no line either
  // before or after its pause.
  while (written != before && written < total) {
    before = written;
    writeWhatFits();
    std::this_thread::sleep_for(100ms);
    writeWhatFits();
  }
  // Well short of the 200 lines: what got through is in the stream, in the pump's hands or in the
  // pipe.
  EXPECT_LT(written, 40);
  EXPECT_EQ(transport.receive().waitingCount(), 8u);
  int unread = 0;
  // Bytes still lying in the pipe show that the pump stopped reading, and did not merely stop
  // delivering.
  ASSERT_EQ(ioctl(pipes.input, FIONREAD, &unread), 0);
  EXPECT_GT(unread, 0);

  // Taking messages lets the pump read on, and the writer with it.
  auto consumer = consumeSlowly(transport.receive());
  // Writing goes on inside the wait, because space appears in the pipe only as the consumer's
  // takes let the pump read.
  ASSERT_TRUE(spinUntil([&] {
    writeWhatFits();
    return consumer->messages.size() == std::size_t(total);
  }));
  EXPECT_EQ(consumer->messages, texts);
  EXPECT_LE(consumer->mostWaiting, 8u);
  EXPECT_FALSE(consumer->ended);
  // The consumer must be done with the stream before the transport goes.
  pipes.closeWriteInput();
  ASSERT_TRUE(spinUntil([&] { return consumer->ended; }));
  EXPECT_FALSE(consumer->failure);
}

TEST(BoundedStdioTransport, The241stMessageOfOneWriteEndsTheConnection) {
  std::string batch = "[";
  for (int index = 1; index <= 241; ++index)
    batch += (index > 1 ? "," : "") + std::to_string(index);
  batch += "]\n";
  // Each element of a batch counts as a message.
  const std::string writes[] = {numberedLines(241), batch};
  // The clock is never advanced, so all 241 messages fall into one window.
  for (const std::string& write : writes) {
    PipePair pipes;
    TestClock clock;
    BoundedStdioTransport transport(optionsFor(pipes, &clock));
    transport.connect();
    StreamReader reader(transport.receive());
    pipes.write(write);
    ASSERT_TRUE(reader.waitForEnd());
    // The 240 messages within the limit still reach the reader ahead of the failure, even though
    // they came in the same write as the one too many.
    EXPECT_EQ(reader.state().messages, numbers(240));
    EXPECT_EQ(reader.state().failureCode, "LIMIT_EXCEEDED");
    EXPECT_EQ(reader.state().failure, "The local MCP request rate exceeded its limit.");
  }
}

TEST(BoundedStdioTransport, ABatchArrivesElementByElementWithoutTheInitializeRewrite) {
  PipePair pipes;
  BoundedStdioTransport transport(optionsFor(pipes));
  transport.connect();
  StreamReader reader(transport.receive());
  const std::string initialize =
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
      R"("capabilities":{"experimental":{}},"clientInfo":{"name":"t","version":"1"}}})";
  // An initialize message sent on its own arrives with its keys sorted and the experimental
  // capability removed.
  const std::string rewritten =
      R"({"id":0,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{},)"
      R"("clientInfo":{"name":"t","version":"1"},"protocolVersion":"2025-03-26"}})";
  // Four lines make five messages: the first batch gives two, the empty batch passes through whole
  // as "[]", the batch of one gives "3", and the last line is the lone initialize.
  pipes.write("[" + initialize + ", 2]\n[]\n[3]\n" + initialize + "\n");
  ASSERT_TRUE(reader.waitForMessages(5));
  using Position = MCPMessage::BatchPosition;
  EXPECT_EQ(reader.state().messages,
            (std::vector<std::string>{initialize, "2", "[]", "3", rewritten}));
  // The flags mark the first and last element of a batch, so a single element carries both. The
  // empty batch and the lone message have no position.
  EXPECT_EQ(reader.state().batches, (std::vector<std::optional<Position>>{
                                        Position{true, false}, Position{false, true}, std::nullopt,
                                        Position{true, true}, std::nullopt}));
}

TEST(BoundedStdioTransport, SendsAMessageAtTheLimitAndRefusesOneByteMore) {
  PipePair pipes;
  BoundedStdioTransport transport(optionsFor(pipes));
  transport.connect();
  StreamReader reader(transport.receive());
  std::string written;
  // Reads while the send is under way, since the pipe cannot hold the whole message; the extra
  // byte is the newline the transport adds.
  std::thread drain([&] { written = pipes.read(limit + 1); });
  auto largest = startSend(transport, std::string(limit, 'z'));
  ASSERT_TRUE(spinUntil([&] { return largest->done; }));
  drain.join();
  EXPECT_FALSE(largest->failure);
  ASSERT_EQ(written.size(), limit + 1);
  EXPECT_EQ(written.back(), '\n');

  // Nobody reads the output any more, so this send can end only by being refused. The refusal also
  // ends the receiving side with the same failure.
  auto tooLarge = startSend(transport, std::string(limit + 1, 'z'));
  ASSERT_TRUE(spinUntil([&] { return tooLarge->done; }));
  ASSERT_TRUE(tooLarge->failure);
  EXPECT_EQ(tooLarge->failure->message, "The MCP output queue exceeded its limit.");
  ASSERT_TRUE(reader.waitForEnd());
  EXPECT_EQ(reader.state().failure, "The MCP output queue exceeded its limit.");
}

TEST(BoundedStdioTransport, ANinthSendOnAStalledOutputEndsTheConnection) {
  PipePair pipes;
  // Each message below is 65,536 bytes, so the first write stalls and all eight sends stay queued.
  // Together they are 512 KiB, far below the size limit, which leaves the number of sends as the
  // limit that is hit.
  fcntl(pipes.output, F_SETPIPE_SZ, 4096);
  BoundedStdioTransport transport(optionsFor(pipes));
  transport.connect();
  StreamReader reader(transport.receive());
  std::vector<std::shared_ptr<SendOutcome>> sends;
  for (int index = 0; index < 8; ++index)
    sends.push_back(startSend(transport, std::string(65'536, 'a')));
  // startSend only starts a task, so wait until all eight are counted; otherwise the next send
  // might not be the ninth.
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
  // The receiving side reports the cause, the full queue, and not the pipe failure that the eight
  // waiting sends get.
  EXPECT_EQ(reader.state().failure, "The MCP output queue exceeded its limit.");
}

TEST(BoundedStdioTransport, AStalledReaderMakesTheWriteFailAtItsDeadline) {
  PipePair pipes;
  StdioPump::Options options = optionsFor(pipes);
  // A short deadline in real time, as no test clock is passed here.
  options.writeTimeout = 300ms;
  BoundedStdioTransport transport(options);
  transport.connect();
  StreamReader reader(transport.receive());
  // 1 MiB is more than the pipe takes by default, so with nobody reading the write cannot finish.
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
  // Writing to a pipe without a reader raises SIGPIPE, whose default action would end the test
  // process; the failure has to arrive as an error instead.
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
  // The message is too large for the pipe, so the send is still under way when it is cancelled.
  ASSERT_TRUE(spinUntil([&] { return transport.queued() == 1; }));
  source.cancel();
  ASSERT_TRUE(spinUntil([&] { return send->done; }));
  ASSERT_TRUE(send->failure);
  EXPECT_EQ(send->failure->message, "The MCP output pipe stopped accepting data.");
  ASSERT_TRUE(reader.waitForEnd());
  // The cancelled send itself fails, but the receiving side sees an ordinary end.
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
  // Caught by hand so that both the code and the message can be compared.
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
  // Numbers far above the descriptors a test process has open. Constructing the transport does not
  // fail on them; connect does.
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
