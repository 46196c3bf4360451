#include "platform/graphics/GraphicsContext.h"

#include "platform/geometry/QtGeometry.h"
#include "platform/graphics/GraphicsContextImpl.h"
#include "platform/graphics/ImageScaling.h"
#include "platform/graphics/ParallelBands.h"
#include "platform/graphics/PathCoverage.h"
#include "platform/graphics/RasterOperations.h"

#include <QColorSpace>
#include <QPainterPath>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quillmark {

Surface& GraphicsContext::Impl::surface() {
  if (!layers.empty()) return layers.back().surface;
  if (beforeDrawing) std::exchange(beforeDrawing, {})();
  return base;
}

QTransform GraphicsContext::Impl::deviceToRaster() const {
  return {1, 0, 0, -1, 0, static_cast<double>(size.height())};
}

QTransform GraphicsContext::Impl::userToRaster() const {
  return toQt(state.transform) * deviceToRaster();
}

Compositing GraphicsContext::Impl::compositing() const {
  Compositing how;
  how.mode = raster::compositionMode(state.blendMode);
  how.opacity = state.alpha;
  how.antialias = state.antialias;
  how.smooth = state.interpolation != InterpolationQuality::none;
  how.shadow = state.shadow;
  return how;
}

void GraphicsContext::Impl::intersectClip(const QPainterPath& rasterPath) {
  ClipState& clip = state.clip;
  if (clip.bounds.isEmpty()) return;
  if (const std::optional<QRect> rect = raster::wholePixelRectangle(rasterPath)) {
    const QRect area = clip.bounds & *rect;
    if (area.isEmpty()) {
      clip = {};
    } else if (area != clip.bounds) {
      if (clip.mask) {
        clip.setMask(clip.mask->copy(area.translated(-clip.bounds.topLeft())));
      }
      clip.bounds = area;
    }
    return;
  }
  const QRect area = raster::coveringRect(rasterPath.controlPointRect()) & clip.bounds;
  if (area.isEmpty()) {
    clip = {};
    return;
  }
  for (auto entry = clipCache.begin(); entry != clipCache.end(); ++entry) {
    if (entry->antialias == state.antialias && entry->before.bounds == clip.bounds &&
        entry->before.mask == clip.mask && entry->path == rasterPath) {
      clip = entry->after;
      // Kept the longest now.
      std::rotate(entry, entry + 1, clipCache.end());
      return;
    }
  }
  bool cleared = false;
  QImage mask = raster::scratchImage(area.size(), QImage::Format_Alpha8,
                                     state.antialias ? &cleared : nullptr);
  if (mask.isNull()) {
    clip = {};
    return;
  }
  if (state.antialias) {
    // Every row is written whole: the coverage where the path has any, 0
    // around it (and in the rows it leaves out).
    uchar* const bits = mask.bits();
    const qsizetype bytesPerLine = mask.bytesPerLine();
    const int width = area.width();
    const raster::PathCoverage coverage(rasterPath);
    // Bands of rows apart, each written on its own.
    const auto writeBand = [&](const QRect& part) {
      // The row being written and the first of its columns not yet written.
      int row = part.top() - 1;
      int column = width;
      auto clear = [&](int y, int from, int to) {
        if (!cleared && to > from) {
          std::memset(bits + (y - area.y()) * bytesPerLine + from, 0, std::size_t(to - from));
        }
      };
      // Up to column `x` of row `y`, clearing what lies between.
      auto reach = [&](int y, int x) {
        if (y != row) {
          if (row >= part.top()) clear(row, column, width);
          for (int skipped = row + 1; skipped < y; ++skipped) clear(skipped, 0, width);
          row = y;
          column = 0;
        }
        clear(y, column, x - area.x());
        column = x - area.x();
      };
      const raster::FullRun full = [&](int y, int x, int count) {
        reach(y, x);
        std::memset(bits + (y - area.y()) * bytesPerLine + column, 255, std::size_t(count));
        column += count;
      };
      coverage.rasterize(
          part,
          [&](int y, int x, int count, const std::uint8_t* values) {
            reach(y, x);
            std::memcpy(bits + (y - area.y()) * bytesPerLine + column, values, std::size_t(count));
            column += count;
          },
          &full);
      reach(part.bottom() + 1, area.x());
    };
    raster::forEachBandOf(area, writeBand);
  } else {
    QPainter painter(&mask);
    painter.translate(-area.x(), -area.y());
    painter.fillPath(rasterPath, Qt::black);
  }
  ClipCacheEntry entry{rasterPath, state.antialias, clip, {}};
  intersectClipMask(area, std::move(mask));
  entry.after = clip;
  // Enough for a clip made over another and one made again after a
  // restore (a drawing's outline, clipped to pass after pass); each holds
  // its masks.
  constexpr std::size_t cached = 4;
  if (clipCache.size() == cached) clipCache.erase(clipCache.begin());
  clipCache.push_back(std::move(entry));
}

