#include "app/shell/StatusItemAppearance.h"

#include "app/chrome/ControlImage.h"
#include "app/shell/EditorMenuBar.h"
#include "platform/appearance/Appearance.h"

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace quillmark {

namespace {

const QColor lightGlyph(0xf5, 0xf5, 0xf7);
const QColor darkGlyph(0x1d, 0x1d, 0x1f);

// The artwork in one colour, `ratio` pixels to the point, as plain pixels.
QImage tinted(const ControlImage& artwork, const QColor& tint, double ratio) {
  QImage image(QSize(18, 18) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    artwork.drawTinted(painter, QRectF(0, 0, 18, 18), tint);
  }
  image.setDevicePixelRatio(1);
  return image;
}

// The glyph over its rim: the rim is the glyph in the other shade, spread by
// about a logical pixel in every direction.
QImage iconImage(Appearance panel, const ControlImage& artwork, double ratio) {
  const bool dark = panel == Appearance::dark;
  const QImage glyph = tinted(artwork, dark ? lightGlyph : darkGlyph, ratio);
  const QImage rim = tinted(artwork, dark ? darkGlyph : lightGlyph, ratio);
  QImage image(glyph.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setOpacity(0.3);
    const int spread = std::max(1, int(ratio));
    for (int dx = -spread; dx <= spread; dx += spread) {
      for (int dy = -spread; dy <= spread; dy += spread) {
        if (dx != 0 || dy != 0) painter.drawImage(QPoint(dx, dy), rim);
      }
    }
    painter.setOpacity(1);
    painter.drawImage(QPoint(0, 0), glyph);
  }
  image.setDevicePixelRatio(ratio);
  return image;
}

}  // namespace

QIcon statusItemIcon(Appearance panel, const ControlImage& artwork) {
  QIcon icon;
  if (artwork.isNull()) return icon;
  for (const double ratio : {1.0, 2.0}) {
    icon.addPixmap(QPixmap::fromImage(iconImage(panel, artwork, ratio)));
  }
  return icon;
}

void applyStatusMenuAppearance(QMenu& menu, Appearance appearance) {
  menu.setStyleSheet(menuStyleSheet(appearance));
}

}  // namespace quillmark
