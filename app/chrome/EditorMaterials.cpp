/*
 * Renders gradient backdrops into bitmaps and draws them from one shared cache. The public draw
 * functions hand drawCached a key prefix and a recipe; it works out pixel size and scale, looks
 * the key up and, on a miss, runs the recipe on an empty image and stores the result. Recipes
 * paint gradients and glows in a unit square, then go back to points for grain and edge lines.
 * What a recipe paints must follow from its prefix and size, since nothing else reaches the key.
 */
#include "app/chrome/EditorMaterials.h"

#include "app/chrome/ChromeDrawing.h"
#include "platform/text/LruCache.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>

namespace quillmark {

using chrome::glow;
using chrome::linearGradient;
using chrome::rgb;

namespace {

using Cache = LruCache<std::string, QImage, std::hash<std::string>>;

// The cache is allocated on first use and never freed, so it is not torn down with other statics
// while something may still draw.
Cache& cache() {
  static Cache* instance = new Cache(MaterialImageCache::countLimit, MaterialImageCache::costLimit);
  return *instance;
}

// Bitmaps beyond these are not drawn: the kit covers windows, not posters.
constexpr double kMaximumSide = 32768;
// The side limit alone would admit over a billion pixels. At four bytes each, 48 million pixels
// take 192 million bytes.
constexpr double kMaximumPixels = 48'000'000;

// Maps the unit square onto the rect with (0, 0) at its bottom left and
// (1, 1) at its top right, as the recipes are written.
QTransform unitSpace(const QRectF& rect) {
  // The negative vertical scale flips the axis. For a rect 400 by 52 at the origin, (0, 1) lands
  // on (0, 0) and (0, 0) on (0, 52), so a gradient from {0, 1} to {0, 0} runs from top to bottom.
  return QTransform(rect.width(), 0, 0, -rect.height(), rect.x(), rect.y() + rect.height());
}

void fillUnit(QPainter& painter, const QBrush& brush) {
  painter.fillRect(QRectF(0, 0, 1, 1), brush);
}

using Recipe = std::function<void(QPainter&, const QRectF&)>;

void drawCached(QPainter& painter, const QRectF& rect, const std::string& prefix,
                const Recipe& recipe) {
  const double width = rect.width();
  const double height = rect.height();
  // Not finite or without area: nothing to draw, nothing to store.
  if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0)) return;
  if (!painter.isActive()) return;
  const double scale = materialScale(painter);
  // materialScale passes a non-finite scale through, so it has to be stopped here, before any size
  // is computed from it.
  if (!std::isfinite(scale)) return;
  // Rounding up gives a partial pixel at the edge its own column. At scale 2, widths of 100.3 and
  // 100.5 points both need 201 pixels and so share a bitmap, which drawImage fits to the exact
  // rect.
  const double pixelWidth = std::ceil(width * scale);
  const double pixelHeight = std::ceil(height * scale);
  // Compared as doubles, before the casts to int, which are undefined for values out of range.
  if (pixelWidth > kMaximumSide || pixelHeight > kMaximumSide ||
      pixelWidth * pixelHeight > kMaximumPixels) {
    return;
  }
  const std::string key =
      materialCacheKey(prefix, static_cast<int>(pixelWidth), static_cast<int>(pixelHeight), scale);
  if (auto image = cache().find(key)) {
    painter.drawImage(rect, *image);
    return;
  }
  QImage image(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight),
               QImage::Format_ARGB32_Premultiplied);
  // A failed allocation gives a null image; nothing is stored, so the next draw tries again.
  if (image.isNull()) return;
  // A new QImage holds uninitialised pixels, and the recipes blend onto what is there.
  image.fill(Qt::transparent);
  {
    // The enclosing block ends this painter before the image is stored and drawn, as a QImage
    // should not be copied while it is being painted on.
    QPainter bitmap(&image);
    bitmap.setRenderHint(QPainter::Antialiasing);
    bitmap.scale(scale, scale);
    recipe(bitmap, QRectF(0, 0, width, height));
  }
  // The cost counts whole rows with their padding: 800 by 104 pixels at 3200 bytes a row cost
  // 332,800. The cast comes first so that the product is not computed as an int.
  cache().insert(key, image, static_cast<std::size_t>(image.bytesPerLine()) * image.height());
  painter.drawImage(rect, image);
}

// --- Gradients ---

