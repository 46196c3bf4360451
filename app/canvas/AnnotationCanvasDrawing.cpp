// What the canvas draws (the document through the renderer, the guides and
// the selection outline) and what its overlay draws (the placement preview,
// the hints and the text chrome).

#include "app/canvas/AnnotationCanvas.h"

#include "app/canvas/AnnotationInteractionOverlay.h"
#include "app/canvas/CanvasPainting.h"
#include "app/model/AnnotationInteraction.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/render/OverlayPass.h"
#include "platform/appearance/Appearance.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/geometry/QtGeometry.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <array>
#include <cmath>
#include <utility>

namespace quillmark {

namespace {

Rect fromQtRect(const QRectF& rect) {
  return fromQt(rect);
}

// The color, width and dash stay set on the context, so callers wrap this in saveGState() and
// restoreGState(). They pass an empty span for the pale underlay beneath a dashed line.
void strokeDashed(GraphicsContext& context, const Path& path, const Color& color, double width,
                  std::span<const double> dash) {
  context.setStrokeColor(color);
  context.setLineWidth(width);
  context.setLineDash(0, dash);
  context.strokePath(path);
}

// Tools without a case give an empty text. drawInteractionOverlay() asks only for the four tools
// listed here.
const char* hintText(Tool tool) {
  switch (tool) {
    case Tool::arrow:
      return "Drag from the tail of your arrow to end up where you want the arrow to point";
    case Tool::highlight:
      return "Start dragging over text";
    case Tool::freehand:
      return "Drag to draw · F for Freehand";
    case Tool::text:
      return "Click to place text";
    default:
      return "";
  }
}

// Paints the background at once but only queues the text in texts, so the caller has to draw the
// queue afterwards, on top. Sizes are divided by m to stay constant on screen: at m = 2 the corner
// radius of 8 becomes 4, which the magnified view shows as 8 again.
void drawHintLabel(GraphicsContext& context, std::vector<CanvasText>& texts, const QString& text,
                   bool emphasized, const QRectF& rect, double m) {
  context.saveGState();
  context.setFillColor(
      toColor(emphasized ? CanvasColors::purple() : CanvasColors::plainHintFill()));
  context.fillPath(Path::roundedRect(fromQtRect(rect), 8 / m, 8 / m));
  context.restoreGState();
  if (emphasized) {
    texts.push_back({text, canvasFont(11 / m, QFont::Medium), Qt::white,
                     rect.adjusted(8 / m, 6 / m, -8 / m, -6 / m)});
  } else {
    texts.push_back({text, canvasFont(12 / m, QFont::Normal), CanvasColors::plainHintText(),
                     rect.adjusted(8 / m, 8 / m, -8 / m, -8 / m)});
  }
}

}  // namespace

// --- The canvas ---

void AnnotationCanvas::markForDisplay() {
  markForDisplay(QRectF(rect()));
}

// toAlignedRect() rounds outwards, so partly touched pixels are repainted too. An area wholly
// outside the widget leaves the stale region as it was.
void AnnotationCanvas::markForDisplay(const QRectF& rect) {
  const QRect area = rect.toAlignedRect().intersected(this->rect());
  if (area.isEmpty()) return;
  // Added to the region rather than replacing it, because Qt may merge several update() calls into
  // one paint event.
  m_staleRegion += area;
  update(area);
  // Every redraw of the canvas also redraws the overlay.
  m_overlay->update(area);
}

// Gives nothing both when no annotation is selected and when the selected one has empty bounds.
// The padding of 4 is added after the conversion to view coordinates, so it does not grow or
// shrink with the document's scale.
std::optional<QRectF> AnnotationCanvas::selectionFrame() const {
  const std::optional<Annotation> selected = selectedAnnotation();
  if (!selected) return std::nullopt;
  // The frame alone: every pointer step draws the outline.
  const CaptureSnapshot frame = documentFrame();
  const Annotation visible = frame.normalizedAnnotation(*selected);
  const Rect bounds =
      AnnotationInteraction::visualBounds(visible, frame.annotationOutset(visible), frame.density);
  if (bounds.isEmpty()) return std::nullopt;
  return viewRect(bounds).adjusted(-4, -4, 4, 4);
}

// Completes the caller's options with what every pass of the canvas needs, including hiding the
// annotation under edit. The fitted transform applies only between save and restore, because
// drawChrome() works in view coordinates on the same context.
void AnnotationCanvas::drawDocumentPass(GraphicsContext& context, const CaptureSnapshot& snapshot,
                                        CompositionRenderer::OverlayPassOptions options) const {
  const CanvasGeometry fitted = geometry();
  context.saveGState();
  context.concatenate(fitted.transform());
  options.hiddenAnnotationID = m_editingID;
  // Divided by the scale to cancel the transform above: at a scale of 0.5 a cell is 24 document
  // units and comes out 12 wide in the view.
  options.checkerboardCell = 12 / fitted.scale;
  options.interactive = true;
  // The preview may be ready after the canvas is destroyed. The QPointer is null by then, where a
  // captured this would dangle. The const_cast is needed because drawing is const while asking for
  // a repaint is not.
  options.onPreviewReady = [canvas = QPointer<const AnnotationCanvas>(this)] {
    if (!canvas) return;
    auto* self = const_cast<AnnotationCanvas*>(canvas.data());
    self->m_documentLayerStale = true;
    self->markForDisplay();
  };
  CompositionRenderer::draw(snapshot, context, options);
  context.restoreGState();
}

// Combines the stored document with work still in hand. A new annotation is passed as the live
// one. A text being resized or an annotation being moved is drawn from the gesture's own copy in
// place of the stored one, since the document is updated only when the gesture finishes.
void AnnotationCanvas::drawCanvas(GraphicsContext& context) const {
  CompositionRenderer::OverlayPassOptions options;
  options.liveAnnotation = m_draft;
  if (m_textResize) {
    options.replacementAnnotation = m_textResize->current;
  } else if (m_movement) {
    options.replacementAnnotation = m_movement->current;
  }
  drawDocumentPass(context, m_document->snapshot(), std::move(options));
  drawChrome(context);
}

void AnnotationCanvas::drawChrome(GraphicsContext& context) const {
  const double m = magnification();
  const std::vector<AnnotationAlignment::Guide> guides = alignmentGuides();
  if (!guides.empty()) {
    context.saveGState();
    Path path;
    for (const AnnotationAlignment::Guide& guide : guides) {
      const bool vertical = guide.axis == AnnotationAlignment::Axis::vertical;
      // A guide has one fixed coordinate and a span along the other axis. A vertical guide at 50
      // from 10 to 90 runs from (50, 10) to (50, 90); a horizontal one runs from (10, 50) to (90,
      // 50).
      const Point from =
          vertical ? Point{guide.position, guide.lower} : Point{guide.lower, guide.position};
      const Point to =
          vertical ? Point{guide.position, guide.upper} : Point{guide.upper, guide.position};
      path.moveTo(fromQt(viewPoint(from)));
      path.addLineTo(fromQt(viewPoint(to)));
    }
    // The wide pale line goes first and the thin pink dashes on top of it, so the guide stands out
    // on both light and dark pictures. The reverse order would bury the dashes.
    strokeDashed(context, path, Color::gray(1, 0.8), 3 / m, {});
    const std::array<double, 2> dash{4 / m, 3 / m};
    strokeDashed(context, path, toColor(CanvasColors::pink()), 1 / m, dash);
    context.restoreGState();
  }

  const std::optional<QRectF> frame = selectionFrame();
  const std::optional<Annotation> selected = selectedAnnotation();
  // A selected text is left out here because drawInteractionOverlay() draws its box and handles.
  if (frame && selected && selected->tool != Tool::text) {
    context.saveGState();
    const Path outline = Path::roundedRect(fromQtRect(*frame), 2, 2);
    strokeDashed(context, outline, Color::gray(1, 0.8), 2.5, {});
    const std::array<double, 2> dash{4, 3};
    strokeDashed(context, outline, toColor(CanvasColors::accent()), 1, dash);
    if (selected->tool == Tool::highlight) {
      // Clears the dashes left by strokeDashed(), which would otherwise break up the small
      // circles.
      context.setLineDash(0, {});
      // The dots sit on the annotation's own corners, not on the padded outline, because
      // beginHighlightResize() tests the pointer against those same corners.
      const Rect bounds = selected->bounds();
      const std::array<Point, 4> corners = cornersOf(bounds);
      for (const Point& corner : corners) {
        const QPointF center = viewPoint(corner);
        const Rect dot(center.x() - 3, center.y() - 3, 6, 6);
        context.setFillColor(Color::gray(1));
        context.fillEllipse(dot);
        context.setStrokeColor(toColor(CanvasColors::accent()));
        context.setLineWidth(1);
        context.strokeEllipse(dot);
      }
    }
    context.restoreGState();
  }
}

// --- The overlay ---

std::vector<QRectF> AnnotationCanvas::controlsOver() const {
  // Widgets stacked above the canvas's branch at each level up to the
  // window: later siblings lie on top. Those that let the pointer through
  // (the scroll indicators, the overlays) cover nothing a hint must avoid.
  std::vector<QRectF> covered;
  const QWidget* top = window();
  const QRectF own(rect());
  const QWidget* branch = this;
  // At each level branch is the child of parent that contains the canvas, so only siblings of that
  // branch are looked at.
  for (const QWidget* parent = parentWidget(); parent;
       branch = parent, parent = parent->parentWidget()) {
    const QObjectList& children = parent->children();
    // Starts just after the branch, as later children are stacked higher. If indexOf() gave -1 the
    // index would be 0, and the index > 0 test ends the loop at once.
    for (qsizetype index = children.indexOf(const_cast<QWidget*>(branch)) + 1;
         index > 0 && index < children.size(); ++index) {
      const auto* widget = qobject_cast<const QWidget*>(children[index]);
      // Children may be plain objects such as layouts, or separate windows that are not stacked
      // inside this one.
      if (!widget || widget->isWindow() || !widget->isVisible() ||
          widget->testAttribute(Qt::WA_TransparentForMouseEvents))
        continue;
      // The widget and the canvas lie in different branches, and mapTo() accepts only an ancestor,
      // so the position goes through the window they share.
      const QPoint origin = mapFrom(top, widget->mapTo(top, QPoint(0, 0)));
      const QRectF over = QRectF(QRect(origin, widget->size())).intersected(own);
      if (!over.isEmpty()) covered.push_back(over);
    }
    // A window can itself have a parent widget, and the climb must not go on into that other
    // window.
    if (parent == top) break;
  }
  return covered;
}

// Tries below right, above right, below left and above left of the pointer, and keeps the place
// where the controls cover least of the hint. On a tie the earlier place stays, because a
// candidate must be strictly better.
QRectF AnnotationCanvas::hintRect(QPointF pointer, QSizeF size, double gap, const QRectF& area,
                                  const std::vector<QRectF>& controls) {
  const auto placed = [&](bool left, bool above) {
    const double wantedX = left ? pointer.x() - gap - size.width() : pointer.x() + gap;
    const double wantedY = above ? pointer.y() - gap - size.height() : pointer.y() + gap;
    // Keeps the hint inside the area. With an area from 0 to 300, a width of 100, a gap of 12 and
    // the pointer at 250, the wanted 262 becomes 200. If the hint is wider than the area, both
    // limits fall back to the left edge and it overflows on the right.
    const double x = std::min(std::max(area.left(), area.right() - size.width()),
                              std::max(area.left(), wantedX));
    const double y = std::min(std::max(area.top(), area.bottom() - size.height()),
                              std::max(area.top(), wantedY));
    return QRectF(QPointF(x, y), size);
  };
  const auto coveredArea = [&](const QRectF& rect) {
    double sum = 0;
    for (const QRectF& control : controls) {
      // Where two controls overlap each other, the shared part counts twice; the sum only serves
      // to rank the places.
      const QRectF both = rect.intersected(control);
      if (!both.isEmpty()) sum += both.width() * both.height();
    }
    return sum;
  };
  QRectF best = placed(false, false);
  double least = coveredArea(best);
  const std::pair<bool, bool> others[] = {{false, true}, {true, false}, {true, true}};
  for (const auto& [left, above] : others) {
    if (least <= 0) break;
    const QRectF candidate = placed(left, above);
    const double covered = coveredArea(candidate);
    if (covered < least) {
      best = candidate;
      least = covered;
    }
  }
  return best;
}

// Draws the placement preview if there is one, then the box, handles and hint of a selected text.
// Shapes go straight to the context, while text is appended to texts for the caller to draw.
void AnnotationCanvas::drawInteractionOverlay(GraphicsContext& context,
                                              std::vector<CanvasText>& texts) const {
  // A scope object: it has to stay alive until the function returns, so that the colors below are
  // resolved under it.
  DrawingAppearanceScope appearance(this);
  const double m = magnification();

  if (const std::optional<QRectF> preview = placementPreviewRect()) {
    const QRectF r = *preview;
    switch (m_activeTool) {
      case Tool::arrow:
      case Tool::highlight:
      case Tool::freehand:
        drawHintLabel(context, texts, QString::fromUtf8(hintText(m_activeTool)), false, r, m);
        break;
      default: {
        context.saveGState();
        const bool round = m_activeTool == Tool::counter || m_activeTool == Tool::circle ||
                           m_activeTool == Tool::spotlight;
        const Path shape =
            round ? Path::ellipse(fromQtRect(r)) : Path::roundedRect(fromQtRect(r), 6 / m, 6 / m);
        const QColor purple = CanvasColors::purple();
        context.setFillColor(toColor(purple, m_activeTool == Tool::redact ? 0.13 : 0.045));
        context.fillPath(shape);
        context.setLineCap(LineCap::round);
        // Round caps lengthen each dash by half the line width at both ends. At m = 1 a dot of 0.5
        // with a width of 1.4 becomes 1.9 long and leaves a gap of 1.1.
        const std::array<double, 2> dotted{0.5 / m, 3 / m};
        const std::array<double, 2> dashed{4 / m, 4 / m};
        strokeDashed(context, shape, toColor(purple, 0.65), 1.4 / m,
                     m_activeTool == Tool::spotlight ? std::span<const double>(dotted)
                                                     : std::span<const double>(dashed));
        context.restoreGState();
        if (m_activeTool == Tool::text) {
          // Inset by 2 so that the label's background does not cover the dashed outline, whose
          // inner half is 0.7 wide.
          drawHintLabel(context, texts, QString::fromUtf8(hintText(Tool::text)), false,
                        r.adjusted(2 / m, 2 / m, -2 / m, -2 / m), m);
        } else if (m_activeTool == Tool::counter) {
          QColor color = purple;
          // Shows the number createAnnotation() would assign, since both ask the document for the
          // next one.
          color.setAlphaF(0.5);
          texts.push_back({QString::number(m_document->nextCounterNumber()),
                           canvasFont(22 / m, QFont::DemiBold), color, r});
        }
        break;
      }
    }
  }

  const std::vector<QPointF> handles = textHandles();
  // Any other count means there is no text box to draw. The first four handles are the corners in
  // drawing order; the last two only get a dot.
  if (handles.size() != 6) return;
  context.saveGState();
  Path box;
  box.moveTo(fromQt(handles[0]));
  for (int index = 1; index < 4; ++index) box.addLineTo(fromQt(handles[index]));
  box.closeSubpath();
  strokeDashed(context, box, Color::gray(1, 0.9), 3 / m, {});
  const std::array<double, 2> dash{4 / m, 3 / m};
  strokeDashed(context, box, toColor(CanvasColors::accent()), 1.3 / m, dash);
  context.setLineDash(0, {});
  for (const QPointF& handle : handles) {
    const double radius = 4.5 / m;
    const Rect circle(handle.x() - radius, handle.y() - radius, 2 * radius, 2 * radius);
    context.setFillColor(toColor(CanvasColors::accent()));
    context.fillEllipse(circle);
    context.setStrokeColor(Color::gray(1));
    context.setLineWidth(2 / m);
    context.strokeEllipse(circle);
  }
  const QRectF visible = visibleArea();
  double cx = 0;
  // The mean of the four corners is the center of the box even when the box is not upright.
  for (int index = 0; index < 4; ++index) cx += handles[index].x() / 4;
  double top = handles[0].y();
  for (const QPointF& handle : handles) top = std::min(top, handle.y());
  // The hint is 256 wide, so 128 centers it and 260 leaves a margin of 4 on the right. With m = 1,
  // a visible area from 0 to 1000 and cx = 950, the wanted 822 becomes 740. In a very narrow view
  // the left margin wins.
  const double x =
      std::max(visible.left() + 4 / m, std::min(visible.right() - 260 / m, cx - 128 / m));
  // 36 is the hint's height of 28 plus a gap of 8. Near the top of the visible area the hint is
  // pushed down and may cover part of the box.
  const double y = std::max(visible.top() + 4 / m, top - 36 / m);
  // Without the in-place editor, a selected text shows the selection hint.
  drawHintLabel(context, texts, QStringLiteral("Selected text · Esc to deselect"), true,
                QRectF(x, y, 256 / m, 28 / m), m);
  context.restoreGState();
}

}  // namespace quillmark
