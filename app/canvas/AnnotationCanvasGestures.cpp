// Presses, drags and releases: which interaction a press starts, creating
// annotations of every tool, moving with alignment snapping and resizing
// highlights.

#include "app/canvas/AnnotationCanvas.h"

#include "app/canvas/AnnotationInteractionOverlay.h"
#include "app/canvas/CanvasPainting.h"
#include "app/model/AnnotationInteraction.h"
#include "app/model/AnnotationLimit.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/FreehandStroke.h"
#include "app/model/HighlightSnapping.h"
#include "app/model/ToolStyleChange.h"
#include "app/render/AnnotationBounds.h"
#include "app/render/CompositionGeometry.h"
#include "app/settings/AppSettings.h"
#include "platform/geometry/QtGeometry.h"
#include "platform/graphics/Path.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

// std::clamp needs the lower limit not to exceed the upper one, so bounds must not have a negative
// width or height.
Point clamped(Point point, const Rect& bounds) {
  return {std::clamp(point.x, bounds.minX(), bounds.maxX()),
          std::clamp(point.y, bounds.minY(), bounds.maxY())};
}

Point minus(Point a, Point b) {
  return {a.x - b.x, a.y - b.y};
}
Point plus(Point a, Point b) {
  return {a.x + b.x, a.y + b.y};
}
double length(Point p) {
  return std::hypot(p.x, p.y);
}

// This rule is for moves. Highlights test Alt alone, so Shift does not turn off their fitting to
// text.
bool bypassesSnapping(Qt::KeyboardModifiers modifiers) {
  return modifiers & (Qt::ShiftModifier | Qt::AltModifier);
}

}  // namespace

// --- Qt's events ---

CanvasPointerEvent AnnotationCanvas::pointerEvent(const QMouseEvent& event) const {
  // The click count is the one set by the last press, so the drag and release that follow carry it
  // too.
  return {event.position(), event.modifiers(), m_clickCount};
}

// Counts clicks itself, because Qt tells apart only single and double. A press continues the
// sequence if it comes within the double-click interval and at most 4 units from the previous
// press, so a third quick press counts as 3.
void AnnotationCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const QPointF position = event->position();
  const bool sequence = now - m_lastPressTime <= QApplication::doubleClickInterval() &&
                        QLineF(position, m_lastPressPosition).length() <= 4;
  m_clickCount = sequence ? m_clickCount + 1 : 1;
  m_lastPressTime = now;
  m_lastPressPosition = position;
  mouseDown(pointerEvent(*event));
}

// Qt sends the second press of a double click as this event, not as a press. Without the
// forwarding that press would be lost and the count could not reach 2.
void AnnotationCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  mousePressEvent(event);
}

void AnnotationCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) {
    mouseDragged(pointerEvent(*event));
  } else {
    updateHover(event->position());
    applyCursor();
  }
}

void AnnotationCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  mouseUp(pointerEvent(*event));
  applyCursor();
}

// --- Press ---

