/*
 * Tests reading the app's state and changing its preferences through the workspace's tool calls.
 * The calls go through the harness to a native bridge whose login status and shortcut registration
 * are replaced, and the answers are compared with the state behind that bridge. What is reported
 * depends on the access granted. An update must name the current preferences version and a key;
 * its outcome is kept under that key, either as a result to replay or as a placeholder that blocks
 * a repeat.
 */
#include "app/automation/workspace/AppStateTools.h"

#include "NativeBridgeSupport.h"
#include "WorkspaceTestSupport.h"
#include "app/capture/ScreenList.h"
#include "app/settings/CaptureShortcut.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillmark {
namespace {

using Object = AutomationValue::Object;

struct AppStateTools : ::testing::Test {
  test::WorkspaceHarness harness;
  test::NativeBridge bridge;
  int registrations = 0;
  bool refuseRegistration = false;

  // Clears the stored preferences first, so a test starts from the defaults and not from values
  // that an earlier test wrote.
  AppStateTools() {
    for (const char* key : {"appearance", "areaShortcut", "fullShortcut"})
      bridge.defaults.removeObject(key);
    bridge.native->loginStatus = [] { return LoginItemStatus::notRegistered; };
    // Counts the call before it may throw, so refused registrations are included in the total.
    bridge.native->registerShortcuts = [this](const CaptureShortcut&, const CaptureShortcut&) {
      ++registrations;
      if (refuseRegistration) throw std::runtime_error("BadAccess");
    };
    harness.workspace.native = bridge.native;
  }

