#include "app/chrome/AppBrandIcon.h"

#include "app/chrome/BundleResources.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace quillmark::AppBrandIcon {

namespace {

// Icons beyond this are not artwork: refuse them before decoding.
constexpr int kMaximumSide = 4096;

// Only the trimmed image is kept for drawing: the full artwork is wanted
// rarely (the window icons at launch, the setup window) and is read again
// then, rather than held by an idle program.
const QImage& installedTrimmed() {
  static const QImage trimmed = [] {
    const QString path = iconPath();
    return path.isEmpty() ? QImage() : load(path).trimmed;
  }();
  return trimmed;
}

std::uint32_t bigEndian(const char* bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes);
  return std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16 |
         std::uint32_t(data[2]) << 8 | std::uint32_t(data[3]);
}

// The widest PNG representation of an icon file whose representations are
// all PNG, read by the file's own table. Decoded as PNG it needs no image
// plugin, where the icon plugin asks every plugin installed whether it reads
// each representation. Nothing when the file holds other kinds.
std::optional<QByteArray> widestPNGRepresentation(const QString& path) {
  QFile file(path);
  // Far beyond any icon file; a larger one is read by the plugin.
  if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (bytes.size() < 8 || !bytes.startsWith("icns")) return std::nullopt;
  const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
  std::optional<QByteArray> widest;
  std::uint32_t widestWidth = 0;
  qsizetype offset = 8;
  while (offset + 8 <= bytes.size()) {
    const QByteArray type = bytes.mid(offset, 4);
    const std::uint32_t length = bigEndian(bytes.constData() + offset + 4);
    if (length < 8 || length > std::uint64_t(bytes.size() - offset)) return std::nullopt;
    const QByteArray data = bytes.mid(offset + 8, length - 8);
    offset += length;
    // The table of contents and the version say nothing of pixels.
    if (type == "TOC " || type == "icnV") continue;
    // The width is the first field of the header chunk that follows the signature.
    if (!data.startsWith(signature) || data.size() < 24) return std::nullopt;
    const std::uint32_t width = bigEndian(data.constData() + 16);
    if (!widest || width > widestWidth) {
      widest = data;
      widestWidth = width;
    }
  }
  return widest;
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

// The largest representation of the icon file.
QImage readArtwork(const QString& path) {
  if (const std::optional<QByteArray> png = widestPNGRepresentation(path)) {
    QBuffer buffer;
    buffer.setData(*png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // Else every plugin is asked whether it reads PNG too.
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaximumSide || size.height() > kMaximumSide) return {};
    return reader.read();
  }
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
  return chosen.read();
}

}  // namespace

QString iconPath() {
  return BundleResources::resourcePath(QStringLiteral("AppIcon.icns"));
}

Loaded load(const QString& path) {
  QImage image = readArtwork(path);
  if (image.isNull()) return {};
  Loaded loaded;
  loaded.image = image;
  loaded.trimmed = trim(image);
  return loaded;
}

QImage image() {
  const QString path = iconPath();
  return path.isEmpty() ? QImage() : readArtwork(path);
}

QImage trimmedImage() {
  return installedTrimmed();
}

QImage desktopImage(const QImage& artwork, int side) {
  if (artwork.isNull() || side <= 0) return {};
  return artwork.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void draw(QPainter& painter, const QRectF& rect) {
  draw(painter, rect, installedTrimmed());
}

void draw(QPainter& painter, const QRectF& rect, const QImage& icon) {
  if (icon.isNull()) return;
  const double side = std::min(rect.width(), rect.height());
  if (!(side > 0)) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(rect.center() - QPointF(side, side) / 2, QSizeF(side, side)), icon);
  painter.restore();
}

}  // namespace quillmark::AppBrandIcon
