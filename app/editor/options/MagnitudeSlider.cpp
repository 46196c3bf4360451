/*
 * Runs one slider in two modes chosen by m_notchCount: at 0 the base class draws and tracks the
 * pointer, above 0 the notch row is laid out, drawn and hit-tested here. In notch mode pointer,
 * keys and accessibility requests are all reduced to an index for selectNotch, and the current
 * notch is not stored but worked out again from value(). In plain mode keys and accessibility go
 * through setValueByUser, while a press or drag lets the base move the value first and then snaps
 * and reports it. m_plainTracking and m_notchUndoTracking remember that an onTracking(true) still
 * needs its false, and endPress pays that debt when a press is cut short.
 */
#include "app/editor/options/MagnitudeSlider.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/EditorPalette.h"
#include "app/editor/options/SliderAccessibility.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/SystemColors.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmark {

using namespace chrome;

namespace {

// The pitch is the side plus a gap of 4. notchRect and sizeHint write that 4 out again, and
// sizeHint the 10 as well, so these numbers have to change together.
constexpr double notchSide = 10;
constexpr double notchPitch = 14;

}  // namespace

MagnitudeSlider::MagnitudeSlider(QWidget* parent)
    : HandCursorSlider(parent), m_magnitudeColor(SystemColors::controlAccent()) {
  installSliderAccessibility();
  // The platform's own cell; the option sliders put the editor's cell in.
  setCell(std::make_unique<SliderCell>());
  setFocusPolicy(Qt::StrongFocus);
  // Bound to the signal rather than to the user paths, so a value set from code reaches assistive
  // technologies too.
  connect(this, &HandCursorSlider::valueChanged, this, [this] { valueDidChange(); });
}

MagnitudeSlider::~MagnitudeSlider() {
  // Has to run here, while members and base are still whole. If a press is open this calls
  // onTracking, so whatever that callback refers to must still be alive when the slider is
  // destroyed.
  endPress();
}

// The length is not checked here but at each lookup in notchValue, so the list may be set before
// or after configureNotches. The slider's value stays as it is.
void MagnitudeSlider::setNotchValues(std::optional<std::vector<double>> values) {
  m_notchValues = std::move(values);
  update();
}

void MagnitudeSlider::setMagnitudeColor(const DynamicColor& color) {
  m_magnitudeColor = color;
  update();
}

void MagnitudeSlider::configureNotches(const DynamicColor& color, int count,
                                       std::optional<double> resolution) {
  // A count of 0 also becomes 4, so this call never leads back to plain mode. The drag code in
  // mouseMoveEvent relies on notch 1 existing.
  m_notchCount = std::max(count, 4);
  setMagnitudeColor(color);
  // notchValue divides by the resolution, so a zero, negative, infinite or NaN one is turned into
  // no rounding at all.
  m_valueResolution =
      resolution && std::isfinite(*resolution) && *resolution > 0 ? resolution : std::nullopt;
  updateGeometry();
  cursorRects().invalidate();
  setAccessibleDescription(
      QStringLiteral("Choose a magnitude with the square notches, or use the arrow keys."));
  update();
}

// Centres the row in the widget. With 5 notches and a width of 102 the row takes 50 + 16 = 66, so
// notch 0 starts at 18 and notch 1 at 32.
QRectF MagnitudeSlider::notchRect(int index) const {
  const int n = m_notchCount;
  const double rowWidth = notchSide * n + 4.0 * std::max(n - 1, 0);
  const double x = (width() - rowWidth) / 2 + notchPitch * index;
  return QRectF(x, height() / 2.0 - notchSide / 2, notchSide, notchSide);
}

// Gives nothing for a point in a gap between squares or while the slider is disabled.
std::optional<int> MagnitudeSlider::notchIndex(QPointF point) const {
  if (m_notchCount < 1 || !isEnabled()) return std::nullopt;
  for (int i = 0; i < m_notchCount; ++i) {
    if (notchRect(i).contains(point)) return i;
  }
  return std::nullopt;
}

