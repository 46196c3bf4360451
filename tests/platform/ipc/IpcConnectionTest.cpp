#include "platform/ipc/IpcConnection.h"

#include "platform/ipc/IpcFrame.h"
#include "tests/platform/ipc/IpcTestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <map>
#include <thread>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using test::ConnectionRecorder;

const IpcProtocol testProtocol{"QuillmarkTestProtocol", 1};

struct Pair {
  std::shared_ptr<IpcConnection> client;
  std::shared_ptr<IpcConnection> server;
};

Pair makePair(const IpcProtocol& clientProtocol = testProtocol,
              const IpcProtocol& serverProtocol = testProtocol) {
  int descriptors[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, descriptors), 0);
  return {IpcConnection::adopt(descriptors[0], clientProtocol),
          IpcConnection::adopt(descriptors[1], serverProtocol)};
}

// One end of a socket pair as a connection, the other left raw for the test
// to write frames (or garbage) by hand.
struct RawPair {
  std::shared_ptr<IpcConnection> connection;
  int raw = -1;
  ~RawPair() {
    if (raw >= 0) ::close(raw);
  }
};

std::unique_ptr<RawPair> makeRawPair() {
  int descriptors[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, descriptors), 0);
  auto pair = std::make_unique<RawPair>();
  pair->connection = IpcConnection::adopt(descriptors[0], testProtocol);
  pair->raw = descriptors[1];
  return pair;
}