void AnnotationCanvas::mouseDown(const CanvasPointerEvent& event) {
  // A frozen canvas ignores the press before any state or selection is touched.
  if (isFrozen()) return;
  m_hoverPoint.reset();
  markOverlayForDisplay();
  if (onInteractionChanged) onInteractionChanged();

  std::optional<Annotation> selected = selectedAnnotation();
  if (selected && selected->tool == Tool::text) {
    if (const std::optional<int> handle = textResizeHandle(event.position)) {
      endCropDrag();
      finishPendingGestures();
      // Asks for the selection again, because finishing a pending gesture may have just changed
      // the text that was read above.
      beginTextResize(*selectedAnnotation(), *handle, imagePoint(event.position));
      return;
    }
  }
  if (selected && selected->tool == Tool::text && textBoxContains(event.position)) {
    finishPendingGestures();
    // A text still being typed for the first time has an ID but is not in the document yet, and
    // the editor has to be told which of the two it is.
    const bool existing = std::ranges::any_of(
        m_document->annotations(), [&](const Annotation& a) { return a.id == selected->id; });
    beginTextEditing(*selected, existing);
    forwardClickToTextEditor(event.position);
    return;
  }

  // Read before the lines below commit and finish things, which can clear these members. It lets a
  // press on empty canvas merely deselect instead of starting a new annotation.
  const bool wasActive = m_selectedID || m_draft || m_movement;
  if (m_draggingCrop) endCropDrag();
  commitTextEditing();
  // Has to come before the hit test, so that annotations are tested where the finished gesture
  // left them.
  finishPendingGestures();
  makeFirstResponder();

  // The frame alone: a press reads the annotations where they are stored.
  const CaptureSnapshot snapshot = documentFrame();
  const CanvasGeometry fitted = geometry();
  const Point image = fitted.imagePoint(fromQt(event.position), snapshot.imageOrigin());
  // Annotations are kept relative to the image, paths relative to the canvas. With the image
  // origin at (30, 40), image point (10, 20) is canvas point (40, 60).
  const Point canvasPoint = plus(image, snapshot.imageOrigin());

  // Comes before the hit test, so while the crop can be panned a press on the picture drags it and
  // selects nothing.
  if (canPanCrop() && CompositionRenderer::imagePath(snapshot).contains(canvasPoint)) {
    setSelectedID(std::nullopt);
    m_draft.reset();
    m_draggingCrop = true;
    if (onCropDragBegan) onCropDragBegan(event.position);
    setCursor(Qt::ClosedHandCursor);
    return;
  }
  if (!CompositionRenderer::outlinePath(snapshot).contains(canvasPoint)) {
    setSelectedID(std::nullopt);
    return;
  }
  // Read again because committing the text above may have changed the selection.
  selected = selectedAnnotation();
  if (selected && selected->tool == Tool::highlight && beginHighlightResize(*selected, image)) {
    return;
  }

  // Topmost first, each made visible only when reached: a press copies no
  // list of every annotation.
  const std::vector<Annotation>& annotations = m_document->annotations();
  std::optional<Annotation> hit;
  for (auto stored = annotations.rbegin(); stored != annotations.rend(); ++stored) {
    Annotation visible = snapshot.normalizedAnnotation(*stored);
    // The division by the scale turns 4 view units into image units, 8 of them at a scale of 0.5,
    // so the reach feels the same at every zoom.
    if (AnnotationInteraction::hitTest(visible, image, 5 / snapshot.density, 4 / fitted.scale,
                                       snapshot.density)) {
      hit = std::move(visible);
      break;
    }
  }
  if (hit) {
    const Annotation& annotation = *hit;
    // hit is a copy, so reordering the document's list here cannot invalidate it.
    m_document->bringAnnotationToFront(annotation.id);
    setSelectedID(annotation.id);
    if (event.clickCount > 1 && annotation.tool == Tool::text) {
      beginTextEditing(annotation, true);
      forwardClickToTextEditor(event.position);
      return;
    }
    // Takes a full snapshot after the reordering. The frame used so far carries no annotations,
    // and the move needs the others as alignment targets.
    beginMove(annotation, m_document->snapshot(), image);
    return;
  }

  if (wasActive) {
    setSelectedID(std::nullopt);
    m_draft.reset();
    invalidateCursorRects();
    return;
  }
  if (m_drawingEnabled) createAnnotation(event, snapshot, image);
}

// Starts a resize if the press is within 8 view units of a corner, which is 4 image units at a
// scale of 2. Returning false lets mouseDown() go on to the hit test.
bool AnnotationCanvas::beginHighlightResize(const Annotation& selected, Point imagePoint) {
  const Rect bounds = selected.bounds();
  if (bounds.isNull()) return false;
  const std::array<Point, 4> corners = cornersOf(bounds);
  const double reach = 8 / viewScale();
  for (int index = 0; index < 4; ++index) {
    if (distance(corners[index], imagePoint) <= reach) {
      // Two steps around the rectangle lead to the opposite corner, so index 3 gives corner 1.
      // That corner stays fixed during the drag. The original is kept beside the current copy to
      // tell later whether anything changed.
      m_highlightResize = HighlightResize{selected, corners[(index + 2) % 4], selected};
      return true;
    }
  }
  return false;
}

