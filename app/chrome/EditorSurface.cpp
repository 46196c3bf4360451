/*
 * Gives panels their flat fill, their response to appearance changes and their window dragging.
 * paintEvent sets up the appearance and the painter, then calls drawRect, which subclasses
 * override. A press on a draggable surface arms m_windowDrag, a later move may start the system's
 * window move, and a release disarms it; mouse events outside such a drag are ignored so that Qt
 * offers them to the parent.
 */
#include "app/chrome/EditorSurface.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/EditorPalette.h"
#include "platform/appearance/Appearance.h"

#include <QMouseEvent>
#include <QPainter>

namespace quillmark {

bool isAppearanceChange(const QEvent* event) {
  return event && event->type() == AppearanceChangeEvent::eventType();
}

bool redrawOnAppearanceChange(QWidget& widget, const QEvent* event) {
  if (!isAppearanceChange(event)) return false;
  widget.update();
  return true;
}

EditorSurface::EditorSurface(QWidget* parent)
    : QWidget(parent), m_color(EditorPalette::controlSurface()) {}

void EditorSurface::drawRect(QPainter& painter) {
  const QRectF bounds(rect());
  painter.fillPath(chrome::roundedRect(bounds, m_cornerRadius), m_color.resolved());
  if (m_bottomBorder) {
    painter.fillRect(QRectF(0, bounds.height() - 0.5, bounds.width(), 0.5),
                     EditorPalette::controlBorder().resolved());
  }
}

void EditorSurface::viewDidChangeEffectiveAppearance() {
  update();
}

void EditorSurface::performWindowDrag(QMouseEvent*) {
  m_windowDrag.startSystemMove(*this);
}

bool EditorSurface::event(QEvent* event) {
  // Handled here and not passed to QWidget; subclasses react by overriding the hook, not event().
  if (isAppearanceChange(event)) {
    viewDidChangeEffectiveAppearance();
    return true;
  }
  return QWidget::event(event);
}

void EditorSurface::paintEvent(QPaintEvent*) {
  // Must be alive while drawRect runs, since the colours there are resolved for this widget's
  // appearance.
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  drawRect(painter);
}

void EditorSurface::mousePressEvent(QMouseEvent* event) {
  if (m_draggable && m_windowDrag.press(*event)) {
    event->accept();
    return;
  }
  // Passed on to the view below.
  event->ignore();
}

void EditorSurface::mouseMoveEvent(QMouseEvent* event) {
  if (!m_windowDrag.pending()) {
    event->ignore();
    return;
  }
  // True once the pointer has moved far enough; until then the move is accepted but the window
  // stays put.
  if (m_windowDrag.moved(*event)) performWindowDrag(event);
  event->accept();
}

void EditorSurface::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_windowDrag.pending()) {
    event->ignore();
    return;
  }
  m_windowDrag.release();
  event->accept();
}

}  // namespace quillmark
