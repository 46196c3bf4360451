#include "app/render/RedactionDrawing.h"

#include "app/model/Annotation.h"
#include "app/model/RedactStyle.h"
#include "app/render/AnnotationToolDrawing.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextFrame.h"
#include "platform/text/TextLayoutEngine.h"

#include <QHash>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace quillmark::CompositionRenderer {
namespace {

constexpr double layoutPointSize = 100;
constexpr std::size_t layoutCacheLimit = 64;

// The label's glyph outlines at 100 points about their baseline origin, y up,
// and their bounds.
struct RedactionLabelLayout {
  QPainterPath line;
  QRectF bounds;
};

RedactionLabelLayout makeLayout(const QString& text) {
  TextAttributes attributes;
  attributes.face = FontRegistry::face(QStringLiteral("Impact"));
  attributes.fontSize = layoutPointSize;
  RedactionLabelLayout layout;
  const std::shared_ptr<const TextFrame> frame =
      TextLayoutEngine::frame(text, attributes, Size{1e6, 1e6});
  if (!frame || frame->lines().empty()) return layout;
  layout.line = frame->glyphPath(0);
  layout.bounds = layout.line.boundingRect();
  return layout;
}

// Kept for the fonts they were laid out with: a change of the registered
// fonts (the bundled ones coming in) starts the cache over.
RedactionLabelLayout labelLayout(const QString& text) {
  static std::mutex mutex;
  static std::unordered_map<QString, RedactionLabelLayout> layouts;
  static std::uint64_t layoutsGeneration = 0;
  // Read before the layout is made, so a layout made while fonts came in is
  // dropped by the next call.
  const std::uint64_t generation = FontRegistry::generation();
  {
    std::lock_guard lock(mutex);
    if (layoutsGeneration != generation) {
      layouts.clear();
      layoutsGeneration = generation;
    }
    const auto found = layouts.find(text);
    if (found != layouts.end()) return found->second;
  }
  RedactionLabelLayout layout = makeLayout(text);
  std::lock_guard lock(mutex);
  if (layoutsGeneration != generation) return layout;
  if (layouts.size() >= layoutCacheLimit) layouts.clear();
  layouts.emplace(text, layout);
  return layout;
}

Path boxPath(const Rect& box, double radius) {
  return radius > 0 ? Path::roundedRect(box, radius, radius) : Path::rect(box);
}

double stripeFactor(double patternSize) {
  if (!std::isfinite(patternSize)) return 0.28;
  if (patternSize < 0) return 0.08;
  return 0.08 + 0.4 * std::min(patternSize, 1.0);
}

bool finiteRect(const Rect& rect) {
  return std::isfinite(rect.minX()) && std::isfinite(rect.minY()) && std::isfinite(rect.width()) &&
         std::isfinite(rect.height());
}

}  // namespace

double redactionLabelPointSize(const Annotation& annotation, const Rect& box) {
  const RedactionLabelLayout layout = labelLayout(annotation.redactionLabel());
  const double bw = layout.bounds.width();
  const double bh = layout.bounds.height();
  const double width = box.width();
  const double height = box.height();
  if (!(bw > 0) || !(bh > 0) || !(width > 0) || !(height > 0)) return 0;
  const double fit = std::min(0.96 * width / bw, 0.96 * height / bh);
  const double lo = std::min(fit, RedactStyle::minimumLabelPercent / 100);
  const double hi = std::max(std::min(0.8 * width / bw, 0.68 * height / bh), lo);
  const double t = annotation.resolvedRedactionTextSize();
  const double scale = t <= 1 ? lo + (hi - lo) * (t - RedactStyle::minimumTextSize) /
                                         (1 - RedactStyle::minimumTextSize)
                              : t * hi;
  const double result = std::min(scale, fit) * layoutPointSize;
  return std::isfinite(result) && result > 0 ? result : 0;
}

void drawRedaction(const Annotation& annotation, GraphicsContext& context) {
  const Rect rect = annotation.redactionRect();
  if (rect.isEmpty()) return;
  const Rect unaligned = rect.insetBy(-RedactStyle::edgeOutset, -RedactStyle::edgeOutset);
  if (unaligned.isEmpty() || !finiteRect(unaligned)) return;
  context.saveGState();
  const Rect box = context.convertToUserSpace(context.convertToDeviceSpace(unaligned).integral());
  const double radius = annotation.cornerRadius() > 0
                            ? annotation.cornerRadius() + annotation.resolvedRedactionPadding() + 1
                            : 0;
  const Path shape = boxPath(box, radius);
  const Color fill = drawingColor(annotation.resolvedRedactionColor());
  const Color ink = drawingColor(annotation.redactionLabelInk());

  context.clearShadow();
  context.setAlpha(1);
  context.setBlendMode(BlendMode::copy);
  context.setShouldAntialias(false);
  context.setFillColor(fill);
  context.fillPath(shape);
  context.setBlendMode(BlendMode::normal);
  context.clip(shape);

  const RedactionTreatment treatment = annotation.redactionTreatment;
  if (treatment == RedactionTreatment::pattern) {
    const double spacing = std::max(std::min(unaligned.width(), unaligned.height()) *
                                        stripeFactor(annotation.resolvedRedactionPatternSize()),
                                    4.0);
    context.setStrokeColor(ink.withAlpha(0.25));
    context.setLineWidth(0.22 * spacing);
    context.beginPath();
    const double height = box.height();
    for (double v = box.minX() - height; v < box.maxX(); v += spacing) {
      context.moveTo(Point{v, box.maxY()});
      context.addLineTo(Point{v + height, box.minY()});
    }
    context.strokePath();
  }

  if (annotation.resolvedRedactionShowsLabel()) {
    const RedactionLabelLayout layout = labelLayout(annotation.redactionLabel());
    const double scale = redactionLabelPointSize(annotation, box) / layoutPointSize;
    if (std::isfinite(scale) && layout.bounds.width() > 0 && scale * layout.bounds.height() >= 4) {
      context.setShouldAntialias(true);
      const Point centre{box.midX(), box.midY()};
      if (treatment == RedactionTreatment::pattern) {
        const double pad = std::min(0.03 * box.width(), 0.1 * box.height());
        const double plateWidth = scale * layout.bounds.width() + 2 * pad;
        const double plateHeight = scale * layout.bounds.height() + 2 * pad;
        const Rect plate(centre.x - plateWidth / 2, centre.y - plateHeight / 2, plateWidth,
                         plateHeight);
        context.setFillColor(fill);
        context.fillPath(Path::roundedRect(plate, pad / 2, pad / 2));
      }
      context.setFillColor(ink);
      context.translateBy(centre.x, centre.y);
      context.scaleBy(scale, -scale);
      const QPointF middle = layout.bounds.center();
      context.translateBy(-middle.x(), -middle.y());
      context.fillPath(layout.line);
    }
  }
  context.restoreGState();
}

}  // namespace quillmark::CompositionRenderer
