#include "app/model/AnnotationStyleEditing.h"

#include "app/model/Annotation.h"
#include "app/model/CanvasGeometry.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/EditorStrokeSizing.h"
#include "app/model/ShapeBorderSizing.h"
#include "app/model/TextBoxes.h"
#include "app/model/TextLayout.h"
#include "app/model/ToolStyleChange.h"

#include <algorithm>
#include <cmath>

namespace quillmark::AnnotationStyleEditing {

namespace {

bool takesViewStrokeScale(Tool tool) {
  return tool == Tool::arrow || tool == Tool::rectangle || tool == Tool::circle;
}

bool contains(std::span<const ToolStyleChange> changes, ToolStyleChange::Kind kind) {
  return std::any_of(changes.begin(), changes.end(),
                     [kind](const ToolStyleChange& change) { return change.kind() == kind; });
}

double minimumBorderWidth(const Annotation& annotation, const CaptureSnapshot& snapshot,
                          const Context& metrics) {
  return ShapeBorderSizing::minimumWidth(annotation.tool, annotation.resolvedShapeBorderStyle(),
                                         metrics.viewScale, metrics.strokeScale, snapshot.density,
                                         metrics.backingScale);
}

// The box height that holds the measured text: the stored height when it is
// at least 24 and the text fits, else at least 24.
Annotation refittedTextBox(const Annotation& annotation, const CaptureSnapshot& snapshot) {
  Annotation fitted = annotation;
  const double stored = annotation.resolvedTextBoxHeight().value_or(0);
  const double measured = CompositionRenderer::measuredTextSize(annotation).height;
  const double needed = std::isfinite(measured) ? std::ceil(measured) + 2 : 2;
  const double height = stored >= 24 ? std::max(stored, needed) : std::max(needed, 24.0);
  fitted.end.y = fitted.start.y + height;
  return constrainedToCanvas(fitted, snapshot);
}

}  // namespace

Context metrics(const Context& context, const CaptureSnapshot& snapshot) {
  if (!context.canvasBounds || !context.viewportSize) return context;
  const Rect& bounds = *context.canvasBounds;
  if (bounds.isNull() || !(bounds.width() > 0) || !(bounds.height() > 0)) return context;
  const CanvasGeometry geometry =
      CanvasGeometry::fitting(snapshot.canvasSize(), bounds, context.margin);
  const double v = context.magnification * geometry.scale;
  if (!std::isfinite(v) || !(v > 0)) return Context::defaultContext();
  Context result = context;
  result.viewScale = v;
  result.strokeScale = EditorStrokeSizing::scale(context.viewportSize->width,
                                                 context.viewportSize->height, context.margin) /
                       v;
  return result;
}

Annotation configuredForCanvas(const Annotation& annotation, const CaptureSnapshot& snapshot,
                               const Context& context) {
  const Context m = metrics(context, snapshot);
  Annotation configured = snapshot.normalizedAnnotation(annotation);
  if (configured.tool == Tool::freehand) configured.strokeScale = 1 / snapshot.density;
  if (takesViewStrokeScale(configured.tool)) configured.strokeScale = m.strokeScale;
  if (isShape(configured.tool)) {
    const double minimum = minimumBorderWidth(configured, snapshot, m);
    // A width that is not a number gives way to the minimum.
    if (!(configured.shapeWidth >= minimum)) configured.shapeWidth = minimum;
  }
  return configured;
}

Annotation applying(std::span<const ToolStyleChange> changes, const Annotation& annotation,
                    const Annotation* stored, const CaptureSnapshot& snapshot,
                    const Context& context, TextBoxFit fit) {
  const Context m = metrics(context, snapshot);
  const Annotation& before = annotation;
  Annotation working = annotation.tool == Tool::spotlight && stored ? *stored : annotation;

  const bool textSizeChanged =
      working.tool == Tool::text && (contains(changes, ToolStyleChange::Kind::size) ||
                                     contains(changes, ToolStyleChange::Kind::textScale));
  if (takesViewStrokeScale(working.tool) && contains(changes, ToolStyleChange::Kind::width)) {
    working.strokeScale = m.strokeScale;
  }
  working.apply(changes);

  if (isShape(working.tool) && (contains(changes, ToolStyleChange::Kind::shapeBorderStyle) ||
                                contains(changes, ToolStyleChange::Kind::shapeKind) ||
                                contains(changes, ToolStyleChange::Kind::width))) {
    const double minimum = minimumBorderWidth(working, snapshot, m);
    if (working.scaledShapeWidth() < m.strokeScale * minimum) {
      working.strokeScale = m.strokeScale;
      working.shapeWidth = minimum;
    }
  }
  if (working.tool != Tool::spotlight) working = snapshot.normalizedAnnotation(working);

  if (working.tool == Tool::text && fit == TextBoxFit::refit) {
    if (textSizeChanged) {
      working.scaleTextBox(before);
    } else {
      working = refittedTextBox(working, snapshot);
    }
  }
  return working;
}

Annotation constrainedToCanvas(const Annotation& annotation, const CaptureSnapshot& snapshot) {
  if (annotation.tool != Tool::text) return annotation;
  const Rect b = CompositionRenderer::textBoxBounds(annotation, snapshot.density);
  const Rect c = snapshot.canvasBounds();
  if (b.isEmpty() || !std::isfinite(b.minX()) || !std::isfinite(b.minY()) ||
      !std::isfinite(b.maxX()) || !std::isfinite(b.maxY())) {
    return annotation;
  }
  double dx = 0;
  if (c.width() < b.width()) {
    dx = c.minX() - b.minX();
  } else if (b.maxX() > c.maxX()) {
    dx = c.maxX() - b.maxX();
  } else if (b.minX() < c.minX()) {
    dx = c.minX() - b.minX();
  }
  double dy = 0;
  if (c.height() < b.height()) {
    dy = c.minY() - b.minY();
  } else if (b.maxY() > c.maxY() && b.minY() + (c.maxY() - b.maxY()) >= c.minY()) {
    dy = c.maxY() - b.maxY();
  } else if (b.minY() < c.minY()) {
    dy = c.minY() - b.minY();
  }
  if (!std::isfinite(dx) || !std::isfinite(dy)) return annotation;
  Annotation moved = annotation;
  moved.start = {moved.start.x + dx, moved.start.y + dy};
  moved.end = {moved.end.x + dx, moved.end.y + dy};
  return moved;
}

}  // namespace quillmark::AnnotationStyleEditing
