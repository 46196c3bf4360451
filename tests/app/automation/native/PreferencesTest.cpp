/*
 * Checks how the bridge reports, validates and applies preference changes, and how shortcuts
 * convert to values and back. The fixture resets stored settings, replaces the shortcut and login
 * services with recorders that can refuse, and listens for two settings notices. Tests send
 * changes through update when they should pass and through refusal when they should not, then
 * compare the version, the recorded calls and the notices. The version is the usual witness that
 * nothing was stored, since it is read before and after a refused or validated change.
 */
#include "app/automation/native/AutomationNative.h"

#include "app/automation/native/NativeErrors.h"
#include "app/model/Tool.h"
#include "app/settings/CaptureShortcut.h"
#include "app/settings/SettingsNotifications.h"
#include "platform/notifications/NotificationCenter.h"
#include "tests/app/automation/native/NativeTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace quillmark {
namespace {

using Object = AutomationValue::Object;
using Array = AutomationValue::Array;

// Builds a shortcut in the form the bridge reads and reports. The modifiers keep the order given
// here, which matters when comparing with a reported value, as that lists command before shift.
AutomationValue shortcut(std::string key, std::vector<std::string> modifiers) {
  Array names(modifiers.begin(), modifiers.end());
  return Object{{"key", std::move(key)}, {"modifiers", std::move(names)}};
}

struct Preferences : test::NativeFixture {
  std::vector<std::pair<CaptureShortcut, CaptureShortcut>> registered;
  std::vector<std::string> posted;
  bool refuseRegistration = false;
  bool refuseLogin = false;
  std::vector<bool> loginCalls;
  NotificationCenter::Token styles = NotificationCenter::shared().addObserver(
      std::string(SettingsNotifications::toolStylesChanged), &settings,
      [this](const auto&) { posted.emplace_back("styles"); });
  NotificationCenter::Token alignment = NotificationCenter::shared().addObserver(
      std::string(SettingsNotifications::alignmentChanged), &settings,
      [this](const auto&) { posted.emplace_back("alignment"); });

  Preferences() {
    for (const char* key : {"appearance", "setupWizardCompleted", "areaShortcut", "fullShortcut"})
      defaults.removeObject(key);
    settings.setAreaShortcut(CaptureShortcut::defaultArea);
    settings.setFullShortcut(CaptureShortcut::defaultFullScreen);
    native.registerShortcuts = [this](const CaptureShortcut& area, const CaptureShortcut& full) {
      registered.emplace_back(area, full);
      // Only the first call is refused, and the pair is recorded before the throw. A second call,
      // the one that puts the old shortcuts back, therefore succeeds and is recorded too.
      if (refuseRegistration && registered.size() == 1) throw std::runtime_error("BadAccess");
    };
    native.loginStatus = [] { return LoginItemStatus::notRegistered; };
    native.setLoginEnabled = [this](bool enabled) {
      loginCalls.push_back(enabled);
      if (refuseLogin) throw LoginItemError("refused");
    };
    // Drops any notices raised by the setters above, so that a test sees those of its own changes
    // alone.
    posted.clear();
  }

