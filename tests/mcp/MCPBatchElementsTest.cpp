#include "mcp/MCPBatchElements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

struct Element {
  std::string text;
  bool last;
  bool operator==(const Element&) const = default;
};

void PrintTo(const Element& element, std::ostream* out) {
  *out << element.text << (element.last ? " (last)" : "");
}

TEST(MCPBatchElements, ReadsEachElementExactlyAsItStands) {
  struct Row {
    std::string line;
    std::vector<Element> elements;
  };
  const Row rows[] = {
      {R"([{"id":1},{"id":2}])", {{R"({"id":1})", false}, {R"({"id":2})", true}}},
      // Brackets, braces, commas and escaped quotes inside strings and
      // nested values do not end an element.
      {R"([ {"a":[1,"],}{"]} , "x\"],y" ,[[]],null ])",
       {{R"({"a":[1,"],}{"]})", false}, {R"("x\"],y")", false}, {"[[]]", false}, {"null", true}}},
      {"\t[ 7 ]\r", {{"7", true}}},
      {R"(["\\",1])", {{R"("\\")", false}, {"1", true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    ASSERT_TRUE(MCPBatchElements::isBatch(row.line));
    MCPBatchElements batch(row.line);
    std::vector<Element> read;
    while (std::optional<std::string> element = batch.next())
      read.push_back({*element, batch.atEnd()});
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
