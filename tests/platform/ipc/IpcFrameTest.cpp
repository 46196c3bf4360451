#include "platform/ipc/IpcFrame.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillmark {
namespace {

TEST(IpcFrameHeader, EncodesBigEndianAndDecodesBack) {
  const IpcFrameHeader header{IpcMessageKind::request, 7, 0x0102030405060708ull, 0x0a0b0c0du};
  const auto bytes = header.encode();
  const unsigned char expected[] = {0x0a, 0x0b, 0x0c, 0x0d, 1, 7, 1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(bytes.size(), sizeof expected);
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    EXPECT_EQ(bytes[index], expected[index]) << "byte " << index;
  }
  EXPECT_EQ(IpcFrameHeader::decode(bytes.data()), header);
}

struct HeaderCase {
  const char* name;
  unsigned kind;
  std::uint8_t methodLength;
  std::uint64_t requestId;
  std::uint32_t payloadLength;
  IpcFrameProblem problem;
};

TEST(IpcFrameHeader, ChecksEachKindsRulesAndTheSizeLimit) {
  const HeaderCase cases[] = {
      {"hello", 0, 5, 0, 8, IpcFrameProblem::none},
      {"hello without a name", 0, 0, 0, 8, IpcFrameProblem::malformed},
      {"hello with a request id", 0, 5, 3, 8, IpcFrameProblem::malformed},
      {"hello with a long version", 0, 5, 0, 9, IpcFrameProblem::malformed},
      {"request", 1, 1, 1, 0, IpcFrameProblem::none},
      {"request without an id", 1, 1, 0, 0, IpcFrameProblem::malformed},
      {"request without a method", 1, 0, 1, 0, IpcFrameProblem::malformed},
      {"reply", 2, 0, 9, 10, IpcFrameProblem::none},
      {"reply with a method", 2, 3, 9, 10, IpcFrameProblem::malformed},
      {"reply without an id", 2, 0, 0, 10, IpcFrameProblem::malformed},
      {"one-way", 3, 4, 0, 0, IpcFrameProblem::none},
      {"one-way with an id", 3, 4, 2, 0, IpcFrameProblem::malformed},
      {"unknown kind", 9, 1, 1, 0, IpcFrameProblem::unknownKind},
      {"payload at the limit", 1, 1, 1, 33'554'432, IpcFrameProblem::none},
      {"payload one byte over", 1, 1, 1, 33'554'433, IpcFrameProblem::tooLarge},
      {"payload of 4 GiB", 2, 0, 1, std::numeric_limits<std::uint32_t>::max(),
       IpcFrameProblem::tooLarge},
  };
  for (const auto& row : cases) {
    const IpcFrameHeader header{static_cast<IpcMessageKind>(row.kind), row.methodLength,
                                row.requestId, row.payloadLength};
    EXPECT_EQ(header.check(), row.problem) << row.name;
  }
}

TEST(IpcFrame, EncodesWholeFramesOnlyWithinTheRules) {
  auto frame = encodeIpcFrame(IpcMessage{IpcMessageKind::oneWay, "cancel:", 0, "A1"});
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->size(), ipcFrameHeaderBytes + 7 + 2);
  EXPECT_EQ(frame->substr(ipcFrameHeaderBytes), "cancel:A1");

  EXPECT_FALSE(encodeIpcFrame(IpcMessage{IpcMessageKind::request, "perform:reply:", 0, "{}"}));
  EXPECT_FALSE(encodeIpcFrame(IpcMessage{IpcMessageKind::request, std::string(256, 'm'), 1, ""}));
  EXPECT_FALSE(ipcFrameHeaderFor(IpcMessageKind::reply, {}, 1, ipcMaximumPayloadBytes + 1));
  EXPECT_TRUE(ipcFrameHeaderFor(IpcMessageKind::reply, {}, 1, ipcMaximumPayloadBytes));
}

TEST(IpcFrame, HelloVersionIsEightBytes) {
  for (std::int64_t version : {std::int64_t{1}, std::int64_t{-2}, std::int64_t{1} << 40}) {
    EXPECT_EQ(decodeIpcHelloVersion(encodeIpcHelloVersion(version)), version);
  }
  EXPECT_FALSE(decodeIpcHelloVersion("1234567"));
}

}  // namespace
}  // namespace quillmark