  AutomationValue update(const Object& changes, bool validateOnly = false) {
    return native.updatePreferences(changes, native.preferencesVersion(), validateOnly);
  }
  // Returns the failure for the caller to compare. Leaving out version uses the current one. An
  // accepted update records a test failure and returns a NONE failure, so the caller's own checks
  // go on.
  AutomationFailure refusal(const Object& changes, std::string version = {},
                            bool validateOnly = false) {
    if (version.empty()) version = native.preferencesVersion();
    try {
      native.updatePreferences(changes, version, validateOnly);
    } catch (const AutomationFailure& failure) {
      return failure;
    }
    ADD_FAILURE() << "the update was accepted";
    return AutomationFailure("NONE", "", Committed::no, Retryable::no);
  }
  // The reference points into a static value that the next call overwrites, so copy the result to
  // keep it across calls. The key must be one that preferences reports, because the lookup is
  // dereferenced directly.
  const AutomationValue& reported(std::string_view key) {
    static AutomationValue held;
    held = native.preferences();
    return *held[key];
  }
};

TEST_F(Preferences, ReportsThirteenKeysWithAVersionThatFollowsEveryValue) {
  const AutomationValue before = native.preferences();
  ASSERT_TRUE(before.object());
  EXPECT_EQ(before.object()->size(), 13u);
  EXPECT_EQ(*before["appearance"], AutomationValue("light"));
  EXPECT_EQ(*before["area_shortcut"], shortcut("2", {"command", "shift"}));
  EXPECT_EQ(before["tool_defaults"]->object()->size(), 9u);
  EXPECT_EQ(*before["automatic_update_downloads"], AutomationValue(false));
  const std::string version = native.preferencesVersion();
  EXPECT_EQ(version.size(), 64u);

  settings.setCopyClosesEditor(!settings.copyClosesEditor());
  EXPECT_NE(native.preferencesVersion(), version);
  native.loginStatus = [] { return LoginItemStatus::requiresApproval; };
  EXPECT_EQ(*native.preferences()["launch_at_login_requires_approval"], AutomationValue(true));
}

TEST_F(Preferences, StoredAppearanceOutsideTheRangeReadsAsItsNearestName) {
  const struct {
    std::int64_t stored;
    const char* name;
  } rows[] = {{-3, "light"}, {0, "light"}, {1, "dark"}, {2, "system"}, {9, "system"}};
  for (const auto& row : rows) {
    // Writes the raw number under the key, so values outside the three names can be stored.
    // Reading clamps to 0 to 2: -3 becomes 0, light, and 9 becomes 2, system.
    settings.writeInteger(row.stored, "appearance");
    EXPECT_EQ(reported("appearance"), AutomationValue(row.name)) << row.stored;
  }
}

TEST_F(Preferences, EmptyChangesStoreNothingAndStillPostBothNotices) {
  const std::string version = native.preferencesVersion();
  const AutomationValue result = update({});
  EXPECT_EQ(*result["committed"], AutomationValue(true));
  EXPECT_EQ(*result["preferences_version"], AutomationValue(version));
  EXPECT_EQ(posted, (std::vector<std::string>{"styles", "alignment"}));
  EXPECT_TRUE(registered.empty());
}

TEST_F(Preferences, RefusesBadChangesBeforeStoringAnything) {
  const std::string wrong(64, '0');
  Object tenTools;
  // One more entry than the nine tools reported. The names are unknown too, so the expected
  // message shows that the number of entries is checked before the IDs.
  for (int i = 0; i < 10; ++i) tenTools.emplace("x" + std::to_string(i), nullptr);
  // The rows also fix the order of the checks: an unknown key is reported before a wrong version,
  // and a wrong version before a bad value. The modifiers in the equal-shortcuts row are swapped
  // to show that order does not make two shortcuts different, and the downloads row is refused
  // although false is the value already reported.
  const struct {
    const char* name;
    Object changes;
    bool wrongVersion;
    const char* code;
    std::string message;
  } rows[] = {
      {"unknown key beats the version", {{"colour", true}}, true, "INVALID_ARGUMENT",
       "Unknown parameter: colour."},
      {"requires approval is read only", {{"launch_at_login_requires_approval", false}}, false,
       "INVALID_ARGUMENT", "Unknown parameter: launch_at_login_requires_approval."},
      {"version beats a bad value", {{"appearance", "Dark"}}, true, "REVISION_CONFLICT",
       "App preferences changed. Read get_app_state before updating them."},
      {"appearance is case-sensitive", {{"appearance", "Dark"}}, false, "INVALID_ARGUMENT",
       "appearance must be light, dark or system."},
      {"boolean as a number", {{"annotation_snapping", 1}}, false, "INVALID_ARGUMENT",
       "Value must be a boolean."},
      {"shape kind of another tool", {{"shape_kind", "arrow"}}, false, "INVALID_ARGUMENT",
       "shape_kind must be rectangle or circle."},
      {"composition as text", {{"composition_defaults", "none"}}, false, "INVALID_ARGUMENT",
       "composition_defaults must be an object or null for native defaults."},
      {"ten tool entries", {{"tool_defaults", tenTools}}, false, "INVALID_ARGUMENT",
       "tool_defaults must map tool IDs to settings."},
      {"unknown tool", {{"tool_defaults", Object{{"laser", nullptr}}}}, false,
       "INVALID_ARGUMENT", "Unknown tool default ID."},
      {"tool entry not an object", {{"tool_defaults", Object{{"arrow", 3}}}}, false,
       "INVALID_ARGUMENT", "Tool defaults must be settings objects, or null to reset that tool."},
      {"a control, not a default",
       {{"tool_defaults", Object{{"arrow", Object{{"arrow_length", 40}}}}}}, false,
       "INVALID_ARGUMENT", "arrow_length is an annotation control, not a global default for this tool."},
      {"area equal to the stored full", {{"area_shortcut", shortcut("1", {"shift", "command"})}},
       false, "INVALID_ARGUMENT", "The two capture shortcuts must be different."},
      {"the word space", {{"area_shortcut", shortcut("space", {"command"})}}, false,
       "INVALID_ARGUMENT", "This key is not supported by the native capture shortcut control."},
      {"shift alone", {{"area_shortcut", shortcut("2", {"shift"})}}, false, "INVALID_ARGUMENT",
       "Global capture shortcuts need Command, Control or Option."},
      {"a modifier twice", {{"area_shortcut", shortcut("a", {"command", "command"})}}, false,
       "INVALID_ARGUMENT", "Shortcut modifiers must be distinct names."},
      {"a modifier as a number",
       {{"area_shortcut", Object{{"key", "a"}, {"modifiers", Array{AutomationValue(1)}}}}}, false,
       "INVALID_ARGUMENT", "Shortcut modifiers must be distinct names."},
      {"a capitalised modifier", {{"area_shortcut", shortcut("a", {"Command"})}}, false,
       "INVALID_ARGUMENT", "Unknown shortcut modifier."},
      {"a shortcut as text", {{"full_shortcut", "cmd-1"}}, false, "INVALID_ARGUMENT",
       "A shortcut requires key and modifiers."},
      {"a shortcut with an extra key",
       {{"full_shortcut", Object{{"key", "a"}, {"modifiers", Array{}}, {"code", 0}}}}, false,
       "INVALID_ARGUMENT", "Unknown parameter: code."},
      {"downloads without an updater", {{"automatic_update_downloads", false}}, false,
       "UNSUPPORTED_OPERATION",
       "Software update preferences are unavailable in this edition/configuration."},
  };
  for (const auto& row : rows) {
    for (const bool validateOnly : {false, true}) {
      SCOPED_TRACE(row.name);
      const std::string version = native.preferencesVersion();
      const AutomationFailure failure =
          refusal(row.changes, row.wrongVersion ? wrong : version, validateOnly);
      EXPECT_EQ(failure, AutomationFailure(row.code, row.message, Committed::no, Retryable::no));
      EXPECT_EQ(native.preferencesVersion(), version);
    }
  }
  EXPECT_TRUE(registered.empty());
  EXPECT_TRUE(posted.empty());
}

// The rows run in order on one store, and appearance starts as light, so dark, system and light
// are each a real change. A capital A is accepted as a key and reads back in lower case.
TEST_F(Preferences, AppliesEachAcceptedValue) {
  const struct {
    const char* key;
    AutomationValue sent;
    AutomationValue reads;
  } rows[] = {
      {"appearance", "dark", "dark"},
      {"appearance", "system", "system"},
      {"appearance", "light", "light"},
      {"shape_kind", "circle", "circle"},
      {"copy_closes_editor", true, true},
      {"setup_completed", true, true},
      {"area_shortcut", shortcut("A", {"command", "shift"}), shortcut("a", {"command", "shift"})},
  };
  for (const auto& row : rows) {
    const AutomationValue result = update({{row.key, row.sent}});
    EXPECT_EQ(*(*result["preferences"])[row.key], row.reads) << row.key;
    EXPECT_EQ(*result["preferences_version"], AutomationValue(native.preferencesVersion()));
  }
  // Key A has code 0, and 0x300 is command, 0x100, plus shift, 0x200.
  EXPECT_EQ(settings.areaShortcut(), (CaptureShortcut{0, 0x300}));
  EXPECT_EQ(registered.size(), 1u);
}

TEST_F(Preferences, ResettingAToolRestoresItsFactoryDefaults) {
  // Taken as a copy, because the calls below overwrite what reported refers to.
  const AutomationValue factory = *reported("tool_defaults")["highlight"];
  update({{"tool_defaults", Object{{"highlight", Object{{"highlight_color", Array{0.1, 0.9, 0.2, 1.0}}}}}}});
  ASSERT_NE(*reported("tool_defaults")["highlight"], factory);
  update({{"tool_defaults", Object{{"highlight", nullptr}}}});
  EXPECT_EQ(*reported("tool_defaults")["highlight"], factory);
}

TEST_F(Preferences, ValidatingChangesNothing) {
  const std::string version = native.preferencesVersion();
  // The changes are all valid and differ from the stored ones, so only validateOnly can keep the
  // two services from being called.
  const AutomationValue result = update({{"appearance", "dark"},
                                         {"area_shortcut", shortcut("q", {"option"})},
                                         {"launch_at_login", true}},
                                        true);
  EXPECT_TRUE(result.isNull());
  EXPECT_EQ(native.preferencesVersion(), version);
  EXPECT_TRUE(registered.empty());
  EXPECT_TRUE(loginCalls.empty());
  EXPECT_TRUE(posted.empty());
}

TEST_F(Preferences, UnchangedShortcutsRegisterNothing) {
  // These are the defaults stored by the fixture, one with its modifiers reversed, so the
  // comparison is by key and modifier set, not by the order sent.
  update({{"area_shortcut", shortcut("2", {"shift", "command"})},
          {"full_shortcut", shortcut("1", {"command", "shift"})}});
  EXPECT_TRUE(registered.empty());
}

// Covers a refusal at either service. If the hot key is refused, the first registration throws; if
// login is refused, the registration has already gone through. Both times a second call hands back
// the stored pair, so two calls are expected, new keys first.
TEST_F(Preferences, ARefusedServiceLeavesEveryPreferenceAndTheOldKeys) {
  const std::pair<CaptureShortcut, CaptureShortcut> stored{CaptureShortcut::defaultArea,
                                                           CaptureShortcut::defaultFullScreen};
  const CaptureShortcut fresh{12, 0x100};
  const struct {
    const char* name;
    bool refuseRegistration;
    bool refuseLogin;
  } rows[] = {{"hot key taken", true, false}, {"login refused", false, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Also rearms the refusal, which depends on the next call being the first one recorded.
    registered.clear();
    refuseRegistration = row.refuseRegistration;
    refuseLogin = row.refuseLogin;
    const std::string version = native.preferencesVersion();
    const AutomationFailure failure = refusal(
        {{"appearance", "dark"}, {"area_shortcut", shortcut("q", {"command"})},
         {"launch_at_login", true}});
    EXPECT_EQ(failure.code, "SETTINGS_FAILED");
    EXPECT_FALSE(failure.committed);
    EXPECT_EQ(native.preferencesVersion(), version);
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[0].first, fresh);
    EXPECT_EQ(registered[1], stored);
    EXPECT_TRUE(posted.empty());
  }
}

TEST(ShortcutValues, EveryKeyWithEveryAllowedModifierSetRoundTrips) {
  int keys = 0;
  for (std::uint32_t code = 0; code < 128; ++code) {
    if (CaptureShortcut::keyName(code).empty()) continue;
    ++keys;
    // Each bit of set switches on one modifier, so 16 values give every combination. For example 5
    // is bits 1 and 4, which gives 0x100 plus 0x800, 0x900.
    for (std::uint32_t set = 0; set < 16; ++set) {
      const std::uint32_t mask = ((set & 1) ? 0x100 : 0) | ((set & 2) ? 0x200 : 0) |
                                 ((set & 4) ? 0x800 : 0) | ((set & 8) ? 0x1000 : 0);
      // Skips the two sets without command, control or option, the empty one and shift alone, so
      // 14 of the 16 remain for each key.
      if ((mask & 0x1900) == 0) continue;
      // Hides the helper function of the same name inside this loop; the checks after it call the
      // function again.
      const CaptureShortcut shortcut{code, mask};
      EXPECT_EQ(AutomationNative::parseShortcut(AutomationNative::shortcutValue(shortcut)),
                shortcut)
          << code << " " << mask;
    }
  }
  // Guards against a loop that passes because every code was skipped.
  EXPECT_EQ(keys, 37);
  // The space key is written as the character itself, as the word space is refused. 0x1900 is
  // 0x100, 0x800 and 0x1000 together, and the names come out as command, control, option.
  EXPECT_EQ(AutomationNative::shortcutValue({49, 0x1900}),
            shortcut(" ", {"command", "control", "option"}));
  EXPECT_EQ(AutomationNative::shortcutValue({10, 0x100}), shortcut("", {"command"}));
}

}  // namespace
}  // namespace quillmark
