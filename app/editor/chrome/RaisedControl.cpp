/*
 * Paints the raised surfaces of the editor's controls in a dark and a light variant, chosen at
 * drawing time from the current drawing appearance. drawRaisedControl() is the common body, and
 * drawRaisedPanel() builds on it by laying a shadow beneath and an optional accent tint above.
 * Chips, text tints and the workspace backdrop make the same choice for themselves. The painting
 * functions bracket their changes with save() and restore(), so the caller's clip, transform and
 * opacity come back unchanged.
 */
#include "app/editor/chrome/RaisedControl.h"

#include "app/editor/chrome/ChromeDrawing.h"
#include "app/editor/chrome/EditorMaterials.h"
#include "app/editor/chrome/EditorPalette.h"
#include "platform/appearance/Appearance.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace quillmark {

using namespace chrome;

namespace {

// Maps the unit square onto the bounds, (0, 0) at the visual bottom left.
QTransform unitSpace(const QRectF& rect) {
  // The negative height flips the y axis. For a rectangle at (10, 20) sized 100 by 40, (0, 0)
  // lands on (10, 60) and (1, 1) on (110, 20).
  return QTransform(rect.width(), 0, 0, -rect.height(), rect.x(), rect.y() + rect.height());
}

}  // namespace

bool isDarkEditorAppearance() {
  return isDarkDrawingAppearance();
}

void drawDarkRaisedControl(QPainter& painter, const QPainterPath& path) {
  // Returns before the first save(), so nothing is left to undo for an inactive painter or an
  // empty path.
  if (!painter.isActive() || path.isEmpty()) return;
  const QRectF bounds = path.boundingRect();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Intersecting keeps a clip set by the caller in force; replacing it could paint outside the
  // caller's area.
  painter.setClipPath(path, Qt::IntersectClip);
  painter.fillRect(
      bounds,
      linearGradient(QPointF(bounds.center().x(), bounds.top()),
                     QPointF(bounds.center().x(), bounds.bottom()),
                     {{0, rgb(48, 66, 94)}, {0.16, rgb(33, 50, 77)}, {1, rgb(23, 37, 59)}}));
  painter.save();
  // Combined with the current transform, not put in its place. In unit space the glow's centre
  // lies a quarter in from the left and 5% above the top edge, and it stretches with the control's
  // proportions.
  painter.setTransform(unitSpace(bounds), true);
  painter.fillRect(QRectF(0, 0, 1, 1), glow({0.25, 1.05}, 0.8, rgb(142, 175, 226), 0.12));
  painter.restore();
  // Drawn after the unit transform is undone, because bounds is in the painter's own coordinates;
  // the clip to the path still holds.
  EditorDarkMaterial::drawGrain(painter, bounds);
  painter.restore();

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The rim is filled as an area so that a gradient can run down it. It comes after the clip is
  // lifted, which would otherwise cut off whatever lies outside the path.
  painter.fillPath(strokeArea(path, 0.75), linearGradient(bounds.topLeft(), bounds.bottomLeft(),
                                                          {{0, rgb(142, 170, 210, 0.46)},
                                                           {0.3, rgb(76, 108, 152, 0.28)},
                                                           {1, rgb(45, 69, 105, 0.75)}}));
  painter.restore();
}

void drawLightRaisedControl(QPainter& painter, const QPainterPath& path) {
  if (!painter.isActive() || path.isEmpty()) return;
  const QRectF bounds = path.boundingRect();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(path, Qt::IntersectClip);
  painter.fillRect(
      bounds, linearGradient(
                  bounds.topLeft(), bounds.bottomLeft(),
                  {{0, rgb(255, 255, 255)}, {0.3, rgb(252, 253, 255)}, {1, rgb(241, 245, 252)}}));
  painter.setPen(QPen(rgb(255, 255, 255, 0.9), 1));
  // The bright line stops 5 short of either side, keeping it away from the rounded corners.
  painter.drawLine(QPointF(bounds.left() + 5, bounds.top() + 0.8),
                   QPointF(bounds.right() - 5, bounds.top() + 0.8));
  painter.restore();

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Stroked without the clip: the pen is centred on the path, so half of its 0.75 width falls
  // outside.
  painter.strokePath(path, QPen(rgb(220, 229, 242), 0.75));
  painter.restore();
}

void drawRaisedControl(QPainter& painter, const QPainterPath& path) {
  if (isDarkEditorAppearance()) {
    drawDarkRaisedControl(painter, path);
  } else {
    drawLightRaisedControl(painter, path);
  }
}

