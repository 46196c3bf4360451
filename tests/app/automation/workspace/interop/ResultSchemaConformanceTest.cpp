// Every result the workspace answers by itself, in each of its forms, is
// valid under the output schema the helper advertises for its tool.

#include "../NativeBridgeSupport.h"
#include "../WorkspaceTestSupport.h"
#include "app/automation/workspace/DocumentHistory.h"
#include "mcp/ResultSchemas.h"
#include "tests/broker/ChildProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// Tries each PATH entry in order and returns the first candidate that access reports as
// executable. With PATH "/a:/b" and program "node" it tries /a/node, then /b/node. An unset PATH
// is treated as empty and gives nullopt.
std::optional<fs::path> onPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string_view rest(path ? path : "");
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    // An empty entry, as in "/a::/b", leaves the bare program name, which is looked up in the
    // current directory.
    const fs::path candidate = fs::path(std::string(rest.substr(0, colon))) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    // The last entry has no colon. Without this break, npos + 1 would wrap to 0, remove_prefix
    // would drop nothing and the loop would never end.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

// Runs the SDK's validator over the cases; each names its schema and result.
void validate(const fs::path& node, const fs::path& interop, const AutomationValue::Array& cases) {
  const fs::path file = test::makeTemporaryFolder("schemas") / "results.json";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the validator starts and opens the file.
  std::ofstream(file) << AutomationValue(cases).json();
  test::ChildProcess::Options options;
  options.arguments = {(interop / "validate-results.mjs").string(), file.string()};
  // Needed for the failure message below, which prints the error output after the standard output.
  options.captureErrorOutput = true;
  const auto validator = test::ChildProcess::start(node, options);
  ASSERT_TRUE(validator);
  std::string output;
  while (const auto line = validator->readLine(std::chrono::seconds(60))) output += *line + "\n";
  // The exit status alone decides the verdict; the collected output is only shown when it is not
  // 0.
  EXPECT_EQ(validator->waitForExit(), 0) << output << validator->errorOutput();
}

// Gathers one case per result form and validates them all in a single node run at the end. Without
// node the test is skipped, but node without the SDK is a failure, so an incomplete setup does not
// pass as a skip.
TEST(ResultSchemaConformance, WorkspaceResultsMatchTheHelpersSchemas) {
  const auto node = onPath("node");
  if (!node) GTEST_SKIP() << "node is not installed";
  const fs::path interop = fs::path(QUILLMARK_SOURCE_DIR) / "tests" / "interop";
  ASSERT_TRUE(fs::exists(interop / "node_modules" / "@modelcontextprotocol" / "sdk"))
      << "the MCP client SDK is not installed: run scripts/setup";

  test::WorkspaceHarness harness;
  // A fixed list keeps the fonts report independent of what the machine has installed.
  harness.workspace.installedFontNames = [] {
    return std::vector<std::string>{"Inter-Regular", "DejaVuSans"};
  };
  AutomationValue::Array cases;
  // The assertion returns from this lambda only: a request that fails is reported and left out of
  // the cases, and the later ones still run. It also guards the dereference of the result below.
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
  // The stage's preparation key and the receipt below share the key "edit", and the receipt's
  // stage_id is this stage's id, so the two describe one live preparation.
  const Uuid live = harness.stage(document, "edit", harness.now).id;
  harness.receipt("edit",
                  AutomationValue::Object{
                      {"stage_id", live.string()}, {"status", "staged"}, {"committed", false}},
                  harness.now);
  // This receipt names a random stage id that no entry in the stage table has, unlike "edit"
  // above; it feeds the "expired" case.
  harness.receipt(
      "gone",
      AutomationValue::Object{
          {"stage_id", Uuid::random().string()}, {"status", "staged"}, {"committed", false}},
      harness.now);
  // Placed in the table by hand instead of through a crash. Here committed is null, neither true
  // nor false, because the export may or may not have happened.
  harness.workspace.interrupted.insert_or_assign(
      "lost", AutomationReceipt{"lost", std::string(64, 'a'), "export_document", harness.now,
                                AutomationValue::Object{{"status", "interrupted"},
                                                        {"committed", nullptr},
                                                        {"outcome", "export_may_have_occurred"},
                                                        {"retry_safe", false}},
                                harness.grant});
  // This key is only pending: it has no receipt and no interrupted entry, so the lookup has
  // nothing else to answer from.
  harness.workspace.pending.insert("acquiring");
  answer("expired", "get_operation", {{"idempotency_key", "gone"}});
  answer("interrupted", "get_operation", {{"idempotency_key", "lost"}});
  answer("preparing", "get_operation", {{"idempotency_key", "acquiring"}});
  // Must come before the next lookup of "edit", which is there to show the state this cancellation
  // leaves behind.
  answer("discarded", "cancel_operation", {{"idempotency_key", "edit"}});
  answer("cancelled", "get_operation", {{"idempotency_key", "edit"}});

  test::HeldTool held;
  harness.workspace.tools.exportDocument = held.handler();
  // Uses start and not call, because the held tool does not finish by itself and call would report
  // a missing answer. The export's own answer is dropped; only the reply to its cancellation
  // becomes a case.
  harness.start("export_document", AutomationValue::Object{{"idempotency_key", "running"}});
  // Runs the export up to its wait inside the held tool, so that the cancellation meets an
  // operation already under way.
  harness.loop.runUntilIdle();
  answer("cancellation requested", "cancel_operation", {{"idempotency_key", "running"}});
  harness.loop.runUntilIdle();

  validate(*node, interop, cases);
}

