/*
 * Forms a checkable Qt button that leaves its painting, size hint and hit test to a replaceable
 * cell. Qt's enter, leave and hide events feed m_mouseTracking, which decides whether mouseEntered
 * and mouseExited run; those start and end the hover pulse if it is switched on. Entries count
 * only once a tracking area exists, and showing or resizing the button builds it. Cursor
 * rectangles are kept apart from this tracking, so the cursor is updated even when an entry is not
 * delivered.
 */
#include "app/chrome/SidebarChoiceButton.h"

#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlLayer.h"
#include "app/chrome/EditorHoverAnimation.h"
#include "app/chrome/EditorHoverLifecycle.h"
#include "platform/appearance/Appearance.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quillmark {

SidebarChoiceButton::SidebarChoiceButton(QWidget* parent)
    : QAbstractButton(parent),
      m_cell(std::make_unique<ButtonCell>()),
      m_cursorRects(*this, [this] { resetCursorRects(); }) {
  m_cell->m_control = this;
  // The state is the button's own; whether a click flips it is the type's.
  setCheckable(true);
  // Without this Qt sends move events only while a button is held, and mouseMoveEvent could not
  // keep the cursor current.
  setMouseTracking(true);
  setFont(systemFont(13));
  setAttribute(Qt::WA_Hover, false);
}

SidebarChoiceButton::~SidebarChoiceButton() = default;

std::uint32_t SidebarChoiceButton::hoverTrackingOptions() const {
  return TrackingArea::activeInKeyWindow;
}

// Switching on needs the layer before any pulse runs; the lifecycle object is made once and stays
// when animation is switched off again.
void SidebarChoiceButton::setAnimatesOnHover(bool animates) {
  m_animatesOnHover = animates;
  if (animates) {
    ControlLayer::ensure(*this);
    if (!m_hoverLifecycle) m_hoverLifecycle = new EditorHoverLifecycle(this);
  } else if (ControlLayer::of(*this)) {
    EditorHoverAnimation::cancel(*this);
  }
}

// Repeating implies animating, but switching the repeat off leaves the single pulse on.
void SidebarChoiceButton::setRepeatsHoverPulse(bool repeats) {
  m_repeatsHoverPulse = repeats;
  if (repeats) setAnimatesOnHover(true);
}

// A null cell is ignored, so m_cell can be used unchecked elsewhere. The back pointer must be set
// for each new cell, and the size hint is announced again because it comes from the cell.
void SidebarChoiceButton::setCell(std::unique_ptr<ButtonCell> cell) {
  if (!cell) return;
  m_cell = std::move(cell);
  m_cell->m_control = this;
  updateGeometry();
  update();
}

void SidebarChoiceButton::setState(bool on) {
  setChecked(on);
  update();
}

// Qt calls this on a click and would flip any checkable button; here a momentary one keeps its
// state. Going through the virtual setState lets overrides see the click.
void SidebarChoiceButton::nextCheckState() {
  if (m_buttonType == ButtonType::toggle) setState(!state());
}

void SidebarChoiceButton::setImage(const ControlImage& image) {
  m_image = image;
  // Only an untitled button moves to imageOnly by itself, so setting the text before or after the
  // image gives different positions.
  if (m_imagePosition == ImagePosition::noImage && !image.isNull() && text().isEmpty()) {
    m_imagePosition = ImagePosition::imageOnly;
  }
  updateGeometry();
  update();
}

void SidebarChoiceButton::setImagePosition(ImagePosition position) {
  m_imagePosition = position;
  update();
}

void SidebarChoiceButton::setBordered(bool bordered) {
  m_bordered = bordered;
  update();
}

void SidebarChoiceButton::setBezelColor(std::optional<QColor> color) {
  m_bezelColor = color;
  update();
}

void SidebarChoiceButton::setContentTintColor(std::optional<QColor> color) {
  m_contentTint = color;
  update();
}

