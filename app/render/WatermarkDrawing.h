#pragma once

// The watermark over the image: the classic pattern, or one drawn to a
// `WatermarkStyle`.

#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"

#include <optional>
#include <span>

class QString;

namespace quillmark {

class GraphicsContext;
struct Annotation;
struct CaptureSnapshot;
struct WatermarkStyle;

namespace CompositionRenderer {

// One line of watermark text, ready to be drawn many times: its glyph
// outlines about the baseline origin (y up), its typographic metrics and inks.
struct WatermarkLine {
  Path glyphs;
  double typographicWidth = 0;
  double ascent = 0;
  double descent = 0;
  Color fill = Color::white;
  // Stroked over the fill when present, `strokeWidth` wide (user space).
  std::optional<Color> stroke;
  double strokeWidth = 0;

  bool operator==(const WatermarkLine&) const = default;
};

// Over the image rectangle (0, 0, width, height), in points; intensity is
// the watermark's opacity, 0...1.
void drawClassicWatermark(const QString& text, GraphicsContext& context, double width,
                          double height, double intensity = 0.65);
void drawWatermark(const QString& text, const WatermarkStyle& style, bool isLight,
                   GraphicsContext& context, double width, double height, double density,
                   double intensity);
// Whether the image under the watermark is light (the adaptive colour mode).
// `redactions` are the snapshot's normalised redactions in drawing order.
bool watermarkIsLight(const CaptureSnapshot& snapshot, std::span<const Annotation> redactions,
                      const WatermarkStyle& style);

// The first 200 characters of `text` in the font of that name, coloured for
// the style's colour mode and the image's lightness.
WatermarkLine watermarkLine(const WatermarkStyle& style, bool isLight, const QString& fontName,
                            const QString& text, double fontSize);

}  // namespace CompositionRenderer
}  // namespace quillmark
