/*
 * Drives an assistant's quit request through its handshake with the application: the request is
 * checked, the application prepares, a receipt is kept, the application is asked to quit, and each
 * later confirmation is authorized or cancels the quit. A fake application stands on the far side
 * and a replaceable lifecycle value stands for the app's state, so a test can change that state
 * between any two steps. The steps share the workspace's pending flag, its quit authority and the
 * receipt under the quit's key. The last test writes through a journal on disk and reads it back
 * with a second harness, as after a restart.
 */
#include "WorkspaceTestSupport.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillmark {
namespace {

using Object = AutomationValue::Object;

// The application's side of the handshake, stepped by the test: it keeps the
// key it was handed, and each confirmation cancels the quit with the reason
// the application gives when it refuses.
struct FakeApplication {
  // Empty until the workspace asks for the quit. confirm() dereferences it, so a quit has to be
  // armed first.
  std::optional<std::string> requested;
  // Raised before anything can throw, so refused preparations are counted too.
  int prepared = 0;
  std::optional<AutomationFailure> refusePreparation;
  // Runs before the workspace's check, which lets a test change the state in the middle of
  // preparation.
  std::function<void()> duringPreparation;

  // The callbacks keep a pointer to this object, so it must stay where it is for as long as the
  // workspace may call them.
  void install(AutomationWorkspace& workspace) {
    // A coroutine lambda reads its captures from the closure and not from its own frame, so the
    // callback must stay installed until the task ends.
    workspace.prepareApplicationQuit = [this](std::function<void()> check) -> Task<> {
      ++prepared;
      if (duringPreparation) duringPreparation();
      if (refusePreparation) throw *refusePreparation;
      // Comes last, so that it sees whatever duringPreparation changed.
      check();
      co_return;
    };
    // Records the key and quits nothing; the test plays the rest of the handshake by calling
    // confirm().
    workspace.requestApplicationQuit = [this](std::string key, AutomationWorkspace&) {
      requested = std::move(key);
    };
  }

  // One confirmation; false when it cancelled the quit.
  bool confirm(TestLoop& loop, AutomationWorkspace& workspace, const char* reason) {
    // authorizeQuit refuses by throwing. The refusal is turned into a cancel that carries the
    // caller's reason; an exception of another type would pass through and fail the test.
    try {
      workspace.authorizeQuit(*requested);
      return true;
    } catch (const AutomationFailure&) {
      test::awaitTask(loop, workspace.cancelPendingQuit(*requested, reason));
      return false;
    }
  }
};

struct QuitSetup {
  // The members are built before this body runs, so the callbacks can point at them. Because they
  // hold this, a set-up must not be copied or moved once made.
  QuitSetup() {
    application.install(harness.workspace);
    // Reads lifecycle anew on each call, so assigning to that member is enough to change the state
    // the workspace sees.
    harness.workspace.appLifecycleState = [this] { return lifecycle; };
  }

  // The state version is taken at the moment of this call. Arguments built before a change to
  // lifecycle therefore carry a stale version afterwards.
  Object quit(std::string key = "Q") {
    return Object{{"action", "quit_application"},
                  {"confirm", true},
                  {"idempotency_key", std::move(key)},
                  {"expected_app_state_version", harness.workspace.appStateVersion()}};
  }
  AutomationValue operation(const std::string& key) {
    const AutomationResponse response =
        harness.call("get_operation", Object{{"idempotency_key", key}});
    // An ASSERT cannot be used in a function that returns a value, so a missing result is reported
    // here and an empty value returned.
    EXPECT_TRUE(response.result) << response.json();
    return response.result.value_or(AutomationValue());
  }

