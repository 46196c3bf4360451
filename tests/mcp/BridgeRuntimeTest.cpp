#include "mcp/BridgeRuntime.h"

#include "platform/coding/Json.h"
#include "platform/coding/KeyedValue.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/TestLoop.h"
#include "tests/mcp/FakeAutomationHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using test::failureWithCode;
using test::FakeHostClient;
using test::FakeLauncher;

struct Outcome {
  bool done = false;
  bool cancelled = false;
  std::optional<AutomationResponse> response;
  std::optional<AutomationFailure> failure;
};

KeyedValue arguments(std::string_view json) {
  return parseJson(json);
}

AutomationResponse answerTo(const AutomationRequest& request) {
  return AutomationResponse(request.id, AutomationValue(AutomationValue::Object{{"ok", true}}));
}

struct BridgeFixture : testing::Test {
  BridgeFixture() : bridge(client, launcher, connection) {}

  std::shared_ptr<Outcome> call(std::string name, KeyedValue args = KeyedValue::dictionary()) {
    auto outcome = std::make_shared<Outcome>();
    auto body = [this, outcome, name = std::move(name),
                 args = std::move(args)](CancellationToken token) -> Task<> {
      try {
        outcome->response = co_await bridge.call(name, args, token);
      } catch (const AutomationFailure& failure) {
        outcome->failure = failure;
      } catch (const CancellationError&) {
        outcome->cancelled = true;
      }
      outcome->done = true;
    };
    handles.push_back(startTask(std::move(body)));
    loop.runUntilIdle();
    return outcome;
  }

  double secondsSinceStart(Clock::TimePoint point) const {
    return secondsFromDuration(point - start);
  }

  TestLoop loop;
  Clock::TimePoint start = loop.clock().now();
  FakeHostClient client;
  FakeLauncher launcher;
  Uuid connection = Uuid::random();
  BridgeRuntime bridge;
  std::vector<TaskHandle<>> handles;
};

TEST_F(BridgeFixture, SendsOneVersionedRequestAndReturnsTheResponse) {
  client.script = [](FakeHostClient::Attempt& attempt) {
    attempt.answer.succeed(answerTo(attempt.request));
  };
  auto outcome = call("get_capabilities", arguments(R"({"category":"fonts","url":"a/b"})"));
  ASSERT_TRUE(outcome->done);
  ASSERT_TRUE(outcome->response);
  ASSERT_EQ(client.attempts.size(), 1u);
  const AutomationRequest& request = client.attempts[0]->request;
  EXPECT_EQ(request.version, 1);
  EXPECT_EQ(request.connectionID, connection);
  EXPECT_EQ(request.tool, "get_capabilities");
  EXPECT_EQ(request.arguments.canonicalData(), R"({"category":"fonts","url":"a/b"})");
  EXPECT_EQ(request.id.size(), 36u);
  EXPECT_EQ(Uuid::parse(request.id).value().string(), request.id);
  EXPECT_EQ(client.attempts[0]->timeoutSeconds, 60);
  EXPECT_EQ(outcome->response->id, request.id);
  EXPECT_EQ(bridge.active(), 0);
}

TEST_F(BridgeFixture, LimitsOrdinaryAndRecoveryCallsInFlight) {
  for (int index = 0; index < 4; ++index) call("list_sources");
  EXPECT_EQ(bridge.active(), 4);
  auto refused = call("inspect_document");
  ASSERT_TRUE(refused->failure);
  EXPECT_EQ(*refused->failure,
            AutomationFailure("DOCUMENT_BUSY",
                              "Too many assistant operations are in progress. Wait for a result "
                              "before retrying.",
                              Committed::no, Retryable::yes));
  EXPECT_EQ(bridge.active(), 4);

  for (const char* name :
       {"get_operation", "cancel_operation", "get_operation", "cancel_operation"})
    EXPECT_FALSE(call(name)->done) << name;
  EXPECT_EQ(bridge.active(), 8);
  for (const char* name : {"get_operation", "cancel_operation"}) {
    auto busy = call(name);
    ASSERT_TRUE(busy->failure) << name;
    EXPECT_EQ(busy->failure->code, "DOCUMENT_BUSY");
  }
  EXPECT_EQ(client.attempts.size(), 8u);

  client.attempts[0]->answer.succeed(answerTo(client.attempts[0]->request));
  loop.runUntilIdle();
  EXPECT_EQ(bridge.active(), 7);
}

