#pragma once

// The painted materials of the header, the inspector column and the tool
// rail, and the workspace backdrop behind the canvas. Each is rendered once
// per (kind, pixel size, scale) into a bitmap kept in one shared cache, then
// only drawn: they cover large areas that redraw often.

#include <QImage>
#include <QRectF>

#include <cstddef>
#include <string>
#include <string_view>

class QPainter;

namespace quillmark {

namespace EditorDarkMaterial {

// The kind of surface that wears a material; its case name is part of the
// cache key.
enum class Surface : int {
  header = 0,
  inspector = 1,
  rail = 2,
};

std::string_view caseName(Surface surface);

void drawSurface(QPainter& painter, Surface surface, const QRectF& rect);
void drawWorkspace(QPainter& painter, const QRectF& rect);
// Black and white speckle at alpha 4/255, 96 × 96 pixels, the same in every
// run; RGBA bytes, not premultiplied.
const QImage& grainTile();
// Tiles the grain over the rect in 48-point tiles at alpha 0.18.
void drawGrain(QPainter& painter, const QRectF& rect);

}  // namespace EditorDarkMaterial

namespace EditorLightMaterial {

void drawSurface(QPainter& painter, EditorDarkMaterial::Surface surface, const QRectF& rect);
void drawWorkspace(QPainter& painter, const QRectF& rect);

}  // namespace EditorLightMaterial

// The shared cache of material and workspace images: 8 entries, 64 MiB, the
// cost of an entry its bytes.
struct MaterialImageCache {
  static constexpr std::size_t countLimit = 8;
  static constexpr std::size_t costLimit = 64 * 1024 * 1024;
  // What one editor window wears: its header, inspector and rail, and the
  // workspace at the sizes of the window's middle, the canvas, the rail and
  // the rail's edge.
  static constexpr std::size_t windowSet = 7;
  static bool contains(const std::string& key);
  static std::size_t count();
  static std::size_t bytes();
  static void clear();
  // Keeps only the last window's materials (the most recently drawn set), for
  // the next editor of that size and appearance to draw without rendering.
  static void keepLastWindowSet();
};

// prefix-pixelWidth-pixelHeight-scale, the scale in its shortest exact form
// with at least one fraction digit: "light-material-header-400-52-2.0".
std::string materialCacheKey(std::string_view prefix, int pixelWidth, int pixelHeight,
                             double scale);
// The scale a material is rendered at for a painter: its transform's scale
// times the device's pixel ratio, clamped to 1...3; not finite stays so.
double materialScale(const QPainter& painter);

}  // namespace quillmark