QLinearGradient lightBase(EditorDarkMaterial::Surface surface) {
  using S = EditorDarkMaterial::Surface;
  // The rail leaves the switch for the return below, which also serves a value outside the enum.
  switch (surface) {
    case S::header:
      return linearGradient(
          {0, 1}, {0, 0},
          {{0, rgb(255, 255, 255)}, {0.58, rgb(250, 251, 255)}, {1, rgb(239, 244, 253)}});
    case S::inspector:
      return linearGradient(
          {0, 1}, {0, 0},
          {{0, rgb(250, 252, 255)}, {0.55, rgb(245, 248, 254)}, {1, rgb(237, 244, 255)}});
    case S::rail:
      break;
  }
  return linearGradient(
      {0, 1}, {0, 0},
      {{0, rgb(248, 251, 255)}, {0.55, rgb(244, 248, 255)}, {1, rgb(235, 242, 254)}});
}

// Stop 0 is the top edge. The header darkens all the way down, while the inspector and the rail
// are darkest at 0.72 and lighten again towards the bottom.
QLinearGradient darkBase(EditorDarkMaterial::Surface surface) {
  using S = EditorDarkMaterial::Surface;
  switch (surface) {
    case S::header:
      return linearGradient({0, 1}, {0, 0},
                            {{0, rgb(33, 49, 74)}, {0.46, rgb(24, 36, 58)}, {1, rgb(16, 27, 44)}});
    case S::inspector:
      return linearGradient({0, 1}, {0, 0},
                            {{0, rgb(36, 52, 78)},
                             {0.32, rgb(17, 29, 47)},
                             {0.72, rgb(14, 25, 42)},
                             {1, rgb(23, 41, 65)}});
    case S::rail:
      break;
  }
  return linearGradient({0, 1}, {0, 0},
                        {{0, rgb(29, 44, 67)},
                         {0.28, rgb(16, 27, 43)},
                         {0.72, rgb(14, 25, 41)},
                         {1, rgb(27, 45, 71)}});
}

// --- Recipes ---

void lightSurfaceRecipe(QPainter& painter, EditorDarkMaterial::Surface surface,
                        const QRectF& rect) {
  painter.save();
  // The clip rect is in points, so it has to be set before the unit transform is applied.
  painter.setClipRect(rect);
  painter.setTransform(unitSpace(rect), true);
  fillUnit(painter, lightBase(surface));
  fillUnit(painter, glow({0.35, 0.84}, 0.9, rgb(255, 255, 255), 0.9));
  fillUnit(painter, glow({0.95, 0.02}, 0.65, rgb(204, 226, 255), 0.27));
  // Ends unit space, where a height of 0.5 would be half the surface; the edge lines below need it
  // to be half a point.
  painter.restore();
  painter.fillRect(QRectF(rect.x(), rect.y(), rect.width(), 0.5), rgb(255, 255, 255, 0.9));
  painter.fillRect(QRectF(rect.x(), rect.bottom() - 0.5, rect.width(), 0.5),
                   rgb(220, 229, 242, 0.8));
}

void darkSurfaceRecipe(QPainter& painter, EditorDarkMaterial::Surface surface, const QRectF& rect) {
  painter.save();
  painter.setClipRect(rect);
  painter.setTransform(unitSpace(rect), true);
  fillUnit(painter, darkBase(surface));
  if (surface == EditorDarkMaterial::Surface::header) {
    // The point may lie outside the unit square: y 1.2 is a fifth of the height above the top
    // edge, so this glow comes in from beyond it.
    fillUnit(painter, glow({0.53, 1.2}, 0.75, rgb(73, 121, 204), 0.24));
    fillUnit(painter, glow({0.12, 1.0}, 0.45, rgb(91, 89, 174), 0.11));
  } else {
    fillUnit(painter, glow({0.86, 1.04}, 0.48, rgb(157, 185, 227), 0.12));
    fillUnit(painter, glow({1.2, 0.05}, 0.5, rgb(49, 94, 158), 0.22));
  }
  painter.restore();
  // Grain goes over the gradients but under the edge lines, which stay free of speckle. It tiles
  // in points and so follows restore().
  EditorDarkMaterial::drawGrain(painter, rect);
  painter.fillRect(QRectF(rect.x(), rect.y(), rect.width(), 0.5), rgb(189, 220, 255, 0.12));
  painter.fillRect(QRectF(rect.x(), rect.bottom() - 0.5, rect.width(), 0.5), rgb(5, 12, 24, 0.45));
}

// One curve runs from start to far, a straight line drops to farLow, the second curve comes back
// to end, and closing the path joins end to start. Callers put both short sides outside the unit
// square, at x -0.1 and at 1.1 or 1.05, so that they are clipped away.
QPainterPath ribbon(QPointF start, QPointF control1, QPointF control2, QPointF far, QPointF farLow,
                    QPointF back1, QPointF back2, QPointF end) {
  QPainterPath path(start);
  path.cubicTo(control1, control2, far);
  path.lineTo(farLow);
  path.cubicTo(back1, back2, end);
  path.closeSubpath();
  return path;
}

