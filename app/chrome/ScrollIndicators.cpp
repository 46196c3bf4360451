/*
 * Paints overlay scroll thumbs worked out afresh from the scroll area's bars at each call, so no
 * geometry is stored that could go stale. A value change on either bar calls flash(), which sets
 * full opacity and restarts a one-second animation. The animation writes m_opacity and asks for a
 * repaint at each step, and paintEvent() draws nothing once it reaches zero.
 */
#include "app/chrome/ScrollIndicators.h"

#include "app/chrome/RaisedControl.h"

#include "platform/appearance/AccessibilityOptions.h"
#include "platform/appearance/Appearance.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>

namespace quillmark {

namespace {

constexpr double thickness = 6;
constexpr double inset = 3;
constexpr double minimumThumb = 24;

// The thumb along one edge of `length` for a scroll bar's range and page.
std::pair<double, double> thumbSpan(const QScrollBar& bar, double length) {
  // The total is the whole content, as a bar's maximum stops one page short of its end. With range
  // 0 to 300, page 100 and length 200 the thumb is 200 * 100 / 400 = 50 long, and at value 150 it
  // sits at 150 * 150 / 300 = 75.
  const double total = bar.maximum() - bar.minimum() + bar.pageStep();
  // A size of zero means nothing to scroll. Leaving here also keeps the division by the range
  // below from meeting zero.
  if (bar.maximum() <= bar.minimum() || total <= 0) return {0, 0};
  // Long content would shrink the thumb to a speck, hence the minimum. The position runs over
  // length - size, so an enlarged thumb still stops exactly at the end of its track.
  const double size = std::max(minimumThumb, length * bar.pageStep() / total);
  const double position =
      (length - size) * (bar.value() - bar.minimum()) / double(bar.maximum() - bar.minimum());
  return {position, size};
}

}  // namespace

ScrollIndicators::ScrollIndicators(QAbstractScrollArea& scrollArea, QWidget* parent)
    : QWidget(parent), m_scrollArea(scrollArea) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  m_fade = new QVariantAnimation(this);
  m_fade->setDuration(1000);
  QObject::connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_opacity = value.toDouble();
    update();
  });
  // Only a changed value triggers this. When just the range or page changes, flash() has to be
  // called from outside.
  QObject::connect(m_scrollArea.horizontalScrollBar(), &QScrollBar::valueChanged, this,
                   [this] { flash(); });
  QObject::connect(m_scrollArea.verticalScrollBar(), &QScrollBar::valueChanged, this,
                   [this] { flash(); });
}

void ScrollIndicators::flash() {
  if (horizontalThumb().isEmpty() && verticalThumb().isEmpty()) {
    // Stopped before the opacity is cleared, or the running animation's next step would raise it
    // again.
    m_fade->stop();
    m_opacity = 0;
    update();
    return;
  }
  m_fade->stop();
  m_opacity = 1;
  // Visible for most of a second, then faded out over the last fifth; with
  // reduced motion they simply go at the end.
  const double hold = AccessibilityOptions::shared().reduceMotion() ? 0.999 : 0.8;
  // Steps are fractions of the 1000 ms: full until 800 ms, then a 200 ms fade. With reduced motion
  // the drop takes the last millisecond.
  m_fade->setKeyValues({{0.0, 1.0}, {hold, 1.0}, {1.0, 0.0}});
  m_fade->start();
  update();
}

QRectF ScrollIndicators::horizontalThumb() const {
  // Besides the inset at both ends, the track leaves out the other thumb's thickness and one more
  // inset, so the two never meet in the corner. At width 200 it is 185 long and ends at 188, while
  // the vertical thumb starts at 191.
  const double length = width() - 2 * inset - thickness - inset;
  const auto [position, size] = thumbSpan(*m_scrollArea.horizontalScrollBar(), length);
  if (size <= 0) return {};
  return QRectF(inset + position, height() - inset - thickness, size, thickness);
}

QRectF ScrollIndicators::verticalThumb() const {
  const double length = height() - 2 * inset - thickness - inset;
  const auto [position, size] = thumbSpan(*m_scrollArea.verticalScrollBar(), length);
  if (size <= 0) return {};
  return QRectF(width() - inset - thickness, inset + position, thickness, size);
}

void ScrollIndicators::paintEvent(QPaintEvent*) {
  if (m_opacity <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setOpacity(m_opacity);
  // Must stand before the query below, which is given no widget of its own.
  DrawingAppearanceScope appearance(this);
  const bool dark = isDarkDrawingAppearance();
  const QColor fill = dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 115);
  const QColor edge = dark ? QColor(0, 0, 0, 60) : QColor(255, 255, 255, 120);
  for (const QRectF& thumb : {horizontalThumb(), verticalThumb()}) {
    if (thumb.isEmpty()) continue;
    // A tall thumb's spans are many, and Qt fills them across threads: the
    // hand-off costs far more than blitting the thumb drawn once.
    const QRectF area = thumb.adjusted(-1, -1, 1, 1);
    // The area is one unit larger all round because the edge line is centred on the path and
    // reaches half a unit outside it. The key names the appearance, as the area alone cannot tell
    // the two colourings apart.
    drawCachedControl(painter, area, dark ? "scroll-thumb-dark" : "scroll-thumb-light",
                      [&](QPainter& target) {
                        QPainterPath path;
                        path.addRoundedRect(thumb, thickness / 2, thickness / 2);
                        target.setPen(QPen(edge, 1));
                        target.fillPath(path, fill);
                        target.drawPath(path);
                      });
  }
}

}  // namespace quillmark
