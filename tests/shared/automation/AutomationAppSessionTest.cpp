/*
 * Drives a session directly, without a socket: request bytes go into perform() together with a
 * reply callback, and admitted requests reach the handler once the TestLoop turns. HeldHandler
 * keeps each one open until the test releases it, and Replies gathers what was sent back.
 * Malformed, surplus and foreign requests are refused within perform(), while an answer needs the
 * loop to run both before and after its release. Releasing an id the handler has not yet seen
 * throws, so the order of perform(), runUntilIdle() and release() matters.
 */
#include "shared/automation/AutomationAppSession.h"

#include "platform/tasks/Completion.h"
#include "platform/tasks/TestLoop.h"
#include "shared/automation/AutomationContract.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace quillmark {
namespace {

const Uuid connectionA = *Uuid::parse("0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E");
const Uuid connectionB = *Uuid::parse("9A8B7C6D-5E4F-4A3B-8C2D-1E0F9A8B7C6D");

// The version is set after construction so that a test can send one that differs from the default
// of 1.
std::string requestBytes(const std::string& id, const Uuid& connection = connectionA,
                         std::int64_t version = 1) {
  AutomationRequest request(connection, "get_app_state", AutomationValue::Object{}, id);
  request.version = version;
  return request.json();
}

// The expected answer to a request turned down: no result and not retryable. The committed flag
// matters where the work had already run and only its response was replaced.
AutomationResponse refusal(std::string id, const char* code, const char* message,
                           bool committed = false) {
  return AutomationResponse(
      std::move(id), std::nullopt, {},
      AutomationFailure(code, message, committed ? Committed::yes : Committed::no, Retryable::no));
}

AutomationResponse answer(const std::string& id) {
  return AutomationResponse(id, AutomationValue(AutomationValue::Object{{"ok", true}}));
}

// A handler whose answers the test gives, one request at a time.
class HeldHandler {
 public:
  // The copy stored in held and the one awaited here share their state, so release() can wake the
  // coroutine. A repeated id overwrites its entries in held and tokens, so the earlier request has
  // to be released first.
  AutomationRequestHandler handler() {
    return [this](AutomationRequest request, CancellationToken token) -> Task<AutomationResponse> {
      Completion<AutomationResponse> completion;
      seen.push_back(request.id);
      held[request.id] = completion;
      tokens[request.id] = token;
      co_return co_await completion.wait();
    };
  }
  void release(const std::string& id) { held.at(id).succeed(answer(id)); }
  // For tests in which the content of the response matters, such as one too large to send.
  void release(const std::string& id, AutomationResponse response) {
    held.at(id).succeed(std::move(response));
  }

  // Ids in the order the handler received them, repeats included. A refused request never shows up
  // here.
  std::vector<std::string> seen;
  std::map<std::string, Completion<AutomationResponse>> held;
  std::map<std::string, CancellationToken> tokens;
};

// The replies a session sent, decoded; they may come from background threads.
class Replies {
 public:
  // All callbacks append to the same list, so it also records the order of replies across
  // requests.
  AutomationAppSession::Reply reply() {
    return [this](std::string bytes) {
      std::lock_guard lock(m_mutex);
      m_responses.push_back(AutomationResponse::fromJson(bytes));
    };
  }
  // Hands over the list and leaves it empty, so each check sees only the replies since the one
  // before.
  std::vector<AutomationResponse> take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_responses, {});
  }

 private:
  std::mutex m_mutex;
  std::vector<AutomationResponse> m_responses;
};