// hit is the normalized form, while the document must get back the form it stores, so the stored
// annotation is looked up by ID. If it is not found, hit itself is moved.
void AnnotationCanvas::beginMove(const Annotation& hit, const CaptureSnapshot& snapshot,
                                 Point imagePoint) {
  Annotation moving = hit;
  for (const Annotation& stored : m_document->annotations()) {
    if (stored.id == hit.id) {
      moving = stored;
      break;
    }
  }
  const Annotation visible = snapshot.normalizedAnnotation(moving);
  Movement movement{moving,
                    moving,
                    imagePoint,
                    AnnotationAlignment::Target::of(visible, snapshot.annotationOutset(visible),
                                                    snapshot.density),
                    {},
                    {}};
  // The targets are collected once at the press and reused for each step of the drag. The moving
  // annotation is skipped, or it would snap to its own starting place.
  for (const Annotation& other : snapshot.normalizedAnnotations()) {
    if (other.id == moving.id) continue;
    AnnotationAlignment::Target target =
        AnnotationAlignment::Target::of(other, snapshot.annotationOutset(other), snapshot.density);
    if (isDegenerateRect(target.bounds)) continue;
    movement.targets.push_back(std::move(target));
  }
  m_movement = std::move(movement);
  setCursor(Qt::ClosedHandCursor);
}

// A counter is finished at the press and a text goes to the editor. The other tools leave a draft
// that dragDraft() shapes and mouseUp() records or drops.
void AnnotationCanvas::createAnnotation(const CanvasPointerEvent& event,
                                        const CaptureSnapshot& snapshot, Point imagePoint) {
  // A full document refuses at the press, before the user draws or types
  // what could not be kept.
  if (m_document->annotations().size() >= AnnotationLimit::maximumAnnotations) {
    if (onAnnotationLimit) onAnnotationLimit();
    return;
  }
  Annotation annotation = AnnotationStyleEditing::configuredForCanvas(
      m_settings.defaultAnnotation(m_activeTool, imagePoint.x, imagePoint.y), snapshot,
      styleEditingContext());
  switch (m_activeTool) {
    case Tool::counter:
      annotation.number = m_document->nextCounterNumber();
      m_document->addAnnotation(annotation);
      setSelectedID(annotation.id);
      return;
    case Tool::text:
      beginTextEditing(annotation, false);
      return;
    case Tool::freehand: {
      // Freehand points are offsets from the annotation's start, so the first is (0, 0). Results
      // derived from earlier points are cleared with them.
      annotation.freehandPoints = std::vector<Point>{{0, 0}};
      annotation.freehandProcessedPoints.reset();
      annotation.freehandEllipse.reset();
      m_freehandHorizontal.reset();
      const double scale = viewScale();
      // Half a view unit in image units: 0.25 at a scale of 2. The floor of 0.01 prevents a
      // division by zero and limits the distance to 50. NaN is tested separately because std::max
      // would pass it through as its first argument.
      m_freehandSampleDistance = 0.5 / std::max(std::isnan(scale) ? 0.01 : scale, 0.01);
      break;
    }
    case Tool::highlight:
      startHighlightRecognition();
      m_highlightAnchor = imagePoint;
      m_highlightPointer = imagePoint;
      m_highlightWholeLine = event.clickCount > 1;
      m_highlightBypassSnap = event.modifiers & Qt::AltModifier;
      // Fitted already at the press, with anchor and pointer at the same point, so text can be
      // marked before the first drag. A repeated click takes whole lines instead of words.
      fitHighlight(annotation, imagePoint, imagePoint);
      break;
    default:
      break;
  }
  m_draft = std::move(annotation);
  markForDisplay();
}