void SidebarChoiceButton::setAttributedTitle(std::optional<QColor> color,
                                             std::optional<QFont> font) {
  m_titleColor = color;
  m_titleFont = font;
  update();
}

void SidebarChoiceButton::setAlphaValue(double alpha) {
  // NaN would pass through the clamp, so non-finite values become opaque; 1.7 gives 1 and -0.2
  // gives 0.
  m_alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
  update();
}

void SidebarChoiceButton::setControlFont(const QFont& font) {
  setFont(font);
}

void SidebarChoiceButton::resetCursorRects() {
  addHandCursorRect(*this, m_cursorRects);
}

void SidebarChoiceButton::updateTrackingAreas() {
  m_hoverTrackingArea =
      TrackingArea{QRectF(), TrackingArea::mouseEnteredAndExited | hoverTrackingOptions() |
                                 TrackingArea::inVisibleRect};
}

void SidebarChoiceButton::mouseEntered() {
  if (m_animatesOnHover) EditorHoverAnimation::begin(*this, m_repeatsHoverPulse);
}

void SidebarChoiceButton::mouseExited() {
  if (m_animatesOnHover) EditorHoverAnimation::end(*this);
}

QSize SidebarChoiceButton::sizeHint() const {
  const QSizeF size = m_cell->cellSize();
  // Rounding up keeps the cell from being cut: a width of 80.2 becomes 81.
  return QSize(static_cast<int>(std::ceil(size.width())),
               static_cast<int>(std::ceil(size.height())));
}

void SidebarChoiceButton::sizeToFit() {
  resize(sizeHint());
}

void SidebarChoiceButton::enabledDidChange() {}

void SidebarChoiceButton::viewDidChangeEffectiveAppearance() {
  update();
}

void SidebarChoiceButton::viewDidMoveToWindow() {
  if (!parentWidget() && m_animatesOnHover) EditorHoverAnimation::cancel(*this);
}

void SidebarChoiceButton::viewDidHide() {
  if (m_animatesOnHover) EditorHoverAnimation::cancel(*this);
}

void SidebarChoiceButton::drawRect(QPainter& painter) {
  m_cell->draw(painter, QRectF(rect()));
}

bool SidebarChoiceButton::event(QEvent* event) {
  if (event->type() == AppearanceChangeEvent::eventType()) {
    viewDidChangeEffectiveAppearance();
    return true;
  }
  if (event->type() == QEvent::ParentChange) viewDidMoveToWindow();
  return QAbstractButton::event(event);
}

void SidebarChoiceButton::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(m_alpha);
  drawRect(painter);
}

void SidebarChoiceButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled() && m_animatesOnHover) EditorHoverAnimation::cancel(*this);
    m_cursorRects.invalidate();
    enabledDidChange();
    update();
  }
}

void SidebarChoiceButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  m_cursorRects.apply(event->position());
  if (m_mouseTracking.enter(m_hoverTrackingArea, *this)) mouseEntered();
}

void SidebarChoiceButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  if (m_mouseTracking.exit()) mouseExited();
}

void SidebarChoiceButton::mouseMoveEvent(QMouseEvent* event) {
  QAbstractButton::mouseMoveEvent(event);
  m_cursorRects.apply(event->position());
}

void SidebarChoiceButton::hideEvent(QHideEvent* event) {
  QAbstractButton::hideEvent(event);
  // Hiding clears the inside flag without calling mouseExited; viewDidHide then cancels the pulse
  // in its place.
  m_mouseTracking.forget();
  viewDidHide();
}

void SidebarChoiceButton::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  updateTrackingAreas();
  m_cursorRects.invalidate();
}

void SidebarChoiceButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  updateTrackingAreas();
  m_cursorRects.invalidate();
}

bool SidebarChoiceButton::hitButton(const QPoint& position) const {
  // The cell answers with a bit mask, and only its trackable bit makes a point clickable.
  return (m_cell->hitTest(QPointF(position), QRectF(rect())) & cellHitTrackableArea) != 0;
}

}  // namespace quillmark
