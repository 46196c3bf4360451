#include "app/render/OutlinedTextDrawing.h"

#include "app/model/Annotation.h"
#include "app/model/AnnotationTextAttributes.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/TextLayout.h"
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/IllustratedBannerDrawing.h"
#include "app/render/RenderKeys.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/text/GlyphImage.h"
#include "platform/text/LruCache.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextFrame.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QRawFont>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace quillmark::CompositionRenderer {

namespace {

using BoxPointer = std::shared_ptr<const IllustratedPathBox>;

struct PathCache {
  LruCache<QString, BoxPointer> boxes{illustratedPathCacheCountLimit,
                                      illustratedPathCacheCostLimit};
  std::atomic<std::size_t> hits{0};
  std::atomic<std::size_t> builds{0};
};

PathCache& pathCache() {
  static PathCache cache;
  return cache;
}

bool isCachable(const Annotation& annotation) {
  return annotation.text.size() <= illustratedPathCachedLengthLimit;
}

std::size_t pathCost(const Annotation& annotation) {
  return std::max<std::size_t>(512 * static_cast<std::size_t>(annotation.text.size()), 1024);
}

// Core Text's symbolic trait bits for italic and bold.
unsigned symbolicTraits(const std::optional<FontFace>& face) {
  if (!face) return 0;
  return (face->italic ? 1U : 0U) | (face->bold() ? 2U : 0U);
}

QString keyNumber(double value) {
  return QString::fromStdString(RenderKeys::number(value));
}

QString pathKey(const Annotation& annotation, const Rect& container) {
  const std::optional<FontFace> face = annotation.textFace();
  const QString name = face ? face->postScriptName : QString();
  const QString dash = QStringLiteral("-");
  return annotation.text + dash + name + dash + keyNumber(annotation.fontSize) + dash +
         QString::number(symbolicTraits(face)) + dash +
         QString::fromStdString(RenderKeys::size(container.size)) + dash +
         QString::fromStdString(RenderKeys::flag(annotation.underline)) + dash +
         QString::number(static_cast<int>(annotation.textAlignment));
}

// Twice the signed area of the path's outlines; its sign tells which way the
// font winds its outer contours.
double windingArea(const QPainterPath& path) {
  double area = 0;
  for (const QPolygonF& polygon : path.toSubpathPolygons()) {
    const qsizetype n = polygon.size();
    for (qsizetype i = 0; i < n; ++i) {
      const QPointF& a = polygon[i];
      const QPointF& b = polygon[(i + 1) % n];
      area += a.x() * b.y() - b.x() * a.y();
    }
  }
  return area;
}

// An underline wound like the glyphs, so where it crosses a descender the
// two add up under the winding rule instead of cancelling into a hole.
void addUnderline(QPainterPath& path, const Rect& rect, bool clockwiseOnScreen) {
  const QPointF a(rect.minX(), rect.minY());
  const QPointF b(rect.maxX(), rect.minY());
  const QPointF c(rect.maxX(), rect.maxY());
  const QPointF d(rect.minX(), rect.maxY());
  path.moveTo(a);
  if (clockwiseOnScreen) {
    path.lineTo(b);
    path.lineTo(c);
    path.lineTo(d);
  } else {
    path.lineTo(d);
    path.lineTo(c);
    path.lineTo(b);
  }
  path.closeSubpath();
}

BoxPointer buildBox(const Annotation& annotation, const Rect& container) {
  const TextAttributes attributes = textAttributes(annotation, Ink::white, annotation.underline);
  const std::shared_ptr<const TextFrame> frame =
      cachedTextFrame(annotation.text, attributes, container.size);
  const double h = container.height();

  // No fill rule is set: that alone would start the path with a stray move to (0, 0).
  QPainterPath glyphs;
  std::vector<GlyphFallback> fallback;
  for (const TextFrameLine& line : frame->lines()) {
    const Point o = line.origin;
    for (const TextGlyphRun& run : line.runs) {
      const QRawFont font = run.font.rawFont();
      if (!font.isValid()) continue;
      std::shared_ptr<const TextGlyphRun> shared;
      for (std::size_t i = 0; i < run.glyphs.size() && i < run.positions.size(); ++i) {
        const Point p = run.positions[i];
        // Qt's outlines are already y down about the baseline.
        const QPainterPath outline = font.pathForGlyph(run.glyphs[i]);
        if (!outline.isEmpty()) {
          glyphs.addPath(outline.translated(p.x + o.x, h - o.y - p.y));
          continue;
        }
        if (!shared) shared = std::make_shared<const TextGlyphRun>(run);
        fallback.push_back(GlyphFallback{shared, o, i});
      }
    }
  }

  if (annotation.underline) {
    const bool clockwise = windingArea(glyphs) >= 0;
    for (const Rect& r : frame->underlineRects()) {
      addUnderline(glyphs, Rect(r.minX(), h - r.maxY(), r.width(), r.height()), clockwise);
    }
  }
  return std::make_shared<const IllustratedPathBox>(glyphs.isEmpty() ? Path() : fromQt(glyphs),
                                                    std::move(fallback));
}

double deviceScale(const GraphicsContext& context) {
  const AffineTransform t = context.currentTransform();
  return std::max(std::hypot(t.a, t.b), std::hypot(t.c, t.d));
}

Color opaqueColor(const Color& color) {
  return color.withAlpha(1);
}

// a moved by `amount` of the way toward b, opaque.
Color mixed(const Color& a, const Color& b, double amount) {
  return Color{a.r + amount * (b.r - a.r), a.g + amount * (b.g - a.g), a.b + amount * (b.b - a.b),
               1};
}

template <typename Draw>
void translated(GraphicsContext& context, double dx, double dy, Draw&& draw) {
  context.saveGState();
  context.translateBy(dx, dy);
  draw();
  context.restoreGState();
}

void drawComicLetters(const Path& path, const Color& face, const Color& dark, double size,
                      GraphicsContext& context) {
  context.setFillColor(dark);
  for (int j = 12; j >= 1; --j) {
    translated(context, 0.009 * size * j, 0.005 * size * j,
               [&] { context.fillPath(path, FillRule::winding); });
  }
  context.setFillColor(face);
  context.fillPath(path, FillRule::winding);
  drawBannerTexture(path, BannerTexture::halftone, mixed(face, dark, 0.48), size, context);
}

void drawLetterpressLetters(const Path& path, const Color& face, const Color& base,
                            const Color& dark, double size, GraphicsContext& context) {
  // Every paint but the face fills the glyphs and then strokes them; the
  // stroke's outline is the same at each offset, so it is made once.
  const double stroke = 0.046 * size;
  const Path strokeOutline =
      stroke > 0
          ? path.strokedOutline(stroke, context.lineCap(), context.lineJoin(), context.miterLimit())
          : Path();
  auto paint = [&](const Color& color) {
    context.setFillColor(color);
    context.fillPath(path, FillRule::winding);
    if (!strokeOutline.isEmpty()) context.fillPath(strokeOutline, FillRule::winding);
  };

  translated(context, 0.073 * size, 0.075 * size, [&] { paint(dark.withAlpha(0.22)); });
  const Color extrusion = mixed(base, face, 0.42);
  for (int j = 12; j >= 1; --j) {
    translated(context, 0.0037 * size * j, 0.0046 * size * j, [&] { paint(extrusion); });
  }
  for (int j = 6; j >= 1; --j) {
    translated(context, 0.0037 * size * j, 0.0046 * size * j, [&] { paint(base); });
  }
  paint(Color::white);
  context.setFillColor(face);
  context.fillPath(path, FillRule::winding);
  drawBannerTexture(path, BannerTexture::letterpressGrain, mixed(face, base, 0.52), size, context);

  // Half of the ink line shows inside the glyphs.
  context.saveGState();
  context.clip(path, FillRule::winding);
  context.setStrokeColor(base);
  context.setLineWidth(0.023 * size);
  context.strokePath(path);
  context.restoreGState();
}

// The box of a text laid out in `container`, its text container rect.
BoxPointer cachedBox(const Annotation& annotation, const Rect& container) {
  PathCache& cache = pathCache();
  const bool cachable = isCachable(annotation);
  const QString key = cachable ? pathKey(annotation, container) : QString();
  if (cachable) {
    if (std::optional<BoxPointer> found = cache.boxes.find(key)) {
      ++cache.hits;
      return *found;
    }
  }
  BoxPointer box = buildBox(annotation, container);
  ++cache.builds;
  if (cachable) cache.boxes.insert(key, box, pathCost(annotation));
  return box;
}

}  // namespace

