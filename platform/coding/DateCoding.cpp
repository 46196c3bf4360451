#include "platform/coding/DateCoding.h"

#include <QDateTime>

#include <cmath>

namespace quillmark {

namespace {

using Clock = std::chrono::system_clock;
using Ticks = Clock::duration;
constexpr std::int64_t ticksPerSecond = Ticks::period::den / Ticks::period::num;
static_assert(Ticks::period::num == 1, "clock ticks are fractions of a second");

// Far beyond any date QDateTime can hold, and small enough for exact
// millisecond arithmetic in 64 bits.
constexpr double dateTimeSecondsLimit = 1e15;

}  // namespace

Date dateFromTimePoint(Clock::time_point time) {
  const std::int64_t ticks = time.time_since_epoch().count();
  std::int64_t seconds = ticks / ticksPerSecond;
  std::int64_t fraction = ticks % ticksPerSecond;
  if (fraction < 0) {
    fraction += ticksPerSecond;
    --seconds;
  }
  return Date{double(seconds - referenceDateUnixSeconds) + double(fraction) / ticksPerSecond};
}

std::optional<Clock::time_point> timePointFromDate(Date date) {
  const double value = date.secondsSinceReferenceDate;
  if (!std::isfinite(value)) return std::nullopt;
  double whole = std::floor(value);
  double fraction = std::round((value - whole) * ticksPerSecond);
  if (fraction >= ticksPerSecond) {
    whole += 1;
    fraction -= ticksPerSecond;
  }
  const double maximumSeconds = double(Ticks::max().count() / ticksPerSecond) - 1;
  const double unixSeconds = whole + double(referenceDateUnixSeconds);
  if (unixSeconds > maximumSeconds || unixSeconds < -maximumSeconds) return std::nullopt;
  const std::int64_t ticks =
      static_cast<std::int64_t>(unixSeconds) * ticksPerSecond + static_cast<std::int64_t>(fraction);
  return Clock::time_point(Ticks(ticks));
}

std::optional<Date> dateFromDateTime(const QDateTime& time) {
  if (!time.isValid()) return std::nullopt;
  const qint64 milliseconds = time.toMSecsSinceEpoch() - referenceDateUnixSeconds * 1000;
  return Date{double(milliseconds / 1000) + double(milliseconds % 1000) / 1000.0};
}

QDateTime dateTimeFromDate(Date date) {
  const double value = date.secondsSinceReferenceDate;
  if (!std::isfinite(value) || std::fabs(value) > dateTimeSecondsLimit) return QDateTime();
  const auto milliseconds = static_cast<qint64>(std::llround(value * 1000.0));
  return QDateTime::fromMSecsSinceEpoch(milliseconds + referenceDateUnixSeconds * 1000, Qt::UTC);
}

}  // namespace quillmark
