#include "app/model/Annotation.h"
#include "app/model/RasterBudget.h"
#include "app/model/ShapePaths.h"
#include "app/render/AnnotationToolDrawing.h"
#include "platform/geometry/QtGeometry.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/LruCache.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextLayoutEngine.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>
#include <optional>

namespace quillmark::CompositionRenderer {
namespace {

// Every counter of a document has its own number, and measuring one draws
// it: with fewer entries than a document's counters, every redraw measures
// them all again. A number of a few digits and a double are cheap to keep.
constexpr int numberOffsetCacheCount = 32'768;
constexpr double measuringHeight = 128;

// The ink centroid of a number text as a fraction of its glyph-bounds
// width, least recently used dropped first; shared by every render thread.
LruCache<QString, double>& numberOffsetCache() {
  static LruCache<QString, double> cache(numberOffsetCacheCount,
                                         std::numeric_limits<std::size_t>::max());
  return cache;
}

// The number's glyph outlines about their baseline origin, y up.
QPainterPath numberGlyphs(const QString& text, double fontSize) {
  TextAttributes attributes;
  attributes.face = FontRegistry::face(QStringLiteral("Helvetica-Bold"));
  attributes.fontSize = fontSize;
  const std::shared_ptr<const TextFrame> frame =
      TextLayoutEngine::frame(text, attributes, Size{1e5, 1e5});
  if (!frame || frame->lines().empty()) return {};
  return frame->glyphPath(0);
}

// Where the ink's centre of mass lies across the glyph bounds, measured on a
// rendering 128 pixels high; none when it cannot be measured.
std::optional<double> measureInkFraction(const QPainterPath& glyphs, const QRectF& bounds) {
  const double scale = measuringHeight / bounds.height();
  const double scaledWidth = std::ceil(bounds.width() * scale);
  if (!std::isfinite(scaledWidth) || scaledWidth + 4 > 32768 ||
      (scaledWidth + 4) * 132 > static_cast<double>(RasterBudget::maximumPixels)) {
    return std::nullopt;
  }
  QImage image(static_cast<int>(scaledWidth) + 4, 132, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(2 - scale * bounds.left(), 2 + scale * bounds.bottom());
    painter.scale(scale, -scale);
    painter.fillPath(glyphs, Qt::white);
  }
  double weighted = 0;
  double total = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const double alpha = qAlpha(row[x]);
      weighted += (x + 0.5) * alpha;
      total += alpha;
    }
  }
  if (!(total > 0)) return std::nullopt;
  return (weighted / total - 2) / (scale * bounds.width());
}

double inkAnchor(const QString& text, const QPainterPath& glyphs, const QRectF& bounds) {
  // Measured in the face of the fonts registered now; older entries age out.
  const QString key = QString::number(FontRegistry::generation()) + u'-' + text;
  if (const std::optional<double> fraction = numberOffsetCache().find(key)) {
    return bounds.left() + bounds.width() * *fraction;
  }
  if (!(bounds.width() > 0 && bounds.height() > 0)) return bounds.center().x();
  const std::optional<double> fraction = measureInkFraction(glyphs, bounds);
  if (!fraction) return bounds.center().x();
  numberOffsetCache().insert(key, *fraction, 1);
  return bounds.left() + *fraction * bounds.width();
}

void drawNumber(const Annotation& annotation, GraphicsContext& context) {
  const QString text = QString::number(annotation.number);
  const double size = std::max(annotation.counterSize, 1.0);
  const double characters = text.size();
  const double fitted = 0.62 * characters < 1 ? 0.76 * size : 0.76 * size / (0.62 * characters);
  const QPainterPath glyphs = numberGlyphs(text, std::min(0.57 * size, fitted));
  if (glyphs.isEmpty()) return;
  const QRectF bounds = glyphs.boundingRect();
  const Ink& foreground = annotation.counterForeground;
  const bool punched = foreground.a == 0;

  context.saveGState();
  if (punched) context.setBlendMode(BlendMode::destinationOut);
  context.setFillColor(drawingColor(punched ? Ink::white : foreground));
  const double anchor = inkAnchor(text, glyphs, bounds);
  context.translateBy(annotation.start.x - anchor, annotation.start.y + bounds.center().y());
  context.scaleBy(1, -1);
  context.fillPath(glyphs);
  context.restoreGState();
}

}  // namespace

void drawCounterContent(const Annotation& annotation, GraphicsContext& context) {
  context.saveGState();
  context.concatenate(counterTransform(annotation));
  if (annotation.effectiveShadow().elevation == ShadowElevation::sticker &&
      annotation.counterBackground.a > 0) {
    QPainterPath rim = counterPath(annotation, annotation.effectiveCounterBorderWidth() + 2);
    rim.addPath(counterPath(annotation, 0));
    context.setFillColor(drawingColor(Ink::white));
    context.fillPath(rim, FillRule::evenOdd);
  }
  drawCounter(annotation, context);
  context.restoreGState();
}

void drawCounter(const Annotation& annotation, GraphicsContext& context) {
  const Ink& border = annotation.counterBorder;
  const Ink& background = annotation.counterBackground;
  const bool bordered = border.a != 0;
  const double width = bordered ? annotation.resolvedCounterBorderWidth() : 0;
  const bool same = bordered && background.a != 0 && border.r == background.r &&
                    border.g == background.g && border.b == background.b &&
                    border.a == background.a;
  const Rect badge =
      pathBounds(counterPath(annotation, annotation.effectiveCounterBorderWidth())).insetBy(-1, -1);
  const bool punched = annotation.counterForeground.a == 0;
  if (punched) context.beginTransparencyLayer(badge);

  if (bordered) {
    const double alpha = std::isfinite(border.a) ? std::max(border.a, 0.0) : 1.0;
    // A translucent ring is drawn as one piece, without darker overlaps.
    const bool translucent = alpha < 1;
    if (translucent) {
      context.saveGState();
      context.setAlpha(alpha);
      context.beginTransparencyLayer(badge);
    }
    QPainterPath ring = counterPath(annotation, width);
    if (!same) ring.addPath(counterPath(annotation, 0));
    context.setFillColor(Color{border.r, border.g, border.b, 1});
    context.fillPath(ring, FillRule::evenOdd);
    if (translucent) {
      context.endTransparencyLayer();
      context.restoreGState();
    }
  }
  if (background.a != 0 && !same) {
    context.setFillColor(drawingColor(background));
    context.fillPath(counterPath(annotation, 0));
  }
  drawNumber(annotation, context);
  if (punched) context.endTransparencyLayer();
}

}  // namespace quillmark::CompositionRenderer
