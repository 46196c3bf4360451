#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/QtDrawingTypes.h"

#include "platform/geometry/QtGeometry.h"
#include "platform/graphics/BlurredCoverage.h"
#include "platform/graphics/Filters.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContextImpl.h"
#include "platform/graphics/ImageScaling.h"
#include "platform/graphics/ParallelBands.h"
#include "platform/graphics/PathCoverage.h"
#include "platform/graphics/RasterOperations.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QPolygonF>
#include <QRadialGradient>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

namespace quillmark {

namespace {

void configure(QPainter& painter, const Compositing& how) {
  painter.setCompositionMode(how.mode);
  painter.setOpacity(how.opacity);
  painter.setRenderHint(QPainter::Antialiasing, how.antialias);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, how.smooth);
}

QGradientStops qtStops(const Gradient& gradient) {
  std::vector<GradientStop> stops = gradient.stops;
  for (GradientStop& stop : stops) {
    stop.location = std::isfinite(stop.location) ? std::clamp(stop.location, 0.0, 1.0) : 0;
  }
  std::stable_sort(stops.begin(), stops.end(),
                   [](const GradientStop& left, const GradientStop& right) {
                     return left.location < right.location;
                   });
  QGradientStops result;
  for (const GradientStop& stop : stops) result.append({stop.location, stop.color.toQColor()});
  return result;
}

void prepare(QGradient& gradient, const Gradient& stops) {
  gradient.setStops(qtStops(stops));
  gradient.setSpread(QGradient::PadSpread);
  // Straight-alpha interpolation, as Core Graphics blends gradient colours.
  gradient.setInterpolationMode(QGradient::ComponentInterpolation);
}

// Keeps the part of a convex polygon where dot(p - origin, normal) >= 0.
QPolygonF cutByHalfPlane(const QPolygonF& polygon, QPointF origin, QPointF normal) {
  QPolygonF result;
  const int count = polygon.size();
  auto side = [&](const QPointF& p) {
    return (p.x() - origin.x()) * normal.x() + (p.y() - origin.y()) * normal.y();
  };
  for (int i = 0; i < count; ++i) {
    const QPointF& current = polygon[i];
    const QPointF& next = polygon[(i + 1) % count];
    const double a = side(current), b = side(next);
    if (a >= 0) result.append(current);
    if ((a >= 0) != (b >= 0)) {
      const double t = a / (a - b);
      result.append(current + (next - current) * t);
    }
  }
  return result;
}

// The convex hull of two circles, approximated by points on both.
QPainterPath circlesHull(QPointF c0, double r0, QPointF c1, double r1) {
  constexpr int steps = 128;
  static const std::array<QPointF, steps> directions = [] {
    std::array<QPointF, steps> made;
    for (int i = 0; i < steps; ++i) {
      const double angle = 2 * std::numbers::pi * i / steps;
      made[std::size_t(i)] = QPointF(std::cos(angle), std::sin(angle));
    }
    return made;
  }();
  // About one centre the hull is the larger circle, its points in the
  // order the hull below would give: from the leftmost, counterclockwise.
  if (c0 == c1) {
    const double radius = std::max(r0, r1);
    QPolygonF circle;
    circle.reserve(steps);
    for (int i = 0; i < steps; ++i) {
      circle.append(c0 + directions[std::size_t((i + steps / 2) % steps)] * radius);
    }
    QPainterPath path;
    path.addPolygon(circle);
    path.closeSubpath();
    return path;
  }
  std::vector<QPointF> points;
  points.reserve(2 * steps);
  for (const QPointF& direction : directions) {
    points.push_back(c0 + direction * r0);
    points.push_back(c1 + direction * r1);
  }
  std::sort(points.begin(), points.end(), [](const QPointF& a, const QPointF& b) {
    return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
  });
  auto cross = [](const QPointF& o, const QPointF& a, const QPointF& b) {
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
  };
  std::vector<QPointF> hull(2 * points.size());
  std::size_t k = 0;
  for (const QPointF& p : points) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k > 0 ? k - 1 : 0);
  QPainterPath path;
  path.addPolygon(QPolygonF(QList<QPointF>(hull.begin(), hull.end())));
  path.closeSubpath();
  return path;
}

// Medium and high quality shrink an image drawn at less than half its size
// with an area filter first; bilinear sampling alone would skip pixels.
void reduceForDrawing(QImage& image, QTransform& imageToRaster, InterpolationQuality quality) {
  if (quality != InterpolationQuality::medium && quality != InterpolationQuality::high) return;
  const double scaleX = std::hypot(imageToRaster.m11(), imageToRaster.m12());
  const double scaleY = std::hypot(imageToRaster.m21(), imageToRaster.m22());
  if (!std::isfinite(scaleX) || !std::isfinite(scaleY) || (scaleX >= 0.5 && scaleY >= 0.5)) return;
  const int width =
      std::max(1, static_cast<int>(std::lround(image.width() * std::min(scaleX, 1.0))));
  const int height =
      std::max(1, static_cast<int>(std::lround(image.height() * std::min(scaleY, 1.0))));
  // Our own filter: Qt's would wait on its pool, for ever when a thread of
  // it cannot start.
  const QImage reduced = reducedImage(image, QSize(width, height));
  if (reduced.isNull()) return;
  imageToRaster = QTransform::fromScale(static_cast<double>(image.width()) / width,
                                        static_cast<double>(image.height()) / height) *
                  imageToRaster;
  image = reduced;
}

// Whether a gradient drawn this way can be painted here rather than by Qt.
// Destination-in clears what a gradient leaves out, which rows of coverage
// cannot say: only a gradient that covers the whole clip goes in that way.
bool paintsGradientHere(const Compositing& how, bool coversClip = false) {
  return how.antialias && !how.shadow && raster::compositesImage(how.mode) &&
         (how.mode != QPainter::CompositionMode_DestinationIn || coversClip);
}

bool pixelAligned(const QTransform& transform) {
  auto whole = [](double value) { return std::abs(value - std::round(value)) < 1e-9; };
  return transform.type() <= QTransform::TxScale && std::abs(transform.m11()) == 1 &&
         std::abs(transform.m22()) == 1 && whole(transform.dx()) && whole(transform.dy());
}

}  // namespace

void GraphicsContext::Impl::render(const QRectF& rasterBounds, const Painting& paint,
                                   const Compositing& how) {
  Surface& target = surface();
  if (target.image.isNull()) return;
  const QRect surfaceRect(target.origin, target.image.size());
  const QRect clipArea = state.clip.bounds & surfaceRect;
  if (clipArea.isEmpty()) return;
  if (how.shadow) renderShadow(rasterBounds, paint, how, clipArea);
  // A pixel of margin for antialiasing that strays past exact bounds.
  const QRect area = raster::coveringRect(rasterBounds).adjusted(-1, -1, 1, 1) & clipArea;
  if (area.isEmpty()) return;
  target.willDraw(area);
  auto paintDirectly = [&](const QRegion& limit) {
    QPainter painter(&target.image);
    configure(painter, how);
    // A lone rectangle goes in as one: Qt draws some things (images on
    // fractional pixels among them) by other means under a complex clip.
    const QRegion local = limit.translated(-target.origin);
    if (local.rectCount() == 1) {
      painter.setClipRect(local.boundingRect());
    } else {
      painter.setClipRegion(local);
    }
    painter.setWorldTransform(QTransform::fromTranslate(-target.origin.x(), -target.origin.y()));
    paint(painter);
  };
  if (!state.clip.mask) {
    // Held to the area so that what a layer has drawn is known.
    paintDirectly(QRegion(area));
    return;
  }
  // A soft clip: the drawing goes in once, wherever the mask lets anything
  // through (one pass of a large path costs as much as its rasterising, so
  // it is not split), and where the mask is partial the coverage then mixes
  // what was drawn with what was there before.
  const raster::MaskView mask = state.clip.maskView();
  const raster::MaskSplit split = raster::splitByMask(area, mask);
  if (split.whole.empty() && split.partial.empty()) return;
  std::vector<QImage> before;
  before.reserve(split.partial.size());
  for (const QRect& part : split.partial) {
    before.push_back(target.image.copy(part.translated(-target.origin)));
    if (before.back().isNull()) return;
  }
  QRegion limit;
  for (const QRect& rect : split.whole) limit += rect;
  for (const QRect& rect : split.partial) limit += rect;
  paintDirectly(limit);
  for (std::size_t i = 0; i < split.partial.size(); ++i) {
    const QRect& part = split.partial[i];
    raster::mixThroughMask(target.image, part.topLeft() - target.origin, before[i], *mask.mask,
                           part.topLeft() - mask.origin);
  }
}

