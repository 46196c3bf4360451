/*
 * Paints the composed screenshot either from a cached full-quality bitmap or, while its geometry
 * is changing, from a reduced preview image with a sharp interior laid over it. A new geometry
 * goes into a single request slot; a coroutine takes it, renders in the background and hands the
 * result back. An epoch ties request and result together, and a reset replaces it, so work still
 * in flight is dropped on arrival. After tracking ends the last preview stays for a short delay,
 * then a reset returns painting to the full render.
 */
#include "app/canvas/ImageBaseView.h"

#include "app/canvas/CanvasPainting.h"
#include "app/model/Background.h"
#include "app/model/CanvasGeometry.h"
#include "app/model/ScreenshotPresentationMode.h"
#include "app/render/BasePass.h"
#include "app/render/CompositionGeometry.h"
#include "app/render/CompositionRenderer.h"
#include "platform/appearance/AccessibilityOptions.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/geometry/QtGeometry.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageScaling.h"
#include "platform/graphics/Path.h"
#include "platform/tasks/Background.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

constexpr int maximumSide = 8192;
constexpr std::int64_t maximumPixels = 8'388'608;
constexpr std::int64_t maximumBytes = 67'108'864;
constexpr int maximumPreviewSide = 2048;
constexpr int cropSourceSide = 2048;

// The bitmap limits of an interior or a pixel-exact draw, counted at 8 bytes
// a pixel with rows padded to 64 bytes.
bool withinBitmapLimits(const QRect& pixels) {
  // 4096 by 2048 passes exactly: 8,388,608 pixels, and 32,768 bytes a row make 67,108,864 bytes.
  // 2049 by 4094 has two pixels fewer but fails, because its 16,392-byte rows pad to 16,448 and
  // come to 67,338,112 bytes.
  if (pixels.width() <= 0 || pixels.height() <= 0) return false;
  if (pixels.width() > maximumSide || pixels.height() > maximumSide) return false;
  if (std::int64_t(pixels.width()) * pixels.height() > maximumPixels) return false;
  const std::int64_t row = (std::int64_t(pixels.width()) * 8 + 63) / 64 * 64;
  return row * pixels.height() <= maximumBytes;
}

// Rounds outward so that partly covered pixels are included: 1.5 to 3.5 becomes 1 to 4, three
// pixels wide. A size is passed because QRect counts a bottom-right corner as part of the
// rectangle.
QRect integral(const QRectF& rect) {
  const int left = int(std::floor(rect.left()));
  const int top = int(std::floor(rect.top()));
  const int right = int(std::ceil(rect.right()));
  const int bottom = int(std::ceil(rect.bottom()));
  return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

// A transparent premultiplied context of `pixels` whose user space is view
// points (y down) with `origin` at the pixel area's top-left corner.
GraphicsContext pointContext(QSize pixels, QPointF origin, QSizeF pointsPerPixel) {
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  GraphicsContext context(std::move(image));
  // Turns the upward y axis into view points. With origin (10, 20), two pixels a point and 100
  // rows, the point (10, 20) lands at y 100, the top edge, and (10, 30) at y 80.
  context.translateBy(0, pixels.height());
  context.scaleBy(pointsPerPixel.width(), -pointsPerPixel.height());
  context.translateBy(-origin.x(), -origin.y());
  return context;
}

}  // namespace

ImageBaseView::ImageBaseView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAutoFillBackground(false);
  m_renderer = &ImageBaseView::renderPreview;
}

// The coroutines and the timer callback hold the view through a QPointer, so one that still
// resumes after this finds null and leaves the members alone.
ImageBaseView::~ImageBaseView() {
  m_previewTask.cancel();
  m_cropTask.cancel();
  cancelSettling();
}

// --- State ---

void ImageBaseView::setSnapshot(std::optional<CaptureSnapshot> snapshot) {
  resetGeometryPreview();
  m_snapshot = std::move(snapshot);
  // paintComposition compares this number instead of whole snapshots; raising it makes the cached
  // bitmap stale.
  ++m_snapshotGeneration;
  updateCropPreview(false);
  update();
}

void ImageBaseView::setInteractiveCropPreview(bool on) {
  if (on == m_interactiveCropPreview) return;
  m_interactiveCropPreview = on;
  update();
}