TEST(AutomationAppSession, RefusesUnreadableRequestsUnderAnEmptyId) {
  TestLoop loop;
  HeldHandler held;
  auto session = AutomationAppSession::create(held.handler());
  Replies replies;
  const auto malformed = refusal("", "INVALID_REQUEST", "The request is malformed.");
  struct Row {
    const char* name;
    std::string bytes;
    std::optional<AutomationResponse> reply;  // none: admitted
  };
  // The first row is one byte over the limit and holds nothing but spaces, which is not JSON
  // either; its answer shows that size is checked before content. The last row has 64 + 32
  // single-byte characters and 16 of two bytes: 112 characters but 128 bytes, so it just fits,
  // because the limit counts bytes.
  const Row rows[] = {
      {"over the message limit", std::string(AutomationContract::maximumMessageBytes + 1, ' '),
       refusal("", "LIMIT_EXCEEDED", "The request exceeds the connection limit.")},
      {"not JSON", "perform", malformed},
      {"a record without its tool",
       R"({"version":1,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"x","arguments":{}})",
       malformed},
      {"an empty id", requestBytes(""), malformed},
      {"an id of 129 bytes", requestBytes(std::string(129, 'i')), malformed},
      {"an id of 128 bytes", requestBytes(std::string(128, 'i')), std::nullopt},
      {"an id of 128 bytes in multibyte text",
       requestBytes(std::string(64, 'i') + std::string(32, 'x') +
                    "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"
                    "\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"),
       std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    session->perform(row.bytes, replies.reply());
    // The loop has not run yet, so a refusal must have been sent inside perform(). For an admitted
    // row the empty list means only that its answer is still to come.
    auto sent = replies.take();
    if (row.reply) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0], *row.reply);
    } else {
      EXPECT_TRUE(sent.empty());
    }
  }
  loop.runUntilIdle();
  // Just the two rows without an expected reply got through to the handler.
  EXPECT_EQ(held.seen.size(), 2u);
  for (const auto& id : held.seen) held.release(id);
  loop.runUntilIdle();
  EXPECT_EQ(replies.take().size(), 2u);
}

TEST(AutomationAppSession, ServesEightRequestsAtATimeAndAdmitsTheNextOnceOneIsAnswered) {
  TestLoop loop;
  HeldHandler held;
  auto session = AutomationAppSession::create(held.handler());
  Replies replies;
  for (int index = 1; index <= 8; ++index) {
    session->perform(requestBytes("r" + std::to_string(index)), replies.reply());
  }
  loop.runUntilIdle();
  EXPECT_EQ(held.seen.size(), 8u);

  // Eight requests are unanswered, so the ninth is turned away at once under its own id.
  session->perform(requestBytes("r9"), replies.reply());
  auto refused = replies.take();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], refusal("r9", "ACCESS_DENIED", "Invalid or overloaded assistant request."));

  held.release("r3");
  loop.runUntilIdle();
  auto answered = replies.take();
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0], answer("r3"));

  // The refused r9 was not queued, so it has to be sent again now that answering r3 has freed a
  // place.
  session->perform(requestBytes("r9"), replies.reply());
  loop.runUntilIdle();
  // Silence alone could also mean a lost request. The handler having seen r9 proves that it was
  // admitted.
  EXPECT_TRUE(replies.take().empty());
  EXPECT_EQ(held.seen.back(), "r9");
  for (const char* id : {"r1", "r2", "r4", "r5", "r6", "r7", "r8", "r9"}) held.release(id);
  loop.runUntilIdle();
  EXPECT_EQ(replies.take().size(), 8u);
}

// Over the bound a request is refused before it is decoded: one that would
// not decode at all is refused the same way, under the id it starts with.
TEST(AutomationAppSession, RefusesWhatIsOverTheBoundBeforeDecodingIt) {
  TestLoop loop;
  HeldHandler held;
  auto session = AutomationAppSession::create(held.handler());
  Replies replies;
  for (int index = 1; index <= 8; ++index) {
    session->perform(requestBytes("r" + std::to_string(index)), replies.reply());
  }
  loop.runUntilIdle();
  ASSERT_EQ(held.seen.size(), 8u);
  std::string unreadable = requestBytes("r9");
  // The closing brace becomes a comma, so the text is no longer JSON. With a place free it would
  // be answered as malformed under an empty id; here the reply still carries r9.
  unreadable.back() = ',';
  session->perform(unreadable, replies.reply());
  EXPECT_EQ(replies.take(), (std::vector<AutomationResponse>{refusal(
                                "r9", "ACCESS_DENIED", "Invalid or overloaded assistant request.")}));
  for (int index = 1; index <= 8; ++index) held.release("r" + std::to_string(index));
  loop.runUntilIdle();
  EXPECT_EQ(replies.take().size(), 8u);
}

