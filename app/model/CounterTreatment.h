#pragma once

#include "app/model/Enumeration.h"

#include <string_view>

namespace quillmark {

// Badge shape of a counter.
enum class CounterTreatment : int {
  filledCircle = 0,
  outlineCircle = 1,
  filledSquare = 2,
  outlineSquare = 3,
  pin = 4,
};

template <>
struct EnumerationRange<CounterTreatment> {
  static constexpr int first = 0;
  static constexpr int count = 5;
};

std::string_view title(CounterTreatment value);

}  // namespace quillmark