void GraphicsContext::Impl::intersectClipMask(const QRect& area, QImage mask) {
  ClipState& clip = state.clip;
  if (clip.mask) {
    raster::multiplyCoverage(mask, clip.maskView(), clip.bounds.topLeft() - area.topLeft());
  }
  clip.bounds = area;
  clip.setMask(std::move(mask));
}

void ClipState::setMask(QImage coverage) {
  tiles = std::make_shared<const raster::CoverageTiles>(raster::CoverageTiles::of(coverage));
  mask = std::make_shared<const QImage>(std::move(coverage));
}

Expected<void, BitmapError> GraphicsContext::checkSize(std::int64_t width, std::int64_t height,
                                                       const BitmapLimits& limits) {
  if (width < 1 || height < 1 || width > limits.maximumSide || height > limits.maximumSide) {
    return unexpected(BitmapError::invalidSize);
  }
  // Both sides are at most an int, so the product fits in 64 bits.
  if (width * height > limits.maximumPixels) return unexpected(BitmapError::tooManyPixels);
  return {};
}

Expected<GraphicsContext, BitmapError> GraphicsContext::create(int width, int height,
                                                               const BitmapLimits& limits) {
  if (Expected<void, BitmapError> size = checkSize(width, height, limits); !size) {
    return unexpected(size.error());
  }
  QImage image =
      raster::transparentImage(QSize(width, height), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return unexpected(BitmapError::allocationFailed);
  image.setColorSpace(QColorSpace::SRgb);
  return GraphicsContext(std::move(image));
}

namespace {

// A bitmap shared with others gets pixels of its own before the first
// drawing would copy them: at once, on several cores, into memory that
// large bitmaps released before.
QImage ownCopy(const QImage& image) {
  bool cleared = false;  // every pixel is written
  QImage copy = raster::scratchImage(image.size(), image.format(), &cleared);
  if (copy.isNull()) return image;
  const qsizetype bytes = std::min(image.bytesPerLine(), copy.bytesPerLine());
  uchar* const target = copy.bits();
  raster::forEachBandOf(QRect(QPoint(0, 0), image.size()), [&](const QRect& part) {
    for (int y = part.top(); y <= part.bottom(); ++y) {
      uchar* const to = target + y * copy.bytesPerLine();
      const uchar* const from = image.constScanLine(y);
      // Written past the cache, which the copy would only fill with rows
      // that drawing reaches much later, if at all.
      if ((reinterpret_cast<std::uintptr_t>(to) & 15) == 0) {
        const qsizetype whole = bytes / 16 * 16;
        for (qsizetype i = 0; i < whole; i += 16) {
          _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
        }
        std::memcpy(to + whole, from + whole, std::size_t(bytes - whole));
      } else {
        std::memcpy(to, from, std::size_t(bytes));
      }
    }
    _mm_sfence();
  });
  copy.setColorSpace(image.colorSpace());
  copy.setDevicePixelRatio(image.devicePixelRatio());
  return copy;
}

}  // namespace

GraphicsContext::GraphicsContext(QImage image) : m_impl(std::make_unique<Impl>()) {
  if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied) {
    image = convertedImage(image, QImage::Format_ARGB32_Premultiplied);
  } else if (!image.isNull() && !image.isDetached()) {
    image = ownCopy(image);
  }
  m_impl->base.image = std::move(image);
  m_impl->size = m_impl->base.image.size();
  m_impl->base.cleared = QRect(QPoint(0, 0), m_impl->base.image.size());
  m_impl->state.clip.bounds = QRect(QPoint(0, 0), m_impl->base.image.size());
}