TEST(AutomationAppSession, AnIdInFlightIsRefusedUntilItIsAnswered) {
  TestLoop loop;
  HeldHandler held;
  auto session = AutomationAppSession::create(held.handler());
  Replies replies;
  session->perform(requestBytes("same"), replies.reply());
  loop.runUntilIdle();
  // One place of eight is taken, so the refusal is due to the repeated id and not to the load. The
  // first request must stay untouched and still get its answer below.
  session->perform(requestBytes("same"), replies.reply());
  auto refused = replies.take();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0],
            refusal("same", "ACCESS_DENIED", "Invalid or overloaded assistant request."));

  held.release("same");
  loop.runUntilIdle();
  EXPECT_EQ(replies.take().size(), 1u);
  session->perform(requestBytes("same"), replies.reply());
  loop.runUntilIdle();
  // Two entries for three requests: the refused one never reached the handler, and the id became
  // usable again once answered.
  EXPECT_EQ(held.seen, (std::vector<std::string>{"same", "same"}));
  held.release("same");
  loop.runUntilIdle();
}

TEST(AutomationAppSession, TheFirstRequestFixesTheConnectionId) {
  TestLoop loop;
  HeldHandler held;
  auto session = AutomationAppSession::create(held.handler());
  Replies replies;
  session->perform(requestBytes("a1", connectionA), replies.reply());
  // The loop has not run since a1 was sent, so the session must take on the connection id within
  // perform().
  session->perform(requestBytes("b1", connectionB), replies.reply());
  loop.runUntilIdle();
  held.release("a1");
  loop.runUntilIdle();
  // Nothing is in flight any more, yet connectionB is still refused: the binding outlasts the
  // request that made it.
  session->perform(requestBytes("b2", connectionB), replies.reply());
  session->perform(requestBytes("a2", connectionA), replies.reply());
  loop.runUntilIdle();
  held.release("a2");
  loop.runUntilIdle();

  const auto denied = [](const char* id) {
    return refusal(id, "ACCESS_DENIED", "Invalid or overloaded assistant request.");
  };
  // b1 comes before a1 although it was sent later, because a refusal goes out at once while a1
  // waits for its release. The same holds for b2 and a2.
  EXPECT_EQ(replies.take(), (std::vector<AutomationResponse>{denied("b1"), answer("a1"),
                                                             denied("b2"), answer("a2")}));
  EXPECT_EQ(held.seen, (std::vector<std::string>{"a1", "a2"}));
}

TEST(AutomationAppSession, AnotherVersionIsAnsweredWithoutTheHandler) {
  TestLoop loop;
  HeldHandler held;
  auto session = AutomationAppSession::create(held.handler());
  Replies replies;
  // The request is readable apart from its version, so the refusal carries its id and not an empty
  // one.
  session->perform(requestBytes("v2", connectionA, 2), replies.reply());
  loop.runUntilIdle();
  EXPECT_TRUE(held.seen.empty());
  EXPECT_EQ(
      replies.take(),
      (std::vector<AutomationResponse>{refusal(
          "v2", "INCOMPATIBLE_VERSION", "Update Quillmark and its bundled helper together.")}));
}