void writeRaw(int descriptor, const std::string& bytes) {
  ASSERT_EQ(::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
}

std::string helloFrame(const IpcProtocol& protocol) {
  return *encodeIpcFrame(
      IpcMessage{IpcMessageKind::hello, protocol.name, 0, encodeIpcHelloVersion(protocol.version)});
}

std::string headerOnly(IpcMessageKind kind, std::uint8_t methodLength, std::uint64_t requestId,
                       std::uint32_t payloadLength) {
  const auto bytes = IpcFrameHeader{kind, methodLength, requestId, payloadLength}.encode();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// VmRSS now.
long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

long maximumResidentKilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(IpcConnection, RepliesFindTheirRequestsByIdInAnyOrder) {
  auto [client, server] = makePair();
  ConnectionRecorder serverEvents;
  std::vector<IpcMessage> held;
  server->start(serverEvents.handlers([&, server = server](const IpcMessage& message) {
    held.push_back(message);
    if (held.size() < 3) return;
    for (auto request = held.rbegin(); request != held.rend(); ++request) {
      server->sendReply(request->requestId, request->method + "=" + request->payload);
    }
  }));
  ConnectionRecorder clientEvents;
  client->start(clientEvents.handlers());

  std::mutex mutex;
  std::map<std::string, std::string> answers;
  std::promise<void> allAnswered;
  for (const char* payload : {"one", "two", "three"}) {
    const std::string sent = payload;
    EXPECT_NE(client->sendRequest("echo", sent,
                                  [&, sent](Expected<std::string, IpcRequestFailure> reply) {
                                    std::lock_guard lock(mutex);
                                    answers[sent] = reply ? *reply : "failed";
                                    if (answers.size() == 3) allAnswered.set_value();
                                  }),
              0u);
  }
  ASSERT_EQ(allAnswered.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_EQ(answers, (std::map<std::string, std::string>{
                         {"one", "echo=one"}, {"two", "echo=two"}, {"three", "echo=three"}}));
  EXPECT_TRUE(clientEvents.ready());

  test::endConnections({client, server});
}

TEST(IpcConnection, TimedOutRequestLeavesTheConnectionUsableAndDropsTheLateReply) {
  auto [client, server] = makePair();
  ConnectionRecorder serverEvents;
  server->start(serverEvents.handlers([server = server](const IpcMessage& message) {
    if (message.payload == "answer") server->sendReply(message.requestId, "answered");
  }));
  ConnectionRecorder clientEvents;
  client->start(clientEvents.handlers());

  auto silent = client->sendRequestAndWait("ask", "ignore", 100ms);
  ASSERT_FALSE(silent.hasValue());
  EXPECT_EQ(silent.error(), (IpcRequestFailure{IpcRequestFailure::Kind::timedOut, std::nullopt}));
  EXPECT_TRUE(client->isValid());

  ASSERT_TRUE(serverEvents.waitForMessages(1));
  server->sendReply(serverEvents.messages()[0].requestId, "too late");
  auto answered = client->sendRequestAndWait("ask", "answer", 20s);
  ASSERT_TRUE(answered.hasValue());
  EXPECT_EQ(*answered, "answered");
  test::endConnections({client, server});
}

TEST(IpcConnection, OneWayMessagesArriveInOrderWithTheirMethods) {
  auto [client, server] = makePair();
  ConnectionRecorder serverEvents;
  server->start(serverEvents.handlers());
  client->start({});
  EXPECT_TRUE(client->sendOneWay("cancel:", "A"));
  EXPECT_TRUE(client->sendOneWay("cancel:", std::string("\0B\n", 3)));
  ASSERT_TRUE(serverEvents.waitForMessages(2));
  const auto messages = serverEvents.messages();
  EXPECT_EQ(messages[0], (IpcMessage{IpcMessageKind::oneWay, "cancel:", 0, "A"}));
  EXPECT_EQ(messages[1].payload, std::string("\0B\n", 3));
  ASSERT_TRUE(server->peer().has_value());
  EXPECT_EQ(server->peer()->pid, ::getpid());
  EXPECT_EQ(server->peer()->uid, ::geteuid());
  test::endConnections({client, server});
}

TEST(IpcConnection, HelloOfAnotherProtocolOrVersionClosesBothEnds) {
  const std::pair<IpcProtocol, IpcProtocol> cases[] = {
      {{"QuillmarkTestProtocol", 1}, {"QuillmarkOtherProtocol", 1}},
      {{"QuillmarkTestProtocol", 1}, {"QuillmarkTestProtocol", 2}},
  };
  for (const auto& [clientProtocol, serverProtocol] : cases) {
    SCOPED_TRACE(serverProtocol.name + " " + std::to_string(serverProtocol.version));
    auto [client, server] = makePair(clientProtocol, serverProtocol);
    ConnectionRecorder serverEvents, clientEvents;
    server->start(serverEvents.handlers());
    client->start(clientEvents.handlers());
    auto reply = client->sendRequestAndWait("echo", "x", 20s);
    ASSERT_FALSE(reply.hasValue());
    EXPECT_EQ(reply.error(), (IpcRequestFailure{IpcRequestFailure::Kind::invalidated,
                                                IpcInvalidationReason::incompatibleProtocol}));
    EXPECT_EQ(clientEvents.waitForInvalidation(), IpcInvalidationReason::incompatibleProtocol);
    EXPECT_EQ(serverEvents.waitForInvalidation(), IpcInvalidationReason::incompatibleProtocol);
    EXPECT_FALSE(clientEvents.ready());
    EXPECT_TRUE(serverEvents.messages().empty());
  }
}

TEST(IpcConnection, MalformedFramesAreProtocolErrors) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"a request before the hello",
       *encodeIpcFrame(IpcMessage{IpcMessageKind::request, "echo", 1, "x"})},
      {"a second hello", helloFrame(testProtocol) + helloFrame(testProtocol)},
      {"an unknown kind", helloFrame(testProtocol) + headerOnly(IpcMessageKind{7}, 1, 1, 0) + "m"},
      {"a reply with a method",
       helloFrame(testProtocol) + headerOnly(IpcMessageKind::reply, 1, 1, 0) + "m"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    auto pair = makeRawPair();
    ConnectionRecorder events;
    pair->connection->start(events.handlers());
    writeRaw(pair->raw, row.bytes);
    EXPECT_EQ(events.waitForInvalidation(), IpcInvalidationReason::protocolError);
    EXPECT_TRUE(events.messages().empty());
  }
}

TEST(IpcConnection, OversizedFrameIsRefusedFromItsHeaderAlone) {
  for (std::uint32_t announced : {ipcMaximumPayloadBytes + 1, std::uint32_t{1} << 30}) {
    SCOPED_TRACE(announced);
    auto pair = makeRawPair();
    ConnectionRecorder events;
    pair->connection->start(events.handlers());
    const long residentBefore = maximumResidentKilobytes();
    writeRaw(pair->raw, helloFrame(testProtocol) +
                            headerOnly(IpcMessageKind::request, 4, 1, announced) + "echo");
    EXPECT_EQ(events.waitForInvalidation(), IpcInvalidationReason::frameTooLarge);
    EXPECT_TRUE(events.ready());
    // Nothing near the announced size was ever held.
    EXPECT_LT(maximumResidentKilobytes() - residentBefore, 16 * 1024);

    // The raw end reads our hello, then the end of the stream.
    std::string received(4096, '\0');
    std::size_t total = 0;
    for (;;) {
      ssize_t count = ::recv(pair->raw, received.data() + total, received.size() - total, 0);
      if (count <= 0) break;
      total += static_cast<std::size_t>(count);
    }
    EXPECT_EQ(received.substr(0, total), helloFrame(testProtocol));
  }
}

TEST(IpcConnection, PayloadAtTheLimitArrivesWholeAndOneByteMoreIsNeverSent) {
  auto [client, server] = makePair();
  ConnectionRecorder serverEvents;
  server->start(serverEvents.handlers());
  client->start({});

  std::string largest(ipcMaximumPayloadBytes, '\0');
  for (std::size_t index = 0; index < largest.size(); index += 4093) {
    largest[index] = static_cast<char>(index % 251);
  }
  std::string tooLarge(ipcMaximumPayloadBytes + 1, 'x');
  std::optional<IpcRequestFailure> refusal;
  EXPECT_EQ(client->sendRequest("big", tooLarge,
                                [&](Expected<std::string, IpcRequestFailure> reply) {
                                  if (!reply) refusal = reply.error();
                                }),
            0u);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->kind, IpcRequestFailure::Kind::tooLarge);
  EXPECT_FALSE(client->sendOneWay("big", tooLarge));

  EXPECT_TRUE(client->sendOneWay("big", largest));
  ASSERT_TRUE(serverEvents.waitForMessages(1));
  const auto messages = serverEvents.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].payload == largest);
  EXPECT_TRUE(client->isValid());
  test::endConnections({client, server});
}

