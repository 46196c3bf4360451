// Following the pointer: the cursor of every region, the handles of a
// selected text, the placement preview and the hover that feeds it.

#include "app/canvas/AnnotationCanvas.h"

#include "app/canvas/AnnotationInteractionOverlay.h"
#include "app/model/AnnotationInteraction.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/TextBoxes.h"
#include "app/render/CompositionGeometry.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/geometry/QtGeometry.h"
#include "platform/graphics/Path.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

// Qt has no image of its I-beam, so the enlarged one is drawn from our own
// artwork: the standard I-beam shape at 1.5 times its usual 16 × 24 points.
QCursor makeLargeIBeam() {
  constexpr double factor = 1.5;
  const QSizeF size(16 * factor, 24 * factor);
  // The pixmap is 48 × 72 pixels at ratio 2, so it measures 24 × 36 points on screen and stays
  // sharp on a dense display.
  QPixmap pixmap(QSize(int(size.width()) * 2, int(size.height()) * 2));
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // From here the path is written in the 16 × 24 units of the standard shape.
  painter.scale(factor, factor);
  QPainterPath beam;
  // Serifed bar: top and bottom serifs joined by a stem, centred on x = 8.
  beam.moveTo(4, 1.5);
  beam.cubicTo(6, 1.5, 7.2, 2.2, 8, 3.2);
  beam.cubicTo(8.8, 2.2, 10, 1.5, 12, 1.5);
  beam.moveTo(8, 3.2);
  beam.lineTo(8, 20.8);
  beam.moveTo(4, 22.5);
  beam.cubicTo(6, 22.5, 7.2, 21.8, 8, 20.8);
  beam.cubicTo(8.8, 21.8, 10, 22.5, 12, 22.5);
  beam.moveTo(5.5, 12);
  beam.lineTo(10.5, 12);
  // The white stroke goes first and wider, which leaves a rim of (3.2 - 1.3) / 2 = 0.95 units
  // around the black one, so the beam shows on dark and light images alike.
  painter.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(beam);
  painter.setPen(QPen(Qt::black, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(beam);
  painter.end();
  // The hot spot is in points, not pixels: (12, 18), where the stem and the short middle bar
  // cross.
  return QCursor(pixmap, int(8 * factor), int(12 * factor));
}

// Built on first use, since a QPixmap needs the running application; a constant at namespace scope
// would be made too early.
const QCursor& largeIBeam() {
  static const QCursor cursor = makeLargeIBeam();
  return cursor;
}

// Sizes of the placement preview at magnification 1; placementPreviewRect() divides them by the
// current one.
QSizeF placementSize(Tool tool) {
  switch (tool) {
    case Tool::arrow:
      return {320, 48};
    case Tool::text:
      return {240, 44};
    case Tool::rectangle:
    case Tool::redact:
      return {110, 65};
    case Tool::counter:
    case Tool::circle:
      return {70, 70};
    case Tool::spotlight:
      return {56, 56};
    case Tool::highlight:
      return {184, 30};
    case Tool::freehand:
      return {180, 44};
  }
  return {0, 0};
}

}  // namespace

// The cursor where no annotation or handle lies. A selection gives the arrow even while a drawing
// tool is active.
QCursor AnnotationCanvas::toolCursor() const {
  if (isFrozen() || !m_drawingEnabled || m_selectedID) return Qt::ArrowCursor;
  if (m_activeTool == Tool::highlight) return largeIBeam();
  return Qt::CrossCursor;
}

// Entries are added from the back to the front: the canvas, then the annotations in stored order,
// then the text handles. cursorAt() searches from the end, so a later entry wins where they
// overlap.
void AnnotationCanvas::resetCursorRects() {
  m_cursorRects.clear();
  const QRectF bounds(rect());
  m_cursorRects.push_back({bounds, toolCursor()});
  if (isFrozen()) return;
  // The frame alone, and one annotation made visible at a time: the
  // rectangles of every annotation are built without copying them all.
  const CaptureSnapshot frame = documentFrame();
  // While the crop can be panned, the image takes the place of all annotation and handle entries.
  // Its path is in canvas coordinates, so the image origin is subtracted before viewRect() is
  // applied.
  if (canPanCrop()) {
    const QRectF image = viewRect(CompositionRenderer::imagePath(frame).boundingBox().offsetBy(
                                      -frame.imageOrigin().x, -frame.imageOrigin().y))
                             .intersected(bounds);
    // The hand is chosen when the list is built, so a change of m_draggingCrop shows only after
    // invalidateCursorRects().
    m_cursorRects.push_back(
        {image, QCursor(m_draggingCrop ? Qt::ClosedHandCursor : Qt::OpenHandCursor)});
    return;
  }
  const CanvasGeometry fitted = geometry();
  const Point origin = frame.imageOrigin();
  const QCursor hand(Qt::OpenHandCursor);
  for (const Annotation& stored : m_document->annotations()) {
    const Annotation annotation = frame.normalizedAnnotation(stored);
    const Rect visual = AnnotationInteraction::visualBounds(
        annotation, frame.annotationOutset(annotation), frame.density);
    if (visual.isNull()) continue;
    const bool selectedText = annotation.tool == Tool::text && annotation.id == m_selectedID;
    m_cursorRects.push_back({toQt(fitted.viewRect(visual, origin)).intersected(bounds),
                             selectedText ? QCursor(Qt::IBeamCursor) : hand});
  }
  const std::vector<QPointF> handles = textHandles();
  // Divided by the magnification, the square keeps its size on screen: at 2 it is 8 points wide
  // here and is shown 16 wide.
  const double half = 8 / magnification();
  for (std::size_t index = 0; index < handles.size(); ++index) {
    const QRectF square(handles[index] - QPointF(half, half), QSizeF(2 * half, 2 * half));
    // Relies on the order of textHandles(): 0 to 3 are the corners, 4 and 5 the middles of the
    // left and right sides.
    m_cursorRects.push_back({square, QCursor(index < 4 ? Qt::CrossCursor : Qt::SizeHorCursor)});
  }
}

// The list is rebuilt lazily by the next cursorAt(). With the pointer over the canvas that is
// asked for at once, as the pointer may rest and send no event.
void AnnotationCanvas::invalidateCursorRects() {
  m_cursorRectsValid = false;
  if (underMouse()) applyCursor();
}

QCursor AnnotationCanvas::cursorAt(QPointF viewPoint) {
  if (!m_cursorRectsValid) {
    resetCursorRects();
    m_cursorRectsValid = true;
  }
  for (auto entry = m_cursorRects.rbegin(); entry != m_cursorRects.rend(); ++entry) {
    if (entry->rect.contains(viewPoint)) return entry->cursor;
  }
  // The first entry covers the whole canvas, so only a point outside it gets here.
  return Qt::ArrowCursor;
}

void AnnotationCanvas::applyCursor() {
  // A move keeps the closed hand until its release.
  if (m_movement) return;
  // Asks for the pointer's present position, so it also works when no pointer event led here.
  setCursor(cursorAt(mapFromGlobal(QCursor::pos())));
}

// View points of the selected text's handles, clockwise from the top left corner, then the left
// and right middles; empty when no text is selected or the canvas is frozen.
std::vector<QPointF> AnnotationCanvas::textHandles() const {
  if (isFrozen()) return {};
  const std::optional<Annotation> selected = selectedAnnotation();
  if (!selected || selected->tool != Tool::text) return {};
  const CaptureSnapshot snapshot = m_document->snapshot();
  const Annotation text = snapshot.normalizedAnnotation(*selected);
  Rect box = CompositionRenderer::textBoxRect(text, snapshot.density);
  // A text without a usable box still gets handles: with start and end both at (10, 10) the box is
  // 24 × 24 from there.
  if (isDegenerateRect(box)) {
    box = Rect(text.start.x, text.start.y, std::max(text.end.x - text.start.x, 24.0),
               std::max(text.end.y - text.start.y, 24.0));
  }
  // Four view points expressed in image units: at a view scale of 0.5 the box grows by 8 on each
  // side.
  const double outset = 4 / viewScale();
  box = box.insetBy(-outset, -outset);
  const Point points[6] = {{box.minX(), box.minY()}, {box.maxX(), box.minY()},
                           {box.maxX(), box.maxY()}, {box.minX(), box.maxY()},
                           {box.minX(), box.midY()}, {box.maxX(), box.midY()}};
  // The rotation is applied to the grown box, so the handles keep their distance from a turned
  // text.
  const AffineTransform rotation = CompositionRenderer::textRotationTransform(text);
  std::vector<QPointF> handles;
  for (const Point& point : points) handles.push_back(viewPoint(point.applying(rotation)));
  return handles;
}

bool AnnotationCanvas::showsPlacementPreview() const {
  return !isFrozen() && m_drawingEnabled && !m_cropPanningEnabled && !m_selectedID && !m_draft &&
         !m_movement && !m_textResize;
}

// A hidden or wholly covered canvas has no visible region; its full rectangle then stands in.
QRectF AnnotationCanvas::visibleArea() const {
  const QRect visible = visibleRegion().boundingRect();
  return isVisible() && !visible.isEmpty() ? QRectF(visible) : QRectF(rect());
}

std::optional<QRectF> AnnotationCanvas::placementPreviewRect() const {
  if (!showsPlacementPreview() || !m_hoverPoint) return std::nullopt;
  const double m = magnification();
  const QSizeF size = placementSize(m_activeTool) / m;
  const double inset = 5 / m;
  const QRectF area =
      visibleArea().intersected(QRectF(rect())).adjusted(inset, inset, -inset, -inset);
  const double d = 12 / m;
  // A hint's words must not hide under the controls floating over the canvas.
  const bool hint = m_activeTool == Tool::arrow || m_activeTool == Tool::highlight ||
                    m_activeTool == Tool::freehand || m_activeTool == Tool::text;
  if (hint) return hintRect(*m_hoverPoint, size, d, area, controlsOver());
  // Kept right of and below the pointer until the edge stops it: with the area's right at 395 and
  // a width of 110, x is at most 285. In an area narrower than the preview the left edge wins and
  // the preview runs over on the right.
  const double x = std::min(std::max(area.left(), area.right() - size.width()),
                            std::max(area.left(), m_hoverPoint->x() + d));
  const double y = std::min(std::max(area.top(), area.bottom() - size.height()),
                            std::max(area.top(), m_hoverPoint->y() + d));
  return QRectF(QPointF(x, y), size);
}

void AnnotationCanvas::updateHover(QPointF viewPoint) {
  // Taken before m_hoverPoint changes, as the old place must be repainted too.
  const std::optional<QRectF> before = placementPreviewRect();
  if (!showsPlacementPreview()) {
    m_hoverPoint.reset();
  } else {
    // Every pointer move comes here: the annotations are copied only when
    // the document changed since the bounds were taken.
    const CaptureSnapshot frame = documentFrame();
    const Point image = imagePoint(viewPoint);
    const Point canvasPoint{image.x + frame.imageOrigin().x, image.y + frame.imageOrigin().y};
    const std::string key = frame.cacheKey();
    // The bounds are kept in image coordinates until the key differs, so the test below compares
    // them with the image point, while the outline takes the canvas point.
    if (key != m_placementHitKey) {
      const CaptureSnapshot snapshot = m_document->snapshot();
      m_placementHitKey = key;
      m_placementHitBounds.clear();
      for (const Annotation& annotation : snapshot.normalizedAnnotations()) {
        m_placementHitBounds.push_back(AnnotationInteraction::visualBounds(
            annotation, snapshot.annotationOutset(annotation), snapshot.density));
      }
    }
    const bool overAnnotation = std::ranges::any_of(
        m_placementHitBounds, [&](const Rect& bounds) { return bounds.contains(image); });
    if (CompositionRenderer::outlinePath(frame).contains(canvasPoint) && !overAnnotation) {
      m_hoverPoint = viewPoint;
    } else {
      m_hoverPoint.reset();
    }
  }
  // Only the old and the new preview change; the canvas is not redrawn.
  const std::optional<QRectF> after = placementPreviewRect();
  QRectF changed;
  if (before) changed = changed.united(*before);
  if (after) changed = changed.united(*after);
  // Nothing is repainted when there was no preview and there is none now. The margin of 4 covers
  // what is drawn slightly outside the rectangle.
  if (!changed.isEmpty()) m_overlay->update(changed.adjusted(-4, -4, 4, 4).toAlignedRect());
}

void AnnotationCanvas::clearHover() {
  m_hoverPoint.reset();
  markOverlayForDisplay();
}

void AnnotationCanvas::enterEvent(QEnterEvent* event) {
  // The hover is set on entry as well, so the preview appears before the first move.
  updateHover(event->position());
  applyCursor();
}

void AnnotationCanvas::leaveEvent(QEvent*) {
  clearHover();
}

void AnnotationCanvas::markOverlayForDisplay() {
  // This only schedules a paint, so repeated calls before the next one cost a single redraw.
  m_overlay->update();
}

}  // namespace quillmark
