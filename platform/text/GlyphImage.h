#pragma once

// One glyph of a run as pixels, for glyphs that have no outline to fill
// (colour emoji come as bitmaps): drawn with the run's own font, so colour
// glyphs keep their colours and others take the given colour.

#include "platform/geometry/Rect.h"

#include <QImage>

#include <cstddef>
#include <optional>

namespace quillmark {

struct TextColor;
struct TextGlyphRun;

struct GlyphImage {
  // Premultiplied ARGB32, first row at the top of the glyph.
  QImage image;
  // What the image covers in the run's line coordinates (points, y upwards).
  Rect rect = Rect::null();
};

// The glyph at `index` of the run drawn at `scale` pixels per point (held so
// that no side exceeds 4096 pixels), cropped to what it paints; none when it
// paints nothing (a space), the index is out of range or the scale is not
// finite and positive.
std::optional<GlyphImage> glyphImage(const TextGlyphRun& run, std::size_t index, double scale,
                                     const TextColor& color);

}  // namespace quillmark
