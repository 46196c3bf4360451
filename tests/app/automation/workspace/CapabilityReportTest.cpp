// get_capabilities: the catalogue members each category keeps, the common
// members, the native-action descriptors and the font list's cap.

#include "WorkspaceTestSupport.h"
#include "shared/automation/AutomationContract.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace quillmark {
namespace {

// Dereferences object() without a check, so the value must be an object. Comparing the returned
// set as a whole makes a surplus member fail a test just as a missing one does.
std::set<std::string> memberNames(const AutomationValue& value) {
  std::set<std::string> names;
  for (const auto& [key, member] : *value.object()) names.insert(key);
  return names;
}

// Runs the harness loop until the request has ended. A refusal leaves here as an exception, so the
// call can stand directly inside EXPECT_AUTOMATION_FAILURE.
AutomationValue capabilities(test::WorkspaceHarness& harness, AutomationValue::Object arguments) {
  return test::awaitTask(
      harness.loop, harness.workspace.getCapabilities(std::move(arguments), harness.grant, {}));
}

// Zero padding makes text order equal number order: Face-00002 sorts before Face-00010, where
// unpadded names would not. Each name takes ten characters and a terminator, which fits the buffer
// as long as the count has at most five digits.
std::vector<std::string> fontNames(int count) {
  std::vector<std::string> names;
  // Reversed, so that the report has to sort them.
  for (int index = count; index > 0; --index) {
    char name[16];
    std::snprintf(name, sizeof name, "Face-%05d", index);
    names.push_back(name);
  }
  return names;
}

// Expected in every successful report, whichever category was asked for.
const std::set<std::string> common = {"api_version", "native_actions", "implemented_tools", "trust",
                                      "limits"};

// Takes its set by value and extends that copy, so a row lists only what its category adds. For
// fonts the two listed names become seven.
std::set<std::string> with(std::set<std::string> names) {
  names.insert(common.begin(), common.end());
  return names;
}

TEST(CapabilityReport, CategoriesKeepTheirMembers) {
  struct Row {
    const char* name;
    AutomationValue::Object arguments;
    std::set<std::string> members;
    const char* message;  // a refusal instead
  };
  // The whole report carries no font members although a font source is installed; they come only
  // when asked for by name. "styles" is no member itself but selects three. A null category is
  // refused, while an absent one means the whole report.
  const Row rows[] = {
      {"whole",
       {},
       with({"annotations", "backgrounds", "borders", "composition", "colors"}),
       nullptr},
      {"annotations", {{"category", "annotations"}}, with({"annotations"}), nullptr},
      {"composition", {{"category", "composition"}}, with({"composition"}), nullptr},
      {"styles", {{"category", "styles"}}, with({"backgrounds", "borders", "colors"}), nullptr},
      {"fonts", {{"category", "fonts"}}, with({"fonts", "fonts_truncated"}), nullptr},
      {"another letter case", {{"category", "Styles"}}, {}, "Unknown capability category."},
      {"null", {{"category", nullptr}}, {}, "Unknown capability category."},
      {"a number", {{"category", 3}}, {}, "Unknown capability category."},
      {"an extra key",
       {{"category", "annotations"}, {"extra", 1}},
       {},
       "Unknown parameter: extra."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::WorkspaceHarness harness;
    // Made-up names keep the result independent of the fonts on the machine.
    harness.workspace.installedFontNames = [] { return fontNames(3); };
    if (row.message) {
      EXPECT_AUTOMATION_FAILURE(capabilities(harness, row.arguments), "INVALID_ARGUMENT",
                                row.message);
      // A refused row yields no report, so the checks below do not apply to it.
      continue;
    }
    const AutomationValue report = capabilities(harness, row.arguments);
    EXPECT_EQ(memberNames(report), row.members);
    EXPECT_EQ(*report["api_version"], AutomationValue(1));
    EXPECT_EQ(report["implemented_tools"]->array()->size(), 18u);
    // 268435456 is 256 * 1024 * 1024.
    EXPECT_EQ(*(*report["limits"])["retained_raster_and_pdf_bytes"], AutomationValue(268435456));
    EXPECT_EQ(*(*report["limits"])["retained_operations"], AutomationValue(512));
  }
}

TEST(CapabilityReport, FontListIsSortedAndCapped) {
  // Both sides of the cap: 8192 names all fit and are not marked truncated, while 8193 lose one.
  // The source hands over Face-08193 first, so cutting before sorting would keep that name and
  // drop Face-00001; the front and back checks tell the two orders apart.
  for (int count : {8192, 8193}) {
    SCOPED_TRACE(count);
    test::WorkspaceHarness harness;
    harness.workspace.installedFontNames = [count] { return fontNames(count); };
    const AutomationValue report = capabilities(harness, {{"category", "fonts"}});
    const AutomationValue::Array& fonts = *report["fonts"]->array();
    // Must stop the test on a mismatch, since front() and back() are undefined on an empty array.
    ASSERT_EQ(fonts.size(), 8192u);
    EXPECT_EQ(fonts.front(), AutomationValue("Face-00001"));
    EXPECT_EQ(fonts.back(), AutomationValue("Face-08192"));
    EXPECT_EQ(*report["fonts_truncated"], AutomationValue(count > 8192));
  }
}

// The request starts under one grant and is still gathering fonts when another replaces it. It
// must then be denied instead of answering under the old grant.
TEST(CapabilityReport, AGrantChangeWhileFontsAreGatheredDenies) {
  test::WorkspaceHarness harness;
  harness.workspace.installedFontNames = [] { return fontNames(2); };
  // The task is started and not awaited, so its failure is kept here until the loop has run. The
  // coroutine refers to this variable, the harness and the arguments, which therefore have to
  // outlive runUntilIdle().
  std::exception_ptr error;
  const AutomationValue::Object fonts{{"category", "fonts"}};
  auto request = [&]() -> Task<> {
    try {
      co_await harness.workspace.getCapabilities(fonts, harness.grant, CancellationToken());
    } catch (...) {
      error = std::current_exception();
    }
  };
  startTask(request);
  harness.loop.step();  // up to the font task
  // Access stays full and only the grant ID changes, so the denial can come from nothing but the
  // stale grant.
  harness.workspace.configure(test::fullAccess(), Uuid::random());
  harness.loop.runUntilIdle();
  // Rethrowing an empty exception_ptr is undefined, so a request that succeeded has to end the
  // test here.
  ASSERT_TRUE(error);
  EXPECT_AUTOMATION_FAILURE(std::rethrow_exception(error), "ACCESS_DENIED",
                            "Enable Assistant Connections in Quillmark Settings. Revoked requests "
                            "must start again under the new grant.");
}

TEST(CapabilityReport, NativeActionDescriptors) {
  test::WorkspaceHarness harness;
  const AutomationValue report = capabilities(harness, {});
  const AutomationValue::Array& actions = *report["native_actions"]->array();
  // Also guards the fixed indices below, which reach up to 21.
  ASSERT_EQ(actions.size(), 22u);
  for (std::size_t index = 0; index < actions.size(); ++index) {
    // Descriptors follow the contract's order, so a position in one list is valid in the other.
    EXPECT_EQ(*actions[index]["id"], AutomationValue(AutomationContract::nativeActions()[index]));
  }
  struct Row {
    std::size_t index;
    const char* id;
    bool document;
    bool human;
    bool preferences;
  };
  // Samples that cover different combinations of the three requirements, from none at index 0 to
  // all at index 19.
  const Row rows[] = {
      {0, "connection_diagnostics", false, false, false},
      {3, "quit_application", false, false, true},
      {5, "settings", false, true, false},
      {9, "save_as", true, true, false},
      {13, "open_preview", true, false, false},
      {17, "undo_document", true, false, true},
      {19, "reset_all_settings", true, true, true},
      {21, "updates", false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // Compares the entire object, so a descriptor that gains a member fails as well.
    EXPECT_EQ(actions[row.index],
              AutomationValue(AutomationValue::Object{{"id", row.id},
                                                      {"requires_document", row.document},
                                                      {"requires_human", row.human},
                                                      {"requires_preferences", row.preferences}}));
  }
}

TEST(CapabilityReport, LimitsAndCommonMembers) {
  test::WorkspaceHarness harness;
  // A narrow category is enough, because limits, trust and the tool list do not depend on it.
  const AutomationValue report = capabilities(harness, {{"category", "composition"}});
  // Pins the exact set of limits along with their values. In larger units, 33554432 bytes are 32
  // MiB, 1073741824 bytes are 1 GiB and 86400 seconds are 24 hours.
  EXPECT_EQ(*report["limits"], AutomationValue(AutomationValue::Object{
                                   {"message_bytes", 33554432},
                                   {"documents", 8},
                                   {"preview_pixels", 1600},
                                   {"operations_per_edit", 128},
                                   {"annotations_per_document", 1024},
                                   {"pending_stages", 16},
                                   {"stage_seconds", 900},
                                   {"receipt_seconds", 86400},
                                   {"retained_operations", 512},
                                   {"freehand_points", 4096},
                                   {"highlight_regions", 1024},
                                   {"retained_raster_and_pdf_bytes", 268435456},
                                   {"workspace_disk_bytes", 1073741824},
                               }));
  EXPECT_EQ(*report["trust"],
            AutomationValue("Native grants cover local assistants collectively. Launcher names "
                            "and session IDs do not authenticate a client application."));
  const AutomationValue::Array& tools = *report["implemented_tools"]->array();
  ASSERT_EQ(tools.size(), 18u);
  // Pins the order of two neighbours: cancel_operation comes directly before get_operation.
  EXPECT_EQ(tools[13], AutomationValue("cancel_operation"));
  EXPECT_EQ(tools[14], AutomationValue("get_operation"));
}

// Uses the machine's real fonts, so it checks only properties that hold for any list, even an
// empty one.
TEST(CapabilityReport, InstalledFontNamesAreUniqueAndSorted) {
  const std::vector<std::string> names = installedFontPostScriptNames();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // adjacent_find sees only equal neighbours. That rules out every duplicate only because the list
  // was found sorted above.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

}  // namespace
}  // namespace quillmark
