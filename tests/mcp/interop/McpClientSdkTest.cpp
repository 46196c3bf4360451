// The reference MCP client SDK drives copies of the built helper, each in an
// installation made in a temporary folder (the broker tests' installation
// builder), so that no application of the build tree is ever launched. The
// environment of the client, and so of the helper, carries this test's
// private HOME and XDG folders.

#include "tests/broker/BrokerTestInstallation.h"
#include "tests/mcp/HelperProcess.h"
#include "tests/mcp/McpTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using test::BrokerTestInstallation;
using test::ChildProcess;

bool onPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string_view rest(path ? path : "");
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const fs::path candidate = fs::path(std::string(rest.substr(0, colon))) / program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

const fs::path& interopFolder() {
  static const fs::path folder = fs::path(QUILLMARK_SOURCE_DIR) / "tests" / "interop";
  return folder;
}

class Interoperability : public testing::Test {
 protected:
  void SetUp() override {
    if (!onPath("node")) GTEST_SKIP() << "node is not installed";
    ASSERT_TRUE(fs::exists(interopFolder() / "node_modules" / "@modelcontextprotocol" / "sdk"))
        << "the MCP client SDK is not installed: run scripts/setup";
  }

  // An installation with the helper's copy; without the application's
  // executable, a launch of it fails at once.
  static BrokerTestInstallation installation(const char* name, bool withApplication) {
    BrokerTestInstallation made = BrokerTestInstallation::create(test::makeTemporaryFolder(name));
    BrokerTestInstallation::installCopy(test::helperExecutable(), made.helperExecutable);
    if (!withApplication) fs::remove(made.appExecutable);
    return made;
  }

  // Runs a script of the suite against the helper; it exits 0 when every
  // check held.
  static void runScript(const char* script, const fs::path& helper,
                        std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), {(interopFolder() / script).string(), helper.string()});
    test::HelperProcess client("node", arguments, test::HelperProcess::StandardError::intoOutput,
                               interopFolder());
    const std::string output = client.readAllOutput(std::chrono::seconds(120));
    const auto status = client.wait(std::chrono::seconds(30));
    ASSERT_TRUE(status) << output;
    EXPECT_TRUE(test::exitedCleanly(*status)) << test::describeStatus(*status) << "\n" << output;
  }
};

TEST_F(Interoperability, TheMcpClientSdkListsAndCallsTheTools) {
  runScript("mcp-client.mjs", installation("sdk-session", false).helperExecutable);
}

TEST_F(Interoperability, PipelinedCallsWithoutTheApplicationGetTheFallbackFailure) {
  runScript("pipelined.mjs", installation("sdk-absent", false).helperExecutable, {"absent"});
}

TEST_F(Interoperability, PipelinedCallsReachTheApplicationOrAreRefusedAsBusy) {
  const BrokerTestInstallation made = installation("sdk-present", true);
  const auto broker = made.startBroker();
  ASSERT_TRUE(broker);
  const auto host = ChildProcess::start(made.appExecutable);
  ASSERT_TRUE(host);
  ASSERT_EQ(host->readLine(), "registered");
  runScript("pipelined.mjs", made.helperExecutable, {"present"});
}

}  // namespace
}  // namespace quillmark