// The ribbon across the workspace, filled in unit space.
void fillRibbon(QPainter& painter, const QPainterPath& ribbon, const QLinearGradient& fill) {
  painter.save();
  painter.setClipPath(ribbon, Qt::IntersectClip);
  // The rect is larger than the unit square because the ribbon reaches x 1.1 and y 1.11; the clip
  // gives the fill its shape, and the restore keeps that clip off later glows.
  painter.fillRect(QRectF(-0.2, -0.2, 1.4, 1.4), fill);
  painter.restore();
}

void lightWorkspaceRecipe(QPainter& painter, const QRectF& rect) {
  painter.save();
  painter.setClipRect(rect);
  painter.setTransform(unitSpace(rect), true);
  QLinearGradient base = linearGradient(
      {0, 1}, {0.8, 0},
      {{0, rgb(241, 246, 255)}, {0.55, rgb(231, 239, 251)}, {1, rgb(234, 242, 255)}});
  // The slanted axis ends before the bottom right corner, which projects to about 1.1 along it;
  // padding continues the last colour there.
  base.setSpread(QGradient::PadSpread);
  fillUnit(painter, base);
  fillUnit(painter, glow({0.48, 0.92}, 0.61, rgb(191, 182, 244), 0.47));
  fillUnit(painter, glow({0.93, 0.78}, 0.8, rgb(185, 223, 255), 0.56));
  fillUnit(painter, glow({0.15, 0.83}, 0.55, rgb(255, 255, 255), 0.9));
  fillRibbon(painter,
             ribbon({-0.1, 0.58}, {0.26, 0.78}, {0.72, 1.03}, {1.1, 1.11}, {1.1, 0.84}, {0.62, 0.8},
                    {0.15, 0.51}, {-0.1, 0.36}),
             linearGradient({0.2, 0.65}, {0.95, 0.92},
                            {{0, rgb(183, 174, 240, 0.23)},
                             {0.55, rgb(195, 215, 250, 0.17)},
                             {1, rgb(219, 238, 255, 0.08)}}));
  fillUnit(painter, glow({0.38, 0.12}, 0.48, rgb(191, 182, 244), 0.47));
  fillUnit(painter, glow({0.6, 0.035}, 0.44, rgb(255, 244, 235), 0.95));
  painter.restore();
}

void darkWorkspaceRecipe(QPainter& painter, const QRectF& rect) {
  painter.save();
  painter.setClipRect(rect);
  painter.setTransform(unitSpace(rect), true);
  fillUnit(painter,
           linearGradient({0, 1}, {0.85, 0},
                          {{0, rgb(16, 27, 57)}, {0.42, rgb(16, 29, 54)}, {1, rgb(9, 20, 38)}}));
  fillUnit(painter, glow({0.55, 0.94}, 0.65, rgb(45, 89, 205), 0.3));
  fillUnit(painter, glow({0.34, 0.2}, 0.5, rgb(61, 45, 173), 0.27));
  fillRibbon(painter,
             ribbon({-0.1, 0.58}, {0.24, 0.8}, {0.65, 1.01}, {1.05, 0.975}, {1.05, 0.76},
                    {0.64, 0.84}, {0.18, 0.49}, {-0.1, 0.24}),
             linearGradient({0.15, 0.72}, {1, 0.9},
                            {{0, rgb(85, 50, 209, 0.5)},
                             {0.45, rgb(37, 75, 211, 0.37)},
                             {1, rgb(22, 59, 150, 0.22)}}));
  // These two fills darken the bottom corners and follow the ribbon, so they shade it too where
  // they overlap.
  fillUnit(painter, glow({0, 0}, 0.48, rgb(3, 11, 25), 0.25));
  fillUnit(painter, glow({1, 0}, 0.48, rgb(3, 11, 25), 0.25));
  painter.restore();
  EditorDarkMaterial::drawGrain(painter, rect);
}

std::string prefixed(std::string_view prefix, EditorDarkMaterial::Surface surface) {
  std::string key(prefix);
  key += EditorDarkMaterial::caseName(surface);
  return key;
}

}  // namespace