TEST_F(BridgeFixture, BoundsTheEncodedArguments) {
  client.script = [](FakeHostClient::Attempt& attempt) {
    attempt.answer.succeed(answerTo(attempt.request));
  };
  // {"a":"…"} is the text plus 8 bytes.
  const std::size_t text = 33'554'432 - 8;
  KeyedValue largest = KeyedValue::dictionary();
  largest.set("a", std::string(text, 'x'));
  auto sent = call("acquire_image", largest);
  ASSERT_TRUE(sent->response);

  KeyedValue tooLarge = KeyedValue::dictionary();
  tooLarge.set("a", std::string(text + 1, 'x'));
  auto refused = call("acquire_image", tooLarge);
  ASSERT_TRUE(refused->failure);
  EXPECT_EQ(*refused->failure,
            AutomationFailure("LIMIT_EXCEEDED", "Tool arguments exceed the local request limit.",
                              Committed::no, Retryable::no));
  // A "/" is written escaped, so it counts twice.
  KeyedValue slashes = KeyedValue::dictionary();
  slashes.set("a", std::string(text / 2 + 1, '/'));
  EXPECT_TRUE(call("acquire_image", slashes)->failure);
  EXPECT_EQ(client.attempts.size(), 1u);
  EXPECT_EQ(bridge.active(), 0);
}

TEST_F(BridgeFixture, ABareResumeClearsTheStoppedFlagAndIsSent) {
  client.script = [](FakeHostClient::Attempt& attempt) {
    attempt.answer.succeed(answerTo(attempt.request));
  };
  launcher.stopped = true;
  auto withExtra =
      call("perform_native_action", arguments(R"({"action":"resume_application","confirm":true})"));
  ASSERT_TRUE(withExtra->failure);
  EXPECT_EQ(*withExtra->failure,
            AutomationFailure::invalid("resume_application accepts only action."));
  EXPECT_TRUE(launcher.stopped);
  EXPECT_TRUE(client.attempts.empty());

  EXPECT_TRUE(call("perform_native_action", arguments(R"({"action":"settings"})"))->response);
  EXPECT_TRUE(launcher.stopped);
  EXPECT_TRUE(call("get_app_state", arguments(R"({"action":"resume_application"})"))->response);
  EXPECT_TRUE(launcher.stopped);

  EXPECT_TRUE(
      call("perform_native_action", arguments(R"({"action":"resume_application"})"))->response);
  EXPECT_FALSE(launcher.stopped);
  EXPECT_EQ(client.attempts.size(), 3u);
}

TEST_F(BridgeFixture, AStoppedApplicationIsNotLaunched) {
  launcher.stopped = true;
  client.script = [](FakeHostClient::Attempt& attempt) {
    attempt.answer.fail(failureWithCode("SOURCE_UNAVAILABLE"));
  };
  auto outcome = call("list_sources");
  ASSERT_TRUE(outcome->failure);
  EXPECT_EQ(*outcome->failure,
            AutomationFailure("APP_STOPPED",
                              "Quillmark was intentionally quit. Explicitly request "
                              "perform_native_action resume_application to reopen it.",
                              Committed::no, Retryable::no));
  EXPECT_TRUE(launcher.launches.empty());
}