void ImageBaseView::setPreviewMargin(double margin) {
  if (margin == m_previewMargin) return;
  m_previewMargin = margin;
  // Results are checked against epoch and bounds but not against the margin, so the new epoch from
  // this reset is what rejects a render laid out with the old one.
  resetGeometryPreview();
  update();
}

void ImageBaseView::resizeEvent(QResizeEvent* event) {
  // The interior's rectangle and clip are in view points of the old size and would be drawn in the
  // wrong place after a resize.
  resetGeometryPreview();
  QWidget::resizeEvent(event);
}

void ImageBaseView::hideEvent(QHideEvent* event) {
  resetGeometryPreview();
  QWidget::hideEvent(event);
}

// Cancels on the clock that scheduled the timer, which need not be the current one by now. An id
// of 0 means nothing is scheduled, so repeated calls do no harm.
void ImageBaseView::cancelSettling() {
  if (m_settling != 0 && m_settlingClock) m_settlingClock->cancel(m_settling);
  m_settling = 0;
  m_settlingClock = nullptr;
}

// --- Geometry preview ---

void ImageBaseView::previewGeometry(const CaptureSnapshot& snapshot, bool tracking) {
  // The snapshot is stored even when no preview can be made, so a hidden or empty view paints the
  // new state in full once it is shown.
  m_snapshot = snapshot;
  ++m_snapshotGeneration;
  m_tracking = tracking;
  cancelSettling();
  if (!isVisible() || width() <= 0 || height() <= 0) {
    resetGeometryPreview();
    update();
    return;
  }
  // Forced, because a drag may be about to begin a crop that is still zero. It runs before the
  // preview task starts, which waits for a reduction in progress.
  updateCropPreview(true);

  const QRectF bounds(rect());
  const double dpr = devicePixelRatioF();
  // Overwrites a request not yet taken, so intermediate slider positions are skipped. The longer
  // side is rendered at about 1024 pixels but never finer than the screen: 1600 by 900 points
  // gives scale 0.64 and 1024 by 576 pixels, while 400 by 300 at ratio 2 is capped at 2 and gives
  // 800 by 600.
  m_request = GeometryPreviewRequest{
      snapshot,         bounds,
      m_previewMargin,  std::min(1024 / std::max(bounds.width(), bounds.height()), dpr),
      QSizeF(dpr, dpr), m_epoch};

  // One loop serves all requests; a running one finds the new request when its current job is
  // done.
  if (m_previewTask.isValid()) return;
  QPointer<ImageBaseView> self(this);
  m_previewTask = startTask(
      [self](CancellationToken token) -> Task<> { co_await runPreviewTask(self, token); });
}

// Runs until the slot is empty. The view can be destroyed during each co_await, so the pointer and
// the token are tested again after it before members are touched.
Task<> ImageBaseView::runPreviewTask(QPointer<ImageBaseView> view, CancellationToken token) {
  while (view && view->m_request) {
    if (view->m_cropTask.isValid()) {
      // A copy of the handle, since updateCropPreview may replace the member during the wait. A
      // failed reduction is ignored here and just leaves no crop source.
      TaskHandle<> crop = view->m_cropTask;
      try {
        co_await crop.value();
      } catch (...) {
      }
      if (token.isCancelled()) co_return;
      if (!view) break;
    }
    // A reset during the wait may have emptied the slot.
    if (!view->m_request) break;
    GeometryPreviewRequest request = std::move(*view->m_request);
    // Emptied before the job starts, so a request arriving meanwhile is told apart from this one
    // and keeps the loop going.
    view->m_request.reset();
    std::optional<QImage> cropSource;
    // A reduced copy of another screenshot must not be drawn for this snapshot.
    if (view->m_cropOriginal && *view->m_cropOriginal == request.snapshot.image) {
      cropSource = view->m_cropSource;
    }
    // Once an interior has been stored, later jobs of the epoch get it back and skip that
    // full-resolution render.
    std::optional<GeometryPreviewInterior> interior = view->m_interior;
    PreviewRenderer renderer = view->m_renderer;
    CancellationSource job(token);
    GeometryPreviewResult result;
    try {
      result = co_await runInBackground(renderer, request, interior, cropSource, job.token());
    } catch (...) {
    }
    if (token.isCancelled()) co_return;
    if (view) view->applyPreviewResult(request, std::move(result));
  }
  if (!view) co_return;
  // Cleared first, because endGeometryPreviewTracking returns early while the handle is valid and
  // the settling delay would never start.
  view->m_previewTask = {};
  if (!view->m_tracking) view->endGeometryPreviewTracking();
}