// --- Drag ---

void AnnotationCanvas::mouseDragged(const CanvasPointerEvent& event) {
  if (isFrozen()) return;
  // The overlay changes where the placement preview was and, for a selected
  // text, where its handles and hint are; anywhere else it stays as it is.
  const std::optional<QRectF> preview = placementPreviewRect();
  m_hoverPoint.reset();
  if (preview) m_overlay->update(preview->adjusted(-4, -4, 4, 4).toAlignedRect());
  if (!textHandles().empty()) markOverlayForDisplay();

  // The state before this step. invalidateChange() repaints its area along with the new one, or
  // the old drawing would remain as a trace.
  std::optional<Annotation> before;
  if (m_textResize) {
    before = m_textResize->current;
  } else if (m_highlightResize) {
    before = m_highlightResize->current;
  } else if (m_movement) {
    before = m_movement->current;
  } else {
    before = m_draft;
  }
  const bool hadGuides = !alignmentGuides().empty();

  if (m_draggingCrop) {
    if (onCropDragged) onCropDragged(event.position);
    return;
  }
  // The frame alone: a step reads no annotation but the one in hand.
  const CaptureSnapshot snapshot = documentFrame();
  const Point image = imagePoint(event.position);
  if (m_textResize) {
    updateTextResize(image);
    // The update may have ended the resize, so the optional is tested again before it is read.
    invalidateChange(before, m_textResize ? std::optional(m_textResize->current) : std::nullopt,
                     hadGuides);
    return;
  }
  if (m_highlightResize) {
    const Point point = clamped(image, snapshot.canvasBounds());
    const Point opposite = m_highlightResize->opposite;
    // Minimum and absolute difference keep the rectangle upright when the pointer crosses the
    // fixed corner: (50, 50) and (20, 80) give origin (20, 50) and size 30 by 30.
    const Rect rect(std::min(point.x, opposite.x), std::min(point.y, opposite.y),
                    std::abs(point.x - opposite.x), std::abs(point.y - opposite.y));
    // Below 2 image units in either direction the last larger size stays, so a highlight cannot be
    // collapsed to nothing.
    if (rect.width() >= 2 && rect.height() >= 2) {
      m_highlightResize->current.start = {rect.minX(), rect.minY()};
      m_highlightResize->current.end = {rect.maxX(), rect.maxY()};
    }
    invalidateChange(before, m_highlightResize->current, hadGuides);
    return;
  }
  if (m_movement) {
    dragMovement(event, snapshot, image);
    invalidateChange(before, m_movement->current, hadGuides);
    return;
  }
  if (m_draft) {
    dragDraft(event, snapshot, image);
    invalidateChange(before, m_draft, hadGuides);
  }
}

