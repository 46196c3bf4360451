#pragma once

#include "app/model/Background.h"
#include "app/model/ImageBorderStyle.h"
#include "app/model/ScreenshotPresentationMode.h"
#include "app/model/ShadowLighting.h"
#include "app/model/WatermarkStyle.h"
#include "app/model/WidescreenAlignment.h"
#include "platform/geometry/Point.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quillmark {

class KeyedValue;
class ValueReader;

// How a captured image is framed for output. The fields are raw user choices,
// stored as set (a slider, an assistant or an old file may have put anything
// there); everything that draws or measures reads the effective values, which
// supply defaults and clamp. A default-made composition equals defaults().
struct Composition {
  Background background = Background::quillmark;
  // Backdrop around the image on every side, points.
  double padding = 32;
  // Empty means no watermark.
  QString customWatermark;
  // Outer corner radius of the composed picture, points.
  double cornerRadius = defaultCornerRadius;
  // Corner radius of the image itself.
  std::optional<double> innerCornerRadius = defaultCornerRadius;
  // The light of the shadows that annotations cast.
  std::optional<ShadowLighting> shadowLighting;
  // Strength of the shadow under a floating image; 0 removes it.
  std::optional<double> floatingShadow;
  bool spotlightDimBackground = true;
  // Opacity of the watermark, 0...1.
  double watermarkIntensity = defaultWatermarkIntensity;
  // Absent: the renderer's own diagonal watermark pattern.
  std::optional<WatermarkStyle> watermarkStyle;
  // Whether a framed image gets an image border.
  bool borderEnabled = false;
  ImageBorderStyle borderStyle = ImageBorderStyle::gradient;
  // Absent: the width follows from the backdrop and the style.
  std::optional<double> borderWidth;
  // 0 (whole image) ... 1.
  double crop = 0;
  // Pan of the crop window, each axis -1...1, 0 centred.
  Point cropOffset;
  // Read only while widescreenLevel is absent.
  std::optional<bool> widescreen;
  // Widescreen steps 0...6.
  std::optional<std::int64_t> widescreenLevel;
  std::optional<WidescreenAlignment> widescreenAlignment;
  ScreenshotPresentationMode presentationMode = ScreenshotPresentationMode::floating;

  // Field by field; numbers by floating-point equality, an absent optional
  // equal only to an absent one.
  bool operator==(const Composition&) const = default;

  // Bounds and defaults for the panels, the assistant commands and the
  // settings reader; the record never clamps on assignment.
  static constexpr double maximumPadding = 400;
  static constexpr double maximumCornerRadius = 200;
  static constexpr double maximumInnerCornerRadius = 200;
  static constexpr double defaultCornerRadius = 60;
  static constexpr double defaultWatermarkIntensity = 0.65;
  static constexpr double minimumBorderWidth = 0;
  // Where a stored border width is not finite.
  static constexpr double defaultBorderWidth = 10;
  static constexpr double maximumFloatingShadow = 200;
  static constexpr std::int64_t maximumWidescreenLevel = 6;

  // The standard framing.
  static const Composition& defaults();
  // A composition that adds nothing to the image.
  static const Composition& plain();

  // 0 for the transparent backdrop; otherwise the padding clamped to
  // 0...maximumPadding, 0 when not finite.
  double effectivePadding() const;
  // 0...200; 60 when not finite.
  double effectiveCornerRadius() const;
  // The stored radius clamped to 0...200 when present and finite; otherwise
  // 18 floating, or three eighths of the effective outer radius framed.
  double effectiveInnerCornerRadius() const;
  // The stored lighting, or angle 120 and elevation 1.
  ShadowLighting effectiveShadowLighting() const;
  // 0...200; 36 when absent or not finite.
  double effectiveFloatingShadow() const;
  // 0...1; 0.65 when not finite.
  double effectiveWatermarkIntensity() const;
  // Absent when absent or not finite; otherwise clamped to 0...72.
  std::optional<double> effectiveBorderWidth() const;
  // widescreenLevel clamped to 0...6 when present; else 3 when widescreen is
  // true, otherwise 0.
  int effectiveWidescreenLevel() const;
  // center when absent.
  WidescreenAlignment effectiveWidescreenAlignment() const;
  // Not for the transparent backdrop; widescreenLevel above 0 when present,
  // else the widescreen switch.
  bool hasWidescreen() const;
  // 0...1; 0 when not finite.
  double effectiveCrop() const;
  // (0, 0) unless crop is finite and above 0; otherwise clampCropOffset.
  Point effectiveCropOffset() const;
  // 1 unless crop is finite and above 0; otherwise 1 + 2 min(crop, 1), so a
  // full crop magnifies the image three times.
  double cropScale() const;

  // Each coordinate clamped to -1...1, a non-finite one becoming 0.
  static Point clampCropOffset(double x, double y);

  // The field names as keys, in field order; optional fields only when
  // present; cropOffset as [x, y]; presentationMode as its raw text. Throws
  // EncodingError for watermark text that is not valid Unicode.
  KeyedValue encode() const;
  // Strict: every non-optional key but presentationMode (floating when
  // missing) is required, and an integer or text without a case fails.
  // Nothing is clamped.
  static Composition decode(const ValueReader& reader);
};

}  // namespace quillmark
