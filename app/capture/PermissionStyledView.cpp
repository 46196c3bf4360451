/*
 * Paints the cards, badges, text and symbols of the permission views straight onto widgets with
 * QPainter. Each paintEvent opens a DrawingAppearanceScope before it resolves any dynamic colour,
 * and the free helpers that resolve colours rely on their caller having done so. A panel or icon
 * builds a path, fills it, and puts its border or symbol on top. What is drawn follows the plain
 * public fields tinted and artwork, so a change to them shows at the next repaint.
 */
#include "app/capture/PermissionStyledView.h"

#include "app/capture/PermissionAccessibility.h"
#include "app/capture/PermissionPalette.h"
#include "app/chrome/AppBrandIcon.h"
#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "platform/appearance/Appearance.h"
#include "platform/symbols/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmark {

PermissionStyledView::PermissionStyledView(QWidget* parent) : RedrawsOnAppearanceChange(parent) {}

void PermissionStyledView::drawText(QPainter& painter, const QString& text, const QRectF& rect,
                                    double size, QFont::Weight weight, const QColor& color,
                                    Qt::Alignment alignment) const {
  // The desktop's system font runs wider than the one the artwork was laid
  // out for: a text that would lose a line shrinks a little to keep it.
  QFont font = systemFont(size, weight);
  const int flags = static_cast<int>(alignment | Qt::AlignTop) | Qt::TextWordWrap;
  // Tries up to about 80% of the asked size in steps of 4%: a 13-point text goes to 12.48, then
  // 11.96, and so on. The half point of slack keeps rounding in the font metrics from shrinking a
  // text that fits. The last size is drawn even if it is still too tall.
  for (double fraction = 0.96; fraction >= 0.8; fraction -= 0.04) {
    if (QFontMetricsF(font).boundingRect(rect, flags, text).height() <= rect.height() + 0.5) break;
    font = systemFont(size * fraction, weight);
  }
  drawWrappedText(painter, text, font, color, rect, alignment);
}

void PermissionStyledView::drawSymbol(QPainter& painter, const QString& name, const QRectF& rect,
                                      const QColor& color) const {
  // Written as negated comparisons so that NaN sizes are turned away along with zero and negative
  // ones.
  if (!(rect.width() > 0) || !(rect.height() > 0)) return;
  const double scale = chrome::deviceScale(painter);
  if (!std::isfinite(scale) || !(scale > 0)) return;
  // The image is requested in device pixels, rounded up so it is not short of detail: 9.2 points
  // at scale 2 gives 19 pixels. A sliver still gets one pixel.
  const QSize pixels(std::max(1, static_cast<int>(std::ceil(rect.width() * scale))),
                     std::max(1, static_cast<int>(std::ceil(rect.height() * scale))));
  const QImage image = chromeSymbols().image(name, pixels, color);
  if (image.isNull()) return;
  painter.save();
  // The caller's opacity and composition mode would otherwise apply to the symbol too; restore()
  // hands them back afterwards.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setOpacity(1);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect, image);
  painter.restore();
}

void fillVerticalGradient(QPainter& painter, const QPainterPath& path, const QRectF& rect,
                          const DynamicColor& top, const DynamicColor& bottom) {
  // The colours run from the rect's top edge to its bottom edge whatever the path's shape, so the
  // rect should be the path's bounds for the full range to show.
  QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
  gradient.setColorAt(0, top.resolved());
  gradient.setColorAt(1, bottom.resolved());
  painter.fillPath(path, gradient);
}

QPainterPath ovalPath(const QRectF& rect) {
  QPainterPath path;
  path.addEllipse(rect);
  return path;
}

void drawWindowButtons(QPainter& painter, double top) {
  const QColor colours[] = {PermissionSystemColors::red().resolved(),
                            PermissionSystemColors::orange().resolved(),
                            PermissionSystemColors::green().resolved()};
  // Steps of 23 leave 9 points between discs 14 points wide.
  const double lefts[] = {18, 41, 64};
  for (int index = 0; index < 3; ++index) {
    painter.fillPath(ovalPath(QRectF(lefts[index], top, 14, 14)), colours[index]);
  }
}

QRect widgetFrame(double x, double y, double width, double height) {
  return QRectF(x, y, std::max(0.0, width), std::max(0.0, height)).toRect();
}

double PermissionPanel::cornerRadius() const {
  // A tinted panel 24 high gets radius 12, a full half circle at each end; from 32 upwards the
  // radius stays 16.
  return tinted ? std::min(height() / 2.0, 16.0) : 12.0;
}

void PermissionPanel::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The border pen is centred on the path, so half a unit of inset keeps its whole width inside
  // the widget: a panel 100 wide has its path from 0.5 to 99.5 and its line reaches 0 and 100.
  const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPainterPath path = chrome::roundedRect(shape, cornerRadius());
  if (tinted) {
    fillVerticalGradient(painter, path, shape, PermissionPalette::tintTop(),
                         PermissionPalette::tintBottom());
  } else {
    fillVerticalGradient(painter, path, shape, PermissionPalette::panelTop(),
                         PermissionPalette::panelBottom());
    painter.strokePath(path, QPen(PermissionPalette::border().resolved(), 1));
  }
}

PermissionIcon::PermissionIcon(Artwork artwork, double side, QWidget* parent)
    : PermissionStyledView(parent), artwork(artwork) {
  // Decoration: the text beside it says what it stands for.
  markAsHiddenElement(this);
  const int length = static_cast<int>(std::lround(side));
  setGeometry(0, 0, length, length);
}

QFont PermissionIcon::numberFont() const {
  // Derived from the present width, so the digits follow a resized icon: 28 wide gives a size of
  // 15.68.
  return systemFont(0.56 * width(), QFont::DemiBold);
}

void PermissionIcon::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = rect();
  auto drawDisc = [&] {
    fillVerticalGradient(painter, ovalPath(bounds), bounds, PermissionPalette::badgeTop(),
                         PermissionPalette::badgeBottom());
  };
  switch (artwork.kind) {
    case Artwork::Kind::number: {
      drawDisc();
      const QString digits = QString::number(artwork.number);
      const QFont font = numberFont();
      const QSizeF size = measureText(digits, font);
      const QPointF origin((bounds.width() - size.width()) / 2,
                           (bounds.height() - size.height()) / 2);
      // The qualifier is needed: the inherited member drawText hides the free function that draws
      // at a point.
      quillmark::drawText(painter, digits, font, PermissionPalette::badgeInk().resolved(), origin);
      break;
    }
    case Artwork::Kind::brand:
      AppBrandIcon::draw(painter, bounds);
      break;
    case Artwork::Kind::shield:
      drawDisc();
      // The inset is fixed and does not scale with the icon. One 28 wide leaves 8 for the symbol;
      // at 20 or less nothing is left and drawSymbol returns without drawing.
      drawSymbol(painter, QStringLiteral("shield.lefthalf.filled"),
                 bounds.adjusted(10, 10, -10, -10), PermissionPalette::badgeInk().resolved());
      break;
    case Artwork::Kind::complete: {
      const QColor green = PermissionSystemColors::green().resolved();
      painter.fillPath(ovalPath(bounds), chrome::withAlpha(green, 0.12));
      drawSymbol(painter, QStringLiteral("checkmark"), bounds.adjusted(9, 9, -9, -9), green);
      break;
    }
  }
}

}  // namespace quillmark