void AnnotationCanvas::dragMovement(const CanvasPointerEvent& event,
                                    const CaptureSnapshot& snapshot, Point imagePoint) {
  Movement& movement = *m_movement;
  const double scale = viewScale();
  // Small jitter during a click must not move anything. At a scale of 0.5, 5 image units are 2.5
  // view units and are ignored. Once the annotation has moved, the test no longer applies, so it
  // can be placed close to its start.
  if (distance(movement.anchor, imagePoint) * scale < 3 && movement.current == movement.original) {
    return;
  }
  const Annotation visible = snapshot.normalizedAnnotation(movement.original);
  const double outset = snapshot.annotationOutset(visible);
  const Rect within = snapshot.canvasBounds();
  // Each step starts from the original and the whole distance since the press, so neither rounding
  // nor earlier snapping adds up.
  Annotation proposed = AnnotationInteraction::moved(visible, minus(imagePoint, movement.anchor),
                                                     outset, within, snapshot.density);
  // Cleared even when snapping is off for this step, so that pressing a modifier also removes the
  // lines.
  movement.guides.clear();
  if (m_settings.annotationSnapping() && !bypassesSnapping(event.modifiers)) {
    // Measured on the proposed annotation, not on the pointer, because the canvas edge may already
    // have shortened the move.
    const Point shift = minus(proposed.start, visible.start);
    const AnnotationAlignment::Target moving = movement.alignment.offsetBy(shift.x, shift.y);
    const AnnotationAlignment::Result result =
        AnnotationAlignment::snap(moving, movement.targets, scale, 4, 240);
    const Annotation snapped =
        AnnotationInteraction::moved(proposed, result.offset, outset, within, snapshot.density);
    const Point applied = minus(snapped.start, proposed.start);
    for (const AnnotationAlignment::Guide& guide : result.guides) {
      // A guide stays only where the canvas edge did not stop the snap.
      const bool vertical = guide.axis == AnnotationAlignment::Axis::vertical;
      // A vertical guide aligns x, a horizontal one y. If the snap asks for 5 in x but the edge
      // allows 3, the difference is -2 and the vertical guide is dropped.
      const double difference =
          vertical ? applied.x - result.offset.x : applied.y - result.offset.y;
      if (std::abs(difference) < 0.0001) movement.guides.push_back(guide);
    }
    proposed = snapped;
  }
  // The move was worked out on the normalized form. Only its offset is applied to the stored one,
  // so the stored coordinates keep their own form.
  const Point offset = minus(proposed.start, visible.start);
  movement.current = movement.original;
  movement.current.start = plus(movement.original.start, offset);
  movement.current.end = plus(movement.original.end, offset);
}

void AnnotationCanvas::dragDraft(const CanvasPointerEvent& event, const CaptureSnapshot& snapshot,
                                 Point imagePoint) {
  Annotation& draft = *m_draft;
  draft.end = clamped(imagePoint, snapshot.canvasBounds());
  if (draft.tool == Tool::freehand) {
    const Point d = minus(draft.end, draft.start);
    if (draft.resolvedFreehandMode() == FreehandMode::straightLine) {
      const bool horizontalNow = std::abs(d.y) <= std::abs(d.x);
      // The axis is fixed once the line is 2 view units long; until then it follows the larger
      // component. At a scale of 1, d = (5, 3) locks it to horizontal, and a later d = (5, 40)
      // still gives a line to (5, 0).
      if (!m_freehandHorizontal && length(d) * viewScale() >= 2) {
        m_freehandHorizontal = horizontalNow;
      }
      const bool horizontal = m_freehandHorizontal.value_or(horizontalNow);
      const Point second = horizontal ? Point{d.x, 0} : Point{0, d.y};
      draft.freehandPoints = std::vector<Point>{{0, 0}, second};
      // The end follows the projected point too, so start and end agree with the two stored
      // points.
      draft.end = plus(draft.start, second);
    } else {
      std::vector<Point> points = draft.freehandPoints.value_or(std::vector<Point>{{0, 0}});
      if (points.empty()) points.push_back({0, 0});
      // Points closer than the sample distance are skipped, which keeps a slow drag from filling
      // the list. mouseUp() adds the last position if it was skipped.
      if (distance(points.back(), d) >= m_freehandSampleDistance) {
        // At the limit every second point is dropped and the spacing doubled, so a stroke can go
        // on without end in bounded memory. Points 0 to 4 become 0, 2 and 4; the first always
        // stays, as its index is even.
        if (points.size() >= std::size_t(FreehandStroke::maximumPointCount)) {
          std::vector<Point> thinned;
          thinned.reserve(points.size() / 2 + 1);
          for (std::size_t index = 0; index < points.size(); index += 2) {
            thinned.push_back(points[index]);
          }
          points = std::move(thinned);
          m_freehandSampleDistance *= 2;
        }
        points.push_back(d);
      }
      draft.freehandPoints = std::move(points);
    }
  } else if (draft.tool == Tool::highlight && m_highlightAnchor) {
    m_highlightPointer = draft.end;
    m_highlightBypassSnap = event.modifiers & Qt::AltModifier;
    fitHighlight(draft, *m_highlightAnchor, *m_highlightPointer);
  }
}

