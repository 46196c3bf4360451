#include "mcp/ToolCallHandler.h"

#include "mcp/BridgeRuntime.h"
#include "mcp/MCPError.h"
#include "platform/coding/Json.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/TestLoop.h"
#include "tests/mcp/FakeAutomationHost.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace quillmark {
namespace {

using test::FakeHostClient;
using test::FakeLauncher;

struct HandlerFixture : testing::Test {
  HandlerFixture() : bridge(client, launcher, Uuid::random()), handler(bridge) {}

  struct Outcome {
    std::optional<KeyedValue> result;
    std::optional<MCPError> error;
    bool cancelled = false;
  };

  Outcome callTool(std::string name, KeyedValue arguments = KeyedValue::dictionary()) {
    auto outcome = std::make_shared<Outcome>();
    auto body = [this, outcome, name = std::move(name),
                 arguments = std::move(arguments)](CancellationToken token) -> Task<> {
      try {
        outcome->result = co_await handler.callTool(name, arguments, token);
      } catch (const MCPError& error) {
        outcome->error = error;
      } catch (const CancellationError&) {
        outcome->cancelled = true;
      }
    };
    auto handle = startTask(std::move(body));
    loop.runUntilIdle();
    if (cancelNext) {
      handle.cancel();
      loop.runUntilIdle();
    }
    return *outcome;
  }

  void answerWith(AutomationResponse response) {
    client.script = [response](FakeHostClient::Attempt& attempt) {
      AutomationResponse answer = response;
      answer.id = attempt.request.id;
      attempt.answer.succeed(answer);
    };
  }

  TestLoop loop;
  FakeHostClient client;
  FakeLauncher launcher;
  BridgeRuntime bridge;
  ToolCallHandler handler;
  bool cancelNext = false;
};

TEST_F(HandlerFixture, AResultBecomesTextAndStructuredContent) {
  answerWith(AutomationResponse(
      "", AutomationValue::fromJson(R"({"path":"a/b","document_id":"D","busy":false})")));
  const Outcome outcome = callTool("inspect_document", parseJson(R"({"document_id":"D"})"));
  ASSERT_TRUE(outcome.result);
  EXPECT_EQ(writeJson(*outcome.result, JsonForm::canonical),
            R"({"content":[{"text":"{\"busy\":false,\"document_id\":\"D\",\"path\":\"a/b\"}",)"
            R"("type":"text"}],"isError":false,"structuredContent":{"busy":false,)"
            R"("document_id":"D","path":"a/b"}})");
}

TEST_F(HandlerFixture, AResponseWithoutResultGivesAnEmptyObject) {
  answerWith(AutomationResponse(""));
  const Outcome outcome = callTool("release_document");
  ASSERT_TRUE(outcome.result);
  EXPECT_EQ(writeJson(*outcome.result),
            R"({"content":[{"type":"text","text":"{}"}],"structuredContent":{},"isError":false})");
  ASSERT_EQ(client.attempts.size(), 1u);
  EXPECT_EQ(client.attempts[0]->request.arguments.canonicalData(), "{}");
}

TEST_F(HandlerFixture, AFailureWithImagesGivesTextFirstAndTheErrorFlag) {
  answerWith(AutomationResponse("", std::nullopt,
                                {AutomationImage(QByteArray("png"), "image/png"),
                                 AutomationImage(QByteArray("jpg"), "image/jpeg")},
                                AutomationFailure("REVISION_CONFLICT", "The document changed.",
                                                  Committed::no, Retryable::yes)));
  const Outcome outcome = callTool("export_document");
  ASSERT_TRUE(outcome.result);
  const KeyedValue& content = *outcome.result->find("content");
  ASSERT_EQ(content.asArray().size(), 3u);
  EXPECT_EQ(writeJson(content.asArray()[0]),
            R"({"type":"text","text":"{\"code\":\"REVISION_CONFLICT\",\"committed\":false,)"
            R"(\"message\":\"The document changed.\",\"retryable\":true}"})");
  EXPECT_EQ(writeJson(content.asArray()[1], JsonForm::canonical),
            R"({"data":"cG5n","mimeType":"image/png","type":"image"})");
  EXPECT_EQ(writeJson(content.asArray()[2], JsonForm::canonical),
            R"({"data":"anBn","mimeType":"image/jpeg","type":"image"})");
  EXPECT_EQ(*outcome.result->find("isError"), KeyedValue(true));
  EXPECT_EQ(writeJson(*outcome.result->find("structuredContent"), JsonForm::canonical),
            R"({"code":"REVISION_CONFLICT","committed":false,"message":"The document changed.",)"
            R"("retryable":true})");
}

TEST_F(HandlerFixture, AFailedCallIsAnErrorResultInThePlainEncoding) {
  client.script = [](FakeHostClient::Attempt& attempt) {
    attempt.answer.fail(
        AutomationFailure("TIMEOUT", "Timed out / retry.", Committed::no, Retryable::no));
  };
  const Outcome timedOut = callTool("list_sources");
  ASSERT_TRUE(timedOut.result);
  EXPECT_EQ(writeJson(*timedOut.result),
            R"({"content":[{"type":"text","text":"{\"code\":\"TIMEOUT\",\"message\":)"
            R"(\"Timed out \\\/ retry.\",\"committed\":false,\"retryable\":false}"}],)"
            R"("structuredContent":{"code":"TIMEOUT","message":"Timed out \/ retry.",)"
            R"("committed":false,"retryable":false},"isError":true})");

  client.script = [](FakeHostClient::Attempt& attempt) {
    attempt.answer.fail(std::runtime_error("the broker vanished"));
  };
  const Outcome unexpected = callTool("list_sources");
  ASSERT_TRUE(unexpected.result);
  EXPECT_EQ(writeJson(*unexpected.result->find("structuredContent")),
            R"({"code":"CONNECTION_FAILED","message":"Quillmark could not complete this request. )"
            R"(Check Assistant Connections in Settings.","committed":false,"retryable":true})");
}