void ImageBaseView::applyPreviewResult(const GeometryPreviewRequest& request,
                                       GeometryPreviewResult result) {
  if (request.epoch != m_epoch || request.bounds != QRectF(rect())) return;
  // A failed render, which includes a job that threw, ends the preview, and painting falls back to
  // the full-quality path.
  if (!result.image) {
    resetGeometryPreview();
    return;
  }
  // The first interior is kept until a reset, which clears it together with the epoch.
  if (result.interior && !m_interior) m_interior = std::move(result.interior);
  // The image on show becomes the start of a cross-fade. The first image of a preview has nothing
  // to fade from and appears at once, as does any image under reduced motion.
  if (m_previewImage && !AccessibilityOptions::shared().reduceMotion()) {
    m_fadeFrom = m_previewImage;
    if (!m_fade) {
      m_fade = new QVariantAnimation(this);
      m_fade->setDuration(100);
      m_fade->setStartValue(0.0);
      m_fade->setEndValue(1.0);
      m_fade->setEasingCurve(QEasingCurve::OutCubic);
      QObject::connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_fadeProgress = v.toDouble();
        update();
      });
      QObject::connect(m_fade, &QVariantAnimation::finished, this, [this] {
        m_fadeFrom.reset();
        m_fadeProgress = 1;
        update();
      });
    }
    // Restarts a fade still in progress. Stopping midway does not emit finished, so the image just
    // stored in m_fadeFrom survives.
    m_fade->stop();
    m_fadeProgress = 0;
    m_fade->start();
  } else {
    m_fadeFrom.reset();
    m_fadeProgress = 1;
  }
  m_previewImage = std::move(result.image);
  m_previewRevision = request.snapshot.revision;
  update();
}

void ImageBaseView::endGeometryPreviewTracking() {
  m_tracking = false;
  if (!m_previewImage) update();
  // With work outstanding nothing is scheduled yet; runPreviewTask calls this again once its loop
  // has ended.
  if (m_request || m_previewTask.isValid() || !m_previewImage) return;
  cancelSettling();
  QPointer<ImageBaseView> self(this);
  Clock& clock = Clock::current();
  const Clock::TimePoint deadline = saturatingAdd(clock.now(), std::chrono::milliseconds(120));
  m_settlingClock = &clock;
  m_settling = clock.schedule(deadline, [self] {
    if (!self) return;
    // Cleared before the reset, whose cancelSettling would otherwise cancel the timer that is
    // firing.
    self->m_settling = 0;
    self->m_settlingClock = nullptr;
    self->resetGeometryPreview();
  });
}

void ImageBaseView::resetGeometryPreview() {
  // The running job is not cancelled; its result carries the old epoch and is ignored. The
  // snapshot and the crop source are kept.
  m_epoch = Uuid::random();
  m_request.reset();
  m_tracking = false;
  cancelSettling();
  if (m_previewImage) {
    update();
    m_previewImage.reset();
  }
  if (m_fade) m_fade->stop();
  m_fadeFrom.reset();
  m_previewRevision.reset();
  m_interior.reset();
}

// --- Render jobs ---

void ImageBaseView::drawComposition(GraphicsContext& context, const CaptureSnapshot& snapshot,
                                    const QRectF& bounds, double margin,
                                    const std::optional<QImage>& cropSource) {
  const CanvasGeometry geometry =
      CanvasGeometry::fitting(snapshot.canvasSize(), fromQt(bounds), margin);
  context.saveGState();
  context.concatenate(geometry.transform());
  const Path outline = CompositionRenderer::outlinePath(snapshot);
  CompositionRenderer::drawMatte(snapshot, context);
  // Lengths are divided by the scale because the context is in canvas units here: at scale 0.5 the
  // checkerboard gets 24 units, which show as 12 view points. The outline's width stays at one
  // point in the same way.
  CompositionRenderer::drawCheckerboard(snapshot, context, 12 / geometry.scale);
  CompositionRenderer::BasePassOptions options;
  options.interactive = true;
  options.redactionsHandled = true;
  options.cropPreviewSource = cropSource;
  CompositionRenderer::drawBase(snapshot, context, options);
  context.setStrokeColor(Color::gray(0, 0.06));
  context.setLineWidth(1 / geometry.scale);
  context.strokePath(outline);
  context.restoreGState();
}

