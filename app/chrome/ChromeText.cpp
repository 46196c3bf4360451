/*
 * Chooses fonts by logical pixel size and measures and draws text from its top-left corner.
 * Drawing restores the painter's state afterwards, and lines placed with measureText() fit
 * drawText() because both use the same font metrics.
 */
#include "app/chrome/ChromeText.h"

#include <QColor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace quillmark {

namespace {

double logicalDotsPerInch() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const double dpi = screen->logicalDotsPerInchY();
      if (dpi > 0) return dpi;
    }
  }
  // Used when there is no GUI application, no screen or no usable resolution.
  return 96;
}

}  // namespace

// Qt multiplies point sizes by dpi / 72, which this conversion cancels: 13 at 96 dpi is set as
// 9.75 and comes out 13 pixels high.
QFont systemFont(double points, QFont::Weight weight) {
  QFont font(QStringLiteral("Inter"));
  font.setStyleHint(QFont::SansSerif);
  // Sizes are given in logical pixels; Qt's point sizes are 1/72 inch.
  font.setPointSizeF(points * 72.0 / logicalDotsPerInch());
  font.setWeight(weight);
  return font;
}

QFont monospacedDigitSystemFont(double points, QFont::Weight weight) {
  QFont font = systemFont(points, weight);
  font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Nimbus Sans")});
  return font;
}

QSizeF measureText(const QString& text, const QFont& font) {
  const QFontMetricsF metrics(font);
  // The height belongs to the font, not to the text, so an empty string still measures one line
  // high.
  return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

void drawText(QPainter& painter, const QString& text, const QFont& font, const QColor& color,
              QPointF topLeft) {
  if (text.isEmpty()) return;
  const QFontMetricsF metrics(font);
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  // Qt places text by its baseline, so the ascent is added to y.
  painter.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
  painter.restore();
}

void drawWrappedText(QPainter& painter, const QString& text, const QFont& font, const QColor& color,
                     const QRectF& rect, Qt::Alignment alignment) {
  // Written as negations so that a NaN side is refused as well.
  if (text.isEmpty() || !(rect.width() > 0) || !(rect.height() > 0)) return;
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  // Intersecting keeps any clip the caller has set.
  painter.setClipRect(rect, Qt::IntersectClip);
  painter.drawText(rect, static_cast<int>(alignment | Qt::AlignTop) | Qt::TextWordWrap, text);
  painter.restore();
}

}  // namespace quillmark
