// The helper as an assistant runs it: copies of the built helper and broker in
// an installed application made in a temporary folder, with the test host as
// the application, driven over standard input and output.

#include "mcp/InstallationAppLauncher.h"
#include "platform/coding/Json.h"
#include "shared/automation/AutomationInstallation.h"
#include "tests/broker/BrokerTestInstallation.h"
#include "tests/mcp/HelperProcess.h"
#include "tests/mcp/McpTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using test::BrokerTestInstallation;
using test::ChildProcess;
using test::HelperProcess;

const KeyedValue& at(const KeyedValue& value, std::string_view key) {
  static const KeyedValue missing;
  const KeyedValue* found = value.find(key);
  return found ? *found : missing;
}

// The installation with the helper's copy in place; the application's
// executable is the test host.
BrokerTestInstallation makeInstallation(const char* name) {
  BrokerTestInstallation installation =
      BrokerTestInstallation::create(test::makeTemporaryFolder(name));
  BrokerTestInstallation::installCopy(test::helperExecutable(), installation.helperExecutable);
  return installation;
}

std::unique_ptr<ChildProcess> startHost(const BrokerTestInstallation& installation) {
  auto host = ChildProcess::start(installation.appExecutable);
  if (!host || host->readLine() != "registered") return nullptr;
  return host;
}

std::unique_ptr<HelperProcess> startSession(const BrokerTestInstallation& installation) {
  auto helper =
      std::make_unique<HelperProcess>(installation.helperExecutable, std::vector<std::string>{});
  helper->sendLine(
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
      R"("capabilities":{},"clientInfo":{"name":"test","version":"1"}}})");
  if (!helper->readLine()) return nullptr;
  helper->sendLine(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  return helper;
}

// The result of the tools/call answered on the helper's next line.
KeyedValue callTool(HelperProcess& helper, int id, const std::string& tool) {
  helper.sendLine(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                  R"(,"method":"tools/call","params":{"name":")" + tool + R"("}})");
  const auto line = helper.readLine(std::chrono::seconds(30));
  if (!line) return KeyedValue();
  const KeyedValue answer = parseJson(*line);
  EXPECT_EQ(at(answer, "id"), KeyedValue(id)) << *line;
  return at(answer, "result");
}

void expectTextAndStructured(const KeyedValue& result, const std::string& text) {
  const auto& content = at(result, "content").asArray();
  ASSERT_FALSE(content.empty());
  EXPECT_EQ(at(content[0], "type"), KeyedValue("text"));
  EXPECT_EQ(at(content[0], "text"), KeyedValue(text));
  EXPECT_EQ(at(result, "structuredContent"), parseJson(text));
}

TEST(HelperEndToEnd, ToolCallsReachTheApplicationThroughTheBroker) {
  const BrokerTestInstallation installation = makeInstallation("helper-e2e");
  const auto broker = installation.startBroker();
  ASSERT_TRUE(broker);
  const auto host = startHost(installation);
  ASSERT_TRUE(host);
  const auto helper = startSession(installation);
  ASSERT_TRUE(helper);

  const KeyedValue state = callTool(*helper, 1, "get_app_state");
  expectTextAndStructured(state, R"({"path":"a/b","running":true})");
  EXPECT_EQ(at(state, "isError"), KeyedValue(false));
  const auto& content = at(state, "content").asArray();
  ASSERT_EQ(content.size(), 2u);
  EXPECT_EQ(at(content[1], "type"), KeyedValue("image"));
  EXPECT_EQ(at(content[1], "data"), KeyedValue("iVBORw0KGgo="));
  EXPECT_EQ(at(content[1], "mimeType"), KeyedValue("image/png"));

  // The application's own failure is a tool result in canonical form.
  const KeyedValue failed = callTool(*helper, 2, "list_sources");
  expectTextAndStructured(
      failed,
      R"({"code":"NOT_FOUND","committed":false,"message":"No such source.","retryable":false})");
  EXPECT_EQ(at(failed, "isError"), KeyedValue(true));
  EXPECT_EQ(at(failed, "content").asArray().size(), 1u);

  helper->sendLine(
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"present_document"}})");
  const auto started = host->readLine();
  ASSERT_TRUE(started);
  ASSERT_TRUE(started->starts_with("started ")) << *started;
  const std::string requestID = started->substr(std::string("started ").size());
  helper->sendLine(
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})");
  EXPECT_EQ(host->readLine(), "cancelled " + requestID);
  // The cancelled request gets no answer: the next line is the ping's.
  helper->sendLine(R"({"jsonrpc":"2.0","id":"p","method":"ping"})");
  EXPECT_EQ(helper->readLine(), R"({"jsonrpc":"2.0","id":"p","result":{}})");

  helper->closeInput();
  const auto status = helper->wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(test::exitedCleanly(*status)) << test::describeStatus(*status);
}

TEST(HelperEndToEnd, AnUnreachableApplicationIsReportedAsAToolResult) {
  struct Row {
    const char* name;
    bool broker;
    bool appPresent;
    bool stopped;
    std::string code;
    std::string message;
    bool retryable;
  };
  const Row rows[] = {
      // The launch cannot start anything: the fallback failure.
      {"absent", false, false, false, "CONNECTION_FAILED",
       "Quillmark could not complete this request. Check Assistant Connections in Settings.", true},
      {"stopped", false, true, true, "APP_STOPPED",
       "Quillmark was intentionally quit. Explicitly request perform_native_action "
       "resume_application to reopen it.",
       false},
      // Launched (the test host ends at once) but never registered: the last
      // attempt's failure.
      {"unregistered", true, true, false, "SOURCE_UNAVAILABLE",
       "Open Quillmark and enable Assistant Connections in Settings.", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const BrokerTestInstallation installation = makeInstallation(row.name);
    if (!row.appPresent) fs::remove(installation.appExecutable);
    // The flag's suite is named after the service, shared by every
    // installation here: it is cleared again below.
    const auto described = AutomationInstallation::make(installation.app);
    ASSERT_TRUE(described);
    UserDefaultsLaunchStoppedStore store;
    described->setLaunchStopped(row.stopped, store);
    const auto broker = row.broker ? installation.startBroker() : nullptr;
    ASSERT_EQ(broker != nullptr, row.broker);
    const auto helper = startSession(installation);
    ASSERT_TRUE(helper);
    const KeyedValue result = callTool(*helper, 1, "get_app_state");
    EXPECT_EQ(at(result, "isError"), KeyedValue(true));
    const KeyedValue& failure = at(result, "structuredContent");
    EXPECT_EQ(at(failure, "code"), KeyedValue(row.code));
    EXPECT_EQ(at(failure, "message"), KeyedValue(row.message));
    EXPECT_EQ(at(failure, "committed"), KeyedValue(false));
    EXPECT_EQ(at(failure, "retryable"), KeyedValue(row.retryable));
    EXPECT_EQ(at(result, "content").asArray().size(), 1u);
    described->setLaunchStopped(false, store);
  }
}

}  // namespace
}  // namespace quillmark