TEST(IpcConnection, EndsOfTheStreamBecomeInvalidationsWithTheirCause) {
  // The peer closes after its hello: the pending request fails with the cause.
  {
    auto [client, server] = makePair();
    ConnectionRecorder serverEvents, clientEvents;
    server->start(
        serverEvents.handlers([server = server](const IpcMessage&) { server->invalidate(); }));
    client->start(clientEvents.handlers());
    auto reply = client->sendRequestAndWait("echo", "x", 20s);
    ASSERT_FALSE(reply.hasValue());
    EXPECT_EQ(reply.error(), (IpcRequestFailure{IpcRequestFailure::Kind::invalidated,
                                                IpcInvalidationReason::closedByPeer}));
    EXPECT_EQ(clientEvents.waitForInvalidation(), IpcInvalidationReason::closedByPeer);
    EXPECT_EQ(serverEvents.waitForInvalidation(), IpcInvalidationReason::invalidated);
    EXPECT_FALSE(client->sendOneWay("late", "x"));
    EXPECT_FALSE(server->sendReply(1, "late"));
  }
  // The peer closes without a hello: it refused us.
  {
    auto pair = makeRawPair();
    ConnectionRecorder events;
    pair->connection->start(events.handlers());
    ::close(pair->raw);
    pair->raw = -1;
    EXPECT_EQ(events.waitForInvalidation(), IpcInvalidationReason::refusedByPeer);
  }
  // The peer goes away with our frames unread after its hello: a reset.
  {
    auto pair = makeRawPair();
    ConnectionRecorder events;
    pair->connection->start(events.handlers());
    writeRaw(pair->raw, helloFrame(testProtocol));
    ASSERT_TRUE(events.waitForReady());
    EXPECT_TRUE(pair->connection->sendOneWay("note", "unread"));
    ::close(pair->raw);
    pair->raw = -1;
    EXPECT_EQ(events.waitForInvalidation(), IpcInvalidationReason::connectionReset);
  }
}

TEST(IpcConnection, ReportsInvalidationOnceAndReleasesItsHandlers) {
  auto [client, server] = makePair();
  std::weak_ptr<IpcConnection> watched = client;
  std::atomic<int> reports = 0;
  // A handler holding its own connection must not keep it alive for ever.
  client->start({.onMessage = [client = client](IpcMessage) { client->isValid(); },
                 .onReady = {},
                 .onInvalidated = [&reports](IpcInvalidationReason) { ++reports; }});
  server->start({});
  client->invalidate();
  client->invalidate();
  EXPECT_TRUE(client->waitUntilInvalidated(20s));
  EXPECT_EQ(client->invalidationReason(), IpcInvalidationReason::invalidated);
  client.reset();
  for (int attempt = 0; attempt < 200 && !watched.expired(); ++attempt) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(reports.load(), 1);
  server->invalidate();
}