std::optional<ImageBaseView::GeometryPreviewInterior> ImageBaseView::computeInterior(
    const GeometryPreviewRequest& request, const CancellationToken& token) {
  const CaptureSnapshot& snapshot = request.snapshot;
  const QRectF frame = toQt(snapshot.imageFrame());
  // A quarter of the shorter side, at most 50: a 1000 by 600 frame is inset by 50 to 900 by 500, a
  // 120 by 80 frame by 20 to 80 by 40.
  const double inset = std::min(0.25 * std::min(frame.width(), frame.height()), 50.0);
  const QRectF inner = frame.adjusted(inset, inset, -inset, -inset);
  const bool square =
      snapshot.composition.presentationMode != ScreenshotPresentationMode::floating &&
      !snapshot.effectiveBorderStyle();
  // Takes the largest corner radius allowed rather than the current one, since the interior is
  // reused while the sliders move. Less the inset, it follows the frame's corner concentrically.
  const double radius = square ? 0
                               : std::max(std::min({frame.width() / 2, frame.height() / 2,
                                                    Composition::maximumInnerCornerRadius}) -
                                              inset,
                                          0.0);
  QPainterPath clip;
  clip.addRoundedRect(inner, radius, radius);
  if (snapshot.effectiveBackground() != Background::transparent) {
    const QSizeF canvas = toQt(snapshot.canvasSize());
    const double outer =
        std::min({canvas.width() / 2, canvas.height() / 2, Composition::maximumCornerRadius});
    QPainterPath canvasShape;
    canvasShape.addRoundedRect(QRectF(QPointF(0, 0), canvas), outer, outer);
    clip = clip.intersected(canvasShape);
  }
  const CanvasGeometry geometry =
      CanvasGeometry::fitting(snapshot.canvasSize(), fromQt(request.bounds), request.margin);
  // Qt applies the later call first, so points are scaled and then moved to the fitted origin.
  QTransform toView;
  toView.translate(geometry.origin.x, geometry.origin.y);
  toView.scale(geometry.scale, geometry.scale);
  clip = toView.map(clip);
  if (clip.isEmpty()) clip.addRect(QRectF());

  const double ax = request.backingScale.width();
  const double ay = request.backingScale.height();
  if (!std::isfinite(ax) || !std::isfinite(ay) || ax <= 0 || ay <= 0) return std::nullopt;
  const QRectF box = clip.boundingRect();
  const QRect pixels =
      integral(QRectF(box.x() * ax, box.y() * ay, box.width() * ax, box.height() * ay));
  if (!withinBitmapLimits(pixels)) return std::nullopt;
  // Derived again from whole pixels so that image and rectangle match one to one: at ratio 2 a box
  // starting at 10.3 starts at pixel 20 and the rectangle at 10.
  const QRectF rect(pixels.x() / ax, pixels.y() / ay, pixels.width() / ax, pixels.height() / ay);
  if (token.isCancelled()) return std::nullopt;
  GraphicsContext context = pointContext(pixels.size(), rect.topLeft(), QSizeF(ax, ay));
  drawComposition(context, snapshot, request.bounds, request.margin, std::nullopt);
  if (token.isCancelled()) return std::nullopt;
  QImage image = context.makeImage();
  if (image.isNull()) return std::nullopt;

  // Alpha is tested before the costlier path lookup, and pixels outside the clip do not count,
  // since painting cuts them off.
  bool opaque = true;
  for (int y = 0; y < image.height() && opaque; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(row[x]) == 255) continue;
      const QPointF centre(rect.x() + (x + 0.5) / ax, rect.y() + (y + 0.5) / ay);
      if (clip.contains(centre)) {
        opaque = false;
        break;
      }
    }
  }
  return GeometryPreviewInterior{std::move(image), rect, clip, opaque};
}

