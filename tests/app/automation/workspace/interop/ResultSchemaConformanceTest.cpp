// Every result the workspace answers by itself, in each of its forms, is
// valid under the output schema the helper advertises for its tool.

#include "../WorkspaceTestSupport.h"
#include "mcp/ResultSchemas.h"
#include "tests/broker/ChildProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace quillmark {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> onPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string_view rest(path ? path : "");
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const fs::path candidate = fs::path(std::string(rest.substr(0, colon))) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

TEST(ResultSchemaConformance, WorkspaceResultsMatchTheHelpersSchemas) {
  const auto node = onPath("node");
  if (!node) GTEST_SKIP() << "node is not installed";
  const fs::path interop = fs::path(QUILLMARK_SOURCE_DIR) / "tests" / "interop";
  ASSERT_TRUE(fs::exists(interop / "node_modules" / "@modelcontextprotocol" / "sdk"))
      << "the MCP client SDK is not installed: run scripts/setup";

  test::WorkspaceHarness harness;
  harness.workspace.installedFontNames = [] {
    return std::vector<std::string>{"Inter-Regular", "DejaVuSans"};
  };
  AutomationValue::Array cases;
  const auto answer = [&](const std::string& name, const std::string& tool,
                          AutomationValue::Object arguments) {
    const AutomationResponse response = harness.call(tool, std::move(arguments));
    ASSERT_FALSE(response.error) << name << ": " << response.json();
    cases.push_back(AutomationValue::Object{
        {"name", name}, {"schema", ResultSchemas::schema(tool)}, {"result", *response.result}});
  };

  answer("whole report", "get_capabilities", {});
  for (const char* category : {"annotations", "composition", "styles", "fonts"}) {
    answer(std::string("category ") + category, "get_capabilities", {{"category", category}});
  }

  // get_operation and cancel_operation in each of their own forms.
  const auto& document = harness.hold(test::makeDocument());
  const Uuid live = harness.stage(document, "edit", harness.now).id;
  harness.receipt("edit",
                  AutomationValue::Object{
                      {"stage_id", live.string()}, {"status", "staged"}, {"committed", false}},
                  harness.now);
  harness.receipt(
      "gone",
      AutomationValue::Object{
          {"stage_id", Uuid::random().string()}, {"status", "staged"}, {"committed", false}},
      harness.now);
  harness.workspace.interrupted.insert_or_assign(
      "lost", AutomationReceipt{"lost", std::string(64, 'a'), "export_document", harness.now,
                                AutomationValue::Object{{"status", "interrupted"},
                                                        {"committed", nullptr},
                                                        {"outcome", "export_may_have_occurred"},
                                                        {"retry_safe", false}},
                                harness.grant});
  harness.workspace.pending.insert("acquiring");
  answer("expired", "get_operation", {{"idempotency_key", "gone"}});
  answer("interrupted", "get_operation", {{"idempotency_key", "lost"}});
  answer("preparing", "get_operation", {{"idempotency_key", "acquiring"}});
  answer("discarded", "cancel_operation", {{"idempotency_key", "edit"}});
  answer("cancelled", "get_operation", {{"idempotency_key", "edit"}});

  test::HeldTool held;
  harness.workspace.tools.exportDocument = held.handler();
  harness.start("export_document", AutomationValue::Object{{"idempotency_key", "running"}});
  harness.loop.runUntilIdle();
  answer("cancellation requested", "cancel_operation", {{"idempotency_key", "running"}});
  harness.loop.runUntilIdle();

  const fs::path file = test::makeTemporaryFolder("schemas") / "results.json";
  std::ofstream(file) << AutomationValue(cases).json();
  test::ChildProcess::Options options;
  options.arguments = {(interop / "validate-results.mjs").string(), file.string()};
  options.captureErrorOutput = true;
  const auto validator = test::ChildProcess::start(*node, options);
  ASSERT_TRUE(validator);
  std::string output;
  while (const auto line = validator->readLine(std::chrono::seconds(60))) output += *line + "\n";
  EXPECT_EQ(validator->waitForExit(), 0) << output << validator->errorOutput();
}

}  // namespace
}  // namespace quillmark
