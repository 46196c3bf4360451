#include "mcp/MCPServer.h"

#include "mcp/MCPError.h"
#include "platform/coding/Json.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/Completion.h"
#include "tests/mcp/FakeTransport.h"
#include "tests/mcp/McpTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::FakeTransport;
using test::spinUntil;

std::string initializeRequest(const std::string& id, const std::string& version) {
  return R"({"jsonrpc":"2.0","id":)" + id +
         R"(,"method":"initialize","params":{"protocolVersion":")" + version +
         R"(","capabilities":{},"clientInfo":{"name":"test","version":"1"}}})";
}

const KeyedValue& member(const KeyedValue& value, std::string_view key) {
  static const KeyedValue missing;
  const KeyedValue* found = value.find(key);
  return found ? *found : missing;
}

// A server with a tool handler the tests steer: each call waits for the
// test's completion of it.
struct ServerHarness {
  ServerHarness() : server(MCPServerIdentity{"Quillmark", "1", std::string("Use it.")}) {
    server.setToolsListHandler([] {
      KeyedValue result = KeyedValue::dictionary();
      result.set("tools", KeyedValue::array());
      return result;
    });
    server.setToolsCallHandler([this](std::string name, KeyedValue arguments,
                                      CancellationToken token) -> Task<KeyedValue> {
      Call call{name, arguments, token, Completion<KeyedValue>()};
      calls.push_back(call);
      if (name == "unknown") throw MCPError::invalidParameters("Unknown Quillmark tool.");
      Completion<KeyedValue> answer = call.answer;
      auto registration =
          token.onCancel([answer] { answer.fail(std::make_exception_ptr(CancellationError())); });
      co_return co_await answer.wait();
    });
    server.start(transport);
    auto body = [this]() -> Task<> {
      co_await server.waitUntilCompleted();
      completed = true;
    };
    startTask(std::move(body));
  }

  // The server's tasks must have ended before the transport goes.
  ~ServerHarness() {
    transport.disconnect();
    EXPECT_TRUE(spinUntil([this] { return completed; }));
    spinUntil([] { return false; }, std::chrono::milliseconds(20));
  }

  KeyedValue exchange(const std::string& message) {
    const std::size_t before = transport.sent.size();
    transport.deliver(message);
    EXPECT_TRUE(transport.waitForSent(before + 1));
    return transport.sentMessages().back();
  }

  struct Call {
    std::string name;
    KeyedValue arguments;
    CancellationToken token;
    Completion<KeyedValue> answer;
  };

  FakeTransport transport;
  MCPServer server;
  std::vector<Call> calls;
  bool completed = false;
};

struct ServerFixture : ServerHarness, testing::Test {};

TEST_F(ServerFixture, NegotiatesTheProtocolVersion) {
  struct Row {
    const char* requested;
    const char* agreed;
  };
  const Row rows[] = {
      {"2024-11-05", "2024-11-05"}, {"2025-03-26", "2025-03-26"}, {"2025-06-18", "2025-06-18"},
      {"2025-11-25", "2025-11-25"}, {"2024-10-07", "2025-11-25"}, {"2099-01-01", "2025-11-25"},
  };
  int id = 0;
  for (const Row& row : rows) {
    const KeyedValue answer = exchange(initializeRequest(std::to_string(++id), row.requested));
    const KeyedValue& result = member(answer, "result");
    EXPECT_EQ(member(result, "protocolVersion"), KeyedValue(row.agreed)) << row.requested;
    EXPECT_EQ(member(answer, "id"), KeyedValue(id));
  }
  const KeyedValue answer = exchange(initializeRequest("\"text-id\"", "2025-06-18"));
  EXPECT_EQ(member(answer, "id"), KeyedValue("text-id"));
  const KeyedValue& result = member(answer, "result");
  EXPECT_EQ(writeJson(member(result, "capabilities")), R"({"tools":{"listChanged":false}})");
  EXPECT_EQ(writeJson(member(result, "serverInfo")), R"({"name":"Quillmark","version":"1"})");
  EXPECT_EQ(member(result, "instructions"), KeyedValue("Use it."));
  EXPECT_EQ(server.protocolVersion(), "2025-06-18");
}