TEST(IpcConnection, RefusesWhatCannotWork) {
  auto [client, server] = makePair();
  auto early = client->sendRequestAndWait("echo", "x", 1s);
  ASSERT_FALSE(early.hasValue());
  EXPECT_EQ(early.error().kind, IpcRequestFailure::Kind::notStarted);
  EXPECT_FALSE(client->sendReply(1, "x"));
  EXPECT_FALSE(client->sendOneWay("note", "x"));

  // A wait on the reader thread could never see its reply.
  std::promise<IpcRequestFailure::Kind> fromReader;
  client->start({.onMessage =
                     [&, client = client](IpcMessage) {
                       auto reply = client->sendRequestAndWait("echo", "x", 20s);
                       fromReader.set_value(reply ? IpcRequestFailure::Kind{} : reply.error().kind);
                     },
                 .onReady = {},
                 .onInvalidated = {}});
  server->start({});
  server->sendOneWay("poke", "");
  auto future = fromReader.get_future();
  ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(future.get(), IpcRequestFailure::Kind::wouldDeadlock);
  test::endConnections({client, server});
}

TEST(IpcConnection, TellsWhoWroteThePeersHelloAndLetsTheCallerRejectIt) {
  // The socket pair is made here, so peer() names this process for both ends;
  // the hello comes from a child, and only helloSender can tell.
  for (bool admit : {true, false}) {
    SCOPED_TRACE(admit ? "admitted" : "rejected");
    auto pair = makeRawPair();
    std::promise<std::optional<PeerCredentials>> checked;
    ConnectionRecorder events;
    auto handlers = events.handlers();
    handlers.admitPeer = [&, admit](const std::optional<PeerCredentials>& sender) {
      checked.set_value(sender);
      return admit;
    };
    pair->connection->start(handlers);
    const std::string hello = helloFrame(testProtocol);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ssize_t written = ::send(pair->raw, hello.data(), hello.size(), MSG_NOSIGNAL);
      ::_exit(written == static_cast<ssize_t>(hello.size()) ? 0 : 1);
    }
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    auto future = checked.get_future();
    ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
    const auto sender = future.get();
    ASSERT_TRUE(sender.has_value());
    EXPECT_EQ(sender->pid, child);
    EXPECT_EQ(sender->uid, ::geteuid());
    EXPECT_EQ(pair->connection->peer()->pid, ::getpid());
    EXPECT_EQ(pair->connection->helloSender(), sender);
    EXPECT_EQ(pair->connection->waitUntilReady(20s), admit);
    if (admit) {
      test::endConnections({pair->connection});
    } else {
      EXPECT_EQ(events.waitForInvalidation(), IpcInvalidationReason::peerRejected);
      EXPECT_FALSE(events.ready());
    }
  }
  // Between two of our connections each end sees the other's writer.
  auto [client, server] = makePair();
  client->start({});
  server->start({});
  ASSERT_TRUE(client->waitUntilReady(20s));
  ASSERT_TRUE(server->waitUntilReady(20s));
  EXPECT_EQ(client->helloSender()->pid, ::getpid());
  EXPECT_EQ(server->helloSender()->pid, ::getpid());
  test::endConnections({client, server});
}

