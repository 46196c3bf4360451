#include "mcp/LegacyInitializationAdapter.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmark {
namespace {

const std::string experimentalInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("clientInfo":{"name":"c","version":"1"},"capabilities":{"experimental":{"x":{}},)"
    R"("roots":{"listChanged":true}}}})";

TEST(LegacyInitialization, RemovesAnExperimentalObjectAndSortsKeys) {
  LegacyInitializationAdapter adapter;
  EXPECT_EQ(adapter.prepare(experimentalInitialize),
            R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":)"
            R"({"roots":{"listChanged":true}},"clientInfo":{"name":"c","version":"1"},)"
            R"("protocolVersion":"2025-06-18"}})");
  EXPECT_TRUE(adapter.initialized);
  // Once initialized, a second request passes untouched.
  EXPECT_EQ(adapter.prepare(experimentalInitialize), experimentalInitialize);
}

TEST(LegacyInitialization, PassesOtherMessagesUnchanged) {
  struct Row {
    const char* message;
    bool initializes;
  };
  const Row rows[] = {
      {"not json", false},
      {"[1,2]", false},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", false},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize"})", false},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})", false},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"1",)"
       R"("capabilities":{"experimental":"text"},"clientInfo":{"name":"c","version":"1"}}})",
       true},
      {R"({"method":"initialize","params":{"protocolVersion":"1","capabilities":{},)"
       R"("clientInfo":{"name":"c","version":"1"}},"id":"a\/b"})",
       true},
  };
  for (const Row& row : rows) {
    LegacyInitializationAdapter adapter;
    EXPECT_EQ(adapter.prepare(row.message), row.message);
    EXPECT_EQ(adapter.initialized, row.initializes) << row.message;
  }
}

TEST(LegacyInitialization, KeepsWaitingAfterAnUndecodableInitialize) {
  LegacyInitializationAdapter adapter;
  adapter.prepare(R"({"method":"initialize","params":{"capabilities":{"experimental":{}}}})");
  EXPECT_FALSE(adapter.initialized);
  EXPECT_NE(adapter.prepare(experimentalInitialize), experimentalInitialize);
  EXPECT_TRUE(adapter.initialized);
}

}  // namespace
}  // namespace quillmark