GraphicsContext::GraphicsContext(GraphicsContext&&) noexcept = default;
GraphicsContext& GraphicsContext::operator=(GraphicsContext&&) noexcept = default;
GraphicsContext::~GraphicsContext() = default;

int GraphicsContext::width() const {
  return m_impl->size.width();
}

int GraphicsContext::height() const {
  return m_impl->size.height();
}

const QImage& GraphicsContext::image() const {
  return m_impl->base.image;
}

QImage GraphicsContext::makeImage() const {
  // Shared until the next drawing, whose painter detaches the bitmap.
  return m_impl->base.image;
}

void GraphicsContext::saveGState() {
  m_impl->saved.push_back(m_impl->state);
}

void GraphicsContext::restoreGState() {
  const std::size_t floor = m_impl->layers.empty() ? 0 : m_impl->layers.back().savedDepth;
  if (m_impl->saved.size() <= floor) return;
  m_impl->state = std::move(m_impl->saved.back());
  m_impl->saved.pop_back();
}

void GraphicsContext::translateBy(double tx, double ty) {
  concatenate(AffineTransform::translation(tx, ty));
}

void GraphicsContext::scaleBy(double sx, double sy) {
  concatenate(AffineTransform::scale(sx, sy));
}

void GraphicsContext::rotateBy(double radians) {
  concatenate(AffineTransform::rotation(radians));
}

void GraphicsContext::concatenate(const AffineTransform& transform) {
  m_impl->state.transform = transform.concatenating(m_impl->state.transform);
}

AffineTransform GraphicsContext::currentTransform() const {
  return m_impl->state.transform;
}

Point GraphicsContext::convertToDeviceSpace(Point point) const {
  return point.applying(m_impl->state.transform);
}

Size GraphicsContext::convertToDeviceSpace(Size size) const {
  return size.applying(m_impl->state.transform);
}

Rect GraphicsContext::convertToDeviceSpace(const Rect& rect) const {
  return rect.applying(m_impl->state.transform);
}

Point GraphicsContext::convertToUserSpace(Point point) const {
  return point.applying(m_impl->state.transform.inverted());
}

Size GraphicsContext::convertToUserSpace(Size size) const {
  return size.applying(m_impl->state.transform.inverted());
}

Rect GraphicsContext::convertToUserSpace(const Rect& rect) const {
  return rect.applying(m_impl->state.transform.inverted());
}

void GraphicsContext::setFillColor(const Color& color) {
  m_impl->state.fillColor = color;
}

void GraphicsContext::setStrokeColor(const Color& color) {
  m_impl->state.strokeColor = color;
}

Color GraphicsContext::fillColor() const {
  return m_impl->state.fillColor;
}

Color GraphicsContext::strokeColor() const {
  return m_impl->state.strokeColor;
}

void GraphicsContext::setLineWidth(double width) {
  if (std::isfinite(width)) m_impl->state.lineWidth = width;
}

void GraphicsContext::setLineCap(LineCap cap) {
  m_impl->state.lineCap = cap;
}

void GraphicsContext::setLineJoin(LineJoin join) {
  m_impl->state.lineJoin = join;
}

void GraphicsContext::setMiterLimit(double limit) {
  if (std::isfinite(limit)) m_impl->state.miterLimit = limit;
}

void GraphicsContext::setLineDash(double phase, std::span<const double> lengths) {
  m_impl->state.dashPhase = std::isfinite(phase) ? phase : 0;
  m_impl->state.dashLengths.assign(lengths.begin(), lengths.end());
}

double GraphicsContext::lineWidth() const {
  return m_impl->state.lineWidth;
}

LineCap GraphicsContext::lineCap() const {
  return m_impl->state.lineCap;
}

LineJoin GraphicsContext::lineJoin() const {
  return m_impl->state.lineJoin;
}

double GraphicsContext::miterLimit() const {
  return m_impl->state.miterLimit;
}