TEST_F(BridgeFixture, LaunchesOnceAndRetriesTheSameRequestOnASchedule) {
  client.script = [this](FakeHostClient::Attempt& attempt) {
    if (client.attempts.size() == 4) {
      attempt.answer.succeed(answerTo(attempt.request));
    } else {
      attempt.answer.fail(failureWithCode(client.attempts.size() == 1 ? "CONNECTION_CLOSED"
                                                                      : "SOURCE_UNAVAILABLE"));
    }
  };
  auto outcome = call("list_sources");
  EXPECT_FALSE(outcome->done);
  ASSERT_EQ(launcher.launches.size(), 1u);
  loop.advance(10s);
  ASSERT_TRUE(outcome->response);
  EXPECT_EQ(launcher.launches.size(), 1u);
  ASSERT_EQ(client.attempts.size(), 4u);
  const double expected[] = {0, 0.2, 0.6, 1.2};
  for (std::size_t index = 0; index < 4; ++index) {
    EXPECT_NEAR(secondsSinceStart(client.attempts[index]->sentAt), expected[index], 1e-9) << index;
    EXPECT_EQ(client.attempts[index]->request, client.attempts[0]->request);
  }
  EXPECT_EQ(bridge.active(), 0);
}

TEST_F(BridgeFixture, PassesOnTheLastFailureAfterFiveRetries) {
  client.script = [](FakeHostClient::Attempt& attempt) {
    attempt.answer.fail(failureWithCode("SOURCE_UNAVAILABLE"));
  };
  auto outcome = call("list_sources");
  loop.advance(10s);
  ASSERT_TRUE(outcome->failure);
  EXPECT_EQ(outcome->failure->code, "SOURCE_UNAVAILABLE");
  ASSERT_EQ(client.attempts.size(), 6u);
  EXPECT_NEAR(secondsSinceStart(client.attempts.back()->sentAt), 3.0, 1e-9);
  EXPECT_EQ(launcher.launches.size(), 1u);
}

TEST_F(BridgeFixture, OtherFailuresAreNeverRetried) {
  for (const char* code : {"TIMEOUT", "REQUEST_INTERRUPTED", "INCOMPATIBLE_VERSION"}) {
    client.attempts.clear();
    client.script = [code](FakeHostClient::Attempt& attempt) {
      attempt.answer.fail(failureWithCode(code));
    };
    auto outcome = call("list_sources");
    ASSERT_TRUE(outcome->failure) << code;
    EXPECT_EQ(outcome->failure->code, code);
    EXPECT_EQ(client.attempts.size(), 1u);
  }
  EXPECT_TRUE(launcher.launches.empty());
}

TEST_F(BridgeFixture, LauncherFailuresArePassedOn) {
  launcher.locateFailure = failureWithCode("ACCESS_DENIED");
  auto unlocated = call("list_sources");
  ASSERT_TRUE(unlocated->failure);
  EXPECT_EQ(unlocated->failure->code, "ACCESS_DENIED");
  EXPECT_TRUE(client.attempts.empty());

  launcher.locateFailure.reset();
  launcher.openFailure = failureWithCode("INSTALLATION_CONFLICT");
  client.script = [](FakeHostClient::Attempt& attempt) {
    attempt.answer.fail(failureWithCode("CONNECTION_CLOSED"));
  };
  auto conflict = call("list_sources");
  ASSERT_TRUE(conflict->failure);
  EXPECT_EQ(conflict->failure->code, "INSTALLATION_CONFLICT");
  EXPECT_EQ(client.attempts.size(), 1u);
  EXPECT_EQ(bridge.active(), 0);
}

TEST_F(BridgeFixture, CancellationEndsTheCallDuringAWait) {
  client.script = [](FakeHostClient::Attempt& attempt) {
    attempt.answer.fail(failureWithCode("SOURCE_UNAVAILABLE"));
  };
  auto outcome = call("list_sources");
  loop.advance(300ms);
  EXPECT_EQ(client.attempts.size(), 2u);
  handles.back().cancel();
  loop.advance(10s);
  EXPECT_TRUE(outcome->cancelled);
  EXPECT_EQ(client.attempts.size(), 2u);
  EXPECT_EQ(bridge.active(), 0);
}

TEST_F(BridgeFixture, CancellationReachesTheClient) {
  auto outcome = call("list_sources");
  ASSERT_EQ(client.attempts.size(), 1u);
  handles.back().cancel();
  loop.runUntilIdle();
  EXPECT_TRUE(client.attempts[0]->token.isCancelled());
  EXPECT_TRUE(outcome->cancelled);
  EXPECT_TRUE(launcher.launches.empty());
  EXPECT_EQ(bridge.active(), 0);
}

}  // namespace
}  // namespace quillmark
