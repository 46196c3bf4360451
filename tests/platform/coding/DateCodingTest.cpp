#include "platform/coding/DateCoding.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

namespace quillmark {
namespace {

using namespace std::chrono;

TEST(DateCoding, ConvertsToAndFromTheSystemClock) {
  const system_clock::time_point reference{seconds(referenceDateUnixSeconds)};
  EXPECT_EQ(dateFromTimePoint(reference), Date{0});
  EXPECT_EQ(dateFromTimePoint(reference - milliseconds(500)), Date{-0.5});
  EXPECT_EQ(dateFromTimePoint(system_clock::time_point{}), Date{-978307200.0});
  EXPECT_EQ(timePointFromDate(Date{-0.5}), reference - milliseconds(500));
  EXPECT_EQ(timePointFromDate(Date{86400.25}), reference + hours(24) + milliseconds(250));
  // A double holds today's dates to about a tenth of a microsecond.
  const auto now = round<microseconds>(system_clock::now());
  EXPECT_EQ(round<microseconds>(*timePointFromDate(dateFromTimePoint(now))), now);
  for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(), 1e12, -1e12}) {
    EXPECT_EQ(timePointFromDate(Date{bad}), std::nullopt) << bad;
  }
}

TEST(DateCoding, ConvertsToAndFromQDateTime) {
  const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
  EXPECT_EQ(dateFromDateTime(reference), Date{0});
  EXPECT_EQ(
      dateFromDateTime(QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59, 500), QTimeZone::utc())),
      Date{-0.5});
  EXPECT_EQ(dateTimeFromDate(Date{86400.25}),
            QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 250), QTimeZone::utc()));
  EXPECT_EQ(dateTimeFromDate(Date{0}).timeSpec(), Qt::UTC);
  EXPECT_EQ(dateFromDateTime(QDateTime()), std::nullopt);
  EXPECT_FALSE(dateTimeFromDate(Date{std::numeric_limits<double>::quiet_NaN()}).isValid());
  EXPECT_FALSE(dateTimeFromDate(Date{1e300}).isValid());
}

}  // namespace
}  // namespace quillmark
