#include "tests/mcp/HelperProcess.h"
#include "tests/mcp/McpTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillmark {
namespace {

namespace fs = std::filesystem;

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

// The reference client SDK drives the built helper; its environment carries
// this test's private HOME and XDG folders.
TEST(Interoperability, TheMcpClientSdkDrivesTheHelper) {
  const fs::path folder = fs::path(QUILLMARK_SOURCE_DIR) / "tests" / "interop";
  if (!onPath("node")) GTEST_SKIP() << "node is not installed";
  if (!fs::exists(folder / "node_modules" / "@modelcontextprotocol" / "sdk"))
    GTEST_SKIP() << "the MCP client SDK is not installed (run scripts/setup)";
  test::HelperProcess client(
      "node", {(folder / "mcp-client.mjs").string(), test::helperExecutable().string()},
      test::HelperProcess::StandardError::intoOutput, folder);
  const std::string output = client.readAllOutput(std::chrono::seconds(120));
  const auto status = client.wait(std::chrono::seconds(30));
  ASSERT_TRUE(status) << output;
  EXPECT_TRUE(test::exitedCleanly(*status)) << test::describeStatus(*status) << "\n" << output;
}

}  // namespace
}  // namespace quillmark