ImageBaseView::GeometryPreviewResult ImageBaseView::renderPreview(
    const GeometryPreviewRequest& request, const std::optional<GeometryPreviewInterior>& given,
    const std::optional<QImage>& cropSource, const CancellationToken& token) {
  GeometryPreviewResult result;
  result.interior = given ? given : computeInterior(request, token);
  // Without an interior the result has no image either, which makes applyPreviewResult drop the
  // preview.
  if (!result.interior) return {};
  const double scale = request.scale;
  if (token.isCancelled() || !std::isfinite(scale) || scale <= 0 || request.bounds.width() <= 0 ||
      request.bounds.height() <= 0) {
    return result;
  }
  const int width = int(std::ceil(scale * request.bounds.width()));
  const int height = int(std::ceil(scale * request.bounds.height()));
  if (width > maximumPreviewSide || height > maximumPreviewSide) return result;
  auto made = CompositionRenderer::makeBitmapContext(width, height);
  if (!made) return result;
  GraphicsContext context = std::move(made).value();
  context.translateBy(0, height);
  context.scaleBy(scale, -scale);
  context.translateBy(-request.bounds.x(), -request.bounds.y());
  // A translucent interior drawn over the same content would blend twice, so the preview leaves a
  // hole: bounds and clip together under the even-odd rule exclude the clip. An opaque interior
  // simply covers what lies beneath.
  if (!result.interior->opaque) {
    QPainterPath outside;
    outside.addRect(request.bounds);
    outside.addPath(result.interior->clip);
    context.clip(fromQt(outside), FillRule::evenOdd);
  }
  drawComposition(context, request.snapshot, request.bounds, request.margin, cropSource);
  if (token.isCancelled()) return result;
  result.image = context.makeImage();
  return result;
}

// --- Crop source ---

std::optional<QImage> ImageBaseView::reducedCropSource(const QImage& image,
                                                       const CancellationToken& token) {
  if (token.isCancelled()) return std::nullopt;
  const int longer = std::max(image.width(), image.height());
  if (longer <= cropSourceSide) return image;
  // 4000 by 3000 gives 0.512 and 2048 by 1536. A very thin image keeps at least one pixel: 10000
  // by 2 would round to a height of 0.
  const double factor = double(cropSourceSide) / longer;
  const int width = std::max(1, int(std::lround(image.width() * factor)));
  const int height = std::max(1, int(std::lround(image.height() * factor)));
  auto made = CompositionRenderer::makeBitmapContext(width, height);
  if (!made) return std::nullopt;
  QImage scaled = reducedImage(image, QSize(width, height));
  if (token.isCancelled() || scaled.isNull()) return std::nullopt;
  return scaled;
}

void ImageBaseView::updateCropPreview(bool force) {
  if (!m_snapshot || (!force && !(m_snapshot->composition.effectiveCrop() > 0))) {
    m_cropTask.cancel();
    m_cropTask = {};
    m_cropOriginal.reset();
    m_cropSource.reset();
    return;
  }
  // The same screenshot keeps its finished or running reduction. A failed one is not retried
  // either, because the original stays recorded.
  if (m_cropOriginal && *m_cropOriginal == m_snapshot->image) return;
  m_cropTask.cancel();
  m_cropOriginal = m_snapshot->image;
  m_cropSource.reset();
  QPointer<ImageBaseView> self(this);
  const QImage original = m_snapshot->image.image();
  m_cropTask = startTask([self, original](CancellationToken token) -> Task<> {
    co_await runCropTask(self, original, token);
  });
}

Task<> ImageBaseView::runCropTask(QPointer<ImageBaseView> view, QImage original,
                                  CancellationToken token) {
  CancellationSource job(token);
  std::optional<QImage> reduced;
  try {
    reduced = co_await runInBackground(&ImageBaseView::reducedCropSource, original, job.token());
  } catch (...) {
  }
  // A cancelled or outdated job leaves without touching m_cropTask, which may already belong to
  // its successor.
  if (token.isCancelled() || !view || !view->m_cropOriginal ||
      view->m_cropOriginal->image().cacheKey() != original.cacheKey()) {
    co_return;
  }
  view->m_cropSource = std::move(reduced);
  view->m_cropTask = {};
  if (view->m_interactiveCropPreview) view->update();
}