double GraphicsContext::lineDashPhase() const {
  return m_impl->state.dashPhase;
}

std::vector<double> GraphicsContext::lineDashLengths() const {
  return m_impl->state.dashLengths;
}

void GraphicsContext::setAlpha(double alpha) {
  m_impl->state.alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 0;
}

double GraphicsContext::alpha() const {
  return m_impl->state.alpha;
}

void GraphicsContext::setBlendMode(BlendMode mode) {
  m_impl->state.blendMode = mode;
}

BlendMode GraphicsContext::blendMode() const {
  return m_impl->state.blendMode;
}

void GraphicsContext::setShadow(Size offset, double blur) {
  setShadow(offset, blur, Shadow{}.color);
}

void GraphicsContext::setShadow(Size offset, double blur, std::optional<Color> color) {
  if (!color || !(color->a > 0) || !std::isfinite(offset.width) || !std::isfinite(offset.height) ||
      !std::isfinite(blur)) {
    m_impl->state.shadow.reset();
    return;
  }
  m_impl->state.shadow = Shadow{offset, std::max(blur, 0.0), *color};
}

void GraphicsContext::clearShadow() {
  m_impl->state.shadow.reset();
}

std::optional<Shadow> GraphicsContext::shadow() const {
  return m_impl->state.shadow;
}

void GraphicsContext::setInterpolationQuality(InterpolationQuality quality) {
  m_impl->state.interpolation = quality;
}

InterpolationQuality GraphicsContext::interpolationQuality() const {
  return m_impl->state.interpolation;
}

void GraphicsContext::setShouldAntialias(bool antialias) {
  m_impl->state.antialias = antialias;
}

bool GraphicsContext::shouldAntialias() const {
  return m_impl->state.antialias;
}

void GraphicsContext::beginPath() {
  m_impl->devicePath = Path();
}

void GraphicsContext::moveTo(Point point) {
  m_impl->devicePath.moveTo(convertToDeviceSpace(point));
}

void GraphicsContext::addLineTo(Point point) {
  m_impl->devicePath.addLineTo(convertToDeviceSpace(point));
}

void GraphicsContext::addQuadCurveTo(Point control, Point end) {
  m_impl->devicePath.addQuadCurveTo(convertToDeviceSpace(control), convertToDeviceSpace(end));
}

void GraphicsContext::addCurveTo(Point control1, Point control2, Point end) {
  m_impl->devicePath.addCurveTo(convertToDeviceSpace(control1), convertToDeviceSpace(control2),
                                convertToDeviceSpace(end));
}

void GraphicsContext::addArc(Point center, double radius, double startAngle, double endAngle,
                             ArcDirection direction) {
  // Built in user space, where the angles and the sense are meant, then mapped.
  Path arc;
  if (const std::optional<Point> current = currentPointOfPath()) arc.moveTo(*current);
  arc.addArc(center, radius, startAngle, endAngle, direction);
  const bool continues = currentPointOfPath().has_value();
  Path mapped = arc.applying(m_impl->state.transform);
  const auto& elements = mapped.elements();
  for (std::size_t i = continues ? 1 : 0; i < elements.size(); ++i) {
    const PathElement& element = elements[i];
    switch (element.kind) {
      case PathElement::Kind::moveTo:
        m_impl->devicePath.moveTo(element.points[0]);
        break;
      case PathElement::Kind::lineTo:
        m_impl->devicePath.addLineTo(element.points[0]);
        break;
      case PathElement::Kind::quadCurveTo:
        m_impl->devicePath.addQuadCurveTo(element.points[0], element.points[1]);
        break;
      case PathElement::Kind::curveTo:
        m_impl->devicePath.addCurveTo(element.points[0], element.points[1], element.points[2]);
        break;
      case PathElement::Kind::closeSubpath:
        m_impl->devicePath.closeSubpath();
        break;
    }
  }
}

