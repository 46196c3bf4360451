#pragma once

#include "app/model/ArrowHeadStyle.h"
#include "app/model/ArrowPathStyle.h"
#include "app/model/ArrowPreset.h"
#include "app/model/Ink.h"

#include <optional>

namespace quillmark {

// The arrow's look: its fifteen style values taken together.
struct ArrowAppearance {
  ArrowPreset preset = ArrowPreset::basic;
  ArrowPathStyle path = ArrowPathStyle::standard;
  double curvature = defaultCurvature;
  double straighten = 0;
  bool shadow = false;
  bool glow = false;
  std::optional<Ink> glowColor;
  double width = 30;
  bool strokeVisible = true;
  double glowAmount = 1;
  Ink border = Ink::white;
  double borderWidth = 0;
  bool reverseCurve = false;
  bool fadeTail = false;
  ArrowHeadStyle head = ArrowHeadStyle::filled;

  bool operator==(const ArrowAppearance&) const = default;

  static constexpr double defaultCurvature = 0.28;
  // The border the settings store gives an arrow by default.
  static const Ink defaultBorderColor;
  static constexpr double defaultBorderWidth = 12;
};

inline constexpr Ink ArrowAppearance::defaultBorderColor = inkFromBytes(255, 214, 10);

// The look of a preset.
ArrowAppearance appearance(ArrowPreset preset);

}  // namespace quillmark