// Also empty while the reduction is still running; painting then uses the full screenshot.
std::optional<QImage> ImageBaseView::cropSourceInUse() const {
  if (m_interactiveCropPreview && m_snapshot && m_cropOriginal &&
      *m_cropOriginal == m_snapshot->image) {
    return m_cropSource;
  }
  return std::nullopt;
}

// --- Drawing ---

void ImageBaseView::paintComposition(QPainter& painter, const QRect& area) {
  const double dpr = devicePixelRatioF();
  const std::optional<QImage> cropSource = cropSourceInUse();
  const bool withCropSource = cropSource.has_value();
  // The device pixels of the exposed area, and of what is visible of the
  // view, which a later repaint of the same viewport reuses.
  const QRect device =
      integral(QRectF(area.x() * dpr, area.y() * dpr, area.width() * dpr, area.height() * dpr));
  // The composition is fitted to the view's bounds and margin: a render for
  // others is stale even where it covers the area.
  const bool current = m_renderedGeneration == m_snapshotGeneration && !m_rendered.isNull() &&
                       m_rendered.devicePixelRatio() == dpr &&
                       m_renderedWithCropSource == withCropSource && m_renderedViewSize == size() &&
                       m_renderedMargin == m_previewMargin && m_renderedArea.contains(device);
  if (!current) {
    // Renders the whole visible part rather than the exposed strip, so later small repaints are
    // served from the cache. If that is too large, the exposed area alone is tried.
    QRect visible = visibleRegion().boundingRect().united(area).intersected(rect());
    if (visible.isEmpty()) visible = area;
    QRect pixels = integral(QRectF(visible.x() * dpr, visible.y() * dpr, visible.width() * dpr,
                                   visible.height() * dpr));
    if (!withinBitmapLimits(pixels)) pixels = device;
    if (!withinBitmapLimits(pixels)) {
      // Too large for one bitmap: draw straight into the widget.
      m_rendered = QImage();
      paintInViewCoordinates(painter, area, dpr, [&](GraphicsContext& context, auto&) {
        drawComposition(context, *m_snapshot, QRectF(rect()), m_previewMargin, cropSource);
      });
      return;
    }
    GraphicsContext context =
        pointContext(pixels.size(), QPointF(pixels.topLeft()) / dpr, QSizeF(dpr, dpr));
    drawComposition(context, *m_snapshot, QRectF(rect()), m_previewMargin, cropSource);
    m_rendered = context.makeImage();
    m_rendered.setDevicePixelRatio(dpr);
    m_renderedArea = pixels;
    m_renderedViewSize = size();
    m_renderedMargin = m_previewMargin;
    m_renderedGeneration = m_snapshotGeneration;
    m_renderedWithCropSource = withCropSource;
    ++m_fullRenders;
  }
  // One unit is one device pixel, without interpolation.
  painter.save();
  painter.resetTransform();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Moves the area into the bitmap's own coordinates: with a cached area from (100, 40), device
  // pixel (120, 60) is read at (20, 20).
  const QRect source = device.translated(-m_renderedArea.topLeft());
  QImage unscaled = m_rendered;
  unscaled.setDevicePixelRatio(1);
  painter.scale(1 / dpr, 1 / dpr);
  painter.drawImage(device.topLeft(), unscaled, source);
  painter.restore();
}

void ImageBaseView::paintEvent(QPaintEvent* event) {
  if (!m_snapshot) return;
  QPainter painter(this);
  if (m_previewImage) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF bounds(rect());
    // The old image stays fully opaque underneath while the new one gains opacity over it.
    if (m_fadeFrom) {
      painter.drawImage(bounds, *m_fadeFrom);
      painter.setOpacity(m_fadeProgress);
    }
    painter.drawImage(bounds, *m_previewImage);
    painter.setOpacity(1);
    // The full-resolution interior goes over the enlarged preview, inside its clip.
    if (m_interior) {
      painter.save();
      painter.setClipPath(m_interior->clip);
      painter.drawImage(m_interior->rect, m_interior->image);
      painter.restore();
    }
    return;
  }
  paintComposition(painter, event->rect());
}

}  // namespace quillmark
