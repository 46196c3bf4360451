#include "app/render/IllustratedBannerDrawing.h"

#include "app/model/TextBannerStyle.h"
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/BannerDrawing.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/RasterImageCache.h"
#include "app/render/RenderKeys.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmark::CompositionRenderer {

namespace {

// The starburst and the action marks are drawn in a design space of
// 1000 × 650 units, y upwards, stretched into the banner's rect.
constexpr double designWidth = 1000;
constexpr double designHeight = 650;
// Pattern units a side of one texture tile.
constexpr double tileUnits = 128;

class DesignMapping {
 public:
  explicit DesignMapping(const Rect& rect) : m_rect(rect) {}

  Point operator()(double x, double y) const {
    return Point{m_rect.minX() + x * m_rect.width() / designWidth,
                 m_rect.maxY() - y * m_rect.height() / designHeight};
  }

 private:
  Rect m_rect;
};

struct QuadSegment {
  Point end;
  Point control;
};

constexpr Point burstStart{505, 625};
constexpr QuadSegment burstSegments[] = {
    {{330, 465}, {490, 335}}, {{90, 500}, {350, 270}},  {{15, 115}, {260, 285}},
    {{300, 30}, {310, 260}},  {{505, 15}, {460, 260}},  {{830, 65}, {500, 310}},
    {{985, 235}, {650, 290}}, {{930, 555}, {700, 355}}, {{600, 460}, {650, 355}},
    {{505, 625}, {525, 490}},
};

struct ActionMark {
  double x;
  double y;
  double direction;
};

constexpr ActionMark actionMarks[] = {{230, 460, 1}, {605, 550, -1}, {410, 65, 1}};

double fract(double value) {
  return value - std::floor(value);
}

Path makeHalftoneDots() {
  Path path;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      const double radius = (std::sin(0.8 * i + 1.7 * j) + 1) * 0.9 + 2.3;
      const double cx = 16.0 * j + (i % 2 == 1 ? 8 : 0);
      const double cy = 16.0 * i;
      for (const Point shift :
           {Point{0, 0}, Point{tileUnits, 0}, Point{0, tileUnits}, Point{tileUnits, tileUnits}}) {
        path.addEllipse(Rect(cx + shift.x - radius, cy + shift.y - radius, 2 * radius, 2 * radius));
      }
    }
  }
  return path;
}

Path makeLetterpressGrain() {
  // A fixed pseudo-random scatter, the same in every process.
  auto noise = [](double n) { return fract(43758.5453 * std::sin(n)); };
  Path segments;
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      const double n = 292.0 + 311.0 * i + 127.0 * j;
      const double angle = 2 * std::numbers::pi * noise(n - 73);
      const double cx = 8 * (j + noise(n - 219));
      const double cy = 8 * (i + noise(n - 146));
      const double half = (4 + 4 * noise(n)) / 2;
      const double dx = half * std::cos(angle);
      const double dy = half * std::sin(angle);
      for (const double sx : {-tileUnits, 0.0, tileUnits}) {
        for (const double sy : {-tileUnits, 0.0, tileUnits}) {
          segments.moveTo(Point{cx + sx - dx, cy + sy - dy});
          segments.addLineTo(Point{cx + sx + dx, cy + sy + dy});
        }
      }
    }
  }
  return segments.strokedOutline(0.7, LineCap::butt, LineJoin::miter, 10);
}

Color opaqueColor(double r, double g, double b) {
  return Color{r, g, b, 1};
}

// a moved by `amount` of the way toward b, opaque.
Color mixed(const Color& a, const Color& b, double amount) {
  return opaqueColor(a.r + amount * (b.r - a.r), a.g + amount * (b.g - a.g),
                     a.b + amount * (b.b - a.b));
}

// The tile of a pattern in one colour and resolution, from the cache or made
// and stored; none when no bitmap could be made.
std::optional<QImage> textureTile(BannerTexture texture, int tileSize, const Color& color) {
  RasterImageCache& cache = RasterImageCache::bannerTextures();
  const std::string key = bannerTextureKey(texture, tileSize, color);
  if (std::optional<QImage> cached = cache.image(key)) return cached;

  Expected<GraphicsContext, RenderError> tile = makeBitmapContext(tileSize, tileSize);
  if (!tile) return std::nullopt;
  tile->scaleBy(tileSize / tileUnits, tileSize / tileUnits);
  tile->setFillColor(color);
  tile->fillPath(texture == BannerTexture::halftone ? halftoneDotsPath() : letterpressGrainPath(),
                 FillRule::winding);
  QImage image = tile->makeImage();
  if (image.isNull()) return std::nullopt;
  cache.insert(image, key);
  return image;
}

}  // namespace

