/*
 * Exercises the workspace's native actions through the same tool call a client would make, with
 * the effects replaced by hooks that record or fake them. The fixture holds one document in the
 * harness, and its helpers build complete argument sets from the current document version,
 * preferences version and undo step. Tests then spoil one argument, change the model, or swap a
 * hook between building and sending, and check the response together with the traces left in the
 * model, the receipts and the interrupted keys. Because the helpers read live state, the moment
 * they are called matters.
 */
#include "NativeBridgeSupport.h"
#include "WorkspaceTestSupport.h"
#include "app/automation/workspace/DocumentHistory.h"
#include "app/model/CaptureUndoManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

using Object = AutomationValue::Object;

struct NativeActions : ::testing::Test {
  test::WorkspaceHarness harness;
  test::NativeBridge bridge;
  std::shared_ptr<CaptureDocument> model = test::makeDocument();
  std::vector<std::string> performed;
  int resets = 0;

  NativeActions() {
    // A fixed answer keeps the tests independent of the login item state of the machine they run
    // on.
    bridge.native->loginStatus = [] { return LoginItemStatus::notRegistered; };
    harness.workspace.native = bridge.native;
    harness.workspace.nativeAction = [this](std::string action, std::shared_ptr<CaptureDocument>,
                                            CancellationToken) -> Task<> {
      // Only actions that pass the workspace's checks get here, so an empty list proves that a
      // refusal came before the effect.
      performed.push_back(action);
      co_return;
    };
    harness.workspace.present = [](std::shared_ptr<CaptureDocument>, CancellationToken) -> Task<> {
      co_return;
    };
    harness.workspace.confirmedSettingsReset = [this](std::shared_ptr<CaptureDocument>,
                                                      std::function<void()> check) {
      // The check runs before the count, so a check that throws leaves the count unchanged.
      check();
      ++resets;
    };
    harness.hold(model);
  }

  // Read afresh on each call. Arguments built before a model change therefore keep the older
  // version, which is how the tests produce stale requests.
  std::string version() { return harness.workspace.documents.at(model->id()).version(); }
  std::string preferences() { return bridge.native->preferencesVersion(); }
  // Asks historyAction for the id of the current undo step and runs the loop until it is known.
  // With no id to report, the result is an empty string.
  std::string nativeUndoID() {
    return test::awaitTask(harness.loop,
                           historyAction(harness.workspace.documents.at(model->id()), "undo",
                                         preferences(), {}))
        .value_or("");
  }
  // A snapshot of everything an undo has to name: document, both versions and the exact step. It
  // has to be built again after any edit if the call is meant to succeed.
  Object undo(std::string key = "U") {
    return Object{{"action", "undo_document"},
                  {"document_id", model->id().string()},
                  {"expected_version", version()},
                  {"expected_preferences_version", preferences()},
                  {"idempotency_key", std::move(key)},
                  {"history_action_id", nativeUndoID()}};
  }
  Object reset(std::string key = "R") {
    return Object{{"action", "reset_all_settings"},
                  {"document_id", model->id().string()},
                  {"expected_version", version()},
                  {"confirm", true},
                  {"expected_preferences_version", preferences()},
                  {"idempotency_key", std::move(key)}};
  }
  AutomationResponse act(Object arguments) {
    return harness.call("perform_native_action", AutomationValue(std::move(arguments)));
  }
};

