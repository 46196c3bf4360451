#pragma once

// Every test file that compares style changes includes this, so that all of
// them print changes the same way (one printer instance per program).

#include "app/model/ToolStyleChange.h"

#include <iomanip>
#include <ostream>
#include <type_traits>

namespace quillmark {

// Failure messages name the case by its raw value and show the value carried.
inline void PrintTo(const ToolStyleChange& change, std::ostream* out) {
  *out << "case " << rawValue(change.kind()) << " " << std::setprecision(17);
  const auto ink = [out](const Ink& i) {
    *out << "(" << i.r << ", " << i.g << ", " << i.b << ", " << i.a << ")";
  };
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, double> || std::is_same_v<T, bool>) {
          *out << value;
        } else if constexpr (std::is_same_v<T, Ink>) {
          ink(value);
        } else if constexpr (std::is_same_v<T, std::optional<Ink>>) {
          if (value)
            ink(*value);
          else
            *out << "none";
        } else if constexpr (std::is_same_v<T, QString>) {
          *out << '"' << value.toStdString() << '"';
        } else if constexpr (std::is_enum_v<T>) {
          *out << "raw " << rawValue(value);
        } else {
          *out << "(compound value)";
        }
      },
      change.value());
}

}  // namespace quillmark
