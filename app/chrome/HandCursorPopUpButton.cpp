/*
 * Draws a combo box as a raised control and turns Qt's enter, leave, show, hide and enabled events
 * into cursor rects and an optional hover pulse. Enter and leave go through m_mouseTracking, which
 * decides whether mouseEntered or mouseExited runs; those two start and end the pulse. Painting
 * runs from paintEvent through the virtual drawRect to drawInterior, so a subclass can change the
 * frame and keep the title and chevron.
 */
#include "app/chrome/HandCursorPopUpButton.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/ControlLayer.h"
#include "app/chrome/EditorHoverAnimation.h"
#include "app/chrome/EditorHoverLifecycle.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/RaisedControl.h"
#include "platform/appearance/Appearance.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quillmark {

HandCursorPopUpButton::HandCursorPopUpButton(QWidget* parent)
    : QComboBox(parent), m_cursorRects(*this, [this] { resetCursorRects(); }) {
  setMouseTracking(true);
  setFont(systemFont(13));
}

HandCursorPopUpButton::~HandCursorPopUpButton() = default;

void HandCursorPopUpButton::setRepeatsHoverPulse(bool repeats) {
  m_repeatsHoverPulse = repeats;
  if (repeats) {
    ControlLayer::ensure(*this);
    // Created on the first enable and kept when the pulse is turned off, so enabling again does
    // not add a second one.
    if (!m_hoverLifecycle) m_hoverLifecycle = new EditorHoverLifecycle(this);
  }
  updateTrackingAreas();
  updateGeometry();
}

void HandCursorPopUpButton::resetCursorRects() {
  addHandCursorRect(*this, m_cursorRects);
}

// Rebuilt from scratch on each call, so the area exists only while the pulse is on.
void HandCursorPopUpButton::updateTrackingAreas() {
  m_hoverTrackingArea.reset();
  if (m_repeatsHoverPulse) {
    m_hoverTrackingArea =
        TrackingArea{QRectF(), TrackingArea::mouseEnteredAndExited |
                                   TrackingArea::activeInKeyWindow | TrackingArea::inVisibleRect};
  }
}

void HandCursorPopUpButton::mouseEntered() {
  if (m_repeatsHoverPulse) EditorHoverAnimation::begin(*this, true);
}

void HandCursorPopUpButton::mouseExited() {
  if (m_repeatsHoverPulse) EditorHoverAnimation::end(*this);
}

void HandCursorPopUpButton::viewDidChangeEffectiveAppearance() {
  update();
}

void HandCursorPopUpButton::drawInterior(QPainter& painter, const QRectF& rect) {
  const QColor color = isEnabled() ? EditorPalette::primaryText().resolved()
                                   : EditorPalette::disabledText().resolved();
  const QFont font = this->font();
  const QSizeF size = measureText(currentText(), font);
  // In a rect 120 wide starting at 0, the chevron spans 102 to 112, and the clip ends 4 before it
  // at 98. The title starts at 10, which leaves it 88; longer text is cut off, not elided.
  const QRectF chevron(rect.right() - 18, rect.center().y() - 5, 10, 10);
  painter.save();
  // Intersecting keeps whatever clip the caller had set. The restore below lifts the title's clip,
  // which would otherwise hide the chevron.
  painter.setClipRect(QRectF(rect.left(), rect.top(),
                             std::max(chevron.left() - rect.left() - 4, 0.0), rect.height()),
                      Qt::IntersectClip);
  drawText(painter, currentText(), font, color,
           QPointF(rect.left() + 10, rect.center().y() - size.height() / 2));
  painter.restore();
  ControlImage::symbol(QStringLiteral("chevron.down"), 10).drawTinted(painter, chevron, color);
}

void HandCursorPopUpButton::drawRect(QPainter& painter) {
  const QRectF bounds = QRectF(rect());
  drawRaisedControl(painter, chrome::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 6));
  drawInterior(painter, bounds);
}

bool HandCursorPopUpButton::event(QEvent* event) {
  if (event->type() == AppearanceChangeEvent::eventType()) {
    // The event is consumed here and does not reach QComboBox.
    viewDidChangeEffectiveAppearance();
    return true;
  }
  // Qt sends ParentChange after the parent has changed, so a null parent here means the button was
  // just detached. The event still goes on to QComboBox.
  if (event->type() == QEvent::ParentChange && !parentWidget() && m_repeatsHoverPulse) {
    EditorHoverAnimation::cancel(*this);
  }
  return QComboBox::event(event);
}

void HandCursorPopUpButton::paintEvent(QPaintEvent*) {
  // The scope comes before the drawing because the palette colours below are resolved without
  // naming an appearance.
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  drawRect(painter);
}

void HandCursorPopUpButton::changeEvent(QEvent* event) {
  QComboBox::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled() && m_repeatsHoverPulse) EditorHoverAnimation::cancel(*this);
    // The hand depends on the enabled state, so the rects are stale after a change either way.
    m_cursorRects.invalidate();
  }
}

void HandCursorPopUpButton::enterEvent(QEnterEvent* event) {
  QComboBox::enterEvent(event);
  m_cursorRects.apply(event->position());
  if (m_mouseTracking.enter(m_hoverTrackingArea, *this)) mouseEntered();
}

void HandCursorPopUpButton::leaveEvent(QEvent* event) {
  QComboBox::leaveEvent(event);
  if (m_mouseTracking.exit()) mouseExited();
}

void HandCursorPopUpButton::mouseMoveEvent(QMouseEvent* event) {
  QComboBox::mouseMoveEvent(event);
  m_cursorRects.apply(event->position());
}

void HandCursorPopUpButton::hideEvent(QHideEvent* event) {
  QComboBox::hideEvent(event);
  // Hiding drops the inside state without calling mouseExited, so the pulse is cancelled directly.
  m_mouseTracking.forget();
  if (m_repeatsHoverPulse) EditorHoverAnimation::cancel(*this);
}

void HandCursorPopUpButton::showEvent(QShowEvent* event) {
  QComboBox::showEvent(event);
  updateTrackingAreas();
  m_cursorRects.invalidate();
}

void HandCursorPopUpButton::resizeEvent(QResizeEvent* event) {
  QComboBox::resizeEvent(event);
  updateTrackingAreas();
  m_cursorRects.invalidate();
}

}  // namespace quillmark