// Without a matching list the notches spread evenly: over 0 to 10 with 5 notches, index 3 is 7.5,
// and a resolution of 1 makes it 8. Multiples are counted from zero, not from the minimum.
double MagnitudeSlider::notchValue(int index) const {
  const int n = m_notchCount;
  double value;
  if (m_notchValues && int(m_notchValues->size()) == n && index >= 0 && index < n) {
    value = (*m_notchValues)[std::size_t(index)];
  } else {
    value = minimum() + (maximum() - minimum()) * index / double(std::max(n - 1, 1));
  }
  if (m_valueResolution) value = *m_valueResolution * std::round(value / *m_valueResolution);
  // Rounding can step past the range, so the clamp comes last: with a maximum of 11 and a
  // resolution of 3 the last notch rounds to 12 and is brought back to 11.
  return std::clamp(value, minimum(), maximum());
}

// Compares every notch instead of computing an index, because explicit values may be unevenly
// spaced. Over 0 to 10 with 5 notches, 6.25 lies as far from 5 as from 7.5 and gives index 2. An
// empty range gives 0.
int MagnitudeSlider::nearestNotch(double value) const {
  if (m_notchCount < 2 || !(minimum() < maximum())) return 0;
  int best = 0;
  double bestDistance = std::abs(notchValue(0) - value);
  for (int i = 1; i < m_notchCount; ++i) {
    const double distance = std::abs(notchValue(i) - value);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

int MagnitudeSlider::currentNotch() const {
  return nearestNotch(value());
}

void MagnitudeSlider::selectNotch(int index) {
  if (!isEnabled() || m_notchCount < 1 || index < 0 || index >= m_notchCount) return;
  const double target = notchValue(index);
  // The tolerance absorbs floating-point noise, so picking the current notch again opens no
  // bracket and sends no action.
  if (std::abs(target - value()) <= 1e-6) return;
  // In a drag the first real change opens the bracket and leaves it open for endPress, so crossing
  // several notches stays one group. Outside a drag each change gets a bracket of its own.
  if (m_draggingNotches) {
    if (!m_notchUndoTracking) {
      m_notchUndoTracking = true;
      if (onTracking) onTracking(true);
    }
  } else if (onTracking) {
    onTracking(true);
  }
  setValue(target);
  update();
  emit triggered();
  if (!m_draggingNotches && onTracking) onTracking(false);
}

void MagnitudeSlider::setNumberOfTickMarks(int count) {
  m_tickMarks = std::max(count, 0);
  update();
}

// Does not move the present value; snapping starts with the next change the user makes.
void MagnitudeSlider::setAllowsTickMarkValuesOnly(bool only) {
  m_tickValuesOnly = only;
}

double MagnitudeSlider::tickMarkValue(int index) const {
  if (m_tickMarks < 2) return minimum();
  return minimum() + (maximum() - minimum()) * index / double(m_tickMarks - 1);
}

// Without tick marks the value comes back unchanged. On a tie the lower mark wins, since a later
// one must be strictly closer.
double MagnitudeSlider::closestTickMarkValue(double value) const {
  if (m_tickMarks < 1) return value;
  if (m_tickMarks == 1) return minimum();
  double best = tickMarkValue(0);
  for (int i = 1; i < m_tickMarks; ++i) {
    const double tick = tickMarkValue(i);
    if (std::abs(tick - value) < std::abs(best - value)) best = tick;
  }
  return best;
}

void MagnitudeSlider::setControlSize(ControlSize size) {
  m_controlSize = size;
  updateGeometry();
}

// Over 0 to 100 with 5 tick marks the step is 25 when values are held to them, otherwise 5.
double MagnitudeSlider::keyStep() const {
  if (m_tickValuesOnly && m_tickMarks > 1) {
    return (maximum() - minimum()) / double(m_tickMarks - 1);
  }
  return (maximum() - minimum()) / 20;
}

// Sends only the action, no onTracking bracket. NaN is turned away first because it would pass
// through the clamp.
void MagnitudeSlider::setValueByUser(double requested) {
  if (!std::isfinite(requested)) return;
  const double before = value();
  double target = std::clamp(requested, minimum(), maximum());
  if (m_tickValuesOnly) target = closestTickMarkValue(target);
  setValue(target);
  // Compared after clamping and snapping, so an arrow key pressed at the end of the range sends
  // nothing.
  if (value() != before) emit triggered();
}

QString MagnitudeSlider::accessibilityValueDescription() const {
  if (m_notchCount > 0) {
    return QStringLiteral("%1 of %2").arg(currentNotch() + 1).arg(m_notchCount);
  }
  return QString::number(value(), 'g', 6);
}

// True means the request was accepted, even if the value was already there. In notch mode an empty
// range is refused, since nearestNotch would answer 0 to any request.
bool MagnitudeSlider::setAccessibilityValue(double requested) {
  if (!isEnabled() || !std::isfinite(requested)) return false;
  if (m_notchCount > 0) {
    if (!(minimum() < maximum())) return false;
    selectNotch(nearestNotch(requested));
    return true;
  }
  setValueByUser(requested);
  return true;
}

bool MagnitudeSlider::accessibilityPerformIncrement() {
  if (!isEnabled()) return false;
  if (m_notchCount > 0) {
    selectNotch(std::min(currentNotch() + 1, m_notchCount - 1));
  } else {
    setValueByUser(value() + keyStep());
  }
  return true;
}

bool MagnitudeSlider::accessibilityPerformDecrement() {
  if (!isEnabled()) return false;
  if (m_notchCount > 0) {
    selectNotch(std::max(currentNotch() - 1, 0));
  } else {
    setValueByUser(value() - keyStep());
  }
  return true;
}

void MagnitudeSlider::resetCursorRects() {
  if (m_notchCount == 0) {
    HandCursorSlider::resetCursorRects();
    return;
  }
  if (!isEnabled()) return;
  for (int i = 0; i < m_notchCount; ++i) cursorRects().add(notchRect(i), Qt::PointingHandCursor);
}

// For 5 notches the width is 50 + 16 + 16 = 82, which leaves 8 on each side of the centred row.
QSize MagnitudeSlider::sizeHint() const {
  if (m_notchCount > 0) {
    const int n = m_notchCount;
    return QSize(10 * n + 16 + 4 * (n - 1), 22);
  }
  const QSize base = HandCursorSlider::sizeHint();
  return m_controlSize == ControlSize::regular ? base : QSize(base.width(), 18);
}

QSize MagnitudeSlider::minimumSizeHint() const {
  return m_notchCount > 0 ? sizeHint() : QSize(40, sizeHint().height());
}

// Can be called at any time: with no press open it does nothing. A notch drag that changed no
// value just ends, without a callback.
void MagnitudeSlider::endPress() {
  if (m_plainTracking) {
    // Let the base drop its own drag state and cursor as on a release.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // Goes straight to the base, because this class's own release handler would close the bracket
    // as well. The flag is cleared before the callback, so an owner that hides the slider from
    // there finds nothing left to close.
    HandCursorSlider::mouseReleaseEvent(&release);
    m_plainTracking = false;
    if (onTracking) onTracking(false);
  }
  if (m_draggingNotches) m_draggingNotches = false;
  if (m_notchUndoTracking) {
    m_notchUndoTracking = false;
    if (onTracking) onTracking(false);
  }
}

void MagnitudeSlider::valueDidChange() {
  QAccessibleValueChangeEvent event(this, value());
  QAccessible::updateAccessibility(&event);
}

QPainterPath MagnitudeSlider::focusRingMask() const {
  return roundedRect(QRectF(rect()), 5);
}

void MagnitudeSlider::drawFocusRing(QPainter& painter, const QPainterPath& mask) {
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(EditorPalette::accent().resolved(0.5), 2));
  painter.drawPath(mask);
  painter.restore();
}

void MagnitudeSlider::paintEvent(QPaintEvent* event) {
  if (m_notchCount == 0) {
    // The base paints first and must be done with its painter before another opens on the same
    // widget. Tick marks and focus ring thus lie on top.
    HandCursorSlider::paintEvent(event);
    if (m_tickMarks > 0 || hasFocus()) {
      DrawingAppearanceScope scope(this);
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      drawTickMarks(painter);
      if (hasFocus()) drawFocusRing(painter, focusRingMask());
    }
    return;
  }
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  drawNotches(painter);
  if (hasFocus()) drawFocusRing(painter, focusRingMask());
}

void MagnitudeSlider::drawTickMarks(QPainter& painter) {
  if (m_tickMarks < 1 || !cell()) return;
  const QRectF bar = cell()->barRect(QRectF(rect()));
  const QColor color = SystemColors::secondaryLabel().resolved(isEnabled() ? 0.6 : 0.25);
  // Keeps the 3-high marks inside the widget when there is little room below the bar.
  const double top = std::min(bar.bottom() + 6, height() - 3.0);
  for (int i = 0; i < m_tickMarks; ++i) {
    const double fraction = m_tickMarks == 1 ? 0.5 : i / double(m_tickMarks - 1);
    const double x = bar.left() + fraction * bar.width();
    painter.fillRect(QRectF(x - 0.5, top, 1, 3), color);
  }
}

void MagnitudeSlider::drawNotches(QPainter& painter) {
  const bool enabled = isEnabled();
  const QPainterPath track = roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5);
  painter.fillPath(track, SystemColors::controlBackground().resolved(0.7));
  painter.strokePath(track, QPen(SystemColors::separator().resolved(), 0.5));
  const int current = currentNotch();
  for (int i = 0; i < m_notchCount; ++i) {
    const QPainterPath notch = roundedRect(notchRect(i), 3);
    // Fills like a level meter: with notch 2 of 0 to 4 current, 0 to 2 take the magnitude colour
    // and 3 and 4 stay faint.
    if (i > current) {
      painter.fillPath(notch, SystemColors::label().resolved(enabled ? 0.14 : 0.07));
    } else {
      painter.fillPath(notch, withAlpha(m_magnitudeColor.resolved(), enabled ? 1 : 0.35));
      painter.strokePath(notch, QPen(SystemColors::label().resolved(enabled ? 0.18 : 0.06), 0.5));
    }
    if (enabled && m_hoveredNotch == i) {
      painter.strokePath(notch, QPen(SystemColors::controlAccent().resolved(0.7), 1));
    }
  }
}

