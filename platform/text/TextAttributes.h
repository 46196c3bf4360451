#pragma once

// What a text is laid out with. Every field that can change the layout, or
// that a drawing of the frame depends on, is part of the cache keys, so two
// layouts that differ in any field never share a frame.

#include "platform/text/FontFace.h"

#include <optional>

class QString;

namespace quillmark {

struct Size;

// Absolute alignment of the lines inside their container (not mirrored for
// right-to-left text). Raw values are those of the model's text alignment.
enum class TextLayoutAlignment : int {
  left = 0,
  center = 1,
  right = 2,
};

// Line spacing: a value of 0 means "not set" (the font's natural line height).
// The natural height is multiplied first, then held to the minimum and maximum.
struct TextLineSpacing {
  double lineHeightMultiple = 0;
  double minimumLineHeight = 0;
  double maximumLineHeight = 0;

  bool operator==(const TextLineSpacing&) const = default;
};

// An sRGB colour with straight alpha.
struct TextColor {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;

  bool operator==(const TextColor&) const = default;
};

struct TextAttributes {
  // The face to lay out with; absent takes Qt's default font. Glyphs the face
  // lacks come from fallback fonts, as Qt's font merging picks them.
  std::optional<FontFace> face;
  // Points. Layout coordinates are points too: one unit is one point.
  double fontSize = 12;
  TextLayoutAlignment alignment = TextLayoutAlignment::left;
  TextLineSpacing lineSpacing;
  bool underline = false;
  // The colours do not change the layout; they are part of the frame key so
  // that frames built for drawing are kept apart from frames built for geometry.
  std::optional<TextColor> foreground;
  double outlineWidth = 0;
  std::optional<TextColor> strokeColor;

  bool operator==(const TextAttributes&) const = default;
};

// The largest font size laid out; larger sizes are laid out at this size. Qt
// keeps glyph metrics in 26.6 fixed point, which larger sizes would overflow.
inline constexpr double maximumTextLayoutFontSize = 16384;

// A size that can be laid out: finite and above 0, at most the maximum. Not
// finite or not positive gives none (nothing is laid out).
std::optional<double> layoutFontSize(double fontSize);

// Cache keys: the text, then each field, joined by "-". Equal inputs give
// equal keys; a difference in any field gives a different key.
QString textFrameKey(const QString& text, const TextAttributes& attributes, const Size& container);
// The measured size depends on the font, the alignment and the line spacing
// only, so colours, underline and outline do not enter this key.
QString textSizeKey(const QString& text, const TextAttributes& attributes, double widthConstraint);

// The shortest decimal form that reads back as the same number; an integral
// value keeps one fractional digit ("20.0").
QString shortestNumberText(double value);

}  // namespace quillmark