// Each row breaks one rule and pins the exact code and message, so the order in which the checks
// run shows through wherever a request breaks more than one.
TEST_F(NativeActions, RefusesArgumentsTheActionDoesNotTake) {
  const std::string id = model->id().string();
  const struct {
    const char* name;
    Object arguments;
    const char* code;
    const char* message;
  } rows[] = {
      {"unknown action", {{"action", "quit"}}, "INVALID_ARGUMENT", "Unknown native action."},
      {"confirm on another action", {{"action", "hide_application"}, {"confirm", false}},
       "INVALID_ARGUMENT", "Only settings reset takes confirmation/preferences version."},
      {"preferences version on a handoff",
       {{"action", "settings"}, {"expected_preferences_version", "v"}}, "INVALID_ARGUMENT",
       "Only settings reset takes confirmation/preferences version."},
      {"preferences version on an unconfirmed reset",
       {{"action", "reset_all_settings"}, {"expected_preferences_version", "v"}},
       "INVALID_ARGUMENT", "Preferences version requires confirmed settings reset."},
      {"a key on a handoff", {{"action", "about"}, {"idempotency_key", "K"}}, "INVALID_ARGUMENT",
       "Dialog handoffs do not take an idempotency key."},
      {"a document on an application action",
       {{"action", "hide_application"}, {"document_id", id}}, "INVALID_ARGUMENT",
       "Only document actions take a document/version."},
      {"a document action without one", {{"action", "zoom_document"}}, "REVISION_CONFLICT",
       "Read the current document before the native action."},
      {"a stale document version",
       {{"action", "zoom_document"}, {"document_id", id}, {"expected_version", "x:0"}},
       "REVISION_CONFLICT", "Read the current document before the native action."},
      {"a history id on another action",
       {{"action", "zoom_document"}, {"document_id", id}, {"expected_version", "V"},
        {"history_action_id", "h"}},
       "INVALID_ARGUMENT", "history_action_id applies only to native undo/redo."},
      {"resume with a key", {{"action", "resume_application"}, {"idempotency_key", "K"}},
       "INVALID_ARGUMENT", "Unknown parameter: idempotency_key."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Object arguments = row.arguments;
    // "V" in a row is a marker that is replaced by the live version, while "x:0" is sent as it
    // stands. With a current version in place, the history id is the only thing left to refuse in
    // that row.
    if (const auto found = arguments.find("expected_version");
        found != arguments.end() && *found->second.string() == "V")
      found->second = version();
    const AutomationResponse response = act(arguments);
    ASSERT_TRUE(response.error) << response.json();
    EXPECT_EQ(response.error->code, row.code);
    EXPECT_EQ(response.error->message, row.message);
  }
  // None of the refused requests may have reached the action hook.
  EXPECT_TRUE(performed.empty());
}

TEST_F(NativeActions, HandoffsAndCompletedActionsReportWhatHappened) {
  const AutomationResponse handoff = act({{"action", "settings"}});
  ASSERT_TRUE(handoff.result) << handoff.json();
  EXPECT_EQ(*(*handoff.result)["status"], AutomationValue("handed_off"));
  EXPECT_EQ(*(*handoff.result)["requires_human"], AutomationValue(true));
  // A handoff only opens something for a person to finish, so there is no outcome to replay and no
  // receipt is kept.
  EXPECT_TRUE(harness.workspace.receipts.empty());

  const AutomationResponse zoom = act({{"action", "zoom_document"},
                                       {"document_id", model->id().string()},
                                       {"expected_version", version()},
                                       {"idempotency_key", "Z"}});
  ASSERT_TRUE(zoom.result) << zoom.json();
  EXPECT_EQ(*(*zoom.result)["status"], AutomationValue("complete"));
  EXPECT_EQ(*(*zoom.result)["committed"], AutomationValue(false));
  // The field is present with a null value, not left out.
  EXPECT_TRUE((*zoom.result)["native_view"]->isNull());
  // Same key and same arguments: the stored result comes back instead of a second zoom.
  EXPECT_EQ(act({{"action", "zoom_document"},
                 {"document_id", model->id().string()},
                 {"expected_version", version()},
                 {"idempotency_key", "Z"}})
                .result,
            zoom.result);
  // Three calls but two entries, since the repeated zoom was answered from its receipt.
  EXPECT_EQ(performed, (std::vector<std::string>{"settings", "zoom_document"}));
}

TEST_F(NativeActions, UndoNeedsTheCurrentStepAndReplays) {
  // Starts from otherwise valid arguments and spoils only the history id, before there is any edit
  // to undo.
  Object nothing = undo();
  nothing["history_action_id"] = "none";
  EXPECT_EQ(act(nothing).error->code, "HISTORY_CONFLICT");

  model->addAnnotation(Annotation(Tool::rectangle, Point{1, 1}, Point{4, 4}));
  // Captures the id of the first rectangle's step; the second rectangle then puts another step on
  // top. The version is refreshed afterwards so that the conflict can come only from the history
  // id.
  Object stale = undo();
  model->addAnnotation(Annotation(Tool::rectangle, Point{2, 2}, Point{4, 4}));
  stale["expected_version"] = version();
  EXPECT_EQ(act(stale).error->code, "HISTORY_CONFLICT");

  // The two refused calls above carried the same default key "U". Its success here shows that a
  // history conflict does not use up the key.
  const Object arguments = undo();
  const AutomationResponse undone = act(arguments);
  ASSERT_TRUE(undone.result) << undone.json();
  EXPECT_EQ(model->annotations().size(), 1u);
  EXPECT_EQ(*(*undone.result)["committed"], AutomationValue(true));
  // The result carries the versions as they stand after the undo, so a client can go on without
  // reading the document again.
  EXPECT_EQ(*(*undone.result)["version"], AutomationValue(version()));
  EXPECT_EQ(*(*undone.result)["preferences_version"], AutomationValue(preferences()));
  EXPECT_EQ(*(*undone.result)["requires_reacquire"], AutomationValue(false));
  // The replay sends a version and a step id that are both out of date by now. It still succeeds,
  // so the key has to be looked up before those are checked, and the single remaining rectangle
  // shows that nothing was undone twice.
  EXPECT_EQ(act(arguments).result, undone.result);
  EXPECT_EQ(model->annotations().size(), 1u);
}

TEST_F(NativeActions, ADragStartedWhileTheStepIsIdentifiedStopsTheUndo) {
  model->addAnnotation(Annotation(Tool::rectangle, Point{1, 1}, Point{4, 4}));
  const Object arguments = undo();
  // Free at admission; busy by the time the step's id has been computed.
  int asked = 0;
  // The first query gives 1 > 1, so the document is free; the second gives 2 > 1, so it is busy.
  // The undo must therefore ask again after its wait.
  harness.workspace.isBusy = [&asked](const CaptureDocument&) { return ++asked > 1; };
  const AutomationResponse response = act(arguments);
  ASSERT_TRUE(response.error) << response.json();
  EXPECT_EQ(response.error->code, "DOCUMENT_BUSY");
  EXPECT_EQ(response.error->message, "Finish current native work first.");
  EXPECT_EQ(model->annotations().size(), 1u);
  // Nothing had been changed when the undo stopped, so its key must not be marked interrupted,
  // unlike a key whose action failed while running.
  EXPECT_TRUE(harness.workspace.interrupted.empty());
}

TEST_F(NativeActions, AFailedActionLeavesItsKeyInterrupted) {
  harness.workspace.nativeAction = [](std::string, std::shared_ptr<CaptureDocument>,
                                      CancellationToken) -> Task<> {
    // The unreachable co_return below makes this lambda a coroutine. Without it the exception
    // would leave the call itself instead of the awaited task.
    throw AutomationFailure("SOURCE_UNAVAILABLE", "gone", Committed::no, Retryable::no);
    co_return;
  };
  const Object arguments{{"action", "hide_application"}, {"idempotency_key", "H"}};
  EXPECT_EQ(act(arguments).error->code, "SOURCE_UNAVAILABLE");
  // The first attempt failed inside the action, so its effect is unknown. The same key must answer
  // with the interruption instead of trying again.
  const AutomationResponse again = act(arguments);
  ASSERT_TRUE(again.error);
  EXPECT_EQ(again.error->code, "REQUEST_INTERRUPTED");
}

TEST_F(NativeActions, ResumeCancelsAPendingQuit) {
  // Plants the receipt of a quit that was already accepted; the quit authority set below refers to
  // it by the key "Q".
  harness.workspace.receipts.insert_or_assign(
      "Q", AutomationReceipt{"Q", std::string(64, 'a'), "perform_native_action", harness.now,
                             Object{{"status", "quit_requested"}, {"committed", true}},
                             harness.grant});
  // The receipt is planted once, outside the loop. The second pass has a pending quit but no
  // authority, and finds the receipt already cancelled by the first; resuming must still clear the
  // pending flag and leave that receipt as it is.
  for (const bool armed : {true, false}) {
    SCOPED_TRACE(armed);
    harness.workspace.quitPending = true;
    if (armed)
      harness.workspace.quitAuthority =
          AutomationWorkspace::QuitAuthority{"Q", harness.grant, "v"};
    const AutomationResponse resumed = act({{"action", "resume_application"}});
    ASSERT_TRUE(resumed.result) << resumed.json();
    EXPECT_FALSE(harness.workspace.quitPending);
    EXPECT_FALSE(harness.workspace.quitAuthority);
    EXPECT_EQ(*harness.workspace.receipts.at("Q").result["status"],
              AutomationValue("quit_cancelled"));
    EXPECT_EQ(*harness.workspace.receipts.at("Q").result["reason"],
              AutomationValue("Explicitly resumed before shutdown."));
  }
  EXPECT_EQ(performed, (std::vector<std::string>{"resume_application", "resume_application"}));
}

// A grant replaced while a committing action runs: the change stands, and the
// refusal must say so.
TEST_F(NativeActions, ARevokedGrantAfterACommittingActionReportsItCommitted) {
  const struct {
    const char* name;
    bool undoAction;
  } rows[] = {{"confirmed reset", false}, {"native undo", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The previous pass ended with a random grant in force, so the fixture's own grant is restored
    // and the document held again.
    harness.workspace.configure(test::fullAccess(), harness.grant);
    harness.hold(model);
    model->addAnnotation(Annotation(Tool::rectangle, Point{1, 1}, Point{4, 4}));
    const Object arguments = row.undoAction ? undo() : reset();
    // Access stays full and only the grant's id changes, so the denial comes from the replaced
    // grant and not from a missing permission.
    const auto revoke = [this] { harness.workspace.configure(test::fullAccess(), Uuid::random()); };
    harness.workspace.confirmedSettingsReset = [revoke](std::shared_ptr<CaptureDocument>,
                                                        std::function<void()> check) {
      // The check has to pass while the old grant still holds. Revoking after it puts the change
      // past the point where it could be refused.
      check();
      revoke();
    };
    // The undo step itself replaces the grant as it runs.
    model->undo().registerUndo([revoke] { revoke(); });
    model->undo().setActionName("Revoke");
    Object sent = arguments;
    // Registering the revoking step put a new step on top, so the undo arguments built earlier
    // name the wrong one. The reset names no step and can be sent as built.
    if (row.undoAction) sent = undo();
    const AutomationResponse response = act(sent);
    ASSERT_TRUE(response.error) << response.json();
    EXPECT_EQ(response.error->code, "ACCESS_DENIED");
    // Denied and committed together: the client must not take the refusal to mean that nothing
    // changed.
    EXPECT_TRUE(response.error->committed);
  }
}

}  // namespace
}  // namespace quillmark
