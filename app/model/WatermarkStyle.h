#pragma once

#include "app/model/WatermarkAppearance.h"
#include "app/model/WatermarkColorMode.h"
#include "app/model/WatermarkPlacement.h"
#include "app/model/WatermarkType.h"

#include <string_view>

namespace quillmark {

class KeyedValue;
class ValueReader;

// The layout of a composition's text watermark. Fields hold raw choices;
// readers see them through normalized(). A default-made style is defaultStyle.
struct WatermarkStyle {
  WatermarkType type = WatermarkType::tiled;
  WatermarkColorMode colorMode = WatermarkColorMode::adaptive;
  // Text size, points.
  double size = defaultSize;
  // 0 light ... 2 bold.
  double weight = defaultWeight;
  WatermarkPlacement placement = WatermarkPlacement::bottomRight;
  // Distance of a single text from the picture's edges, points.
  double insets = defaultInsets;
  // Size multiplier.
  double scale = defaultScale;
  // Gap between tiles, points.
  double spacing = defaultSpacing;
  // Rotation of the tiles, degrees.
  double angle = defaultAngle;
  WatermarkAppearance appearance = WatermarkAppearance::subtle;

  bool operator==(const WatermarkStyle&) const = default;

  static constexpr double defaultSize = 18;
  static constexpr double minimumSize = 8;
  static constexpr double maximumSize = 72;
  static constexpr double defaultWeight = 1;
  static constexpr double maximumWeight = 2;
  static constexpr double defaultInsets = 24;
  static constexpr double maximumInsets = 200;
  static constexpr double defaultScale = 1;
  static constexpr double minimumScale = 0.25;
  static constexpr double maximumScale = 3;
  static constexpr double defaultSpacing = 120;
  static constexpr double minimumSpacing = 24;
  static constexpr double maximumSpacing = 400;
  static constexpr double defaultAngle = -30;
  static constexpr double maximumAngle = 90;

  // What the watermark panel shows and starts from while a composition has no
  // style of its own.
  static const WatermarkStyle defaultStyle;
  // The text the watermark panel puts in when the user turns the watermark on
  // without a text of their own.
  static constexpr std::string_view defaultText = "Made with Quillmark (quillmark.app)";

  // The enumerations kept; each number its default when not finite, else
  // clamped to its range.
  WatermarkStyle normalized() const;
  // From the normalised weight: "Light" below 0.5, "Standard" below 1.5,
  // "Bold" otherwise.
  std::string_view weightName() const;

  // All ten keys in field order, enumerations as raw integers. Decoding
  // requires every key and does not normalise.
  KeyedValue encode() const;
  static WatermarkStyle decode(const ValueReader& reader);
};

inline constexpr WatermarkStyle WatermarkStyle::defaultStyle{};

}  // namespace quillmark
