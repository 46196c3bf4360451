/*
 * Draws a checkable Qt button as a capsule track with a knob and keeps its hand cursor in step
 * with the widget. Clicks and the checked state are left to QAbstractButton; paintEvent just reads
 * them. Showing, resizing or a change of the enabled state invalidates the cursor rectangles,
 * while pointer entry and movement apply them at the pointer's position.
 */
#include "app/chrome/HandCursorSwitch.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/EditorPalette.h"
#include "platform/appearance/Appearance.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quillmark {

using namespace chrome;

HandCursorSwitch::HandCursorSwitch(QWidget* parent)
    : RedrawsOnAppearanceChange(parent), m_cursorRects(*this, [this] { resetCursorRects(); }) {
  // Without this a click would not flip the checked state and toggled would not be emitted.
  setCheckable(true);
  // Qt otherwise sends move events only while a button is held, and mouseMoveEvent could not
  // follow a hovering pointer.
  setMouseTracking(true);
}

void HandCursorSwitch::resetCursorRects() {
  addHandCursorRect(*this, m_cursorRects);
}

QSize HandCursorSwitch::sizeHint() const {
  return QSize(38, 22);
}

void HandCursorSwitch::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = isDarkDrawingAppearance();
  const QSizeF size(38, 22);
  // The track keeps its size and is centred in a larger widget: at 50 by 30 it starts at (6, 4).
  const QRectF track(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  painter.setOpacity(isEnabled() ? 1 : 0.5);
  const QPainterPath capsule = roundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), size.height() / 2);
  const QColor off = dark ? rgb(255, 255, 255, 0.16) : rgb(0, 0, 0, 0.1);
  painter.fillPath(capsule, isChecked() ? EditorPalette::accent().resolved() : off);
  if (isDown()) painter.fillPath(capsule, rgb(0, 0, 0, 0.08));
  const double knob = size.height() - 4;
  // The knob is 22 - 4 = 18 wide, so it starts 2 from the track's left edge when off and 38 - 2 -
  // 18 = 18 from it when on.
  const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
  QPainterPath circle;
  circle.addEllipse(QRectF(x, track.top() + 2, knob, knob));
  fillWithShadow(painter, circle, QColor(Qt::white), Shadow{rgb(0, 0, 0, 0.25), 2, {0, -0.5}});
}

void HandCursorSwitch::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) m_cursorRects.invalidate();
}

void HandCursorSwitch::mouseMoveEvent(QMouseEvent* event) {
  QAbstractButton::mouseMoveEvent(event);
  m_cursorRects.apply(event->position());
}

void HandCursorSwitch::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  m_cursorRects.apply(event->position());
}

void HandCursorSwitch::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  m_cursorRects.invalidate();
}

void HandCursorSwitch::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  m_cursorRects.invalidate();
}

}  // namespace quillmark
