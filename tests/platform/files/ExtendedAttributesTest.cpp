#include "platform/files/ExtendedAttributes.h"

#include "tests/platform/files/FilesTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quillmark {
namespace {

TEST(ExtendedAttributes, SetsReadsAndRemovesTheScreenCaptureMarker) {
  const auto file = test::makeTemporaryFolder() / "Screenshot.png";
  test::writePlainFile(file, "png");
  const QByteArray marker("bplist00\x09\x08", 10);

  auto written = writeExtendedAttribute(file, kScreenCaptureAttributeName, marker);
  if (!written && (written.error().errorNumber == ENOTSUP)) {
    GTEST_SKIP() << "this file system keeps no user attributes";
  }
  ASSERT_TRUE(written) << written.error().message;

  auto read = readExtendedAttribute(file, kScreenCaptureAttributeName, 256);
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ(**read, marker);

  for (std::size_t tooSmall : {std::size_t(0), std::size_t(9)}) {
    auto truncated = readExtendedAttribute(file, kScreenCaptureAttributeName, tooSmall);
    ASSERT_FALSE(truncated);
    EXPECT_EQ(truncated.error().code, FileErrorCode::tooLarge);
  }

  auto removed = removeExtendedAttribute(file, kScreenCaptureAttributeName);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, RemovalOutcome::removed);

  auto absent = readExtendedAttribute(file, kScreenCaptureAttributeName, 256);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  auto removedAgain = removeExtendedAttribute(file, kScreenCaptureAttributeName);
  ASSERT_TRUE(removedAgain);
  EXPECT_EQ(*removedAgain, RemovalOutcome::wasAbsent);
}

TEST(ExtendedAttributes, MissingFileIsAFailureNotAnAbsentAttribute) {
  const auto file = test::makeTemporaryFolder() / "missing.png";
  auto read = readExtendedAttribute(file, kScreenCaptureAttributeName, 256);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, FileErrorCode::attributeFailed);
  EXPECT_EQ(read.error().errorNumber, ENOENT);
}

}  // namespace
}  // namespace quillmark
