/*
 * Renders the document's composition into a cached image and copies the exposed part of it to the
 * widget. paintEvent takes a fresh snapshot each time and redraws the cache if the composition,
 * the image serial or the pixel size no longer matches. updateSnapshot and resizeEvent drop the
 * cached composition, which leaves the redraw to the next paint. The canvas set through setCanvas
 * is kept at the view's full size and supplies the geometry; without one a default CanvasGeometry
 * is used.
 */
#include "app/editor/CanvasBaseView.h"

#include "app/canvas/AnnotationCanvas.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/render/BasePass.h"
#include "app/render/CompositionRenderer.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/graphics/GraphicsContext.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace quillmark {

CanvasBaseView::CanvasBaseView(std::shared_ptr<CaptureDocument> document, QWidget* parent)
    : QWidget(parent), m_document(std::move(document)) {}

AnnotationCanvas* CanvasBaseView::overlay() const {
  return m_canvas;
}

void CanvasBaseView::setCanvas(AnnotationCanvas* canvas) {
  m_canvas = canvas;
  if (canvas) canvas->setGeometry(rect());
}

void CanvasBaseView::updateSnapshot(const CaptureSnapshot& snapshot) {
  m_shownImage = snapshot.image.serial();
  m_shownDensity = snapshot.density;
  // An empty optional equals no composition, so the next paint redraws even if the new snapshot
  // looks the same.
  m_cachedComposition.reset();
  update();
}

void CanvasBaseView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_canvas) m_canvas->setGeometry(rect());
  m_cachedComposition.reset();
}

void CanvasBaseView::paintEvent(QPaintEvent* event) {
  const CaptureSnapshot snapshot = m_document->snapshot();
  m_shownImage = snapshot.image.serial();
  m_shownDensity = snapshot.density;
  const double dpr = devicePixelRatioF();
  // Rounded up so that a fractional edge is still covered: 101 points at a ratio of 1.5 give 152
  // pixels.
  const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
  if (m_cachedComposition != snapshot.composition || m_cachedImage != snapshot.image.serial() ||
      m_cache.size() != pixels) {
    m_cachedComposition = snapshot.composition;
    m_cachedImage = snapshot.image.serial();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    GraphicsContext context(std::move(image));
    // Moves the origin to the bottom edge and turns y upwards, in points: at ratio 2 and height
    // 100, y = 0 lands on row 200 and y = 100 on row 0.
    context.translateBy(0, pixels.height());
    context.scaleBy(dpr, -dpr);
    const CanvasGeometry geometry = m_canvas ? m_canvas->geometry() : CanvasGeometry{};
    context.concatenate(geometry.transform());
    CompositionRenderer::drawMatte(snapshot, context);
    // Divided by the scale so that the squares keep their size in the view: at scale 0.5 they are
    // 24 composition units.
    CompositionRenderer::drawCheckerboard(snapshot, context, 12 / geometry.scale);
    CompositionRenderer::BasePassOptions options;
    options.interactive = true;
    options.redactionsHandled = true;
    CompositionRenderer::drawBase(snapshot, context, options);
    m_cache = context.image();
    m_cache.setDevicePixelRatio(dpr);
  }
  QPainter painter(this);
  // The workspace behind the composition: the window's background colour.
  const bool dark = AppearanceManager::shared().effectiveAppearance(this) == Appearance::dark;
  painter.fillRect(event->rect(), dark ? QColor(0x14, 0x1F, 0x32) : QColor(0xEE, 0xF1, 0xF7));
  const QRect area = event->rect();
  // The target rectangle is in points, but the source rectangle of an image is in its pixels,
  // hence the factor.
  painter.drawImage(
      QRectF(area), m_cache,
      QRectF(area.left() * dpr, area.top() * dpr, area.width() * dpr, area.height() * dpr));
  // Ended before the callback, so that onPainted runs with no painter active on the widget.
  painter.end();
  if (onPainted) onPainted();
}

}  // namespace quillmark