namespace {

// How far beyond the shape a shadow's blur is worked, in pixels. Shape
// farther out than the widest margin is left out of the blur: a shadow that
// wide is spread too thin to tell, and the layer stays within memory.
int shadowMargin(double sigma) {
  constexpr int widestMargin = 1024;
  return std::min(detail::blurReach(sigma), widestMargin);
}

}  // namespace

double GraphicsContext::shadowReach(double blur) {
  // The margin and a pixel more around the pixels the shape covers.
  return shadowMargin(shadowBlurSigma(blur)) + 2;
}

void GraphicsContext::Impl::renderShadow(const QRectF& rasterBounds, const Painting& paint,
                                         const Compositing& how, const QRect& clipArea,
                                         const ShapeCoverage* shape) {
  const Shadow& shadow = *how.shadow;
  const double sigma = shadowBlurSigma(shadow.blur);
  const int reach = shadowMargin(sigma);
  // Device offsets point up; raster rows go down.
  const QPointF offset(shadow.offset.width, -shadow.offset.height);
  const QRect cast = raster::coveringRect(rasterBounds.translated(offset))
                         .adjusted(-reach - 1, -reach - 1, reach + 1, reach + 1);
  // Only shape within reach of the visible area can darken it.
  const QRect fullLayer = cast & clipArea.adjusted(-reach, -reach, reach, reach);
  if (fullLayer.isEmpty()) return;
  const int factor = BlurredCoverage::reduction(sigma);
  // Worked piece by piece around a hidden middle (the frame a floating
  // shadow surrounds), each piece from a plane reaching as far past it as
  // the blur and the reduction look, on the reduction's grid of the whole
  // layer, so the pieces meet without a seam.
  const int margin = reach + 2 * factor + 2;
  // `prepared`: the surface has been told of the drawing already, and other
  // pieces may be cast at the same time.
  auto castOver = [&](const QRect& visible, bool prepared) {
    QRect layerRect = fullLayer & visible.adjusted(-margin, -margin, margin, margin);
    if (layerRect.isEmpty()) return;
    const QPoint snapped(fullLayer.left() + (layerRect.left() - fullLayer.left()) / factor * factor,
                         fullLayer.top() + (layerRect.top() - fullLayer.top()) / factor * factor);
    layerRect.setTopLeft(snapped);
    QImage coverage = raster::scratchImage(layerRect.size(), QImage::Format_Alpha8);
    if (coverage.isNull()) return;
    if (shape) {
      (*shape)(coverage, offset - QPointF(layerRect.topLeft()));
    } else {
      // The shape as drawn, unclipped: a shape clipped away still casts its shadow.
      QPainter painter(&coverage);
      Compositing shapeOnly = how;
      shapeOnly.mode = QPainter::CompositionMode_SourceOver;
      configure(painter, shapeOnly);
      painter.setWorldTransform(
          QTransform::fromTranslate(offset.x() - layerRect.x(), offset.y() - layerRect.y()));
      paint(painter);
    }
    const BlurredCoverage blurred =
        BlurredCoverage::make(std::move(coverage), layerRect, sigma, factor);
    if (blurred.isNull()) return;
    QRect area = layerRect & visible;
    // Where the tint is wholly transparent a shadow changes nothing. Only
    // a wide blur reaches far enough for that to be worth looking for, and
    // its reduced plane is quickly looked through.
    if (factor > 1 && raster::keepsDestinationUnderTransparency(how.mode)) {
      area &= blurred.reaching(raster::leastVisibleCoverage(shadow.color));
    }
    if (area.isEmpty()) return;
    if (raster::compositesCoverage(how.mode)) {
      Surface& target = surface();
      // A layer has nothing beyond what it has drawn: the shadow that goes
      // first into it (a layer's own shadow) is written, not composited.
      // Pieces cast at once have told the surface already.
      const bool overNothing = !prepared && !layers.empty() && !state.clip.mask &&
                               how.mode == QPainter::CompositionMode_SourceOver &&
                               !target.drawn.intersects(area);
      if (overNothing) {
        target.willCover(area);
      } else if (!prepared) {
        target.willDraw(area);
      }
      raster::compositeCoverage(
          target.image, target.origin, area, blurred, shadow.color, how.mode, state.clip.maskView(),
          overNothing ? raster::Underneath::nothing : raster::Underneath::pixels);
      return;
    }
    const QImage tinted = raster::tintedCoverage(blurred, area, shadow.color);
    if (tinted.isNull()) return;
    Compositing under = how;
    under.shadow.reset();
    under.opacity = 1;
    under.smooth = false;
    const QPoint origin = area.topLeft();
    render(
        QRectF(area), [&](QPainter& painter) { painter.drawImage(origin, tinted); }, under);
  };
  const QRect visible = fullLayer & clipArea;
  const QRect hole = raster::hiddenMiddle(state.clip.maskView(), visible);
  // A hole narrower than twice the margin saves nothing.
  if (hole.width() <= 2 * margin || hole.height() <= 2 * margin) {
    castOver(visible, false);
    return;
  }
  const std::array<QRect, 4> around = raster::aroundHole(visible, hole);
  if (shape && raster::compositesCoverage(how.mode)) {
    // The pieces touch pixels apart, and each works in planes of its own;
    // long ones are cut along their length so that every core has a share.
    std::vector<QRect> pieces;
    for (const QRect& piece : around) {
      if (piece.isEmpty()) continue;
      const bool wide = piece.width() >= piece.height();
      const int length = wide ? piece.width() : piece.height();
      const int parts = std::clamp(length / std::max(4 * margin, 256), 1, 4);
      for (int i = 0; i < parts; ++i) {
        const int from = length * i / parts, to = length * (i + 1) / parts;
        pieces.push_back(wide ? QRect(piece.left() + from, piece.top(), to - from, piece.height())
                              : QRect(piece.left(), piece.top() + from, piece.width(), to - from));
      }
    }
    for (const QRect& piece : pieces) surface().willDraw(piece);
    raster::forEachBand(int(pieces.size()),
                        [&](int index) { castOver(pieces[std::size_t(index)], true); });
    return;
  }
  for (const QRect& piece : around) castOver(piece, false);
}