TEST(AutomationAppSession, ReplacesAResponseThatCannotBeSent) {
  // As long as a whole message may be, so the keys, quotes and id around it push the response over
  // the limit.
  const std::string blob(AutomationContract::maximumMessageBytes, 'b');
  const auto tooLarge = [](const char* id, bool committed) {
    return refusal(id, "LIMIT_EXCEEDED", "The response is too large. Request a smaller preview.",
                   committed);
  };
  struct Row {
    const char* name;
    AutomationValue result;
    AutomationResponse expected;
  };
  // The replacement has to keep the committed flag of the result it drops, or the caller could not
  // tell that the work took effect. Only the boolean true counts; the text "yes" is treated as not
  // committed. JSON has no NaN, so that row fails in encoding and gets the same answer as one that
  // is too large.
  const Row rows[] = {
      {"committed and too large", AutomationValue::Object{{"committed", true}, {"preview", blob}},
       tooLarge("r", true)},
      {"uncommitted and too large",
       AutomationValue::Object{{"committed", false}, {"preview", blob}}, tooLarge("r", false)},
      {"committed as text", AutomationValue::Object{{"committed", "yes"}, {"preview", blob}},
       tooLarge("r", false)},
      {"not encodable",
       AutomationValue::Object{{"committed", true},
                               {"scale", std::numeric_limits<double>::quiet_NaN()}},
       tooLarge("r", true)},
      {"small enough", AutomationValue::Object{{"committed", true}},
       AutomationResponse("r", AutomationValue(AutomationValue::Object{{"committed", true}}))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Loop, handler and session are new for each row, so no row depends on what an earlier one
    // left in flight.
    TestLoop loop;
    HeldHandler held;
    auto session = AutomationAppSession::create(held.handler());
    Replies replies;
    session->perform(requestBytes("r"), replies.reply());
    loop.runUntilIdle();
    held.release("r", AutomationResponse("r", row.result));
    loop.runUntilIdle();
    EXPECT_EQ(replies.take(), (std::vector<AutomationResponse>{row.expected}));
  }
}

TEST(AutomationAppSession, CancelReachesOnlyTheRequestInFlightWhichStillAnswers) {
  TestLoop loop;
  HeldHandler held;
  auto session = AutomationAppSession::create(held.handler());
  Replies replies;
  session->perform(requestBytes("keep"), replies.reply());
  session->perform(requestBytes("stop"), replies.reply());
  loop.runUntilIdle();

  // An id that is not in flight is ignored: no token is cancelled and no reply is sent.
  session->cancel("unknown");
  loop.runUntilIdle();
  EXPECT_FALSE(held.tokens.at("keep").isCancelled());
  EXPECT_FALSE(held.tokens.at("stop").isCancelled());
  EXPECT_TRUE(replies.take().empty());

  // Cancelling marks the token at once, without a turn of the loop, but does not end the request.
  // The handler still decides the answer, so both requests are replied to below.
  session->cancel("stop");
  EXPECT_TRUE(held.tokens.at("stop").isCancelled());
  EXPECT_FALSE(held.tokens.at("keep").isCancelled());
  held.release("stop");
  held.release("keep");
  loop.runUntilIdle();
  EXPECT_EQ(replies.take().size(), 2u);
}

TEST(AutomationAppSession, ClosingCancelsTheWorkAndRefusesLaterRequests) {
  TestLoop loop;
  HeldHandler held;
  auto session = AutomationAppSession::create(held.handler());
  Replies replies;
  session->perform(requestBytes("running"), replies.reply());
  loop.runUntilIdle();
  // Called twice because closing again must change nothing.
  session->close();
  session->close();
  EXPECT_TRUE(held.tokens.at("running").isCancelled());

  // A closed session does not drop a late request silently but refuses it within perform(), like
  // one over the bound.
  session->perform(requestBytes("late"), replies.reply());
  EXPECT_EQ(replies.take(),
            (std::vector<AutomationResponse>{
                refusal("late", "ACCESS_DENIED", "Invalid or overloaded assistant request.")}));
  // Work that was running when the session closed is cancelled, yet the answer it ends with is
  // still sent.
  held.release("running");
  loop.runUntilIdle();
  EXPECT_EQ(replies.take(), (std::vector<AutomationResponse>{answer("running")}));
}

TEST(AutomationAppSession, AFailureThrownByTheHandlerIsStillAnAnswer) {
  TestLoop loop;
  auto session = AutomationAppSession::create(
      [](AutomationRequest, CancellationToken) -> Task<AutomationResponse> {
        throw AutomationFailure("DOCUMENT_BUSY", "Busy.", Committed::no, Retryable::yes);
        // Never reached, but it makes the lambda a coroutine. Without a co_ keyword it would be a
        // plain function and throw straight into its caller instead of through the task.
        co_return AutomationResponse("");
      });
  Replies replies;
  session->perform(requestBytes("busy"), replies.reply());
  loop.runUntilIdle();
  // The failure names no request, so the session has to add the id "busy". Code, message and the
  // retryable flag come through unchanged.
  EXPECT_EQ(replies.take(),
            (std::vector<AutomationResponse>{AutomationResponse(
                "busy", std::nullopt, {},
                AutomationFailure("DOCUMENT_BUSY", "Busy.", Committed::no, Retryable::yes))}));
}

TEST(AutomationAppSession, ASessionGoneBeforeItsTaskStartsSendsNothing) {
  TestLoop loop;
  HeldHandler held;
  auto session = AutomationAppSession::create(held.handler());
  Replies replies;
  session->perform(requestBytes("orphan"), replies.reply());
  // perform() has only scheduled the task so far. The task must not keep the session alive: once
  // it is gone, the handler is not called and no reply is sent.
  session.reset();
  loop.runUntilIdle();
  EXPECT_TRUE(held.seen.empty());
  EXPECT_TRUE(replies.take().empty());
}

}  // namespace
}  // namespace quillmark
