#pragma once

// The text of the illustrated banners as one path of glyph outlines, painted
// like a print: extrusion, face, texture and, for the letterpress, rim and ink
// line.

#include "platform/geometry/Point.h"
#include "platform/graphics/Path.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace quillmark {

class GraphicsContext;
struct Annotation;
struct Rect;
struct TextGlyphRun;

namespace CompositionRenderer {

// A glyph without an outline (a colour emoji): drawn as a glyph instead.
struct GlyphFallback {
  // Shared by every fallback glyph of one run.
  std::shared_ptr<const TextGlyphRun> run;
  // The origin of the run's line in frame coordinates (y up).
  Point origin;
  // The glyph's index in the run.
  std::size_t index = 0;
};

// Immutable once made, so one box may be drawn by several threads at once.
struct IllustratedPathBox {
  IllustratedPathBox(Path path, std::vector<GlyphFallback> fallback)
      : path(std::move(path)), fallback(std::move(fallback)) {}

  // Every glyph outline and underline of the text, in a box whose origin is
  // the text container's top-left corner, y down.
  const Path path;
  const std::vector<GlyphFallback> fallback;
};

// The path cache: 64 boxes, 4 MiB; a box costs max(512 n, 1024) for a text of
// n UTF-16 code units. Longer texts than the limit are never looked up or stored.
inline constexpr std::size_t illustratedPathCacheCountLimit = 64;
inline constexpr std::size_t illustratedPathCacheCostLimit = 4'194'304;
inline constexpr int illustratedPathCachedLengthLimit = 8192;

// "text-font name-point size-symbolic traits-(width, height)-underline-alignment".
QString illustratedPathKey(const Annotation& annotation);

struct IllustratedPathCacheStatistics {
  std::size_t hits = 0;
  // Boxes built, cached or not.
  std::size_t builds = 0;
  std::size_t count = 0;
  std::size_t cost = 0;

  bool operator==(const IllustratedPathCacheStatistics&) const = default;
};
IllustratedPathCacheStatistics illustratedPathCacheStatistics();
// Empties the cache (the counters stay).
void clearIllustratedPathCache();

// The glyph path of a text annotation, from the cache or newly built.
std::shared_ptr<const IllustratedPathBox> illustratedTextPath(const Annotation& annotation);
// The glyph path translated to the origin of the text container rect.
Path illustratedTextOutline(const Annotation& annotation);
// Draws nothing unless the annotation's resolved banner style uses
// illustrated text. Leaves the graphics state as it found it.
void drawOutlinedText(const Annotation& annotation, GraphicsContext& context);
// The glyphs that have no outline (colour emoji), drawn as ordinary glyphs
// in their own colours, or white.
void drawGlyphFallbacks(const IllustratedPathBox& box, GraphicsContext& context,
                        const Rect& containerRect);

}  // namespace CompositionRenderer
}  // namespace quillmark