void MagnitudeSlider::changeEvent(QEvent* event) {
  HandCursorSlider::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    m_hoveredNotch.reset();
    // Qt delivers no mouse events to a disabled widget, so the release that would close the
    // bracket may not arrive.
    if (!isEnabled()) endPress();
    update();
  }
}

void MagnitudeSlider::mousePressEvent(QMouseEvent* event) {
  if (!isEnabled() || event->button() != Qt::LeftButton) return;
  if (m_notchCount == 0) {
    // Closes a press whose release never came, before a new bracket opens.
    endPress();
    m_plainTracking = true;
    if (onTracking) onTracking(true);
    const double before = value();
    HandCursorSlider::mousePressEvent(event);
    // Snapping precedes the comparison: with marks every 25 and a value of 50, a press at 55 falls
    // back to 50 and sends no action.
    if (m_tickValuesOnly) setValue(closestTickMarkValue(value()));
    if (value() != before) emit triggered();
    return;
  }
  const QPointF point = event->position();
  if (!QRectF(rect()).contains(point)) return;
  setFocus(Qt::MouseFocusReason);
  // Set before selectNotch, which would otherwise close the bracket at once. A press in a gap
  // picks nothing yet but still starts a drag.
  m_draggingNotches = true;
  if (const auto index = notchIndex(point)) selectNotch(*index);
}