// Runs the native tools on a bridge whose outside effects are replaced by the hooks below, then
// validates every gathered result in one go, as the test above does.
TEST(ResultSchemaConformance, NativeAppResultsMatchTheHelpersSchemas) {
  const auto node = onPath("node");
  if (!node) GTEST_SKIP() << "node is not installed";
  const fs::path interop = fs::path(QUILLMARK_SOURCE_DIR) / "tests" / "interop";
  ASSERT_TRUE(fs::exists(interop / "node_modules" / "@modelcontextprotocol" / "sdk"))
      << "the MCP client SDK is not installed: run scripts/setup";

  using Object = AutomationValue::Object;
  test::WorkspaceHarness harness;
  test::NativeBridge bridge;
  const fs::path folder = test::makeTemporaryFolder("native-schemas");
  bridge.native->loginStatus = [] { return LoginItemStatus::notRegistered; };
  // Sends exported files to a temporary folder, so the diagnostics file case needs no folder
  // chosen by a user.
  bridge.native->resolveExportDirectory = [folder]() -> Task<fs::path> {
    const fs::path granted = folder;
    co_return granted;
  };
  harness.workspace.native = bridge.native;
  // Made-up figures that need not agree with the harness, which grants full access while two
  // permissions here are false. What matters is that the report has a complete shape to validate.
  harness.workspace.connectionDiagnostics = [] {
    const Object permissions{{"capture", true},   {"existingDocuments", true},
                             {"editExistingDocuments", false}, {"clipboard", true},
                             {"finishDocuments", false}, {"fileExport", true},
                             {"preferences", true}};
    const Object workspace{{"active_requests", 1},     {"documents", 1},
                           {"stages", 0},              {"receipts", 2},
                           {"interrupted_operations", 0}, {"recovery_required", false},
                           {"request_timings", Object{}}};
    return std::optional<AutomationValue>(Object{{"api_version", 1},
                                                 {"app_version", "1.0"},
                                                 {"edition", "website"},
                                                 {"macos_version", "Debian 12"},
                                                 {"enabled", true},
                                                 {"service_connection_present", false},
                                                 {"permissions", permissions},
                                                 {"workspace", workspace}});
  };
  harness.workspace.nativeAction = [](std::string, std::shared_ptr<CaptureDocument>,
                                      CancellationToken) -> Task<> { co_return; };
  harness.workspace.present = [](std::shared_ptr<CaptureDocument>, CancellationToken) -> Task<> {
    co_return;
  };
  // Runs the caller's check and returns without quitting, so the test process lives on and the
  // armed quit can still be looked up and cancelled.
  harness.workspace.prepareApplicationQuit = [](std::function<void()> check) -> Task<> {
    check();
    co_return;
  };
  const auto model = test::makeDocument();
  harness.hold(model);
  // Gives the document a change, so that there is something for the undo case further down to take
  // back.
  model->addAnnotation(Annotation(Tool::rectangle, Point{1, 1}, Point{4, 4}));

  AutomationValue::Array cases;
  const auto answer = [&](const std::string& name, const std::string& tool,
                          AutomationValue::Object arguments) {
    const AutomationResponse response = harness.call(tool, std::move(arguments));
    ASSERT_FALSE(response.error) << name << ": " << response.json();
    cases.push_back(AutomationValue::Object{
        {"name", name}, {"schema", ResultSchemas::schema(tool)}, {"result", *response.result}});
  };
  // Read afresh for each request, since an earlier action may have changed the document and a
  // stored version would then be out of date.
  const auto version = [&] { return harness.workspace.documents.at(model->id()).version(); };

  answer("app state", "get_app_state", {});
  answer("preferences", "update_preferences",
         {{"idempotency_key", "P"},
          {"expected_version", bridge.native->preferencesVersion()},
          {"changes", Object{{"appearance", "dark"}}}});
  answer("diagnostics content", "perform_native_action", {{"action", "connection_diagnostics"}});
  answer("diagnostics file", "perform_native_action",
         {{"action", "connection_diagnostics"}, {"destination", "file"}, {"idempotency_key", "D"}});
  answer("handoff", "perform_native_action", {{"action", "help"}});
  answer("document action", "perform_native_action",
         {{"action", "zoom_document"}, {"document_id", model->id().string()},
          {"expected_version", version()}});
  // Read after update_preferences, which may have moved the version on. The same value goes to
  // historyAction and to the undo request, so both refer to one state.
  const std::string preferences = bridge.native->preferencesVersion();
  const std::string undoID =
      test::awaitTask(harness.loop, historyAction(harness.workspace.documents.at(model->id()),
                                                  "undo", preferences, {}))
          .value_or("");
  answer("native undo", "perform_native_action",
         {{"action", "undo_document"}, {"document_id", model->id().string()},
          {"expected_version", version()}, {"expected_preferences_version", preferences},
          {"idempotency_key", "U"}, {"history_action_id", undoID}});
  answer("quit requested", "perform_native_action",
         {{"action", "quit_application"}, {"confirm", true}, {"idempotency_key", "Q"},
          {"expected_app_state_version", harness.workspace.appStateVersion()}});
  // The same key is looked up twice, with the resume between the two: first the quit is still
  // armed, then it is cancelled. Resuming earlier would lose the armed form.
  answer("quit armed", "get_operation", {{"idempotency_key", "Q"}});
  answer("resume", "perform_native_action", {{"action", "resume_application"}});
  answer("quit cancelled", "get_operation", {{"idempotency_key", "Q"}});

  validate(*node, interop, cases);
}

}  // namespace
}  // namespace quillmark