namespace {

// Element for element, without the tolerance QPainterPath's own comparison
// allows: a kept outline stands only for the very path it was made from.
bool samePath(const QPainterPath& a, const QPainterPath& b) {
  if (a.fillRule() != b.fillRule()) return false;
  const int count = a.elementCount();
  if (count != b.elementCount()) return false;
  for (int i = 0; i < count; ++i) {
    const QPainterPath::Element e = a.elementAt(i), f = b.elementAt(i);
    if (e.type != f.type || e.x != f.x || e.y != f.y) return false;
  }
  return true;
}

struct StrokeStyle {
  double width;
  Qt::PenCapStyle cap;
  Qt::PenJoinStyle join;
  double miterLimit;
  double threshold;
  bool operator==(const StrokeStyle&) const = default;
};

QPainterPath strokeOf(const QPainterPath& path, const StrokeStyle& style) {
  QPainterPathStroker stroker;
  stroker.setWidth(style.width);
  stroker.setCapStyle(style.cap);
  stroker.setJoinStyle(style.join);
  stroker.setMiterLimit(style.miterLimit);
  stroker.setCurveThreshold(style.threshold);
  return stroker.createStroke(path);
}

// The path of `count` elements, the i-th given by `element(i)`: moves, lines
// and whole curves, a curve cut short left out.
template <typename Element>
QPainterPath pathOf(std::size_t count, const Element& element) {
  QPainterPath made;
  for (std::size_t i = 0; i < count; ++i) {
    const QPainterPath::Element e = element(i);
    if (e.type == QPainterPath::MoveToElement) {
      made.moveTo(e);
    } else if (e.type == QPainterPath::LineToElement) {
      made.lineTo(e);
    } else if (e.type == QPainterPath::CurveToElement && i + 2 < count) {
      made.cubicTo(e, element(i + 1), element(i + 2));
      i += 2;
    }
  }
  return made;
}

// The stroke of a path made of many contours (lines of text), contour by
// contour: Qt's stroker strokes each subpath on its own, so the outline is
// the contours' outlines one after another. Each contour is stroked about
// its first point and kept for all contexts and threads, so that a text
// drawn again with one line changed strokes that line only.
class ContourStrokes {
 public:
  static QPainterPath stroke(const QPainterPath& path, const StrokeStyle& style) {
    static ContourStrokes kept;
    QPainterPath outline;
    const int count = path.elementCount();
    for (int from = 0; from < count;) {
      int to = from + 1;
      while (to < count && path.elementAt(to).type != QPainterPath::MoveToElement) ++to;
      outline.addPath(kept.contour(path, from, to, style));
      from = to;
    }
    outline.setFillRule(Qt::WindingFill);
    return outline;
  }

 private:
  struct Contour {
    StrokeStyle style;
    std::vector<QPainterPath::Element> elements;
    QPainterPath outline;
  };

  // The outline of elements [from, to), which begin with a move.
  QPainterPath contour(const QPainterPath& path, int from, int to, const StrokeStyle& style) {
    const QPointF origin = path.elementAt(from);
    std::vector<QPainterPath::Element> elements;
    elements.reserve(std::size_t(to - from));
    std::size_t hash = std::hash<double>()(style.width) ^ std::size_t(style.join) << 3;
    for (int i = from; i < to; ++i) {
      QPainterPath::Element e = path.elementAt(i);
      e.x -= origin.x();
      e.y -= origin.y();
      elements.push_back(e);
      hash = hash * 1000003u ^ std::hash<double>()(e.x) ^ (std::hash<double>()(e.y) << 1) ^
             std::size_t(e.type);
    }
    bool firstSight = false;
    const auto same = [&](const Contour& c) {
      if (!(c.style == style) || c.elements.size() != elements.size()) return false;
      for (std::size_t i = 0; i < elements.size(); ++i) {
        const QPainterPath::Element &a = c.elements[i], &b = elements[i];
        if (a.type != b.type || a.x != b.x || a.y != b.y) return false;
      }
      return true;
    };
    {
      std::lock_guard lock(m_mutex);
      auto [first, last] = m_contours.equal_range(hash);
      for (auto it = first; it != last; ++it) {
        if (same(it->second)) return it->second.outline.translated(origin);
      }
      // Kept when met a second time: a stroke drawn once pays only the hash.
      constexpr std::size_t mostSeen = 65536;
      if (m_seen.size() >= mostSeen) m_seen.clear();
      firstSight = m_seen.insert(hash).second;
    }
    if (firstSight) {
      return strokeOf(pathOf(std::size_t(to - from),
                             [&](std::size_t i) { return path.elementAt(from + int(i)); }),
                      style);
    }
    const QPainterPath outline =
        strokeOf(pathOf(elements.size(), [&](std::size_t i) { return elements[i]; }), style);
    std::lock_guard lock(m_mutex);
    // A few texts' worth.
    constexpr std::size_t mostKept = 16384;
    if (m_contours.size() >= mostKept) m_contours.clear();
    m_contours.emplace(hash, Contour{style, std::move(elements), outline});
    return outline.translated(origin);
  }

  std::mutex m_mutex;
  std::unordered_multimap<std::size_t, Contour> m_contours;
  std::unordered_set<std::size_t> m_seen;
};

}  // namespace

QPainterPath GraphicsContext::Impl::strokeOutline(const QPainterPath& userPath) const {
  const double width = state.lineWidth;
  if (!(width > 0)) return {};
  // Qt offsets a curve until the squared distance from the line is right
  // to within this fraction: a quarter of the width times it, in path units.
  // A thin line in pixel-sized units needs no better than a hundredth of a
  // pixel, which the rule for wide ones would far exceed.
  const AffineTransform& t = state.transform;
  const double scale = std::max(std::sqrt(std::abs(t.a * t.d - t.b * t.c)), 1e-6);
  const double threshold = std::clamp(std::max(width * 0.005, 0.04 / (width * scale)), 1e-6, 0.05);
  // Dashed strokes are left out: they are short, and their pattern would
  // have to be compared too.
  const bool keepable = state.dashLengths.empty() && userPath.elementCount() >= 64;
  if (keepable) {
    for (const StrokeCacheEntry& entry : strokeCache) {
      if (entry.width == width && entry.cap == state.lineCap && entry.join == state.lineJoin &&
          entry.miterLimit == state.miterLimit && entry.threshold == threshold &&
          samePath(entry.path, userPath)) {
        return entry.outline;
      }
    }
  }
  QPainterPath outline;
  // Many contours (text) are stroked one by one, through what is kept.
  constexpr int fewestContours = 16;
  int contours = 0;
  if (keepable) {
    for (int i = 0; i < userPath.elementCount() && contours < fewestContours; ++i) {
      if (userPath.elementAt(i).type == QPainterPath::MoveToElement) ++contours;
    }
  }
  const StrokeStyle style{width, qtCap(state.lineCap), qtJoin(state.lineJoin),
                          std::max(state.miterLimit, 0.0), threshold};
  if (contours >= fewestContours) {
    outline = ContourStrokes::stroke(userPath, style);
  } else {
    QPainterPath source = userPath;
    if (!state.dashLengths.empty()) {
      source = toQt(fromQt(userPath).dashed(state.dashPhase, state.dashLengths));
    }
    outline = strokeOf(source, style);
    outline.setFillRule(Qt::WindingFill);
  }
  if (keepable) {
    // A few: one annotation's strokes.
    constexpr std::size_t mostKept = 4;
    if (strokeCache.size() >= mostKept) strokeCache.erase(strokeCache.begin());
    strokeCache.push_back(
        {userPath, width, state.lineCap, state.lineJoin, state.miterLimit, threshold, outline});
  }
  return outline;
}

