#include "app/chrome/AppBrandIcon.h"

#include "app/chrome/BundleResources.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace quillmark::AppBrandIcon {

namespace {

// Icons beyond this are not artwork: refuse them before decoding.
constexpr int kMaximumSide = 4096;

const Loaded& installed() {
  static const Loaded loaded = [] {
    const QString path = iconPath();
    return path.isEmpty() ? Loaded{} : load(path);
  }();
  return loaded;
}

QImage trim(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int width = image.width();
  const int height = image.height();
  int minColumn = width, minRow = height, maxColumn = 0, maxRow = 0;
  for (int row = 0; row < height; ++row) {
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(row));
    for (int column = 0; column < width; ++column) {
      if (qAlpha(pixels[column]) > 199) {
        minColumn = std::min(minColumn, column);
        maxColumn = std::max(maxColumn, column);
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
      }
    }
  }
  if (minColumn >= maxColumn || minRow >= maxRow) return image;
  return image.copy(minColumn, minRow, maxColumn - minColumn + 1, maxRow - minRow + 1);
}

}  // namespace

QString iconPath() {
  return BundleResources::resourcePath(QStringLiteral("AppIcon.icns"));
}

Loaded load(const QString& path) {
  QImageReader reader(path);
  if (!reader.canRead()) return {};
  // The representation with the greatest pixel width; equal widths keep the earlier.
  const int count = std::max(reader.imageCount(), 1);
  int best = 0;
  int bestWidth = -1;
  for (int index = 0; index < count; ++index) {
    if (index > 0 && !reader.jumpToImage(index)) break;
    int width = reader.size().width();
    // Representations whose header does not say (PNG inside an icon file)
    // are measured by decoding them; they are small.
    if (width < 0) {
      QImageReader probe(path);
      if (index == 0 || probe.jumpToImage(index)) {
        const QSize size = probe.size();
        width = size.isValid() ? size.width() : probe.read().width();
      }
    }
    width = std::max(width, 0);
    if (width > bestWidth) {
      best = index;
      bestWidth = width;
    }
  }
  QImageReader chosen(path);
  if (best > 0 && !chosen.jumpToImage(best)) return {};
  const QSize size = chosen.size();
  if (size.width() > kMaximumSide || size.height() > kMaximumSide) return {};
  QImage image = chosen.read();
  if (image.isNull()) return {};
  Loaded loaded;
  loaded.image = image;
  loaded.trimmed = trim(image);
  return loaded;
}

QImage image() {
  return installed().image;
}

QImage trimmedImage() {
  return installed().trimmed;
}

QImage desktopImage(const QImage& artwork, int side) {
  if (artwork.isNull() || side <= 0) return {};
  return artwork.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void draw(QPainter& painter, const QRectF& rect) {
  const QImage& icon = installed().trimmed;
  if (icon.isNull()) return;
  const double side = std::min(rect.width(), rect.height());
  if (!(side > 0)) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(rect.center() - QPointF(side, side) / 2, QSizeF(side, side)), icon);
  painter.restore();
}

}  // namespace quillmark::AppBrandIcon
