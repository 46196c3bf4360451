#include "mcp/MCPMessageBuffer.h"

#include "shared/automation/AutomationFailure.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using Messages = std::vector<std::string>;

struct FramingCase {
  const char* name;
  std::vector<std::string> reads;
  Messages delivered;
  std::string pending;
};

void PrintTo(const FramingCase& row, std::ostream* out) {
  *out << row.name;
}

class MessageFraming : public testing::TestWithParam<FramingCase> {};

TEST_P(MessageFraming, DeliversWholeMessagesInOrder) {
  const FramingCase& row = GetParam();
  MCPMessageBuffer buffer;
  Messages delivered;
  for (const std::string& read : row.reads) {
    for (std::string& message : buffer.append(read)) delivered.push_back(std::move(message));
  }
  EXPECT_EQ(delivered, row.delivered);
  EXPECT_EQ(buffer.pending, row.pending);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, MessageFraming,
    testing::Values(
        FramingCase{"TwoInOneRead", {"{\"a\":1}\n{\"b\":2}\n"}, {"{\"a\":1}", "{\"b\":2}"}, ""},
        FramingCase{"SplitOverReads", {"{\"a\"", ":1", "}\n"}, {"{\"a\":1}"}, ""},
        FramingCase{"ConsecutiveNewlines", {"\n\n\nx\n\n"}, {"x"}, ""},
        FramingCase{"CarriageReturnStays", {"x\r\n"}, {"x\r"}, ""},
        FramingCase{"UnfinishedStaysPending", {"a\nb"}, {"a"}, "b"},
        FramingCase{"NewlineAloneFinishesPending", {"abc", "\n"}, {"abc"}, ""},
        FramingCase{"EmptyRead", {""}, {}, ""}),
    [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST(MessageFraming, AMessageAtTheLimitIsDeliveredAndOneByteMoreFails) {
  MCPMessageBuffer buffer;
  buffer.maximumBytes = 8;
  EXPECT_EQ(buffer.append("12345678\n"), Messages{"12345678"});

  // Over the limit before its newline has arrived, across reads.
  buffer.append("1234");
  try {
    buffer.append("56789");
    FAIL() << "a message over the limit was accepted";
  } catch (const AutomationFailure& failure) {
    EXPECT_EQ(failure, AutomationFailure("LIMIT_EXCEEDED", "MCP input exceeds the message limit.",
                                         Committed::no, Retryable::no));
  }
}

TEST(MessageFraming, AFailureDropsTheMessagesOfTheSameRead) {
  MCPMessageBuffer buffer;
  buffer.maximumBytes = 4;
  EXPECT_THROW(buffer.append("ok\ntoo long\n"), AutomationFailure);
}

TEST(MessageFraming, TheContractLimitHoldsAtFullSize) {
  MCPMessageBuffer buffer;
  ASSERT_EQ(buffer.maximumBytes, 33'554'432);
  const std::string largest(33'554'432, 'x');
  EXPECT_EQ(buffer.append(largest + "\n").size(), 1u);
  EXPECT_THROW(buffer.append(largest + "y"), AutomationFailure);
}

}  // namespace
}  // namespace quillmark