TEST_F(HandlerFixture, UnknownToolsReachNoApplication) {
  for (const char* name : {"get_app_stat", "Get_App_State", "GET_APP_STATE", ""}) {
    const Outcome outcome = callTool(name);
    ASSERT_TRUE(outcome.error) << name;
    EXPECT_EQ(outcome.error->code, MCPError::invalidParams);
    EXPECT_EQ(outcome.error->message, "Unknown Quillmark tool.");
  }
  EXPECT_TRUE(client.attempts.empty());
}

TEST_F(HandlerFixture, ArgumentsTheToolDoesNotTakeAreRefusedBeforeAnythingIsSent) {
  answerWith(AutomationResponse("", AutomationValue(AutomationValue::Object{})));
  std::string cluster = "e\xcc\x81";  // e and a combining acute: one character, 3 bytes
  std::string accented;
  for (int index = 0; index < 16'384; ++index) accented += cluster;
  KeyedValue nested = KeyedValue::array();
  for (int index = 0; index < 1000; ++index) nested.append(KeyedValue::array());
  struct Row {
    const char* name;
    const char* tool;
    KeyedValue arguments;
    // The failure's code and message; empty when the call reaches the application.
    std::string code;
    std::string message;
  };
  const auto arguments = [](std::initializer_list<std::pair<const char*, KeyedValue>> members) {
    KeyedValue value = KeyedValue::dictionary();
    for (const auto& [key, member] : members) value.set(key, member);
    return value;
  };
  const Row rows[] = {
      {"a parameter of none", "get_app_state", arguments({{"x", nested}}), "INVALID_ARGUMENT",
       "Unknown parameter: x."},
      {"the first unknown in code point order", "get_operation",
       arguments({{"zeta", KeyedValue(std::int64_t{1})},
                  {"idempotency_key", "k"},
                  {"alpha", KeyedValue(std::int64_t{2})}}),
       "INVALID_ARGUMENT", "Unknown parameter: alpha."},
      {"a key over its characters", "get_operation",
       arguments({{"idempotency_key", std::string(16'385, 'k')}}), "LIMIT_EXCEEDED",
       "idempotency_key is too long."},
      {"a key at its characters, in more bytes", "get_operation",
       arguments({{"idempotency_key", accented}}), "", ""},
      {"what the tool takes", "get_operation", arguments({{"idempotency_key", "k"}}), "", ""},
      {"no arguments", "get_app_state", KeyedValue::dictionary(), "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t attemptsBefore = client.attempts.size();
    const Outcome outcome = callTool(row.tool, row.arguments);
    ASSERT_TRUE(outcome.result);
    if (row.code.empty()) {
      EXPECT_EQ(client.attempts.size(), attemptsBefore + 1);
      EXPECT_EQ(*outcome.result->find("isError"), KeyedValue(false));
      continue;
    }
    EXPECT_EQ(client.attempts.size(), attemptsBefore);
    EXPECT_EQ(*outcome.result->find("isError"), KeyedValue(true));
    // As the application's own refusal reads.
    KeyedValue failure = KeyedValue::dictionary();
    failure.set("code", row.code);
    failure.set("committed", false);
    failure.set("message", row.message);
    failure.set("retryable", false);
    EXPECT_EQ(writeJson(*outcome.result->find("content")->asArray()[0].find("text")),
              writeJson(KeyedValue(writeJson(failure, JsonForm::canonical))));
  }
}

TEST_F(HandlerFixture, ACancelledCallEndsWithTheCancellation) {
  cancelNext = true;
  const Outcome outcome = callTool("list_sources");
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_FALSE(outcome.result);
}

}  // namespace
}  // namespace quillmark
