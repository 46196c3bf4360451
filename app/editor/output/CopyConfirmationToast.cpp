/*
 * Builds and runs the copy confirmation: a floating card painted by hand, with a close button and
 * a shrinking bar as child widgets. One shared toast owns the card and reuses it for each copy.
 * Showing stops the earlier run, places the card, starts the bar's animation and starts a separate
 * timed task that hides it. The bar is only a picture of the time left; the task decides when the
 * card goes. Child widgets find the card's appearance by walking up their parents.
 */
#include "app/editor/output/CopyConfirmationToast.h"

#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/RoundedWindowOutline.h"
#include "platform/appearance/AccessibilityOptions.h"
#include "platform/appearance/SystemColors.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/Sleep.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVariantAnimation>

#include <algorithm>

namespace quillmark {

namespace {

const QColor systemGreen(52, 199, 89);

// The popover material's colour.
QColor cardColor(Appearance appearance, int alpha) {
  // The alpha differs by use: 246 for the painted card, 255 for the colour given to the rounded
  // outline.
  return appearance == Appearance::dark ? QColor(40, 42, 48, alpha) : QColor(250, 250, 252, alpha);
}

// Lets the child widgets draw in the appearance the card was shown with, without a copy of their
// own to keep in step. Outside such a panel the answer is light.
Appearance appearanceOf(const QWidget* widget) {
  for (; widget; widget = widget->parentWidget()) {
    if (const auto* panel = dynamic_cast<const CopyConfirmationPanel*>(widget)) {
      return panel->appearance;
    }
  }
  return Appearance::light;
}

class ToastCloseButton : public QAbstractButton {
 public:
  explicit ToastCloseButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAccessibleName(QStringLiteral("Dismiss copy confirmation"));
    setAccessibleDescription(QStringLiteral("Dismiss copy confirmation"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(this);
    const DrawingAppearanceScope scope(appearance);
    QColor tint = SystemColors::label().resolve(appearance);
    if (isDown()) tint.setAlphaF(0.6);
    // A 13-unit square about the centre: in the 24-unit button the integer centre is 11, so the
    // glyph runs from 4.5 to 17.5.
    const QRectF glyph(rect().center().x() - 6.5, rect().center().y() - 6.5, 13, 13);
    ControlImage::symbol(QStringLiteral("xmark"), 13).drawTinted(painter, glyph, tint);
  }
};

// The track of the countdown, and the green bar inside it.
class CountdownTrack : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 2, 2);
    QColor track = SystemColors::separator().resolve(appearanceOf(this));
    // Multiplies the separator's own alpha instead of replacing it, so the track is 30% as strong
    // as a separator in either appearance.
    track.setAlphaF(track.alphaF() * 0.3);
    painter.fillPath(path, track);
  }
};

// Fills its whole rectangle, so the countdown is shown simply by resizing the widget. It is a
// child of the track and keeps the track's height.
class CountdownBar : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 2, 2);
    painter.fillPath(path, systemGreen);
  }
};

}  // namespace

// The window flags and attributes together keep the card from taking focus or activating the
// application when it appears; the child button refuses focus as well.
CopyConfirmationPanel::CopyConfirmationPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
  setFocusPolicy(Qt::NoFocus);
  setWindowTitle(CopyConfirmationToast::title);
  setAccessibleName(CopyConfirmationToast::title + QStringLiteral(". ") +
                    CopyConfirmationToast::message);
  keepRoundedOutline(*this, cornerRadius, [this] { return cardColor(appearance, 255); });
}

void CopyConfirmationPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const DrawingAppearanceScope scope(appearance);
  const bool dark = appearance == Appearance::dark;

  // The popover material: a nearly opaque card with a hairline edge.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(card, cornerRadius, cornerRadius);
  painter.fillPath(path, cardColor(appearance, 246));
  // The path lies half a unit inside the widget, so the 1-wide pen stays within the window instead
  // of being cut at its edge.
  painter.setPen(QPen(dark ? QColor(255, 255, 255, 36) : QColor(0, 0, 0, 30), 1));
  painter.drawPath(path);

  // The check mark: white on a green disc.
  const QRectF icon(20, 18, 40, 40);
  QPainterPath disc;
  disc.addEllipse(icon.adjusted(1.5, 1.5, -1.5, -1.5));
  painter.fillPath(disc, systemGreen);
  const QPointF centre = icon.center();
  painter.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The icon's centre is (40, 38), so the stroke goes from (31.5, 38.5) down to (37.5, 44.5) and
  // up to (49, 32).
  painter.drawPolyline(QPolygonF(
      {centre + QPointF(-8.5, 0.5), centre + QPointF(-2.5, 6.5), centre + QPointF(9, -6)}));

  // The two texts, stacked 4 apart and centred on the icon.
  const QFont titleFont = systemFont(14, QFont::DemiBold);
  const QFont messageFont = systemFont(12);
  const QSizeF titleSize = measureText(CopyConfirmationToast::title, titleFont);
  const QSizeF messageSize = measureText(CopyConfirmationToast::message, messageFont);
  // With text heights of 17 and 15 the stack is 36 high and starts at 38 - 18 = 20. The left edge
  // is 60 + 14 = 74.
  const double stackHeight = titleSize.height() + 4 + messageSize.height();
  const double left = icon.right() + 14;
  const double top = centre.y() - stackHeight / 2;
  const QColor label = SystemColors::label().resolve(appearance);
  drawText(painter, CopyConfirmationToast::title, titleFont, label, QPointF(left, top));
  drawText(painter, CopyConfirmationToast::message, messageFont, label,
           QPointF(left, top + titleSize.height() + 4));
}