// --- Release ---

void AnnotationCanvas::mouseUp(const CanvasPointerEvent& event) {
  // Runs the release position through the drag once more, so a stroke ends where the button was
  // let go.
  if (m_draft && m_draft->tool == Tool::freehand && !isFrozen()) mouseDragged(event);
  if (m_draggingCrop) {
    endCropDrag();
    const CaptureSnapshot snapshot = m_document->snapshot();
    const Point canvasPoint = plus(imagePoint(event.position), snapshot.imageOrigin());
    setCursor(canPanCrop() && CompositionRenderer::imagePath(snapshot).contains(canvasPoint)
                  ? QCursor(Qt::OpenHandCursor)
                  : toolCursor());
    return;
  }
  if (m_movement || m_highlightResize || m_textResize) {
    finishPendingGestures();
    invalidateCursorRects();
    return;
  }
  if (m_draft) {
    Annotation draft = *m_draft;
    if (draft.tool == Tool::freehand && draft.resolvedFreehandMode() == FreehandMode::freehand) {
      std::vector<Point> points = draft.freehandPoints.value_or(std::vector<Point>{{0, 0}});
      const Point d = minus(draft.end, draft.start);
      // The sampling may have skipped the end point as too close to the one before. A full list
      // has its last point replaced instead, so the maximum still holds.
      if (points.empty() || points.back() != d) {
        if (points.size() >= std::size_t(FreehandStroke::maximumPointCount)) {
          points.back() = d;
        } else {
          points.push_back(d);
        }
      }
      draft.freehandPoints = std::move(points);
    }
    const bool shortSpan = distance(draft.start, draft.end) < 2;
    // A span under 2 image units counts as a click, and a box tool then takes the shape size the
    // draft already holds.
    if (shortSpan && isBoxTool(draft.tool)) {
      draft.apply(ToolStyleChange::shapeSize(draft.shapeSize));
    }
    if (draft.tool == Tool::rectangle || draft.tool == Tool::circle || draft.tool == Tool::redact) {
      // Comes after the click size is applied, so the recorded size is the final one.
      draft.originalShapeSize = draft.currentShapeSize();
    }
    if (draft.tool == Tool::freehand) draft.refreshFreehandProcessing();
    // The distance is measured again because the click size may have enlarged the shape. A
    // freehand stroke is kept at any length, even as a dot, while an arrow 1.5 long is dropped.
    if (draft.tool == Tool::freehand || distance(draft.start, draft.end) >= 2) {
      m_document->addAnnotation(draft);
      m_draft.reset();
      setSelectedID(draft.id);
    }
  }
  // Also reached when the draft was too short to keep, so the repaint below removes it from the
  // view.
  m_draft.reset();
  m_highlightAnchor.reset();
  m_highlightPointer.reset();
  markForDisplay();
}

// Turns whatever gesture is pending into a document change, and does nothing if there is none.
// Each state is copied and cleared before the document is updated, so anything that reacts to the
// update finds no gesture running.
void AnnotationCanvas::finishPendingGestures() {
  if (m_textResize) {
    const TextResize resize = *m_textResize;
    m_textResize.reset();
    if (resize.isDraft) {
      // The text commit records the resize with the typing.
      m_textDraft = resize.current;
    } else if (resize.current != resize.original) {
      // Handles 0 to 3 are the corners of the text box; the other two stretch it. A resize that
      // ended where it began records no change.
      m_document->updateAnnotation(resize.current, resize.handle < 4
                                                       ? QStringLiteral("Size Text")
                                                       : QStringLiteral("Stretch Text"));
    }
  }
  if (m_highlightResize) {
    const HighlightResize resize = *m_highlightResize;
    m_highlightResize.reset();
    if (resize.current != resize.original) {
      m_document->updateAnnotation(resize.current, QStringLiteral("Resize Highlight"));
    }
  }
  if (m_movement) {
    const Movement movement = *m_movement;
    m_movement.reset();
    // A plain click also starts a movement but stays under the drag threshold, so selecting an
    // annotation records no move.
    if (movement.current != movement.original) {
      m_document->updateAnnotation(
          movement.current,
          QStringLiteral("Move ") + QString::fromUtf8(title(movement.current.tool).data()));
    }
    // Repaints even when nothing moved, because alignment guides may still be on the canvas.
    markForDisplay();
  }
}