TEST_F(ServerFixture, AnswersPingAndErrors) {
  struct Row {
    std::string message;
    std::string answer;
  };
  const std::vector<Row> rows = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":2,"method":"resources/list"})",
       R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found"}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Invalid params"}})"},
      {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"arguments":{}}})",
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"Invalid params"}})"},
      {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"x","arguments":[1]}})",
       R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"Invalid params"}})"},
      {R"({"jsonrpc":"2.0","id":6,"method":"ping","params":[]})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"Invalid params"}})"},
      {"{not json",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
      {"[]", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {R"({"jsonrpc":"1.0","id":7,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {R"({"jsonrpc":"2.0","id":{},"method":"ping"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {R"({"jsonrpc":"2.0","id":8,"method":9})",
       R"({"jsonrpc":"2.0","id":8,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {R"({"jsonrpc":"2.0","id":9,"method":"tools/list"})",
       R"({"jsonrpc":"2.0","id":9,"result":{"tools":[]}})"},
      // Objects that are no request, with neither id nor method.
      {"{}", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {R"({"jsonrpc":"2.0"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {R"({"jsonrpc":"2.0","params":{}})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {R"({"jsonrpc":"2.0","id":10})",
       R"({"jsonrpc":"2.0","id":10,"error":{"code":-32600,"message":"Invalid Request"}})"},
  };
  for (const Row& row : rows) {
    const KeyedValue answer = exchange(row.message);
    EXPECT_EQ(writeJson(answer), row.answer) << row.message;
  }
}

TEST_F(ServerFixture, EchoesEveryIdAsItCame) {
  const std::vector<std::string> ids = {
      "0",
      "-1",
      "9223372036854775807",
      "-9223372036854775808",
      "9223372036854775808",
      "18446744073709551615",
      "18446744073709551616",
      "123456789012345678901234567890",
      "1.0",
      "1e2",
      "-2.50",
      R"("a\/b")",
      R"("")",
  };
  for (const std::string& id : ids) {
    const std::size_t before = transport.sent.size();
    transport.deliver(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})");
    ASSERT_TRUE(transport.waitForSent(before + 1)) << id;
    EXPECT_EQ(transport.sent.back(), R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})") << id;
  }
}

TEST_F(ServerFixture, CancelsTheCallWhoseLargeIdIsNamed) {
  // Both ids are the same double; only the digits tell them apart.
  transport.deliver(
      R"({"jsonrpc":"2.0","id":9223372036854775808,"method":"tools/call","params":{"name":"a"}})");
  transport.deliver(
      R"({"jsonrpc":"2.0","id":9223372036854775809,"method":"tools/call","params":{"name":"b"}})");
  ASSERT_TRUE(spinUntil([&] { return calls.size() == 2; }));
  transport.deliver(
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":9223372036854775809}})");
  ASSERT_TRUE(spinUntil([&] { return calls[1].token.isCancelled(); }));
  EXPECT_FALSE(calls[0].token.isCancelled());
  KeyedValue result = KeyedValue::dictionary();
  result.set("content", KeyedValue::array());
  calls[0].answer.succeed(result);
  ASSERT_TRUE(transport.waitForSent(1));
  EXPECT_EQ(transport.sent.back(),
            R"({"jsonrpc":"2.0","id":9223372036854775808,"result":{"content":[]}})");
}

TEST_F(ServerFixture, NotificationsAndResponsesAreNotAnswered) {
  transport.deliver(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  transport.deliver(R"({"jsonrpc":"2.0","method":"notifications/unknown","params":{}})");
  transport.deliver(R"({"jsonrpc":"2.0","id":5,"result":{}})");
  // Malformed responses are not answered either: two peers must not trade errors.
  transport.deliver(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"x"}})");
  transport.deliver(R"({"id":6,"result":{}})");
  const KeyedValue answer = exchange(R"({"jsonrpc":"2.0","id":"last","method":"ping"})");
  EXPECT_EQ(member(answer, "id"), KeyedValue("last"));
  EXPECT_EQ(transport.sent.size(), 1u);
}

TEST_F(ServerFixture, RunsToolCallsConcurrentlyAndAnswersEach) {
  transport.deliver(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"a"}})");
  transport.deliver(
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"b","arguments":{"x":1}}})");
  ASSERT_TRUE(spinUntil([&] { return calls.size() == 2; }));
  EXPECT_EQ(calls[0].arguments, KeyedValue::dictionary());
  EXPECT_EQ(writeJson(calls[1].arguments), R"({"x":1})");

  KeyedValue second = KeyedValue::dictionary();
  second.set("n", 2);
  calls[1].answer.succeed(second);
  ASSERT_TRUE(transport.waitForSent(1));
  EXPECT_EQ(transport.sent[0], R"({"jsonrpc":"2.0","id":2,"result":{"n":2}})");
  calls[0].answer.succeed(KeyedValue::dictionary());
  ASSERT_TRUE(transport.waitForSent(2));
  EXPECT_EQ(transport.sent[1], R"({"jsonrpc":"2.0","id":1,"result":{}})");
}