// Creates the toast on the first call, which must come after the QApplication exists because
// widgets are built. It is not deleted.
CopyConfirmationToast& CopyConfirmationToast::shared() {
  // Lives for the whole run, like the card it shows.
  static CopyConfirmationToast* toast = new CopyConfirmationToast;
  return *toast;
}

CopyConfirmationToast::CopyConfirmationToast() {
  m_panel = new CopyConfirmationPanel;
  m_panel->resize(420, height);
  m_closeButton = new ToastCloseButton(m_panel);
  QObject::connect(m_closeButton, &QAbstractButton::clicked, m_panel, [this] { dismiss(); });
  m_countdown = new CountdownTrack(m_panel);
  m_remaining = new CountdownBar(m_countdown);
  m_animation = new QVariantAnimation(m_panel);
  m_animation->setEasingCurve(QEasingCurve::Linear);
  // Each animation step sets only the width; the bar's left edge stays at 0, so it shrinks from
  // the right.
  QObject::connect(
      m_animation, &QVariantAnimation::valueChanged, m_remaining,
      [this](const QVariant& width) { m_remaining->resize(width.toInt(), m_remaining->height()); });
  // Both callbacks are replaceable and may be emptied: show tests them before calling.
  present = [](CopyConfirmationPanel& panel) {
    panel.show();
    panel.raise();
  };
  announce = [this] {
    QAccessibleEvent event(m_panel, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
  };
  layoutContent();
}

// On a 1920 by 1080 area at the origin the width is 420, x is 750 and y is 1080 - 48 - 88 = 944.
// On an area 300 wide the minimum of 320 wins and x becomes -10.
QRect CopyConfirmationToast::frameFor(const QRect& visibleFrame) {
  const int width = std::clamp(visibleFrame.width() - 40, 320, 420);
  // Centred as the desktop measures: the overhang splits evenly.
  const int x = visibleFrame.x() + (visibleFrame.width() - width) / 2;
  const int y = visibleFrame.y() + visibleFrame.height() - bottomMargin - height;
  return QRect(x, y, width, height);
}

// At a width of 420 the button sits at x 382 and the track is 388 wide, starting at 16. It reads
// the panel's width, so it must run after each resize.
void CopyConfirmationToast::layoutContent() {
  const int width = m_panel->width();
  m_closeButton->setGeometry(width - 14 - 24, 14, 24, 24);
  m_countdown->setGeometry(16, height - 10 - 4, width - 32, 4);
}

void CopyConfirmationToast::show(QScreen* screen, Appearance appearance, double duration) {
  // The old timer has to go first, or it would hide the restarted card before its own time is up.
  m_dismissal.cancel();
  m_animation->stop();

  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  m_panel->appearance = appearance;
  m_panel->setWindowOpacity(1);
  m_panel->setGeometry(frameFor(visible));
  // Must follow setGeometry and come before the track's width is read for the bar.
  layoutContent();

  // The bar starts full and shrinks towards its left end.
  const int full = m_countdown->width();
  m_remaining->setGeometry(0, 0, full, m_countdown->height());
  // With reduced motion the bar stays full, while the card still hides on time because the task
  // below does not depend on the animation.
  if (!AccessibilityOptions::shared().reduceMotion()) {
    m_animation->setStartValue(full);
    m_animation->setEndValue(0);
    // Milliseconds, with a negative duration raised to 0.
    m_animation->setDuration(int(std::max(0.0, duration) * 1000));
    m_animation->start();
  }
  // Asks for a repaint because the appearance may have changed while the geometry did not.
  m_panel->update();

  m_isShowing = true;
  if (present) present(*m_panel);
  if (announce) announce();

  const Clock::Duration wait = durationFromSeconds(duration);
  m_dismissal = startTask([this, wait](CancellationToken token) -> Task<> {
    try {
      co_await sleepFor(wait, token);
    } catch (const CancellationError&) {
      co_return;
    }
    // A wait that ended normally may still have been cancelled by a newer show or a click, so the
    // token is looked at once more.
    if (!token.isCancelled()) dismiss();
  });
}

// Also called from the dismissal task itself, which then cancels its own handle; that works
// because nothing in the task is awaited afterwards.
void CopyConfirmationToast::dismiss() {
  m_dismissal.cancel();
  m_dismissal = {};
  m_animation->stop();
  m_panel->hide();
  m_isShowing = false;
}

}  // namespace quillmark
