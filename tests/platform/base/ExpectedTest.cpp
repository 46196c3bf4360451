#include "platform/base/Expected.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quillmark {
namespace {

Expected<int, std::string> parsePositive(int value) {
  if (value <= 0) return unexpected(std::string("not positive"));
  return value;
}

TEST(Expected, CarriesValueOrError) {
  auto good = parsePositive(3);
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, 3);
  auto bad = parsePositive(-1);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "not positive");
}

TEST(Expected, MovesOnlyValuesOut) {
  Expected<std::unique_ptr<int>, std::string> holder(std::make_unique<int>(7));
  std::unique_ptr<int> taken = std::move(holder).value();
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, 7);
}

TEST(Expected, VoidSuccessAndFailure) {
  Expected<void, int> ok;
  EXPECT_TRUE(ok);
  Expected<void, int> failed = unexpected(5);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), 5);
}

}  // namespace
}  // namespace quillmark