TEST_F(ServerFixture, AHandlerErrorBecomesAJsonRpcError) {
  const KeyedValue answer =
      exchange(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"unknown"}})");
  EXPECT_EQ(
      writeJson(answer),
      R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Unknown Quillmark tool."}})");
}

TEST_F(ServerFixture, ACancelledCallIsNotAnswered) {
  transport.deliver(R"({"jsonrpc":"2.0","id":"c","method":"tools/call","params":{"name":"a"}})");
  ASSERT_TRUE(spinUntil([&] { return calls.size() == 1; }));
  transport.deliver(
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"other"}})");
  transport.deliver(
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"c","reason":"x"}})");
  ASSERT_TRUE(spinUntil([&] { return calls[0].token.isCancelled(); }));
  const KeyedValue answer = exchange(R"({"jsonrpc":"2.0","id":"after","method":"ping"})");
  EXPECT_EQ(member(answer, "id"), KeyedValue("after"));
  EXPECT_EQ(transport.sent.size(), 1u);
}

TEST_F(ServerFixture, TheEndOfInputCompletesTheServerAndCancelsRunningCalls) {
  transport.deliver(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"a"}})");
  ASSERT_TRUE(spinUntil([&] { return calls.size() == 1; }));
  transport.stream.finish();
  ASSERT_TRUE(spinUntil([&] { return completed; }));
  EXPECT_TRUE(calls[0].token.isCancelled());
  EXPECT_TRUE(transport.sent.empty());
}

const std::string invalidRequest =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})";

// What the server sent for `line`, up to the answer of a ping that follows it.
std::vector<std::string> answersTo(ServerHarness& fixture, const std::string& line) {
  FakeTransport& transport = fixture.transport;
  const std::size_t before = transport.sent.size();
  transport.deliverLine(line);
  transport.deliver(R"({"jsonrpc":"2.0","id":"end","method":"ping"})");
  const std::string end = R"({"jsonrpc":"2.0","id":"end","result":{}})";
  EXPECT_TRUE(spinUntil([&] { return !transport.sent.empty() && transport.sent.back() == end; }));
  return std::vector<std::string>(transport.sent.begin() + std::ptrdiff_t(before),
                                  transport.sent.end() - 1);
}

const std::string pingsAndNotification =
    R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","id":"two","method":"ping"},)"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"}])";

TEST(MCPServerBatches, AreTakenOnlyUnderTheVersionWhoseTransportRequiresThem) {
  struct Row {
    std::optional<std::string> version;
    std::string line;
    std::vector<std::string> answers;
  };
  const std::vector<Row> rows = {
      {"2025-03-26",
       pingsAndNotification,
       {R"([{"jsonrpc":"2.0","id":1,"result":{}},{"jsonrpc":"2.0","id":"two","result":{}}])"}},
      {std::nullopt, pingsAndNotification, {invalidRequest}},
      {"2024-11-05", pingsAndNotification, {invalidRequest}},
      {"2025-06-18", pingsAndNotification, {invalidRequest}},
      {"2025-11-25", pingsAndNotification, {invalidRequest}},
      {"2025-03-26", "[]", {invalidRequest}},
      {"2025-03-26", "[ ]", {invalidRequest}},
      {"2025-03-26", R"([{"jsonrpc":"2.0","method":"notifications/initialized"}])", {}},
      // Each invalid element is answered inside the array.
      {"2025-03-26",
       R"([1,{},{"jsonrpc":"2.0","id":3,"method":"nope"}])",
       {"[" + invalidRequest + "," + invalidRequest +
        R"(,{"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method not found"}}])"}},
      // Malformed JSON is one parse error, not a batch.
      {"2025-03-26",
       R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"a":}])",
       {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.version.value_or("not initialised") + " " + row.line);
    ServerHarness fixture;
    if (row.version) fixture.exchange(initializeRequest("0", *row.version));
    EXPECT_EQ(answersTo(fixture, row.line), row.answers);
  }
}

