#include "mcp/MCPBatchElements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {

// Read in failure messages.
void PrintTo(const MCPMessage& message, std::ostream* out) {
  *out << message.text;
  if (message.batch)
    *out << (message.batch->first ? " first" : "") << (message.batch->last ? " last" : "");
}

namespace {

MCPMessage element(std::string text, bool first, bool last) {
  return MCPMessage{std::move(text), MCPMessage::BatchPosition{first, last}};
}

TEST(MCPBatchElements, ReadsEachElementExactlyAsItStands) {
  struct Row {
    std::string line;
    std::vector<MCPMessage> elements;
  };
  const Row rows[] = {
      {R"([{"id":1},{"id":2}])",
       {element(R"({"id":1})", true, false), element(R"({"id":2})", false, true)}},
      // Brackets, braces, commas and escaped quotes inside strings and
      // nested values do not end an element.
      {R"([ {"a":[1,"],}{"]} , "x\"],y" ,[[]],null ])",
       {element(R"({"a":[1,"],}{"]})", true, false), element(R"("x\"],y")", false, false),
        element("[[]]", false, false), element("null", false, true)}},
      {"\t[ 7 ]\r", {element("7", true, true)}},
      {R"(["\\",1])", {element(R"("\\")", true, false), element("1", false, true)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    ASSERT_TRUE(MCPBatchElements::isBatch(row.line));
    MCPBatchElements batch(row.line);
    std::vector<MCPMessage> read;
    while (std::optional<MCPMessage> next = batch.next()) read.push_back(std::move(*next));
    EXPECT_EQ(read, row.elements);
    EXPECT_FALSE(batch.next());
  }
}

TEST(MCPBatchElements, OnlyAWellFormedNonEmptyArrayIsABatch) {
  const char* const lines[] = {
      "[]", " [ ] ", R"({"id":1})", "[1,", R"([{"a":}])", "[1] [2]", "", "x[1]", "[1,]",
  };
  for (const char* line : lines) EXPECT_FALSE(MCPBatchElements::isBatch(line)) << line;
}

}  // namespace
}  // namespace quillmark