void GraphicsContext::addArc(Point tangent1End, Point tangent2End, double radius) {
  const std::optional<Point> current = currentPointOfPath();
  if (!current) {
    moveTo(tangent1End);
    return;
  }
  Path arc;
  arc.moveTo(*current);
  arc.addArc(tangent1End, tangent2End, radius);
  const Path mapped = arc.applying(m_impl->state.transform);
  const auto& elements = mapped.elements();
  for (std::size_t i = 1; i < elements.size(); ++i) {
    const PathElement& element = elements[i];
    if (element.kind == PathElement::Kind::lineTo) {
      m_impl->devicePath.addLineTo(element.points[0]);
    } else if (element.kind == PathElement::Kind::curveTo) {
      m_impl->devicePath.addCurveTo(element.points[0], element.points[1], element.points[2]);
    }
  }
}

void GraphicsContext::addRect(const Rect& rect) {
  m_impl->devicePath.addPath(Path::rect(rect), m_impl->state.transform);
}

void GraphicsContext::addEllipse(const Rect& rect) {
  m_impl->devicePath.addPath(Path::ellipse(rect), m_impl->state.transform);
}

void GraphicsContext::addPath(const Path& path) {
  m_impl->devicePath.addPath(path, m_impl->state.transform);
}

void GraphicsContext::closePath() {
  m_impl->devicePath.closeSubpath();
}

bool GraphicsContext::isPathEmpty() const {
  return m_impl->devicePath.isEmpty();
}

Rect GraphicsContext::pathBoundingBox() const {
  return path().boundingBox();
}

std::optional<Point> GraphicsContext::currentPointOfPath() const {
  const std::optional<Point> device = m_impl->devicePath.currentPoint();
  if (!device) return std::nullopt;
  return convertToUserSpace(*device);
}

Path GraphicsContext::path() const {
  return m_impl->devicePath.applying(m_impl->state.transform.inverted());
}

void GraphicsContext::fillPath(FillRule rule) {
  drawPath(rule == FillRule::evenOdd ? PathDrawingMode::evenOddFill : PathDrawingMode::fill);
}

void GraphicsContext::strokePath() {
  drawPath(PathDrawingMode::stroke);
}

void GraphicsContext::drawPath(PathDrawingMode mode) {
  const Path device = std::move(m_impl->devicePath);
  beginPath();
  const bool evenOdd =
      mode == PathDrawingMode::evenOddFill || mode == PathDrawingMode::evenOddFillStroke;
  const bool fill = mode != PathDrawingMode::stroke;
  const bool stroke = mode == PathDrawingMode::stroke || mode == PathDrawingMode::fillStroke ||
                      mode == PathDrawingMode::evenOddFillStroke;
  // The fill needs no round trip through user space; the stroke does, as
  // its width and dashes are measured there.
  const QPainterPath fillGeometry =
      fill ? m_impl->rasterPath(device, AffineTransform::identity(),
                                evenOdd ? FillRule::evenOdd : FillRule::winding)
           : QPainterPath();
  const QPainterPath strokeGeometry =
      stroke ? toQt(device.applying(m_impl->state.transform.inverted())) : QPainterPath();
  m_impl->drawGeometry(fill ? &fillGeometry : nullptr, stroke ? &strokeGeometry : nullptr);
}

void GraphicsContext::clip(FillRule rule) {
  const Path device = std::move(m_impl->devicePath);
  beginPath();
  m_impl->intersectClip(m_impl->rasterPath(device, AffineTransform::identity(), rule));
}

void GraphicsContext::replacePathWithStrokedPath() {
  const QPainterPath outline = m_impl->strokeOutline(toQt(path()));
  m_impl->devicePath = fromQt(outline).applying(m_impl->state.transform);
}

void GraphicsContext::clip(const Path& path, FillRule rule) {
  m_impl->intersectClip(m_impl->rasterPath(path, m_impl->state.transform, rule));
}

void GraphicsContext::clipToRect(const Rect& rect) {
  clip(Path::rect(rect));
}

void GraphicsContext::clipToRects(std::span<const Rect> rects) {
  Path path;
  path.addRects(rects);
  clip(path);
}

