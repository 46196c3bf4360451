/*
 * Checks launch times of processes and what window queries return without a connection.
 */
#include "platform/x11/X11WindowList.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quillmark::x11 {
namespace {

TEST(X11ProcessLaunchTime, KnowsRunningProcessesOnly) {
  const std::optional<double> own = processLaunchTime(getpid());
  ASSERT_TRUE(own.has_value());
  // Counted in seconds from the Unix epoch, 1.5e9 falls in July 2017, so a time counted from boot
  // would fail here.
  EXPECT_GT(*own, 1.5e9);
  EXPECT_EQ(processLaunchTime(getpid()), own);
  EXPECT_EQ(processLaunchTime(0), std::nullopt);
  EXPECT_EQ(processLaunchTime(-4), std::nullopt);
  EXPECT_EQ(processLaunchTime(2147483647), std::nullopt);
}

TEST(X11WindowList, WithoutAConnectionThereIsNothing) {
  EXPECT_TRUE(readClientWindows(nullptr).empty());
  EXPECT_EQ(activeWindow(nullptr), std::nullopt);
}

}  // namespace
}  // namespace quillmark::x11