std::string materialCacheKey(std::string_view prefix, int pixelWidth, int pixelHeight,
                             double scale) {
  char number[64];
  // to_chars ignores the locale and writes the shortest text that reads back as the same double,
  // so different scales get different keys.
  auto [end, error] = std::to_chars(number, number + sizeof number, scale);
  std::string scaleText(number, error == std::errc() ? end : number);
  // A scale of 2 is written as "2" and becomes "2.0"; 1.5 already has its point, and an exponent
  // form is left as it is.
  if (scaleText.find_first_of(".e") == std::string::npos) scaleText += ".0";
  std::string key(prefix);
  key += '-';
  key += std::to_string(pixelWidth);
  key += '-';
  key += std::to_string(pixelHeight);
  key += '-';
  key += scaleText;
  return key;
}

double materialScale(const QPainter& painter) {
  const double scale = chrome::deviceScale(painter);
  // Clamping would turn infinity into a plausible 3; returned unchanged, it makes drawCached
  // refuse to draw.
  if (!std::isfinite(scale)) return scale;
  return std::clamp(scale, 1.0, 3.0);
}

bool MaterialImageCache::contains(const std::string& key) {
  return cache().contains(key);
}

std::size_t MaterialImageCache::count() {
  return cache().count();
}

std::size_t MaterialImageCache::bytes() {
  return cache().totalCost();
}

void MaterialImageCache::clear() {
  cache().clear();
}

void MaterialImageCache::keepLastWindowSet() {
  // Goes by recency alone, so it has to run before another window draws its materials; from a full
  // cache of 8 it drops one.
  cache().keepMostRecent(windowSet);
}

namespace EditorDarkMaterial {

// The names must stay distinct, or surfaces of equal size would be handed each other's bitmaps.
std::string_view caseName(Surface surface) {
  switch (surface) {
    case Surface::header:
      return "header";
    case Surface::inspector:
      return "inspector";
    case Surface::rail:
      return "rail";
  }
  return "header";
}

const QImage& grainTile() {
  static const QImage tile = [] {
    QImage image(96, 96, QImage::Format_RGBA8888);
    // The fixed seed makes the speckle repeat from run to run.
    std::uint32_t state = 20903;
    for (int y = 0; y < 96; ++y) {
      uchar* row = image.scanLine(y);
      for (int x = 0; x < 96; ++x) {
        // Unsigned arithmetic wraps at 32 bits, which serves as the generator's modulus.
        state = state * 1664525u + 1013904223u;
        // Low bits of such a generator repeat quickly: bit 0 merely alternates. Bit 16 repeats
        // after 131,072 steps, far more than the tile's 9,216 pixels.
        const uchar value = (state & (1u << 16)) ? 0xFF : 0x00;
        row[x * 4 + 0] = value;
        row[x * 4 + 1] = value;
        row[x * 4 + 2] = value;
        // A colour of 255 with alpha 4 is valid only because the format is not premultiplied.
        row[x * 4 + 3] = 4;
      }
    }
    return image;
  }();
  return tile;
}

void drawGrain(QPainter& painter, const QRectF& rect) {
  if (!(rect.width() > 0) || !(rect.height() > 0)) return;
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  // Smoothing would average neighbouring black and white pixels into grey when the tile is drawn
  // at half size.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Multiplies the painter's opacity instead of replacing it, so a caller's fade carries over: 0.5
  // becomes 0.09.
  painter.setOpacity(painter.opacity() * 0.18);
  QBrush brush(grainTile());
  // 96 pixels in 48 points, starting at the rect's corner.
  brush.setTransform(QTransform::fromTranslate(rect.x(), rect.y()).scale(0.5, 0.5));
  painter.fillRect(rect, brush);
  painter.restore();
}

void drawSurface(QPainter& painter, Surface surface, const QRectF& rect) {
  drawCached(painter, rect, prefixed("material-", surface),
             [surface](QPainter& bitmap, const QRectF& area) {
               darkSurfaceRecipe(bitmap, surface, area);
             });
}

void drawWorkspace(QPainter& painter, const QRectF& rect) {
  drawCached(painter, rect, "workspace", darkWorkspaceRecipe);
}

}  // namespace EditorDarkMaterial

namespace EditorLightMaterial {

void drawSurface(QPainter& painter, EditorDarkMaterial::Surface surface, const QRectF& rect) {
  // Light and dark bitmaps share the cache, and this prefix keeps them apart, so both can be held
  // at the same size.
  drawCached(painter, rect, prefixed("light-material-", surface),
             [surface](QPainter& bitmap, const QRectF& area) {
               lightSurfaceRecipe(bitmap, surface, area);
             });
}

void drawWorkspace(QPainter& painter, const QRectF& rect) {
  drawCached(painter, rect, "light-workspace", lightWorkspaceRecipe);
}

}  // namespace EditorLightMaterial

}  // namespace quillmark