QPainterPath GraphicsContext::Impl::rasterPath(const Path& path, const AffineTransform& toDevice,
                                               FillRule rule) const {
  constexpr double limit = 4194304.0;  // 2^22
  const double height = size.height();
  auto map = [&](Point point) {
    const Point device = point.applying(toDevice);
    // NaN is passed on: Qt then drops the point, as it should.
    const double x = std::isnan(device.x) ? device.x : std::clamp(device.x, -limit, limit);
    const double y = std::isnan(device.y) ? device.y : std::clamp(height - device.y, -limit, limit);
    return QPointF(x, y);
  };
  QPainterPath result;
  result.setFillRule(rule == FillRule::evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  for (const PathElement& element : path.elements()) {
    const Point* p = element.points;
    switch (element.kind) {
      case PathElement::Kind::moveTo:
        result.moveTo(map(p[0]));
        break;
      case PathElement::Kind::lineTo:
        result.lineTo(map(p[0]));
        break;
      case PathElement::Kind::quadCurveTo:
        result.quadTo(map(p[0]), map(p[1]));
        break;
      case PathElement::Kind::curveTo:
        result.cubicTo(map(p[0]), map(p[1]), map(p[2]));
        break;
      case PathElement::Kind::closeSubpath:
        result.closeSubpath();
        break;
    }
  }
  return result;
}

void GraphicsContext::Impl::drawGeometry(const QPainterPath* fill, const QPainterPath* stroke) {
  const QTransform toRaster = userToRaster();
  const double width = state.lineWidth;
  const bool hairline = stroke && width == 0 && !stroke->isEmpty();
  QPainterPath outline;
  if (stroke && width > 0) outline = toRaster.map(strokeOutline(*stroke));
  const bool filling = fill && !fill->isEmpty();
  const bool stroking = hairline || !outline.isEmpty();
  if (!filling && !stroking) return;

  QRectF bounds;
  auto include = [&](const QRectF& more) { bounds = bounds.isNull() ? more : bounds.united(more); };
  if (filling) include(fill->controlPointRect());
  if (hairline) include(toRaster.mapRect(stroke->controlPointRect()).adjusted(-1, -1, 1, 1));
  if (!outline.isEmpty()) include(outline.controlPointRect());
  const QColor fillColor = state.fillColor.toQColor();
  const QColor strokeColor = state.strokeColor.toQColor();
  const Compositing how = compositing();
  if (!hairline) {
    SolidPiece pieces[2];
    std::size_t count = 0;
    if (filling) pieces[count++] = {fill, fillColor};
    if (!outline.isEmpty()) pieces[count++] = {&outline, strokeColor};
    const std::span<const SolidPiece> solid(pieces, count);
    if (how.shadow && how.antialias && raster::SolidFill::does(how.mode)) {
      // The shadow of the shape as it is filled here, then the shape.
      Compositing shapeOnly = how;
      shapeOnly.shadow.reset();
      const Surface& target = surface();
      const QRect clipArea = state.clip.bounds & QRect(target.origin, target.image.size());
      if (target.image.isNull() || clipArea.isEmpty()) return;
      const ShapeCoverage shape = [&](QImage& plane, const QPointF& shift) {
        paintShapeAlpha(plane, shift, solid, how.opacity);
      };
      renderShadow(bounds, {}, how, clipArea, &shape);
      fillDirectly(solid, shapeOnly);
      return;
    }
    if (fillDirectly(solid, how)) return;
  }
  render(
      bounds,
      [&](QPainter& painter) {
        if (filling) painter.fillPath(*fill, fillColor);
        if (!outline.isEmpty()) painter.fillPath(outline, strokeColor);
        if (hairline) {
          QPen pen(strokeColor, 0);
          pen.setCosmetic(true);
          painter.setWorldTransform(toRaster, true);
          painter.strokePath(*stroke, pen);
        }
      },
      how);
}

void GraphicsContext::Impl::paintShapeAlpha(QImage& plane, const QPointF& shift,
                                            std::span<const SolidPiece> pieces, double opacity) {
  uchar* const bits = plane.bits();
  const qsizetype bytesPerLine = plane.bytesPerLine();
  const QRect area(QPoint(0, 0), plane.size());
  bool first = true;
  for (const SolidPiece& piece : pieces) {
    const std::uint32_t alpha = raster::premultipliedSolid(piece.color, opacity) >> 24;
    if (alpha == 0) continue;
    std::uint8_t scaled[256];
    for (std::uint32_t value = 0; value < 256; ++value) {
      scaled[value] = std::uint8_t((value * alpha + 127) / 255);
    }
    const raster::FullRun full = [&](int y, int x, int count) {
      std::uint8_t* row = bits + y * bytesPerLine + x;
      const std::uint32_t a = scaled[255];
      if (first) {
        std::memset(row, int(a), std::size_t(count));
        return;
      }
      for (int i = 0; i < count; ++i) row[i] = std::uint8_t(a + ((row[i] * (255 - a) + 127) / 255));
    };
    raster::PathCoverage(piece.path->translated(shift))
        .rasterize(
            area,
            [&](int y, int x, int count, const std::uint8_t* values) {
              std::uint8_t* row = bits + y * bytesPerLine + x;
              if (first) {
                // The plane is still clear: the alpha is the scaled coverage,
                // whole runs of it at once inside the shape.
                for (int i = 0; i < count;) {
                  const int end = raster::endOfFullRun(values, i, count);
                  if (end > i) {
                    std::memset(row + i, scaled[255], std::size_t(end - i));
                    i = end;
                  } else {
                    row[i] = scaled[values[i]];
                    ++i;
                  }
                }
                return;
              }
              for (int i = 0; i < count; ++i) {
                const std::uint32_t a = scaled[values[i]];
                row[i] = std::uint8_t(a + ((row[i] * (255 - a) + 127) / 255));
              }
            },
            &full);
    first = false;
  }
}

void GraphicsContext::Impl::rasterizeThroughClip(const raster::PathCoverage& coverage,
                                                 const QRect& area, const raster::MaskView& mask,
                                                 const ClippedRow& row) {
  rasterizeThroughClip([&](const QRect& part, const raster::CoverageRow& rows,
                           const raster::FullRun& full) { coverage.rasterize(part, rows, &full); },
                       area, mask, row);
}

std::shared_ptr<const raster::RecordedCoverage> GraphicsContext::Impl::recordedCoverage(
    const QPainterPath& path) const {
  for (const CoverageCacheEntry& entry : coverageCache) {
    if (entry.path == path) return entry.coverage;
  }
  return nullptr;
}

void GraphicsContext::Impl::keepCoverage(const QPainterPath& path,
                                         std::shared_ptr<const raster::RecordedCoverage> coverage) {
  // A few shapes' worth: an annotation's outlines, not a drawing's.
  constexpr std::size_t mostKept = 16;
  constexpr std::size_t mostBytes = std::size_t{8} << 20;
  std::size_t bytes = coverage->bytes();
  for (const CoverageCacheEntry& entry : coverageCache) bytes += entry.coverage->bytes();
  while (!coverageCache.empty() && (coverageCache.size() >= mostKept || bytes > mostBytes)) {
    bytes -= coverageCache.front().coverage->bytes();
    coverageCache.erase(coverageCache.begin());
  }
  if (bytes <= mostBytes) coverageCache.push_back({path, std::move(coverage)});
}

void GraphicsContext::Impl::rasterizeThroughClip(const Rasterizing& rasterize, const QRect& area,
                                                 const raster::MaskView& mask,
                                                 const ClippedRow& row) {
  const auto throughTiles = [&](int y, int x, int count, const std::uint8_t* values) {
    if (!mask.mask) {
      row(y, x, count, values, nullptr);
      return;
    }
    // Through the clip's tiles: none of a hidden one, all of a whole one.
    constexpr int tile = raster::CoverageTiles::size;
    const int maskRow = y - mask.origin.y();
    const std::uint8_t* maskLine = mask.mask->constScanLine(maskRow) - mask.origin.x();
    const int end = x + count;
    for (int from = x; from < end;) {
      const int column = (from - mask.origin.x()) / tile;
      int to = std::min(end, mask.origin.x() + (column + 1) * tile);
      const raster::CoverageTiles::Kind kind = mask.tiles->at(column, maskRow / tile);
      // Whole tiles side by side go as one run.
      while (kind == raster::CoverageTiles::full && to < end &&
             mask.tiles->at((to - mask.origin.x()) / tile, maskRow / tile) ==
                 raster::CoverageTiles::full) {
        to = std::min(end, to + tile);
      }
      if (kind != raster::CoverageTiles::empty) {
        row(y, from, to - from, values ? values + (from - x) : nullptr,
            kind == raster::CoverageTiles::full ? nullptr : maskLine + from);
      }
      from = to;
    }
  };
  const raster::FullRun full = [&](int y, int x, int count) { throughTiles(y, x, count, nullptr); };
  // Around a middle the clip hides, only the pieces about it are worked.
  const QRect hole = raster::hiddenMiddle(mask, area);
  if (hole.width() < 64 || hole.height() < 64) {
    rasterize(area, throughTiles, full);
    return;
  }
  for (const QRect& piece : raster::aroundHole(area, hole)) rasterize(piece, throughTiles, full);
}

bool GraphicsContext::Impl::fillDirectly(std::span<const SolidPiece> pieces,
                                         const Compositing& how) {
  if (!how.antialias || how.shadow || !raster::SolidFill::does(how.mode)) return false;
  Surface& target = surface();
  if (target.image.isNull()) return true;
  const QRect clipArea = state.clip.bounds & QRect(target.origin, target.image.size());
  if (clipArea.isEmpty()) return true;
  const raster::MaskView mask = state.clip.maskView();
  uchar* const bits = target.image.bits();
  const qsizetype bytesPerLine = target.image.bytesPerLine();
  // Shapes are kept as rasterised, for the next fill of the same outline
  // (a text's silhouette, knock-out and glyphs are one outline filled three
  // times), and rasterised in bands on several cores. A large one is kept
  // only when the clip is a rectangle that leaves its columns whole, so that
  // what is replayed is what rasterising it here would give, and when it has
  // many edges a row (text): recording costs about what painting does, and
  // a simple shape is rasterised again for little more.
  constexpr long long mostKeptSmallPixels = 512 * 1024;
  constexpr long long mostKeptPixels = 4096 * 1024;
  for (const SolidPiece& piece : pieces) {
    std::shared_ptr<const raster::RecordedCoverage> recorded = recordedCoverage(*piece.path);
    std::optional<raster::PathCoverage> coverage;
    if (!recorded) coverage.emplace(*piece.path);
    const QRect bounds = recorded ? recorded->area() : coverage->bounds();
    const QRect area = bounds & clipArea;
    if (area.isEmpty()) continue;
    const long long boundsPixels = (long long)bounds.width() * bounds.height();
    const bool small = boundsPixels <= mostKeptSmallPixels && raster::bandCount(area) == 1;
    constexpr long long fewestEdgesPerRow = 8;
    const bool wholeColumns =
        !mask.mask && area.left() == bounds.left() && area.right() == bounds.right() && coverage &&
        (long long)coverage->edgeCount() >= fewestEdgesPerRow * bounds.height();
    if (!recorded && boundsPixels <= mostKeptPixels && (small || wholeColumns) &&
        2 * (long long)area.width() * area.height() >= boundsPixels) {
      recorded = std::make_shared<const raster::RecordedCoverage>(
          raster::RecordedCoverage::inBands(*coverage, bounds));
      keepCoverage(*piece.path, recorded);
    }
    target.willDraw(area);
    const raster::SolidFill fill(raster::premultipliedSolid(piece.color, how.opacity), how.mode);
    const ClippedRow paint = [&](int y, int x, int count, const std::uint8_t* values,
                                 const std::uint8_t* maskValues) {
      auto* row = reinterpret_cast<std::uint32_t*>(bits + (y - target.origin.y()) * bytesPerLine) +
                  (x - target.origin.x());
      fill.paint(row, values, maskValues, count);
    };
    if (recorded) {
      const Rasterizing replay = [&](const QRect& part, const raster::CoverageRow& rows,
                                     const raster::FullRun& full) {
        recorded->replay(part, rows, full);
      };
      raster::forEachBandOf(
          area, [&](const QRect& part) { rasterizeThroughClip(replay, part, mask, paint); });
      continue;
    }
    // Bands of rows apart touch pixels apart.
    raster::forEachBandOf(
        area, [&](const QRect& part) { rasterizeThroughClip(*coverage, part, mask, paint); });
  }
  return true;
}

bool GraphicsContext::Impl::compositeDirectly(const QRect& part, const QImage& pixels,
                                              const QPoint& origin, const Painting& paint,
                                              const Compositing& how) {
  if (!raster::compositesImage(how.mode)) return false;
  Surface& target = surface();
  if (target.image.isNull()) return true;
  const QRect clipArea = state.clip.bounds & QRect(target.origin, target.image.size());
  if (clipArea.isEmpty()) return true;
  if (how.shadow) {
    // The shape is the pixels' alpha put down as QPainter puts an image it
    // does not resample at a fractional position: each pixel shows the one
    // its centre falls in, over the rectangle whose edges are rounded (at
    // an offset of exactly half a pixel, the first column or row is lost).
    const ShapeCoverage shape = [&](QImage& plane, const QPointF& shift) {
      const double left = part.x() + shift.x(), top = part.y() + shift.y();
      const QPoint at(int(std::ceil(left - 0.5)), int(std::ceil(top - 0.5)));
      const QPoint rounded(int(std::floor(left + 0.5)), int(std::floor(top + 0.5)));
      const QRect placed =
          QRect(at, part.size()) & QRect(rounded, part.size()) & QRect(QPoint(0, 0), plane.size());
      const auto alpha = std::uint32_t(std::lround(std::clamp(how.opacity, 0.0, 1.0) * 255));
      for (int y = placed.top(); y <= placed.bottom(); ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(
                             pixels.constScanLine(y - at.y() + part.y() - origin.y())) +
                         (part.x() - origin.x() - at.x());
        raster::scaledAlpha(in + placed.left(), placed.width(), alpha,
                            plane.scanLine(y) + placed.left());
      }
    };
    renderShadow(QRectF(part), paint, how, clipArea, &shape);
  }
  const QRect area = part & clipArea;
  if (area.isEmpty()) return true;
  target.willDraw(area);
  raster::compositeImage(target.image, target.origin, area, pixels, origin, how.mode, how.opacity,
                         state.clip.maskView());
  return true;
}

namespace {

constexpr int gradientTableSize = 1024;

// The unpremultiplied colours of a gradient's table. A drawing paints the
// same few gradients over and over (at one opacity or another), so each
// thread keeps those it made last.
const std::vector<QRgba64>& gradientColors(const QGradientStops& stops) {
  struct Made {
    QGradientStops stops;
    std::vector<QRgba64> colors;
  };
  constexpr std::size_t kept = 8;
  thread_local std::vector<Made> made;
  for (std::size_t i = 0; i < made.size(); ++i) {
    if (made[i].stops == stops) {
      if (i > 0)
        std::rotate(made.begin(), made.begin() + std::ptrdiff_t(i),
                    made.begin() + std::ptrdiff_t(i) + 1);
      return made.front().colors;
    }
  }
  constexpr int tableSize = gradientTableSize;
  std::vector<QRgba64> colors(tableSize);
  // Two stops are spread over the table's places from first to last; more
  // are sampled at the middle of each place, the ends held, as Qt does.
  const bool evenlyPlaced = stops.size() == 2;
  for (int i = 0; i < tableSize; ++i) {
    const double position = evenlyPlaced                   ? double(i) / (tableSize - 1)
                            : i == 0 || i == tableSize - 1 ? (i == 0 ? -1.0 : 2.0)
                                                           : (i + 0.5) / tableSize;
    std::size_t next = 0;
    while (next < std::size_t(stops.size()) && stops[qsizetype(next)].first < position) ++next;
    QColor color;
    if (next == 0) {
      color = stops.first().second;
    } else if (next == std::size_t(stops.size())) {
      color = stops.last().second;
    } else {
      const QGradientStop& a = stops[qsizetype(next - 1)];
      const QGradientStop& b = stops[qsizetype(next)];
      const double span = b.first - a.first;
      const double f = span > 0 ? (position - a.first) / span : 1;
      color =
          QColor::fromRgbF(float(a.second.redF() + (b.second.redF() - a.second.redF()) * f),
                           float(a.second.greenF() + (b.second.greenF() - a.second.greenF()) * f),
                           float(a.second.blueF() + (b.second.blueF() - a.second.blueF()) * f),
                           float(a.second.alphaF() + (b.second.alphaF() - a.second.alphaF()) * f));
    }
    colors[std::size_t(i)] = color.rgba64();
  }
  if (made.size() == kept) made.pop_back();
  made.insert(made.begin(), Made{stops, std::move(colors)});
  return made.front().colors;
}

// Places along the table in 16.16 fixed point, held to where fixed point
// cannot overflow: beyond the ends the colours pad anyway.
std::int64_t fixedPlace(double value) {
  constexpr double limit = double(std::int64_t{1} << 38);
  return std::int64_t(std::isfinite(value) ? std::clamp(value * 65536.0, -limit, limit) : 0.0);
}

}  // namespace

void GraphicsContext::Impl::fillGradient(const QPainterPath& rasterArea, const Gradient& gradient,
                                         const Compositing& how, const GradientPlaces& places) {
  Surface& target = surface();
  if (target.image.isNull()) return;
  const QRect clipArea = state.clip.bounds & QRect(target.origin, target.image.size());
  if (clipArea.isEmpty()) return;
  const raster::PathCoverage coverage(rasterArea);
  const QRect area = coverage.bounds() & clipArea;
  if (area.isEmpty()) return;
  target.willDraw(area);

  // The colours at 1024 places along the gradient, interpolated
  // unpremultiplied (as the gradient's colours blend), then premultiplied
  // at the opacity, as Qt's table.
  constexpr int tableSize = gradientTableSize;
  const std::vector<QRgba64>& colorsAlong = gradientColors(qtStops(gradient));
  const int alpha256 = int(std::lround(std::clamp(how.opacity, 0.0, 1.0) * 256));
  std::vector<std::uint32_t> table(tableSize);
  raster::premultipliedAtOpacity(colorsAlong.data(), tableSize, alpha256, table.data());
  const raster::AlikeEnds alphaEnds = how.mode == QPainter::CompositionMode_DestinationIn
                                          ? raster::alikeAlphaEnds(table.data(), tableSize)
                                          : raster::AlikeEnds{};

  const raster::MaskView mask = state.clip.maskView();
  uchar* const bits = target.image.bits();
  const qsizetype bytesPerLine = target.image.bytesPerLine();
  const bool solidRows = raster::SolidFill::does(how.mode);
  // Bands of rows apart, each with its own buffers.
  const auto fillBand = [&](const QRect& part) {
    std::vector<std::int64_t> at;
    std::vector<std::uint32_t> colors;
    std::vector<std::uint8_t> weights;
    // Where the colour holds along a run inside the area, the run is one colour.
    std::optional<raster::SolidFill> rowFill;
    std::uint32_t rowColor = 0;
    rasterizeThroughClip(
        coverage, part, mask,
        [&](int y, int x, int count, const std::uint8_t* values, const std::uint8_t* maskRow) {
          auto* row =
              reinterpret_cast<std::uint32_t*>(bits + (y - target.origin.y()) * bytesPerLine) +
              (x - target.origin.x());
          at.resize(std::size_t(count));
          const GradientRun run = places(y, x, count, at.data());
          auto colorAt = [&](std::int64_t place) {
            return table[std::size_t(std::clamp<std::int64_t>(place >> 16, 0, tableSize - 1))];
          };
          if (!run.listed && run.step == 0 && !values && solidRows) {
            const std::uint32_t color = colorAt(run.first);
            if (!rowFill || color != rowColor) {
              rowFill.emplace(color, how.mode);
              rowColor = color;
            }
            rowFill->paint(row, nullptr, maskRow, count);
            return;
          }
          if (!run.listed && !values && !maskRow &&
              how.mode == QPainter::CompositionMode_DestinationIn) {
            raster::keepByGradient(row, count, table.data(), tableSize, run.first, run.step,
                                   alphaEnds);
            return;
          }
          colors.resize(std::size_t(count));
          if (run.listed) {
            for (int i = 0; i < count; ++i) colors[std::size_t(i)] = colorAt(at[std::size_t(i)]);
          } else {
            std::int64_t place = run.first;
            for (int i = 0; i < count; ++i, place += run.step) {
              colors[std::size_t(i)] = colorAt(place);
            }
          }
          bool whole = !values && !maskRow;
          if (!whole) {
            weights.resize(std::size_t(count));
            whole = true;
            for (int i = 0; i < count; ++i) {
              std::uint32_t weight = values ? values[i] : 255;
              if (maskRow) weight = (weight * maskRow[i] + 127) / 255;
              weights[std::size_t(i)] = std::uint8_t(weight);
              whole &= weight == 255;
            }
          }
          raster::compositePixels(row, colors.data(), whole ? nullptr : weights.data(), count,
                                  how.mode);
        });
  };
  raster::forEachBandOf(area, fillBand);
}

void GraphicsContext::Impl::fillLinearGradient(const QPainterPath& rasterArea,
                                               const Gradient& gradient, QPointF start, QPointF end,
                                               const QTransform& fromRaster,
                                               const Compositing& how) {
  // t along the axis at each pixel's centre, which moves by a fixed step
  // from one pixel of a row to the next.
  const double axisX = end.x() - start.x(), axisY = end.y() - start.y();
  const double length = axisX * axisX + axisY * axisY;
  auto along = [&](double x, double y) {
    const QPointF user = fromRaster.map(QPointF(x, y));
    return ((user.x() - start.x()) * axisX + (user.y() - start.y()) * axisY) / length;
  };
  constexpr int last = gradientTableSize - 1;
  fillGradient(rasterArea, gradient, how, [&](int y, int x, int, std::int64_t*) {
    const double first = along(x + 0.5, y + 0.5);
    const double step = along(x + 1.5, y + 0.5) - first;
    // The first pixel's place rounded by the half.
    const std::int64_t place = fixedPlace(first * last + 0.5);
    const std::int64_t placeStep = fixedPlace(step * last);
    return GradientRun{place, placeStep, false};
  });
}

void GraphicsContext::Impl::fillConcentricGradient(const QPainterPath& rasterArea,
                                                   const Gradient& gradient, QPointF center,
                                                   double startRadius, double endRadius,
                                                   const QTransform& fromRaster,
                                                   const Compositing& how) {
  // t is how far a pixel's centre lies from the start circle toward the
  // end one; the centre moves by a fixed step in user space along a row.
  const double scale = (gradientTableSize - 1) / (endRadius - startRadius);
  const double stepX = fromRaster.m11(), stepY = fromRaster.m12();
  fillGradient(rasterArea, gradient, how, [&](int y, int x, int count, std::int64_t* places) {
    const QPointF first = fromRaster.map(QPointF(x + 0.5, y + 0.5));
    double dx = first.x() - center.x(), dy = first.y() - center.y();
    for (int i = 0; i < count; ++i, dx += stepX, dy += stepY) {
      places[i] = fixedPlace((std::sqrt(dx * dx + dy * dy) - startRadius) * scale + 0.5);
    }
    return GradientRun{0, 0, true};
  });
}

void GraphicsContext::fillPath(const Path& path, FillRule rule) {
  const QPainterPath fill = m_impl->rasterPath(path, m_impl->state.transform, rule);
  m_impl->drawGeometry(&fill, nullptr);
}

void GraphicsContext::strokePath(const Path& path) {
  const QPainterPath stroke = toQt(path);
  m_impl->drawGeometry(nullptr, &stroke);
}

QPainterPath GraphicsContext::Impl::reachablePart(const QPainterPath& userPath,
                                                  double userMargin) const {
  // A simple shape is drawn whole: only text has subpaths enough to pay.
  constexpr int fewestSubpaths = 64;
  const int count = userPath.elementCount();
  if (count < fewestSubpaths) return userPath;
  // Only where nothing drawn leaves a pixel as it was: not where the modes
  // clear or replace what the shape does not cover.
  switch (state.blendMode) {
    case BlendMode::clear:
    case BlendMode::copy:
    case BlendMode::sourceIn:
    case BlendMode::sourceOut:
    case BlendMode::destinationIn:
    case BlendMode::destinationAtop:
      return userPath;
    default:
      break;
  }
  const Surface& target = layers.empty() ? base : layers.back().surface;
  QRect reach = state.clip.bounds;
  if (!target.image.isNull()) reach &= QRect(target.origin, target.image.size());
  if (reach.isEmpty()) return userPath;
  // Antialiasing reaches a pixel further; a shadow as far as it casts.
  double rasterMargin = 2;
  if (state.shadow) {
    rasterMargin += std::abs(state.shadow->offset.width) + std::abs(state.shadow->offset.height) +
                    4 * std::max(state.shadow->blur, 0.0);
  }
  if (!std::isfinite(rasterMargin) || !std::isfinite(userMargin) || userMargin < 0) return userPath;
  bool invertible = false;
  const QTransform toUser = userToRaster().inverted(&invertible);
  if (!invertible) return userPath;
  const QRectF rasterReach =
      QRectF(reach).adjusted(-rasterMargin, -rasterMargin, rasterMargin, rasterMargin);
  const QRectF userReach =
      toUser.mapRect(rasterReach).adjusted(-userMargin, -userMargin, userMargin, userMargin);
  if (!userReach.isValid()) return userPath;

  // Subpaths by their control points, which hold their curves.
  QPainterPath kept;
  kept.setFillRule(userPath.fillRule());
  bool dropped = false;
  int subpaths = 0;
  for (int from = 0; from < count;) {
    int to = from + 1;
    while (to < count && userPath.elementAt(to).type != QPainterPath::MoveToElement) ++to;
    ++subpaths;
    double left = std::numeric_limits<double>::infinity(), top = left;
    double right = -left, bottom = -left;
    for (int i = from; i < to; ++i) {
      const QPainterPath::Element e = userPath.elementAt(i);
      left = std::min(left, e.x);
      right = std::max(right, e.x);
      top = std::min(top, e.y);
      bottom = std::max(bottom, e.y);
    }
    // Points that are not numbers are passed over, as filling leaves them out.
    const bool outside = right < userReach.left() || left > userReach.right() ||
                         bottom < userReach.top() || top > userReach.bottom();
    if (outside) {
      dropped = true;
    } else {
      for (int i = from; i < to; ++i) {
        const QPainterPath::Element e = userPath.elementAt(i);
        switch (e.type) {
          case QPainterPath::MoveToElement:
            kept.moveTo(e.x, e.y);
            break;
          case QPainterPath::LineToElement:
            kept.lineTo(e.x, e.y);
            break;
          case QPainterPath::CurveToElement:
            if (i + 2 < to) {
              const QPainterPath::Element c2 = userPath.elementAt(i + 1);
              const QPainterPath::Element end = userPath.elementAt(i + 2);
              kept.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            }
            i += 2;
            break;
          case QPainterPath::CurveToDataElement:
            break;
        }
      }
    }
    from = to;
  }
  if (!dropped || subpaths < fewestSubpaths / 4) return userPath;
  return kept;
}

void GraphicsContext::fillPath(const QPainterPath& path, FillRule rule) {
  QPainterPath fill = m_impl->userToRaster().map(m_impl->reachablePart(path, 0));
  fill.setFillRule(rule == FillRule::evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  m_impl->drawGeometry(&fill, nullptr);
}

void GraphicsContext::strokePath(const QPainterPath& path) {
  // The outline reaches half the width beyond the path, and a miter join
  // up to the miter limit times that.
  // A dash pattern runs on from one subpath into the next: dashed strokes
  // are drawn whole.
  const GraphicsState& state = m_impl->state;
  const double reach =
      state.lineWidth * std::max(1.0, state.lineJoin == LineJoin::miter ? state.miterLimit : 1.0);
  const QPainterPath stroke = state.dashLengths.empty() ? m_impl->reachablePart(path, reach) : path;
  m_impl->drawGeometry(nullptr, &stroke);
}

void GraphicsContext::fill(const Rect& rect) {
  fillPath(Path::rect(rect));
}

void GraphicsContext::fill(std::span<const Rect> rects) {
  Path path;
  path.addRects(rects);
  fillPath(path);
}

void GraphicsContext::stroke(const Rect& rect) {
  strokePath(Path::rect(rect));
}

void GraphicsContext::fillEllipse(const Rect& rect) {
  fillPath(Path::ellipse(rect));
}

void GraphicsContext::strokeEllipse(const Rect& rect) {
  strokePath(Path::ellipse(rect));
}

void GraphicsContext::strokeLineSegments(std::span<const Point> points) {
  Path path;
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    path.moveTo(points[i]);
    path.addLineTo(points[i + 1]);
  }
  strokePath(path);
}

void GraphicsContext::clear(const Rect& rect) {
  if (rect.isEmpty()) return;
  const QPainterPath area =
      m_impl->rasterPath(Path::rect(rect), m_impl->state.transform, FillRule::winding);
  Compositing how;
  how.mode = QPainter::CompositionMode_Clear;
  how.antialias = m_impl->state.antialias;
  m_impl->render(
      area.controlPointRect(), [&](QPainter& painter) { painter.fillPath(area, Qt::black); }, how);
}

void GraphicsContext::drawLinearGradient(const Gradient& gradient, Point start, Point end,
                                         GradientExtension extension) {
  Impl& impl = *m_impl;
  if (gradient.stops.empty() || !std::isfinite(start.x) || !std::isfinite(start.y) ||
      !std::isfinite(end.x) || !std::isfinite(end.y) || start == end) {
    return;
  }
  const QTransform toRaster = impl.userToRaster();
  bool invertible = false;
  const QTransform fromRaster = toRaster.inverted(&invertible);
  if (!invertible) return;
  const Compositing how = impl.compositing();
  QRect clipArea = impl.state.clip.bounds & QRect(QPoint(0, 0), impl.size);
  // Destination-in keeps nothing where a layer is still transparent.
  if (how.mode == QPainter::CompositionMode_DestinationIn && !impl.layers.empty()) {
    clipArea &= impl.surface().drawn;
  }
  if (clipArea.isEmpty()) return;

  // The clip's box in user space, less the sides the extension leaves bare.
  QPolygonF region = fromRaster.map(QPolygonF(QRectF(clipArea)));
  if (!region.isEmpty() && region.first() == region.last()) region.removeLast();
  const QPointF axis(end.x - start.x, end.y - start.y);
  if (!includes(extension, GradientExtension::beforeStart)) {
    region = cutByHalfPlane(region, toQt(start), axis);
  }
  if (!includes(extension, GradientExtension::afterEnd))
    region = cutByHalfPlane(region, toQt(end), -axis);
  if (region.size() < 3) return;

  QPainterPath area;
  area.addPolygon(region);
  area.closeSubpath();
  // Qt paints a large upright rectangle of gradient quickly, on several
  // threads; a smaller one is painted here, where waking Qt's threads would
  // cost more than they save, above all when other drawings are on the
  // cores. So is a region cut at a slant by the ends, as Qt's rasteriser
  // would labour over its slanted edges, a gradient whose colour holds along
  // the rows, one colour a row, and one under a soft clip, which Qt would
  // paint over the clip's edge and then have mixed back.
  const QPainterPath rasterArea = toRaster.map(area);
  const std::optional<QRect> box =
      region.size() == 4 ? raster::wholePixelRectangle(rasterArea) : std::nullopt;
  constexpr qint64 largeForQt = qint64{1} << 20;
  const bool largeUpright = box && qint64(box->width()) * box->height() >= largeForQt;
  const double acrossRows = fromRaster.m11() * axis.x() + fromRaster.m12() * axis.y();
  const bool alikeAlongRows =
      std::abs(acrossRows) <= 1e-12 * (std::abs(axis.x()) + std::abs(axis.y()));
  const bool coversClip = !impl.state.clip.mask && box && *box == clipArea;
  const bool destinationIn = how.mode == QPainter::CompositionMode_DestinationIn;
  if (paintsGradientHere(how, coversClip) &&
      (destinationIn || !largeUpright || alikeAlongRows || impl.state.clip.mask)) {
    impl.fillLinearGradient(rasterArea, gradient, toQt(start), toQt(end), fromRaster, how);
    return;
  }
  QLinearGradient linear(toQt(start), toQt(end));
  prepare(linear, gradient);
  impl.render(
      toRaster.mapRect(area.controlPointRect()),
      [&](QPainter& painter) {
        painter.setWorldTransform(toRaster, true);
        painter.fillPath(area, QBrush(linear));
      },
      impl.compositing());
}

void GraphicsContext::drawRadialGradient(const Gradient& gradient, Point startCenter,
                                         double startRadius, Point endCenter, double endRadius,
                                         GradientExtension extension) {
  Impl& impl = *m_impl;
  if (gradient.stops.empty() || !std::isfinite(startCenter.x) || !std::isfinite(startCenter.y) ||
      !std::isfinite(endCenter.x) || !std::isfinite(endCenter.y) || !std::isfinite(startRadius) ||
      !std::isfinite(endRadius) || startRadius < 0 || endRadius < 0 ||
      (startRadius == 0 && endRadius == 0)) {
    return;
  }
  const QTransform toRaster = impl.userToRaster();
  bool invertible = false;
  const QTransform fromRaster = toRaster.inverted(&invertible);
  if (!invertible) return;
  const QRect clipArea = impl.state.clip.bounds & QRect(QPoint(0, 0), impl.size);
  if (clipArea.isEmpty()) return;

  const QPointF c0 = toQt(startCenter), c1 = toQt(endCenter);
  // Which circle bounds the painted area and which one is cut out depends on
  // whether the gradient grows or shrinks from start to end.
  const bool growing = startRadius <= endRadius;
  const bool boundedOutside =
      !includes(extension, growing ? GradientExtension::afterEnd : GradientExtension::beforeStart);
  const bool holeInside =
      !includes(extension, growing ? GradientExtension::beforeStart : GradientExtension::afterEnd);
  QPainterPath area;
  if (boundedOutside) {
    area = circlesHull(c0, startRadius, c1, endRadius);
  } else {
    area.addPolygon(fromRaster.map(QPolygonF(QRectF(clipArea))));
    area.closeSubpath();
  }
  const QPointF innerCenter = growing ? c0 : c1;
  const double innerRadius = growing ? startRadius : endRadius;
  if (holeInside && innerRadius > 0) {
    QPainterPath hole;
    hole.addEllipse(innerCenter, innerRadius, innerRadius);
    area = area.subtracted(hole);
  }
  if (area.isEmpty()) return;

  const Compositing how = impl.compositing();
  // Circles about one centre are painted here, in bands: one radius from
  // the centre to each pixel.
  if (c0 == c1 && startRadius != endRadius && paintsGradientHere(how)) {
    impl.fillConcentricGradient(toRaster.map(area), gradient, c0, startRadius, endRadius,
                                fromRaster, how);
    return;
  }
  QRadialGradient radial(c1, endRadius, c0, startRadius);
  prepare(radial, gradient);
  impl.render(
      toRaster.mapRect(area.controlPointRect()),
      [&](QPainter& painter) {
        painter.setWorldTransform(toRaster, true);
        painter.fillPath(area, QBrush(radial));
      },
      how);
}

void GraphicsContext::drawImage(const Rect& rect, const QImage& image) {
  Impl& impl = *m_impl;
  if (rect.isEmpty() || image.isNull()) return;
  QImage source = image;
  QTransform imageToRaster = raster::imageToUser(rect, image.size()) * impl.userToRaster();
  reduceForDrawing(source, imageToRaster, impl.state.interpolation);
  const QRectF bounds = imageToRaster.mapRect(QRectF(QPointF(0, 0), QSizeF(source.size())));
  Compositing how = impl.compositing();
  const auto paint = [&](QPainter& painter) {
    painter.setWorldTransform(imageToRaster, true);
    painter.drawImage(QPointF(0, 0), source);
  };
  // Pixels that land one on one (a flip, a whole-pixel shift) are copied, not
  // resampled, so they come out exact.
  if (pixelAligned(imageToRaster)) {
    how.smooth = false;
    const bool upright = imageToRaster.m11() == 1 && imageToRaster.m22() == 1;
    const QImage::Format format = source.format();
    if (upright &&
        (format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32)) {
      const QPoint origin(int(std::lround(imageToRaster.dx())),
                          int(std::lround(imageToRaster.dy())));
      if (impl.compositeDirectly(QRect(origin, source.size()), source, origin, paint, how)) return;
    }
  }
  impl.render(bounds, paint, how);
}

void GraphicsContext::drawTiledImage(const Rect& tile, const QImage& image) {
  Impl& impl = *m_impl;
  if (tile.isEmpty() || image.isNull()) return;
  const QRect clipArea = impl.state.clip.bounds & QRect(QPoint(0, 0), impl.size);
  if (clipArea.isEmpty()) return;
  QBrush brush(image);
  brush.setTransform(raster::imageToUser(tile, image.size()) * impl.userToRaster());
  impl.render(
      QRectF(clipArea), [&](QPainter& painter) { painter.fillRect(clipArea, brush); },
      impl.compositing());
}

}  // namespace quillmark
