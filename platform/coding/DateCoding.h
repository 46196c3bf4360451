#pragma once

// Conversions of `Date` (seconds since 2001-01-01 00:00:00 UTC) to and from
// the clocks of the standard library and of Qt.

#include "platform/coding/KeyedValue.h"

#include <chrono>
#include <cstdint>
#include <optional>

class QDateTime;

namespace quillmark {

// 2001-01-01 00:00:00 UTC in seconds since 1970-01-01 00:00:00 UTC.
inline constexpr std::int64_t referenceDateUnixSeconds = 978307200;

Date dateFromTimePoint(std::chrono::system_clock::time_point time);
// nullopt for a non-finite date or one outside the clock's range (about the
// years 1678 to 2261); fractions of a nanosecond round to the nearest.
std::optional<std::chrono::system_clock::time_point> timePointFromDate(Date date);

// nullopt for an invalid QDateTime.
std::optional<Date> dateFromDateTime(const QDateTime& time);
// A UTC QDateTime rounded to the millisecond; an invalid one for a non-finite
// date or one outside QDateTime's range.
QDateTime dateTimeFromDate(Date date);

}  // namespace quillmark
