#include "mcp/InstallationAppLauncher.h"
#include "mcp/ToolDefinitions.h"
#include "platform/coding/Json.h"
#include "shared/automation/AutomationInstallation.h"
#include "tests/mcp/HelperProcess.h"
#include "tests/mcp/McpTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using test::describeStatus;
using test::exitedCleanly;
using test::HelperProcess;

const std::string initialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{"experimental":{"x":{}}},"clientInfo":{"name":"test","version":"1"}}})";

// A copy of the helper outside any application bundle.
fs::path looseCopy() {
  const fs::path folder = test::makeTemporaryFolder("loose-helper");
  const fs::path copy = folder / "QuillmarkMCP";
  fs::copy_file(test::helperExecutable(), copy);
  return copy;
}

const KeyedValue& at(const KeyedValue& value, std::string_view key) {
  static const KeyedValue missing;
  const KeyedValue* found = value.find(key);
  return found ? *found : missing;
}

TEST(HelperProgram, SelfCheckPrintsItsReportInsideAndOutsideTheBundle) {
  const std::string expected = ToolDefinitions::selfCheckJson();
  ASSERT_EQ(expected.back(), '}');
  struct Row {
    fs::path program;
    std::vector<std::string> arguments;
  };
  const fs::path loose = looseCopy();
  const Row rows[] = {
      {test::helperExecutable(), {"--self-check"}},
      {loose, {"--self-check"}},
      {test::helperExecutable(), {"--describe-tools", "extra", "--self-check"}},
  };
  for (const Row& row : rows) {
    HelperProcess helper(row.program, row.arguments);
    EXPECT_EQ(helper.readAllOutput(), expected) << row.program;
    const auto status = helper.wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(exitedCleanly(*status)) << describeStatus(*status);
  }
}

TEST(HelperProgram, DescribedToolsAreWhatTheToolListReturns) {
  HelperProcess described(test::helperExecutable(), {"--describe-tools"});
  const std::string text = described.readAllOutput();
  ASSERT_TRUE(described.wait());
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const KeyedValue declarations = parseJson(text);
  EXPECT_EQ(declarations.asArray().size(), 18u);

  HelperProcess helper(test::helperExecutable(), {});
  helper.sendLine(initialize);
  const auto initialized = helper.readLine();
  ASSERT_TRUE(initialized);
  EXPECT_EQ(at(at(parseJson(*initialized), "result"), "protocolVersion"), KeyedValue("2025-06-18"));
  helper.sendLine(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  helper.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{}})");
  const auto listed = helper.readLine();
  ASSERT_TRUE(listed);
  const KeyedValue result = at(parseJson(*listed), "result");
  EXPECT_EQ(at(result, "tools"), declarations);
  EXPECT_EQ(result.asDictionary().size(), 1u);
  helper.closeInput();
  const auto status = helper.wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(exitedCleanly(*status)) << describeStatus(*status);
}

TEST(HelperProgram, ServesOneSessionAndEndsWithItsInput) {
  // With the stopped flag set the helper launches nothing from the build tree.
  const auto installation = AutomationInstallation::enclosingApp(
      test::helperExecutable().parent_path().parent_path().parent_path());
  ASSERT_TRUE(installation);
  UserDefaultsLaunchStoppedStore store;
  installation->setLaunchStopped(true, store);
  HelperProcess helper(test::helperExecutable(), {});
  helper.sendLine(initialize);
  ASSERT_TRUE(helper.readLine());
  helper.sendLine("");
  helper.sendLine(R"({"jsonrpc":"2.0","id":"p","method":"ping"})");
  EXPECT_EQ(helper.readLine(), R"({"jsonrpc":"2.0","id":"p","result":{}})");
  helper.sendLine(R"({"jsonrpc":"2.0","id":2,"method":"prompts/list"})");
  EXPECT_EQ(helper.readLine(),
            R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found"}})");
  helper.sendLine(
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"list_sources"}})");
  const auto called = helper.readLine();
  ASSERT_TRUE(called);
  const KeyedValue result = at(parseJson(*called), "result");
  EXPECT_EQ(at(result, "isError"), KeyedValue(true));
  EXPECT_EQ(at(at(result, "structuredContent"), "code"), KeyedValue("APP_STOPPED"));
  EXPECT_EQ(at(at(result, "structuredContent"), "retryable"), KeyedValue(false));
  installation->setLaunchStopped(false, store);
  helper.closeInput();
  const auto status = helper.wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(exitedCleanly(*status)) << describeStatus(*status);
  EXPECT_EQ(helper.readAllOutput(), "");
}

TEST(HelperProgram, AClientClosingItsOutputEndsTheHelperCleanly) {
  HelperProcess helper(test::helperExecutable(), {});
  helper.sendLine(initialize);
  ASSERT_TRUE(helper.readLine());
  helper.closeOutput();
  helper.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  const auto status = helper.wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(exitedCleanly(*status)) << describeStatus(*status);
}

TEST(HelperProgram, OutsideItsBundleTheHelperDoesNotServe) {
  HelperProcess helper(looseCopy(), {});
  const auto status = helper.wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << describeStatus(*status);
  EXPECT_EQ(helper.readAllOutput(), "");
  EXPECT_NE(
      helper.readAllError().find("Run the helper bundled inside the installed Quillmark app."),
      std::string::npos);
}

}  // namespace
}  // namespace quillmark