// Writes `bytes` to the raw end from a child process, so that the kernel names
// the child as their writer.
void writeFromChild(int descriptor, const std::string& bytes) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ssize_t written = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::_exit(written == static_cast<ssize_t>(bytes.size()) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(IpcConnection, EveryFrameMustComeFromTheProcessThatWroteTheHello) {
  // A process that shares the socket with the peer (a parent whose child
  // connected) cannot speak on it, before or after the hello.
  const std::string poke = *encodeIpcFrame(IpcMessage{IpcMessageKind::oneWay, "poke", 0, "1"});
  struct Row {
    const char* name;
    bool helloFromChild;
    bool frameFromChild;
    bool served;
  };
  const Row rows[] = {{"all from us", false, false, true},
                      {"hello from the child, frame from us", true, false, false},
                      {"hello from us, frame from the child", false, true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto pair = makeRawPair();
    ConnectionRecorder events;
    pair->connection->start(events.handlers());
    const std::string hello = helloFrame(testProtocol);
    if (row.helloFromChild) {
      writeFromChild(pair->raw, hello);
    } else {
      writeRaw(pair->raw, hello);
    }
    ASSERT_TRUE(events.waitForReady());
    if (row.frameFromChild) {
      writeFromChild(pair->raw, poke);
    } else {
      writeRaw(pair->raw, poke);
    }
    if (row.served) {
      ASSERT_TRUE(events.waitForMessages(1));
      test::endConnections({pair->connection});
    } else {
      EXPECT_EQ(events.waitForInvalidation(), IpcInvalidationReason::peerRejected);
      EXPECT_TRUE(events.messages().empty());
    }
  }
}

TEST(IpcConnection, APeerTooSlowWithItsHelloOrAFrameIsCutOff) {
  const IpcConnection::Options limits{200ms, 200ms};
  struct Row {
    const char* name;
    std::string bytes;
    bool readyFirst;
  };
  const Row rows[] = {
      {"silent", "", false},
      {"half a hello", helloFrame(testProtocol).substr(0, 9), false},
      // Announces the largest frame and sends one byte of it.
      {"a frame that never arrives",
       helloFrame(testProtocol) + headerOnly(IpcMessageKind::oneWay, 4, 0, ipcMaximumPayloadBytes) +
           "poke" + "x",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto pair = makeRawPair();
    ConnectionRecorder events;
    pair->connection->start(events.handlers(), limits);
    if (!row.bytes.empty()) writeRaw(pair->raw, row.bytes);
    EXPECT_EQ(events.waitForInvalidation(), IpcInvalidationReason::protocolError);
    EXPECT_EQ(events.ready(), row.readyFirst);
  }
  // Without limits, and between frames with them, a peer may stay silent.
  for (bool limited : {false, true}) {
    auto pair = makeRawPair();
    ConnectionRecorder events;
    pair->connection->start(events.handlers(), limited ? limits : IpcConnection::Options{});
    if (limited) writeRaw(pair->raw, helloFrame(testProtocol));
    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(pair->connection->isValid()) << limited;
    test::endConnections({pair->connection});
  }
}

TEST(IpcConnection, AnAnnouncedFrameTakesMemoryOnlyAsItsBytesCome) {
  // Sixteen connections that each announce the largest frame and send a
  // byte of it hold next to nothing.
  // Blocks this large get mappings of their own, so what is touched shows.
  ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  std::vector<std::unique_ptr<RawPair>> pairs;
  std::vector<std::unique_ptr<ConnectionRecorder>> recorders;
  const long residentBefore = residentKilobytes();
  for (int index = 0; index < 16; ++index) {
    pairs.push_back(makeRawPair());
    recorders.push_back(std::make_unique<ConnectionRecorder>());
    pairs.back()->connection->start(recorders.back()->handlers());
    writeRaw(pairs.back()->raw,
             helloFrame(testProtocol) +
                 headerOnly(IpcMessageKind::oneWay, 4, 0, ipcMaximumPayloadBytes) + "pokex");
  }
  for (auto& recorder : recorders) ASSERT_TRUE(recorder->waitForReady());
  std::this_thread::sleep_for(200ms);
  EXPECT_LT(residentKilobytes() - residentBefore, 4 * 1024);
  for (auto& pair : pairs) test::endConnections({pair->connection});
}

TEST(IpcConnection, InvalidateReleasesASendBlockedOnAPeerThatDoesNotRead) {
  auto pair = makeRawPair();
  pair->connection->start({});
  auto sending = std::async(std::launch::async, [&] {
    return pair->connection->sendOneWay("big", std::string(ipcMaximumPayloadBytes, 'b'));
  });
  // The socket buffer is far smaller than the payload, so the send blocks.
  EXPECT_EQ(sending.wait_for(200ms), std::future_status::timeout);
  pair->connection->invalidate();
  ASSERT_EQ(sending.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(sending.get());
  EXPECT_TRUE(pair->connection->waitUntilInvalidated(20s));
  EXPECT_EQ(pair->connection->invalidationReason(), IpcInvalidationReason::invalidated);
}

}  // namespace
}  // namespace quillmark