  // Tests replace the whole object, not single members; any difference from the value behind the
  // request's version counts as a change.
  AutomationValue lifecycle = Object{{"documents", AutomationValue::Array{}},
                                     {"last_capture", nullptr},
                                     {"preferences", "v1"}};
  test::WorkspaceHarness harness;
  FakeApplication application;
};

// Taking QuitSetup as a base gives the test bodies its members directly, while tests with a table
// of cases can still build a separate one for each row.
struct QuitApplication : ::testing::Test, QuitSetup {};

TEST_F(QuitApplication, RefusesWithoutConfirmationGrantsOrKey) {
  AutomationAccess readOnly = test::fullAccess();
  // Everything else stays granted, so the refusal of this row rests on the edit right alone.
  readOnly.editExistingDocuments = false;
  Object unconfirmed = quit();
  // A missing confirm and a confirm of false are separate rows with the same refusal: silence does
  // not count as consent.
  unconfirmed.erase("confirm");
  Object declined = quit();
  declined["confirm"] = false;
  Object keyless = quit();
  keyless.erase("idempotency_key");
  Object versionless = quit();
  versionless.erase("expected_app_state_version");
  const struct {
    const char* name;
    Object arguments;
    AutomationAccess access;
    const char* code;
    const char* message;
  } rows[] = {
      {"no confirmation", unconfirmed, test::fullAccess(), "ACCESS_DENIED",
       "Explicit confirmation and preference/existing-image read/edit grants are required to "
       "quit."},
      {"declined", declined, test::fullAccess(), "ACCESS_DENIED",
       "Explicit confirmation and preference/existing-image read/edit grants are required to "
       "quit."},
      {"read-only images", quit(), readOnly, "ACCESS_DENIED",
       "Explicit confirmation and preference/existing-image read/edit grants are required to "
       "quit."},
      {"no key", keyless, test::fullAccess(), "INVALID_ARGUMENT",
       "idempotency_key must be a string."},
      {"empty key", quit(""), test::fullAccess(), "INVALID_ARGUMENT",
       "Quit requires an idempotency key."},
      {"no version", versionless, test::fullAccess(), "INVALID_ARGUMENT",
       "expected_app_state_version must be a string."},
      {"unknown key", [&] {
         // Run on the spot to give the row a complete request plus one unknown member.
         Object extra = quit();
         extra["force"] = true;
         return extra;
       }(),
       test::fullAccess(), "INVALID_ARGUMENT", "Unknown parameter: force."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The grant stays the same and only the access differs, so a row cannot be refused for a
    // changed grant.
    harness.workspace.configure(row.access, harness.grant);
    const AutomationResponse response = harness.call("perform_native_action", row.arguments);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->code, row.code);
    EXPECT_EQ(response.error->message, row.message);
    // The rows share one harness, so none may leave a quit armed for the next.
    EXPECT_FALSE(harness.workspace.quitPending);
  }
  // The refusals above come before the application is asked to prepare anything.
  EXPECT_EQ(application.prepared, 0);
}

TEST_F(QuitApplication, RefusesWhileOtherWorkIsOpenOrTheStateMovedOn) {
  const struct {
    const char* name;
    std::function<void(QuitSetup&)> arrange;
    const char* code;
  } rows[] = {
      {"an open stage",
       [](QuitSetup& test) {
         // The parameter is called test as well, but a name before :: is looked up among
         // namespaces and types only, so test::makeDocument still finds the namespace.
         const auto& document = test.harness.hold(test::makeDocument());
         test.harness.stage(document, "s", test.harness.now);
       },
       "DOCUMENT_BUSY"},
      {"a pending acquisition",
       [](QuitSetup& test) { test.harness.workspace.pending.insert("acquiring"); },
       "DOCUMENT_BUSY"},
      {"an armed quit", [](QuitSetup& test) { test.harness.workspace.quitPending = true; },
       "DOCUMENT_BUSY"},
      {"a stale version",
       [](QuitSetup& test) { test.lifecycle = Object{{"documents", "changed"}}; },
       "REVISION_CONFLICT"},
      {"a change while preparing",
       [](QuitSetup& test) {
         // The request starts with a matching version and the state changes only during
         // preparation, so it is the check made at the end of preparation that must notice.
         test.application.duringPreparation = [&test] { test.lifecycle = Object{}; };
       },
       "REVISION_CONFLICT"},
      {"the application refuses",
       [](QuitSetup& test) {
         // The fake throws this before it runs the workspace's check, so the code comes from the
         // application and must reach the caller.
         test.application.refusePreparation =
             AutomationFailure("DOCUMENT_BUSY", "Finish native drafts and dialogs before quitting.",
                               Committed::no, Retryable::no);
       },
       "DOCUMENT_BUSY"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QuitSetup test;
    // Built before arrange() runs; for the stale-version row this order is what makes the version
    // stale.
    const Object arguments = test.quit();
    row.arrange(test);
    // One row starts with a quit already armed, so the test compares with the state before the
    // call and does not expect false throughout.
    const bool armedBefore = test.harness.workspace.quitPending;
    const AutomationResponse response = test.harness.call("perform_native_action", arguments);
    ASSERT_TRUE(response.error) << response.json();
    EXPECT_EQ(response.error->code, row.code);
    EXPECT_EQ(test.harness.workspace.quitPending, armedBefore);
    EXPECT_FALSE(test.application.requested);
    // A refused quit leaves no receipt, so its key does not look used.
    EXPECT_TRUE(test.harness.workspace.receipts.empty());
  }
}

TEST_F(QuitApplication, ARunningRequestKeepsTheQuitOut) {
  test::HeldTool held;
  harness.workspace.tools.exportDocument = held.handler();
  harness.start("export_document", Object{{"idempotency_key", "E"}});
  // Brings the export as far as the held tool, so that it is running when the quit arrives.
  harness.loop.runUntilIdle();
  const AutomationResponse response = harness.call("perform_native_action", quit());
  ASSERT_TRUE(response.error);
  EXPECT_EQ(response.error->message, "Finish or cancel pending assistant edits before quitting.");
  // Lets the held export finish before the harness is torn down.
  held.answer(0, Object{});
  harness.loop.runUntilIdle();
}

TEST_F(QuitApplication, ArmsTheQuitThenReplaysItAndRefusesASecond) {
  // Kept for the replay below, which must send the same arguments, state version included.
  const Object arguments = quit();
  const AutomationResponse first = harness.call("perform_native_action", arguments);
  ASSERT_TRUE(first.result) << first.json();
  EXPECT_EQ(*first.result, AutomationValue(Object{{"status", "quit_requested"},
                                                  {"action", "quit_application"},
                                                  {"requires_human", false},
                                                  {"committed", true}}));
  EXPECT_EQ(application.requested, "Q");
  EXPECT_TRUE(harness.workspace.quitPending);
  // The receipt can be read while the quit is pending, so a client that lost the answer can
  // recover it.
  EXPECT_EQ(*operation("Q")["status"], AutomationValue("quit_requested"));

  // Cleared so that a second request to the application would show up.
  application.requested.reset();
  // The same key with the same arguments gets the first answer again, although a quit is pending.
  EXPECT_EQ(harness.call("perform_native_action", arguments).result, first.result);
  EXPECT_FALSE(application.requested) << "the replay asked the application again";
  // A new key is a new quit, and one is already armed. Only the key differs from the replay above.
  const AutomationResponse second = harness.call("perform_native_action", quit("R"));
  ASSERT_TRUE(second.error);
  EXPECT_EQ(second.error->code, "DOCUMENT_BUSY");
}

TEST_F(QuitApplication, EachChangeAfterArmingCancelsWithItsReason) {
  const struct {
    const char* name;
    std::function<void(QuitSetup&)> change;
  } rows[] = {
      {"an editor's revision",
       [](QuitSetup& test) {
         test.lifecycle = Object{{"documents", AutomationValue::Array{Object{{"revision", 2}}}}};
       }},
      {"the last capture",
       [](QuitSetup& test) { test.lifecycle = Object{{"last_capture", "X"}}; }},
      {"the preferences",
       [](QuitSetup& test) { test.lifecycle = Object{{"preferences", "v2"}}; }},
      {"the grant",
       [](QuitSetup& test) {
         // Access stays full and only the grant's identity changes, which must be enough to
         // cancel.
         test.harness.workspace.configure(test::fullAccess(), Uuid::random());
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QuitSetup test;
    ASSERT_TRUE(test.harness.call("perform_native_action", test.quit()).result);
    // A first confirmation passes before the change, which shows that the refusal below is caused
    // by the change. The reason would be used only if this one failed.
    ASSERT_TRUE(test.application.confirm(test.harness.loop, test.harness.workspace, "unused"));
    row.change(test);
    EXPECT_FALSE(test.application.confirm(test.harness.loop, test.harness.workspace,
                                          "Native state or access changed before quit."));
    EXPECT_FALSE(test.harness.workspace.quitPending);
    // The flag and the authority must go together; a leftover authority would still describe a
    // quit that was called off.
    EXPECT_FALSE(test.harness.workspace.quitAuthority);
    const auto receipt = test.harness.workspace.receipts.find("Q");
    if (receipt == test.harness.workspace.receipts.end()) continue;  // the grant change emptied it
    // The receipt that said quit_requested with committed true is rewritten to a cancelled one
    // with committed false, so a later lookup does not report a quit that never came.
    EXPECT_EQ(receipt->second.result,
              AutomationValue(Object{{"status", "quit_cancelled"},
                                     {"action", "quit_application"},
                                     {"requires_human", false},
                                     {"committed", false},
                                     {"reason", "Native state or access changed before quit."}}));
  }
}

TEST_F(QuitApplication, AuthorizationRefusesAnotherKeyAndARunningRequest) {
  ASSERT_TRUE(harness.call("perform_native_action", quit()).result);
  EXPECT_THROW(harness.workspace.authorizeQuit("other"), AutomationFailure);
  // Set by hand to stand for a running request, with no tool involved.
  harness.workspace.active = 1;
  try {
    harness.workspace.authorizeQuit("Q");
    ADD_FAILURE() << "authorized while a request runs";
  } catch (const AutomationFailure& failure) {
    EXPECT_EQ(failure.code, "DOCUMENT_BUSY");
  }
  harness.workspace.active = 0;
  // The two refusals did not disarm the quit: with the count back at zero the same key is
  // authorized. Disarming takes a separate call to cancelPendingQuit.
  EXPECT_NO_THROW(harness.workspace.authorizeQuit("Q"));
}

TEST_F(QuitApplication, CancellingWithoutAReceiptOnlyDisarms) {
  harness.workspace.quitPending = true;
  // Arms a quit whose key has no receipt, by setting the state directly.
  harness.workspace.quitAuthority = AutomationWorkspace::QuitAuthority{"gone", harness.grant, "v"};
  // This receipt holds plain text where an object is usual, so there are no members to carry over.
  harness.workspace.receipts.insert_or_assign(
      "odd", AutomationReceipt{"odd", std::string(64, 'a'), "perform_native_action", harness.now,
                               AutomationValue("text"), harness.grant});
  test::awaitTask(harness.loop, harness.workspace.cancelPendingQuit("gone", "why"));
  EXPECT_FALSE(harness.workspace.quitPending);
  EXPECT_FALSE(harness.workspace.quitAuthority);
  // Nothing is pending any more, yet the receipt is still rewritten. The new result has just the
  // three members of a cancel, without the action and requires_human that an ordinary quit receipt
  // keeps.
  test::awaitTask(harness.loop, harness.workspace.cancelPendingQuit("odd", "why"));
  EXPECT_EQ(harness.workspace.receipts.at("odd").result,
            AutomationValue(Object{{"status", "quit_cancelled"}, {"committed", false}, {"reason", "why"}}));
}

// The last check fails while the "quit_requested" receipt is being written.
struct QuitJournal : ::testing::Test {
  // Members are initialized in the order of declaration, so folder and duringWrite have to stand
  // before the journal that uses them.
  std::filesystem::path folder = test::makeTemporaryFolder("quit-journal");
  std::function<void()> duringWrite;
  // The hook fires just before the written file is renamed into place: the write has begun, but
  // the receipt is not yet final.
  std::shared_ptr<AutomationJournal> journal = std::make_shared<AutomationJournal>(
      folder, [this](AutomationJournal::WriteBoundary boundary) {
        if (boundary == AutomationJournal::WriteBoundary::beforeRename && duringWrite)
          duringWrite();
      });
};

TEST_F(QuitJournal, AStateChangeDuringTheReceiptsWriteReadsCancelledAfterARestart) {
  // Used for both harnesses, so that the receipt read after the restart belongs to the grant that
  // asks for it.
  const Uuid grant = Uuid::random();
  {
    // The inner block ends this harness before the second one starts, so nothing in memory is
    // carried across.
    test::WorkspaceHarness harness(journal);
    harness.grant = grant;
    harness.workspace.configure(test::fullAccess(), grant);
    test::awaitTask(harness.loop, harness.workspace.restoreFromJournal());
    AutomationValue lifecycle = Object{{"documents", AutomationValue::Array{}}};
    harness.workspace.appLifecycleState = [&lifecycle] { return lifecycle; };
    FakeApplication application;
    application.install(harness.workspace);
    const Object arguments{{"action", "quit_application"},
                           {"confirm", true},
                           {"idempotency_key", "Q"},
                           {"expected_app_state_version", harness.workspace.appStateVersion()}};
    // Set after the version went into the arguments. The request is current when it arrives, and
    // the state moves on only while the receipt is being written.
    duringWrite = [&lifecycle] { lifecycle = Object{{"documents", "saved"}}; };
    const AutomationResponse response = harness.call("perform_native_action", arguments);
    // The hook refers to lifecycle, which ends with this block, so it must not outlive it.
    duringWrite = nullptr;
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->code, "REVISION_CONFLICT") << response.error->message;
    EXPECT_FALSE(harness.workspace.quitPending);
    EXPECT_FALSE(application.requested);
  }
  // A new journal without the hook, opened on the same folder: what this harness knows of the quit
  // comes from disk.
  test::WorkspaceHarness restarted(std::make_shared<AutomationJournal>(folder));
  restarted.grant = grant;
  restarted.workspace.configure(test::fullAccess(), grant);
  test::awaitTask(restarted.loop, restarted.workspace.restoreFromJournal());
  const AutomationResponse operation =
      restarted.call("get_operation", Object{{"idempotency_key", "Q"}});
  ASSERT_TRUE(operation.result) << operation.json();
  // The folder must not be left saying quit_requested, or a client would believe in a quit that
  // was refused.
  EXPECT_EQ(*(*operation.result)["status"], AutomationValue("quit_cancelled"));
  // The reason is that of the check made while arming, not the one the application gives when a
  // later confirmation fails.
  EXPECT_EQ(*(*operation.result)["reason"],
            AutomationValue("Native app state changed. Read it again before quitting."));
}

}  // namespace
}  // namespace quillmark