  // Changes the access but keeps the harness's grant id.
  void grant(AutomationAccess access) { harness.workspace.configure(access, harness.grant); }
  AutomationValue state() {
    const AutomationResponse response = harness.call("get_app_state");
    EXPECT_TRUE(response.result) << test::failureCode(response);
    return response.result.value_or(AutomationValue());
  }
  // Reads the version when the arguments are built. If preferences change afterwards, the same
  // object carries an outdated version.
  Object update(std::string key, Object changes) {
    return Object{{"idempotency_key", std::move(key)},
                  {"expected_version", bridge.native->preferencesVersion()},
                  {"changes", std::move(changes)}};
  }
};

TEST_F(AppStateTools, ReportsWhatTheGrantAllows) {
  const struct {
    const char* name;
    bool existingDocuments;
    bool preferences;
  } rows[] = {{"neither", false, false},
              {"documents", true, false},
              {"preferences", false, true},
              {"both", true, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    AutomationAccess access;
    access.enabled = true;
    access.existingDocuments = row.existingDocuments;
    access.preferences = row.preferences;
    grant(access);
    const AutomationValue reported = state();
    EXPECT_EQ(reported["current_document_id"] != nullptr, row.existingDocuments);
    EXPECT_EQ(reported["last_capture_document_id"] != nullptr, row.existingDocuments);
    if (row.existingDocuments) {
      // With access but no current document the member is there and holds null; without access it
      // is missing.
      EXPECT_TRUE(reported["current_document_id"]->isNull());
    }
    EXPECT_EQ(reported["preferences"] != nullptr, row.preferences);
    EXPECT_EQ(reported["preferences_version"] != nullptr, row.preferences);
    EXPECT_EQ(*(*reported["permissions"])["preferences"], AutomationValue(row.preferences));
    // There are 11 members without either access, and each of the two adds its own pair: 13 with
    // one, 15 with both.
    EXPECT_EQ(reported.object()->size(), 11u + 2 * row.existingDocuments + 2 * row.preferences);
  }
}

TEST_F(AppStateTools, ReportsTheApplicationItself) {
  auto screens = std::make_shared<FixedScreenList>(std::vector<ScreenDescription>{
      {1, Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875), 2},
      {2, Rect(1440, 0, 800, 600), Rect(1440, 0, 800, 600), 1}});
  // The list is installed outside the fixture, so it has to be taken out again once the state is
  // read, or it would stay in place for later tests.
  ScreenList::install(screens);
  const Uuid current = Uuid::random();
  bridge.native->currentDocumentID = [current] { return std::optional<Uuid>(current); };
  bool hidden = true;
  harness.workspace.applicationHidden = [&hidden] { return hidden; };
  AutomationValue lifecycle = Object{{"documents", AutomationValue::Array{}}};
  harness.workspace.appLifecycleState = [&lifecycle] { return lifecycle; };
  harness.workspace.quitPending = true;

  const AutomationValue reported = state();
  ScreenList::install(nullptr);
  EXPECT_EQ(*reported["application_hidden"], AutomationValue(true));
  EXPECT_EQ(*reported["quit_pending"], AutomationValue(true));
  EXPECT_EQ(*reported["current_document_id"], AutomationValue(current.string()));
  // The first screen reports a height of 875, not 900: the answer takes the second of the two
  // rectangles in each description.
  EXPECT_EQ(*reported["displays"],
            AutomationValue(AutomationValue::Array{
                Object{{"frame", AutomationValue::Array{0, 0, 1440, 875}},
                       {"coordinate_space", "desktop_points_bottom_left"}},
                Object{{"frame", AutomationValue::Array{1440, 0, 800, 600}},
                       {"coordinate_space", "desktop_points_bottom_left"}}}));
  const AutomationValue version = *reported["app_state_version"];
  // The version is the same when computed again with the lifecycle unchanged, and differs once a
  // document there turns busy.
  EXPECT_EQ(version, AutomationValue(harness.workspace.appStateVersion()));
  lifecycle = Object{{"documents", AutomationValue::Array{Object{{"busy", true}}}}};
  EXPECT_NE(AutomationValue(harness.workspace.appStateVersion()), version);
}

TEST_F(AppStateTools, RefusesAnyArgumentAndAMissingBridge) {
  EXPECT_EQ(harness.call("get_app_state", Object{{"verbose", true}}).error->message,
            "Unknown parameter: verbose.");
  harness.workspace.native.reset();
  EXPECT_EQ(test::failureCode(harness.call("get_app_state")), "SOURCE_UNAVAILABLE");
}

TEST_F(AppStateTools, RefusesMalformedUpdates) {
  AutomationAccess withoutPreferences = test::fullAccess();
  withoutPreferences.preferences = false;
  const std::string version = bridge.native->preferencesVersion();
  // The first row lacks a key and a version too, yet it is told about the unknown name, so that
  // check comes first.
  const struct {
    const char* name;
    Object arguments;
    bool preferencesGranted;
    const char* code;
    const char* message;
  } rows[] = {
      {"unknown argument", Object{{"changes", Object{}}, {"force", true}}, true,
       "INVALID_ARGUMENT", "Unknown parameter: force."},
      {"no preference access", update("K", {{"appearance", "dark"}}), false, "ACCESS_DENIED",
       "Grant app preference access in Assistant Connections."},
      {"no version",
       Object{{"idempotency_key", "K"}, {"changes", Object{{"appearance", "dark"}}}}, true,
       "INVALID_ARGUMENT", "expected_version must be a string."},
      {"empty changes", update("K", {}), true, "INVALID_ARGUMENT",
       "Supply a nonempty idempotency key and a changes object."},
      {"empty key", update("", {{"appearance", "dark"}}), true, "INVALID_ARGUMENT",
       "Supply a nonempty idempotency key and a changes object."},
      {"changes not an object",
       Object{{"idempotency_key", "K"}, {"expected_version", version}, {"changes", "dark"}},
       true, "INVALID_ARGUMENT", "Supply a nonempty idempotency key and a changes object."},
      {"a bad value", update("K", {{"appearance", "Dark"}}), true, "INVALID_ARGUMENT",
       "appearance must be light, dark or system."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    grant(row.preferencesGranted ? test::fullAccess() : withoutPreferences);
    const AutomationResponse response = harness.call("update_preferences", row.arguments);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->code, row.code);
    EXPECT_EQ(response.error->message, row.message);
    // A malformed request must leave neither a receipt nor a placeholder. Several rows share the
    // key K, so a leftover from one could change the answer to the next.
    EXPECT_TRUE(harness.workspace.receipts.empty());
    EXPECT_TRUE(harness.workspace.interrupted.empty());
  }
  EXPECT_EQ(bridge.native->preferencesVersion(), version);
}

TEST_F(AppStateTools, ReplaysAKeyAndRefusesItForOtherArguments) {
  const Object first = update("K", {{"appearance", "dark"}});
  const AutomationResponse applied = harness.call("update_preferences", first);
  ASSERT_TRUE(applied.result) << applied.json();
  EXPECT_EQ(*(*(*applied.result)["preferences"])["appearance"], AutomationValue("dark"));

  // The user changes it back; the replay answers the first result and applies nothing.
  bridge.settings.setAppearance(0);
  // The arguments still name the version from before the first update, yet the call succeeds: a
  // known key is answered without refusing the old version.
  const AutomationResponse replay = harness.call("update_preferences", first);
  EXPECT_EQ(replay.result, applied.result);
  EXPECT_EQ(bridge.settings.appearance(), 0);

  // This request names the current version, so the refusal comes from the key alone.
  const AutomationResponse other = harness.call("update_preferences", update("K", {{"appearance", "system"}}));
  ASSERT_TRUE(other.error);
  EXPECT_EQ(other.error->message, "This key identifies different arguments.");
}

// Registration fails after the update has begun, so the outcome is kept as uncertain. The
// placeholder under K has a null committed value, and a retry with the same changes is refused
// even once registration would work again.
TEST_F(AppStateTools, ARefusedShortcutLeavesThePlaceholderThatBlocksTheKey) {
  refuseRegistration = true;
  const Object changes{{"area_shortcut", Object{{"key", "q"},
                                                {"modifiers", AutomationValue::Array{"option"}}}}};
  const AutomationResponse refused = harness.call("update_preferences", update("K", changes));
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code, "SETTINGS_FAILED");
  EXPECT_EQ(bridge.settings.areaShortcut(), CaptureShortcut::defaultArea);

  const AutomationResponse placeholder =
      harness.call("get_operation", Object{{"idempotency_key", "K"}});
  ASSERT_TRUE(placeholder.result);
  EXPECT_EQ(*(*placeholder.result)["outcome"], AutomationValue("preferences_may_have_changed"));
  EXPECT_TRUE((*placeholder.result)["committed"]->isNull());

  refuseRegistration = false;
  const AutomationResponse retry = harness.call("update_preferences", update("K", changes));
  ASSERT_TRUE(retry.error);
  EXPECT_EQ(retry.error->code, "REQUEST_INTERRUPTED");
  EXPECT_EQ(retry.error->message,
            "Read current app preferences before explicitly requesting a new update.");
  EXPECT_EQ(registrations, 2);  // the refused pair and the stored pair again, nothing since
}

// An outdated version is refused without leaving a placeholder, in contrast to a failure during
// the update. The same key can then be used with the current version.
TEST_F(AppStateTools, AnOutdatedVersionLeavesNoRecord) {
  Object arguments = update("K", {{"appearance", "dark"}});
  arguments["expected_version"] = std::string(64, '0');
  const AutomationResponse refused = harness.call("update_preferences", arguments);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code, "REVISION_CONFLICT");
  EXPECT_TRUE(harness.workspace.interrupted.empty());
  EXPECT_EQ(harness.call("update_preferences", update("K", {{"appearance", "dark"}})).error,
            std::nullopt);
}

}  // namespace
}  // namespace quillmark
