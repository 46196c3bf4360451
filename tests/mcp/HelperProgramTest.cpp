#include "mcp/InstallationAppLauncher.h"
#include "mcp/ToolDefinitions.h"
#include "platform/coding/Json.h"
#include "shared/automation/AutomationInstallation.h"
#include "tests/mcp/HelperProcess.h"
#include "tests/mcp/McpTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

std::string pings(int first, int count, const char* separator) {
  std::string text;
  for (int id = first; id < first + count; ++id) {
    if (id > first) text += separator;
    text += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})";
  }
  return text;
}

std::vector<std::string> pingAnswers(int first, int count) {
  std::vector<std::string> answers;
  for (int id = first; id < first + count; ++id)
    answers.push_back(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":{}})");
  return answers;
}

// Raw JSON-RPC lines on the helper's standard input, after an initialize
// with the row's version (none: the session is not initialised), and what
// comes out before the answer of a ping sent after them.
TEST(HelperProgram, AnswersRawJsonRpcLines) {
  const std::string invalid =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})";
  const std::string batch =
      "[" + pings(1, 2, ",") + R"(,{"jsonrpc":"2.0","method":"notifications/initialized"}])";
  struct Row {
    const char* name;
    std::optional<std::string> version;
    std::string input;
    std::vector<std::string> output;
    bool endsSession = false;
  };
  const std::vector<Row> rows = {
      {"an empty object", "2025-06-18", "{}", {invalid}},
      {"an empty array", "2025-03-26", "[]", {invalid}},
      {"a batch under 2025-03-26",
       "2025-03-26",
       batch,
       {R"([{"jsonrpc":"2.0","id":1,"result":{}},{"jsonrpc":"2.0","id":2,"result":{}}])"}},
      {"a batch under 2025-06-18", "2025-06-18", batch, {invalid}},
      {"a batch before initialize", std::nullopt, batch, {invalid}},
      {"sixty-four pings in one write", "2025-06-18", pings(1, 64, "\n"), pingAnswers(1, 64)},
      // Initialize and its notification count too: the 241st message ends it.
      {"a batch over the rate limit", "2025-03-26", "[" + pings(1, 239, ",") + "]", {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HelperProcess helper(test::helperExecutable(), {});
    if (row.version) {
      helper.sendLine(
          R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")" +
          *row.version + R"(","capabilities":{},"clientInfo":{"name":"test","version":"1"}}})");
      ASSERT_TRUE(helper.readLine());
      helper.sendLine(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    }
    helper.sendLine(row.input);
    const std::string end = R"({"jsonrpc":"2.0","id":"end","method":"ping"})";
    helper.sendLine(end);
    std::vector<std::string> output;
    bool ended = false;
    while (const auto line = helper.readLine()) {
      if (*line == R"({"jsonrpc":"2.0","id":"end","result":{}})") {
        ended = true;
        break;
      }
      output.push_back(*line);
    }
    EXPECT_EQ(output, row.output);
    EXPECT_EQ(ended, !row.endsSession);
    helper.closeInput();
    const auto status = helper.wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(exitedCleanly(*status)) << describeStatus(*status);
    if (row.endsSession) {
      EXPECT_NE(helper.readAllError().find("The local MCP request rate exceeded its limit."),
                std::string::npos);
    }
  }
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