void GraphicsContext::clipToMask(const Rect& rect, const QImage& mask) {
  ClipState& clipState = m_impl->state.clip;
  if (clipState.bounds.isEmpty()) return;
  if (rect.isEmpty() || mask.isNull()) {
    clipState = {};
    return;
  }
  const QTransform imageToRaster = raster::imageToUser(rect, mask.size()) * m_impl->userToRaster();
  const QRect area =
      raster::coveringRect(imageToRaster.mapRect(QRectF(QPointF(0, 0), QSizeF(mask.size())))) &
      clipState.bounds;
  if (area.isEmpty()) {
    clipState = {};
    return;
  }
  QImage coverage(area.size(), QImage::Format_Alpha8);
  if (coverage.isNull()) {
    clipState = {};
    return;
  }
  coverage.fill(0);
  {
    QPainter painter(&coverage);
    painter.setRenderHint(QPainter::Antialiasing, m_impl->state.antialias);
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          m_impl->state.interpolation != InterpolationQuality::none);
    painter.setWorldTransform(imageToRaster * QTransform::fromTranslate(-area.x(), -area.y()));
    painter.drawImage(QPointF(0, 0), raster::coverageOf(mask));
  }
  m_impl->intersectClipMask(area, std::move(coverage));
}

Rect GraphicsContext::clipBoundingBox() const {
  const QRect bounds = m_impl->state.clip.bounds;
  if (bounds.isEmpty()) return Rect::null();
  const Rect device{static_cast<double>(bounds.x()),
                    static_cast<double>(height() - bounds.y() - bounds.height()),
                    static_cast<double>(bounds.width()), static_cast<double>(bounds.height())};
  return convertToUserSpace(device);
}

void Surface::willDraw(const QRect& area) {
  prepare(area, QRect());
}

void Surface::willCover(const QRect& area) {
  prepare(area, area);
}

void Surface::prepare(const QRect& area, const QRect& covered) {
  if (area.isEmpty()) return;
  drawn |= area;
  if (cleared.contains(area)) return;
  const QRect grown = cleared.isEmpty() ? area : (cleared | area);
  const int depth = image.depth() / 8;
  uchar* const bits = image.bits();
  const qsizetype bytesPerLine = image.bytesPerLine();
  // Each row of the grown bounds is cleared but for the columns already
  // clear and those about to be written.
  for (int y = grown.top(); y <= grown.bottom(); ++y) {
    std::pair<int, int> kept[2];
    int count = 0;
    for (const QRect& rect : {cleared, covered}) {
      if (!rect.isEmpty() && y >= rect.top() && y <= rect.bottom()) {
        kept[count++] = {rect.left(), rect.right() + 1};
      }
    }
    if (count == 2 && kept[1].first < kept[0].first) std::swap(kept[0], kept[1]);
    int from = grown.left();
    for (int i = 0; i <= count; ++i) {
      const int to = i < count ? kept[i].first : grown.right() + 1;
      if (to > from) {
        std::memset(bits + (y - origin.y()) * bytesPerLine + qsizetype(from - origin.x()) * depth,
                    0, std::size_t(to - from) * std::size_t(depth));
      }
      if (i < count) from = std::max(from, kept[i].second);
    }
  }
  cleared = grown;
}

TransparencyLayer GraphicsContext::Impl::makeLayer(const QRect& limit) const {
  const Surface& parent = layers.empty() ? base : layers.back().surface;
  TransparencyLayer layer;
  layer.stateAtBegin = state;
  layer.savedDepth = saved.size();
  QRect area = state.clip.bounds & QRect(parent.origin, parent.image.size()) & limit;
  // Composited in a mode that leaves clear pixels clear (a mask put over
  // what was drawn), a layer within another counts only where that one has
  // been drawn: beyond it that one stays clear. A shadow would be cast from
  // the whole of the layer, so then it keeps its area.
  if (!layers.empty() && !state.shadow &&
      raster::leavesClearDestinationClear(raster::compositionMode(state.blendMode))) {
    area &= parent.drawn;
  }
  layer.surface.origin = area.topLeft();
  // A layer that cannot be had draws nothing rather than failing the drawing.
  if (!area.isEmpty()) {
    bool cleared = false;
    layer.surface.image =
        raster::scratchImage(area.size(), QImage::Format_ARGB32_Premultiplied, &cleared);
    if (cleared) layer.surface.cleared = area;
  }
  return layer;
}

void GraphicsState::startLayer() {
  alpha = 1;
  blendMode = BlendMode::normal;
  shadow.reset();
}