QString illustratedPathKey(const Annotation& annotation) {
  return pathKey(annotation, textContainerRect(annotation));
}

IllustratedPathCacheStatistics illustratedPathCacheStatistics() {
  PathCache& cache = pathCache();
  return IllustratedPathCacheStatistics{cache.hits.load(), cache.builds.load(), cache.boxes.count(),
                                        cache.boxes.totalCost()};
}

void clearIllustratedPathCache() {
  pathCache().boxes.clear();
}

std::shared_ptr<const IllustratedPathBox> illustratedTextPath(const Annotation& annotation) {
  return cachedBox(annotation, textContainerRect(annotation));
}

Path illustratedTextOutline(const Annotation& annotation) {
  const Rect container = textContainerRect(annotation);
  return illustratedTextPath(annotation)
      ->path.applying(AffineTransform::translation(container.minX(), container.minY()));
}

void drawOutlinedText(const Annotation& annotation, GraphicsContext& context) {
  const TextBannerStyle style = annotation.resolvedTextBanner();
  if (!usesIllustratedText(style)) return;
  const Rect container = textContainerRect(annotation);
  const BoxPointer box = cachedBox(annotation, container);
  const Path path =
      box->path.applying(AffineTransform::translation(container.minX(), container.minY()));
  const Color text = drawingColor(annotation.bannerTextInk());
  const Color face = opaqueColor(text);
  const Color base = opaqueColor(drawingColor(
      annotation.resolvedBannerBackgroundColor().value_or(defaultBackgroundInk(style))));
  const Color dark{0.06 * base.r, 0.06 * base.g, 0.06 * base.b, 1};
  const double size = annotation.fontSize;

  context.saveGState();
  // The whole print, extrusion included, is composited once at the text's alpha.
  context.setAlpha(text.a);
  if (!path.isEmpty()) {
    context.setLineJoin(LineJoin::miter);
    context.setMiterLimit(3);
    context.beginTransparencyLayer();
    if (style == TextBannerStyle::comicBurst) {
      drawComicLetters(path, face, dark, size, context);
    } else {
      drawLetterpressLetters(path, face, base, dark, size, context);
    }
    context.endTransparencyLayer();
  }
  drawGlyphFallbacks(*box, context, container);
  context.restoreGState();
}

void drawGlyphFallbacks(const IllustratedPathBox& box, GraphicsContext& context,
                        const Rect& containerRect) {
  const TextColor white{1, 1, 1, 1};
  for (const GlyphFallback& entry : box.fallback) {
    if (!entry.run) continue;
    context.saveGState();
    context.translateBy(containerRect.minX() + entry.origin.x,
                        containerRect.maxY() - entry.origin.y);
    context.scaleBy(1, -1);
    if (std::optional<GlyphImage> glyph =
            glyphImage(*entry.run, entry.index, deviceScale(context), white)) {
      context.setInterpolationQuality(InterpolationQuality::high);
      context.drawImage(glyph->rect, glyph->image);
    }
    context.restoreGState();
  }
}

}  // namespace quillmark::CompositionRenderer