void MagnitudeSlider::mouseMoveEvent(QMouseEvent* event) {
  if (m_notchCount == 0) {
    const double before = value();
    HandCursorSlider::mouseMoveEvent(event);
    if (!m_plainTracking) return;
    if (m_tickValuesOnly) setValue(closestTickMarkValue(value()));
    if (value() != before) emit triggered();
    return;
  }
  if (m_draggingNotches && (event->buttons() & Qt::LeftButton)) {
    if (!isEnabled()) return;
    // Measured from notchRect, which subclasses may override, and right only for evenly spaced
    // notches running left to right. With centres at 13 and 27, x = 50 gives 37 / 14 = 2.64 and so
    // notch 3. Height is ignored, and positions beyond the row clamp to the end notches.
    const double c0 = notchRect(0).center().x();
    const double c1 = notchRect(1).center().x();
    const double step = std::max(c1 - c0, 1.0);
    const double raw = std::round((event->position().x() - c0) / step);
    const int index = int(std::clamp(raw, 0.0, double(m_notchCount - 1)));
    m_hoveredNotch = index;
    selectNotch(index);
    update();
    return;
  }
  cursorRects().apply(event->position());
  const std::optional<int> hovered = notchIndex(event->position());
  if (hovered != m_hoveredNotch) {
    m_hoveredNotch = hovered;
    update();
  }
}

void MagnitudeSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (m_notchCount == 0) {
    HandCursorSlider::mouseReleaseEvent(event);
    if (m_plainTracking) {
      m_plainTracking = false;
      if (onTracking) onTracking(false);
    }
    return;
  }
  endPress();
}

void MagnitudeSlider::leaveEvent(QEvent* event) {
  m_hoveredNotch.reset();
  update();
  HandCursorSlider::leaveEvent(event);
}

void MagnitudeSlider::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Escape keeps the value reached so far and only ends the press. With no bracket open the key
  // goes on to the code below.
  if (key == Qt::Key_Escape && owesTrackingEnd()) {
    endPress();
    return;
  }
  if (!isEnabled()) {
    HandCursorSlider::keyPressEvent(event);
    return;
  }
  if (m_notchCount > 0) {
    // Handled keys return without reaching the base, so it cannot move the value a second time.
    switch (key) {
      case Qt::Key_Home:
        selectNotch(0);
        return;
      case Qt::Key_End:
        selectNotch(m_notchCount - 1);
        return;
      case Qt::Key_Left:
      case Qt::Key_Down:
        selectNotch(std::max(currentNotch() - 1, 0));
        return;
      case Qt::Key_Right:
      case Qt::Key_Up:
        selectNotch(std::min(currentNotch() + 1, m_notchCount - 1));
        return;
      default:
        break;
    }
    HandCursorSlider::keyPressEvent(event);
    return;
  }
  switch (key) {
    case Qt::Key_Home:
      setValueByUser(minimum());
      return;
    case Qt::Key_End:
      setValueByUser(maximum());
      return;
    case Qt::Key_Left:
    case Qt::Key_Down:
      setValueByUser(value() - keyStep());
      return;
    case Qt::Key_Right:
    case Qt::Key_Up:
      setValueByUser(value() + keyStep());
      return;
    default:
      break;
  }
  HandCursorSlider::keyPressEvent(event);
}

void MagnitudeSlider::hideEvent(QHideEvent* event) {
  // A hidden slider may not see the button released, so the press ends here.
  endPress();
  HandCursorSlider::hideEvent(event);
}

void MagnitudeSlider::focusInEvent(QFocusEvent* event) {
  HandCursorSlider::focusInEvent(event);
  // The focus ring is painted only while the slider has focus, so gaining and losing it both need
  // a repaint.
  update();
}

void MagnitudeSlider::focusOutEvent(QFocusEvent* event) {
  HandCursorSlider::focusOutEvent(event);
  update();
}

}  // namespace quillmark