TEST_F(ServerFixture, ABatchIsAnsweredOnceItsToolCallsHaveEnded) {
  exchange(initializeRequest("0", "2025-03-26"));
  const std::size_t before = transport.sent.size();
  transport.deliverLine(
      R"([{"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"a"}},)"
      R"({"jsonrpc":"2.0","id":"b","method":"tools/call","params":{"name":"b"}},)"
      R"({"jsonrpc":"2.0","id":"p","method":"ping"}])");
  ASSERT_TRUE(spinUntil([&] { return calls.size() == 2; }));
  // A request outside the batch is answered on its own meanwhile.
  const KeyedValue outside = exchange(R"({"jsonrpc":"2.0","id":"o","method":"ping"})");
  EXPECT_EQ(member(outside, "id"), KeyedValue("o"));
  transport.deliver(
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"b"}})");
  KeyedValue result = KeyedValue::dictionary();
  result.set("n", 1);
  calls[0].answer.succeed(result);
  ASSERT_TRUE(transport.waitForSent(before + 2));
  // The cancelled call has no answer in the array.
  EXPECT_EQ(
      transport.sent[before + 1],
      R"([{"jsonrpc":"2.0","id":"p","result":{}},{"jsonrpc":"2.0","id":"a","result":{"n":1}}])");
  spinUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(transport.sent.size(), before + 2);
}

TEST_F(ServerFixture, WritesOneAnswerAtATimeAndTakesNoMoreWhileEightWait) {
  transport.holdSends = true;
  constexpr int total = 40;
  int offered = 0;
  auto offerWhatFits = [&] {
    while (offered < total && transport.stream.waitingCount() < MCPMessageStream::capacity)
      transport.deliver(R"({"jsonrpc":"2.0","id":)" + std::to_string(++offered) +
                        R"(,"method":"ping"})");
  };
  spinUntil(
      [&] {
        offerWhatFits();
        return false;
      },
      std::chrono::milliseconds(200));
  // One answer is being written, 8 wait for it, and 8 requests wait untaken.
  EXPECT_EQ(transport.sendsInProgress, 1);
  EXPECT_EQ(transport.stream.waitingCount(), 8u);
  EXPECT_EQ(offered, 1 + 8 + 8);

  transport.releaseSends();
  ASSERT_TRUE(spinUntil([&] {
    offerWhatFits();
    return transport.sent.size() == std::size_t(total);
  }));
  for (int index = 0; index < total; ++index)
    EXPECT_EQ(transport.sent[std::size_t(index)],
              R"({"jsonrpc":"2.0","id":)" + std::to_string(index + 1) + R"(,"result":{}})");
  EXPECT_EQ(transport.mostSendsInProgress, 1);
}

TEST_F(ServerFixture, AMessageOfTooManyValuesIsRefusedWithItsId) {
  // Far under the byte limit, over the values any tool takes.
  std::string many;
  many.reserve(9'000'000);
  for (int index = 0; index < 2'100'000; ++index) many += index == 0 ? "[1]" : ",[1]";
  for (const std::string id : {"7", "\"seven\""}) {
    const KeyedValue answer = exchange(R"({"jsonrpc":"2.0","id":)" + id +
                                       R"(,"method":"tools/call","params":{"name":"a",)"
                                       R"("arguments":{"x":[)" +
                                       many + "]}}}");
    EXPECT_EQ(writeJson(answer), R"({"jsonrpc":"2.0","id":)" + id +
                                     R"(,"error":{"code":-32600,"message":)"
                                     R"("MCP input exceeds the message limit."}})");
  }
  EXPECT_TRUE(calls.empty());
  // What a tool takes at most still passes.
  transport.deliver(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"a",)"
                    R"("arguments":{"x":[)" +
                    many.substr(0, 4 * 1'000'000 - 1) + "]}}}");
  ASSERT_TRUE(spinUntil([&] { return calls.size() == 1; }));
  calls[0].answer.succeed(KeyedValue::dictionary());
  ASSERT_TRUE(transport.waitForSent(3));
}

