/*
 * Paints a section with a dark or light material clipped to a shape with rounded top corners, then
 * strokes the border. It replaces the base class's drawing entirely, so the inherited fill colour,
 * corner radius and bottom hairline have no effect on the picture. The border colour is resolved
 * ahead of painting and kept, so it has to be renewed on each appearance change.
 */
#include "app/chrome/EditorSectionSurface.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/RaisedControl.h"
#include "platform/appearance/AppearanceManager.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillmark {

namespace {

constexpr double kCornerRadius = 12;

// Rounded at the two top corners only.
QPainterPath topRounded(const QRectF& rect, double radius) {
  // Limits the radius to half the shorter side so the arcs fit: a section 10 points high gets 5
  // instead of 12.
  const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
  QPainterPath path;
  path.moveTo(rect.left(), rect.bottom());
  path.lineTo(rect.left(), rect.top() + r);
  path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
  path.lineTo(rect.right() - r, rect.top());
  path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
  path.lineTo(rect.right(), rect.bottom());
  path.closeSubpath();
  return path;
}

}  // namespace

EditorSectionSurface::EditorSectionSurface(QWidget* parent)
    : EditorSurface(parent), m_bottomColor(EditorPalette::inspectorBottom()) {
  setColor(EditorPalette::inspectorBackground());
  resolveBorderColor();
}

QRectF EditorSectionSurface::highlightStrip(const QSizeF& size) {
  return QRectF(12, 0, std::max(size.width() - 24, 0.0), 0.5);
}

void EditorSectionSurface::resolveBorderColor() {
  // Resolved for this view explicitly, because this runs outside paintEvent, where no drawing
  // appearance has been set up for it.
  m_borderColor =
      EditorPalette::controlBorder().resolve(AppearanceManager::shared().effectiveAppearance(this));
}

void EditorSectionSurface::viewDidChangeEffectiveAppearance() {
  // The base call only schedules the repaint, so the new border colour is in place before drawRect
  // runs.
  EditorSurface::viewDidChangeEffectiveAppearance();
  resolveBorderColor();
}

void EditorSectionSurface::drawRect(QPainter& painter) {
  const QRectF bounds(rect());
  const QPainterPath shape = topRounded(bounds, kCornerRadius);
  painter.save();
  painter.setClipPath(shape, Qt::IntersectClip);
  if (isDarkEditorAppearance()) {
    EditorDarkMaterial::drawSurface(painter, m_material, bounds);
    const QRectF strip = highlightStrip(bounds.size());
    if (strip.width() > 0) painter.fillRect(strip, chrome::rgb(255, 255, 255, 0.045));
  } else {
    EditorLightMaterial::drawSurface(painter, m_material, bounds);
  }
  // The border lies inside the bounds, as a layer's does.
  painter.strokePath(topRounded(bounds.adjusted(0.25, 0.25, -0.25, 0.25), kCornerRadius),
                     QPen(m_borderColor, 0.5));
  painter.restore();
}

}  // namespace quillmark