Path starburstPath(const Rect& rect) {
  const DesignMapping map(rect);
  Path path;
  path.moveTo(map(burstStart.x, burstStart.y));
  for (const QuadSegment& segment : burstSegments) {
    path.addQuadCurveTo(map(segment.control.x, segment.control.y),
                        map(segment.end.x, segment.end.y));
  }
  path.closeSubpath();
  return path;
}

Path actionMarksPath(const Rect& rect) {
  const DesignMapping map(rect);
  Path path;
  for (const ActionMark& mark : actionMarks) {
    const double x = mark.x;
    const double y = mark.y;
    const double d = mark.direction;
    const Point tip = map(x - 30, y + 45 * d);
    path.moveTo(tip);
    path.addQuadCurveTo(map(x - 5, y - 65 * d), map(x + 60, y + 20 * d));
    path.addQuadCurveTo(map(x - 10, y - 25 * d), tip);
    path.closeSubpath();
  }
  return path;
}

const Path& halftoneDotsPath() {
  static const Path path = makeHalftoneDots();
  return path;
}

const Path& letterpressGrainPath() {
  static const Path path = makeLetterpressGrain();
  return path;
}

std::optional<int> bannerTextureTileSize(double deviceScale) {
  if (!std::isfinite(deviceScale)) return std::nullopt;
  const double steps = std::clamp(std::ceil(4 * deviceScale), 1.0, 16.0);
  return 64 * static_cast<int>(steps);
}

std::string bannerTextureKey(BannerTexture texture, int tileSize, const Color& color) {
  return RenderKeys::flag(texture == BannerTexture::letterpressGrain) + "-" +
         RenderKeys::number(tileSize) + "-" + RenderKeys::number(color.r) + "-" +
         RenderKeys::number(color.g) + "-" + RenderKeys::number(color.b) + "-" +
         RenderKeys::number(color.a);
}

void drawBannerTexture(const Path& path, BannerTexture texture, const Color& color, double size,
                       GraphicsContext& context) {
  const Rect box = path.boundingBox();
  if (box.isNull() || !std::isfinite(size)) return;
  const double divisor = texture == BannerTexture::halftone ? 100 : 400;
  const double k = std::max(size / divisor, 0.001);

  context.saveGState();
  context.clip(path, FillRule::winding);
  context.translateBy(box.minX(), box.minY());
  context.scaleBy(k, k);
  const AffineTransform transform = context.currentTransform();
  const std::optional<int> tileSize = bannerTextureTileSize(std::hypot(transform.a, transform.b));
  const std::optional<QImage> tile =
      tileSize ? textureTile(texture, *tileSize, color) : std::nullopt;
  if (tile) {
    context.setInterpolationQuality(InterpolationQuality::high);
    context.drawTiledImage(Rect(0, 0, tileUnits, tileUnits), *tile);
  }
  context.restoreGState();
}

void drawIllustratedBanner(const BannerBox& banner, const Color& background,
                           GraphicsContext& context) {
  const bool comic = banner.style == TextBannerStyle::comicBurst;
  if (!comic && banner.style != TextBannerStyle::retroLetterpress) return;
  const Rect& rect = banner.rect;
  if (rect.isNull() || rect.isEmpty()) return;
  const double size = banner.size;
  const Color& b = background;
  const Path outline = comic ? starburstPath(rect) : Path::rect(rect);
  const Color ink = opaqueColor(0.06 * b.r, 0.06 * b.g, 0.06 * b.b);

  context.saveGState();
  // One layer at the background's alpha, so overlapping outline and marks
  // never darken twice.
  context.setAlpha(b.a);
  context.beginTransparencyLayer();

  const Color paper =
      comic ? opaqueColor(b.r, b.g, b.b)
            : opaqueColor(b.r + 0.9 * (1 - b.r), b.g + 0.9 * (1 - b.g), b.b + 0.9 * (1 - b.b));
  context.setFillColor(paper);
  context.fillPath(outline, FillRule::winding);

  const Color text =
      drawingColor(banner.text.value_or(defaultTextInk(TextBannerStyle::comicBurst)));
  const Color texture = comic ? mixed(b, text, 0.16) : mixed(b, paper, 0.75);
  drawBannerTexture(outline, comic ? BannerTexture::halftone : BannerTexture::letterpressGrain,
                    texture, size, context);

  if (comic) {
    context.setStrokeColor(ink);
    context.setLineWidth(0.04 * size);
    context.setLineJoin(LineJoin::round);
    context.strokePath(outline);
    context.setFillColor(ink);
    context.fillPath(actionMarksPath(rect), FillRule::winding);
  }

  context.endTransparencyLayer();
  context.restoreGState();
}

}  // namespace quillmark::CompositionRenderer