TEST_F(ServerFixture, AMessageNestedTooDeeplyIsRefusedWithItsId) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const auto call = [](const std::string& id, const std::string& value) {
    // The id last, where the SDK writes it.
    return R"({"method":"tools/call","params":{"name":"a","arguments":{"x":)" + value +
           R"(}},"jsonrpc":"2.0","id":)" + id + "}";
  };
  const std::string refused =
      R"(,"error":{"code":-32600,"message":"MCP input exceeds the message limit."}})";
  const std::string parseError =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})";
  struct Row {
    std::string message;
    std::string answer;
  };
  const std::vector<Row> rows = {
      {call("7", nested(1000)), R"({"jsonrpc":"2.0","id":7)" + refused},
      {call("\"seven\"", nested(1000)), R"({"jsonrpc":"2.0","id":"seven")" + refused},
      {call("8", "[\"" + std::string(1000, '[') + "\"," + nested(600) + "]"),
       R"({"jsonrpc":"2.0","id":8)" + refused},
      {call("{}", nested(1000)), R"({"jsonrpc":"2.0","id":null)" + refused},
      // Malformed text stays a parse error without an id, deep or not.
      {call("9", nested(1000)).substr(0, 1200) + "]]", parseError},
      {call("10", "[1,]"), parseError},
      // A key twice is no limit, whatever brackets its strings hold.
      {call("12", "\"\\\"" + std::string(1000, '[') + "\",\"x\":1"), parseError},
  };
  for (const Row& row : rows) {
    const KeyedValue answer = exchange(row.message);
    EXPECT_EQ(writeJson(answer), row.answer) << row.message.substr(0, 80);
  }
  EXPECT_TRUE(calls.empty());
  // As deep as the reader takes still reaches the tool.
  transport.deliver(call("11", nested(500)));
  ASSERT_TRUE(spinUntil([&] { return calls.size() == 1; }));
  calls[0].answer.succeed(KeyedValue::dictionary());
  ASSERT_TRUE(transport.waitForSent(rows.size() + 1));
  EXPECT_EQ(transport.sent.back(), R"({"jsonrpc":"2.0","id":11,"result":{}})");
}

TEST_F(ServerFixture, TakesNoMoreMessagesWhileRunningCallsHoldTwoOfTheLargestSize) {
  // Three calls of 34 MB: the third waits in the stream until one has ended.
  const std::string padding(34'000'000, 'p');
  for (int id = 1; id <= 3; ++id) {
    spinUntil([&] { return transport.stream.waitingCount() == 0; }, std::chrono::milliseconds(300));
    transport.deliver(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                      R"(,"method":"tools/call","params":{"name":"a","arguments":{"p":")" +
                      padding + R"("}}})");
  }
  spinUntil([&] { return calls.size() >= 3; }, std::chrono::milliseconds(300));
  EXPECT_EQ(calls.size(), 2u);
  calls[0].answer.succeed(KeyedValue::dictionary());
  ASSERT_TRUE(spinUntil([&] { return calls.size() == 3; }));
  calls[1].answer.succeed(KeyedValue::dictionary());
  calls[2].answer.succeed(KeyedValue::dictionary());
  ASSERT_TRUE(transport.waitForSent(3));
}

TEST(MCPMessageStream, HoldsAtMostOneLargestMessageOfBytes) {
  MCPMessageStream stream;
  const std::size_t half = MCPMessageStream::capacityBytes / 2;
  EXPECT_EQ(stream.offer(MCPMessage{std::string(half, 'a'), std::nullopt}),
            MCPMessageStream::Offer::accepted);
  EXPECT_EQ(stream.offer(MCPMessage{std::string(half, 'b'), std::nullopt}),
            MCPMessageStream::Offer::accepted);
  EXPECT_EQ(stream.offer(MCPMessage{"c", std::nullopt}), MCPMessageStream::Offer::full);
  EXPECT_EQ(stream.waitingBytes(), 2 * half);
  // One message waits alone whatever its size.
  MCPMessageStream alone;
  EXPECT_EQ(
      alone.offer(MCPMessage{std::string(MCPMessageStream::capacityBytes + 1, 'a'), std::nullopt}),
      MCPMessageStream::Offer::accepted);
  EXPECT_EQ(alone.offer(MCPMessage{"b", std::nullopt}), MCPMessageStream::Offer::full);
}

TEST(MCPServer, SupportsTheProtocolVersionsInAscendingOrder) {
  EXPECT_EQ(MCPServer::supportedProtocolVersions(),
            (std::vector<std::string>{"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"}));
}

}  // namespace
}  // namespace quillmark