void GraphicsContext::Impl::beginLayer(const QRect& limit) {
  layers.push_back(makeLayer(limit));
  state.startLayer();
}

void GraphicsContext::beginTransparencyLayer() {
  m_impl->beginLayer(m_impl->state.clip.bounds);
}

void GraphicsContext::beginTransparencyLayer(const Rect& rect) {
  const QRectF rasterRect =
      rect.isNull() ? QRectF() : m_impl->userToRaster().mapRect(toQt(rect.standardized()));
  m_impl->beginLayer(raster::coveringRect(rasterRect));
}

Surface GraphicsContext::Impl::closeLayer() {
  TransparencyLayer layer = std::move(layers.back());
  layers.pop_back();
  saved.resize(layer.savedDepth);
  state = std::move(layer.stateAtBegin);
  return std::move(layer.surface);
}

void GraphicsContext::endTransparencyLayer() {
  Impl& impl = *m_impl;
  if (impl.layers.empty()) return;
  Surface layer = impl.closeLayer();
  impl.compositeLayer(layer);
}

GraphicsContext::DrawnLayer GraphicsContext::drawLayerAhead(
    const Rect& rect, const std::function<void(GraphicsContext&)>& content) {
  Impl& impl = *m_impl;
  const std::size_t depth = impl.layers.size();
  beginTransparencyLayer(rect);
  content(*this);
  // What the content left open goes into its layer; a layer it ended
  // itself has gone in already.
  while (impl.layers.size() > depth + 1) endTransparencyLayer();
  if (impl.layers.size() != depth + 1) return {};
  return {std::make_shared<const Surface>(impl.closeLayer())};
}

void GraphicsContext::drawLayer(const DrawnLayer& layer) {
  if (!layer.pixels) return;
  // Its own record of what was drawn, which compositing may extend.
  Surface pixels = *layer.pixels;
  m_impl->compositeLayer(pixels);
}

void GraphicsContext::Impl::compositeLayers(std::span<TransparencyLayer> layers) {
  Compositing how = compositing();
  how.smooth = false;
  // Put in together, row by row, where each would be put in directly and
  // only where it was drawn; otherwise in turn.
  if (layers.size() < 2 || how.shadow || !raster::compositesImage(how.mode) ||
      !raster::keepsDestinationUnderTransparency(how.mode)) {
    for (TransparencyLayer& layer : layers) compositeLayer(layer.surface);
    return;
  }
  Surface& target = surface();
  if (target.image.isNull()) return;
  const QRect clipArea = state.clip.bounds & QRect(target.origin, target.image.size());
  if (clipArea.isEmpty()) return;
  std::vector<raster::ImageLayer> parts;
  for (const TransparencyLayer& layer : layers) {
    const Surface& pixels = layer.surface;
    if (pixels.image.isNull()) continue;
    const QRect area = QRect(pixels.origin, pixels.image.size()) & pixels.drawn & clipArea;
    if (area.isEmpty()) continue;
    target.willDraw(area);
    parts.push_back({&pixels.image, pixels.origin, area});
  }
  raster::compositeImages(target.image, target.origin, parts, how.mode, how.opacity,
                          state.clip.maskView());
}

void GraphicsContext::Impl::compositeLayer(Surface& layer) {
  if (layer.image.isNull()) return;
  Compositing how = compositing();
  how.smooth = false;
  const QImage& pixels = layer.image;
  const QPoint origin = layer.origin;
  QRect part(origin, pixels.size());
  // Where a transparent pixel leaves what is under it alone, only the
  // pixels drawn need compositing (and cast the shadow).
  if (raster::keepsDestinationUnderTransparency(how.mode)) {
    part &= layer.drawn;
    if (part.isEmpty()) return;
  } else {
    // Every pixel counts: what was never drawn must read as transparent.
    layer.willDraw(part);
  }
  const QRect source = part.translated(-origin);
  const auto paint = [&](QPainter& painter) { painter.drawImage(part.topLeft(), pixels, source); };
  if (compositeDirectly(part, pixels, origin, paint, how)) return;
  render(QRectF(part), paint, how);
}

}  // namespace quillmark