void drawRaisedPanel(QPainter& painter, bool highlighted, const QRectF& rect, double radius) {
  // The inset of 2 leaves room inside rect for the shadow to spread.
  const QPainterPath path = roundedRect(rect.adjusted(2, 2, -2, -2), radius);
  const bool dark = isDarkEditorAppearance();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // This fill mainly carries the shadow; the raised body drawn next covers the same path. The
  // highlight has to come last or that body would hide it.
  fillWithShadow(painter, path, EditorPalette::panelFill().resolved(),
                 Shadow{dark ? rgb(0, 0, 0, 0.28) : rgbF(0.23, 0.35, 0.56, 0.14), 3, {0, -1}});
  painter.restore();
  drawRaisedControl(painter, path);
  if (highlighted) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, EditorPalette::accent().resolved(0.09));
    painter.restore();
  }
}

// Three cases: dark and enabled gets a glow and gradient, dark and disabled a faint tint, and
// light one gradient that is dimmed when disabled. A press shows in the first and last case only.
void drawSelectionChip(QPainter& painter, bool enabled, bool pressed, const QRectF& rect) {
  const bool dark = isDarkEditorAppearance();
  // The half-pixel inset keeps the final outline of width 1 inside rect: for a span of 0 to 100
  // the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
  const QPainterPath path = roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 6);
  const QColor accent = EditorPalette::accent().resolved();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (dark && enabled) {
    fillWithShadow(painter, path, rgbF(0.08, 0.21, 0.48, 0.65),
                   Shadow{withAlpha(accent, 0.22), 4, {0, 0}});
    painter.fillPath(path, angledGradient(path.boundingRect(), 90,
                                          {{0, rgbF(0.06, 0.14, 0.29)},
                                           {0.8, rgbF(0.08, 0.2, 0.4)},
                                           {1, rgbF(0.15, 0.34, 0.63)}}));
    // One further in than the path, so the radius drops from 6 to 5 and the corners stay
    // concentric.
    painter.strokePath(roundedRect(rect.adjusted(1.5, 1.5, -1.5, -1.5), 5),
                       QPen(rgb(255, 255, 255, 0.08), 0.5));
    if (pressed) painter.fillPath(path, rgb(0, 0, 0, 0.12));
  } else if (dark) {
    painter.fillPath(path, withAlpha(accent, 0.05));
  } else {
    // The nested save() confines the opacity to the fill and inner line. The outline below has its
    // own alpha for the disabled state and would otherwise be dimmed twice.
    painter.save();
    painter.setOpacity(enabled ? 1 : 0.35);
    painter.fillPath(path,
                     angledGradient(path.boundingRect(), 90,
                                    {{0, rgbF(0.86, 0.91, 1.0)}, {1, rgbF(0.94, 0.97, 1.0)}}));
    if (pressed) painter.fillPath(path, withAlpha(accent, 0.05));
    painter.strokePath(roundedRect(path.boundingRect().adjusted(0.8, 0.8, -0.8, -0.8), 5),
                       QPen(rgb(255, 255, 255, 0.8), 0.5));
    painter.restore();
  }
  // Disabled wins over the appearance, so its outline has the alpha 0.2 in dark and light alike.
  const double strokeAlpha = !enabled ? 0.2 : (dark ? 0.95 : 0.65);
  painter.strokePath(path, QPen(withAlpha(accent, strokeAlpha), 1));
  painter.restore();
}

// Disabled is tested first, so a selected segment of a disabled control still gets the disabled
// colour.
QColor editorControlTint(bool selected, bool enabled) {
  if (!enabled) return EditorPalette::disabledText().resolved();
  if (!selected) return EditorPalette::primaryText().resolved();
  if (isDarkEditorAppearance()) return selectedTint().resolved();
  return EditorPalette::accent().resolved();
}

void fillWorkspaceBackdrop(QPainter& painter, const QWidget& view, const QWidget* reference) {
  QRectF rect = view.rect();
  if (reference) {
    // Goes through global coordinates, so the two widgets need not be related. A view 200 right of
    // and 50 below the reference's corner gets a rectangle starting at (-200, -50), and views
    // sharing a reference show matching parts of one backdrop.
    rect = QRectF(view.mapFromGlobal(reference->mapToGlobal(QPoint(0, 0))), reference->size());
  }
  painter.save();
  // The reference may be larger than the view, so painting is limited to the view's own area.
  painter.setClipRect(view.rect(), Qt::IntersectClip);
  if (isDarkEditorAppearance()) {
    EditorDarkMaterial::drawWorkspace(painter, rect);
  } else {
    EditorLightMaterial::drawWorkspace(painter, rect);
  }
  painter.restore();
}

}  // namespace quillmark