void AnnotationCanvas::endCropDrag() {
  // The container's end of a pan calls this again; only a running drag ends.
  if (!m_draggingCrop) return;
  // Cleared before the callback, so a call coming back from the container returns at the test
  // above.
  m_draggingCrop = false;
  if (onCropDragEnded) onCropDragEnded();
  invalidateCursorRects();
}

// Repaints the area an annotation left and the one it now takes. Everything is repainted if guides
// were or are shown, since they reach beyond the annotation, or if a redaction or spotlight is
// involved. Either side may be empty, as when a gesture ends.
void AnnotationCanvas::invalidateChange(const std::optional<Annotation>& from,
                                        const std::optional<Annotation>& to, bool hadGuides) {
  const auto wholePicture = [](const std::optional<Annotation>& annotation) {
    return annotation && (annotation->tool == Tool::redact || annotation->tool == Tool::spotlight);
  };
  if (hadGuides || !alignmentGuides().empty() || wholePicture(from) || wholePicture(to)) {
    markForDisplay();
    return;
  }
  const CaptureSnapshot snapshot = documentFrame();
  QRectF area;
  for (const std::optional<Annotation>& annotation : {from, to}) {
    if (!annotation) continue;
    const Rect bounds =
        CompositionRenderer::annotationBounds(snapshot.normalizedAnnotation(*annotation), snapshot);
    if (isDegenerateRect(bounds)) continue;
    // The margin is in view units and leaves room for the selection outline, which lies 4 units
    // outside the annotation.
    area = area.united(viewRect(bounds).adjusted(-12, -12, 12, 12));
  }
  area = area.intersected(QRectF(rect()));
  if (!area.isEmpty()) markForDisplay(area);
}

// Starts from the plain span between anchor and pointer and replaces it only if text is found
// there. With snapping off, Alt held or no usable line, the plain span remains. Old rectangles are
// cleared first, so that none survive from the previous step.
void AnnotationCanvas::fitHighlight(Annotation& annotation, Point anchor, Point pointer) const {
  annotation.start = anchor;
  annotation.end = pointer;
  annotation.highlightRects.reset();
  if (!annotation.resolvedHighlightSnap() || m_highlightBypassSnap) return;
  const CaptureSnapshot snapshot = m_document->snapshot();
  const std::vector<HighlightTextLine> lines =
      HighlightSnapping::visibleLines(m_highlightTextLines, snapshot);
  const std::optional<std::vector<Rect>> rects = HighlightSnapping::highlightRects(
      lines, anchor, pointer,
      m_highlightWholeLine ? HighlightSnapping::LineSpan::wholeLines
                           : HighlightSnapping::LineSpan::words);
  if (!rects) return;
  const Size imageSize = snapshot.imageSize();
  const Rect imageRect(0, 0, imageSize.width, imageSize.height);
  std::vector<Rect> kept;
  for (const Rect& rect : *rects) {
    // Cuts each rectangle to the image: one from 90 to 120 in an image 100 wide keeps 90 to 100,
    // and one wholly outside is dropped.
    const Rect inside = rect.intersection(imageRect);
    if (!inside.isEmpty()) kept.push_back(inside);
  }
  // If nothing is left after cutting, the plain span set at the top stays in place.
  if (!kept.empty()) annotation.setHighlightRects(kept);
}

}  // namespace quillmark
