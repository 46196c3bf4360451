#include "platform/graphics/ImageScaling.h"

#include "platform/graphics/ParallelBands.h"

#include <QColorSpace>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quillmark {

namespace {

// Qt converts an image of fewer than twice this many pixels on the calling
// thread; larger ones it cuts into stripes for its pool.
constexpr qsizetype mostPixelsConvertedInOnePiece = 65536;

// Which pixels of one line of the image each pixel of the reduced line
// covers, and by how much: weights that add up to 1 for each.
struct Coverage {
  struct Span {
    int first = 0;
    int count = 0;
    std::size_t weights = 0;  // index of the span's first weight
  };
  std::vector<Span> spans;
  std::vector<float> weights;
};

Coverage coverage(int source, int target) {
  Coverage result;
  result.spans.reserve(std::size_t(target));
  const double step = double(source) / target;
  for (int index = 0; index < target; ++index) {
    const double begin = index * step;
    const double end = std::min(double(source), (index + 1) * step);
    const int first = std::clamp(int(std::floor(begin)), 0, source - 1);
    const int last = std::clamp(int(std::ceil(end)) - 1, first, source - 1);
    Coverage::Span span{first, last - first + 1, result.weights.size()};
    for (int pixel = first; pixel <= last; ++pixel) {
      const double covered = std::min(end, pixel + 1.0) - std::max(begin, double(pixel));
      result.weights.push_back(float(std::max(covered, 0.0) / step));
    }
    result.spans.push_back(span);
  }
  return result;
}

// One row of the image as premultiplied ARGB32: the row itself when it is
// stored so, else a copy in `buffer`.
const QRgb* premultipliedRow(const QImage& image, int y, std::vector<QRgb>& buffer) {
  const int width = image.width();
  switch (image.format()) {
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB32:
      return reinterpret_cast<const QRgb*>(image.constScanLine(y));
    case QImage::Format_ARGB32: {
      const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      buffer.resize(std::size_t(width));
      for (int x = 0; x < width; ++x) buffer[std::size_t(x)] = qPremultiply(row[x]);
      return buffer.data();
    }
    default: {
      // One row is always small enough for Qt to convert here.
      const QImage line =
          image.copy(0, y, width, 1).convertToFormat(QImage::Format_ARGB32_Premultiplied);
      buffer.resize(std::size_t(width));
      if (line.isNull()) {
        std::fill(buffer.begin(), buffer.end(), 0u);
      } else {
        std::memcpy(buffer.data(), line.constScanLine(0), std::size_t(width) * sizeof(QRgb));
      }
      return buffer.data();
    }
  }
}

int channelValue(float value) {
  return std::clamp(int(std::lround(value)), 0, 255);
}

}  // namespace

QImage reducedImage(const QImage& image, QSize size) {
  if (image.isNull() || size.isEmpty() || size.width() > image.width() ||
      size.height() > image.height()) {
    return QImage();
  }
  QImage result(size, QImage::Format_ARGB32_Premultiplied);
  if (result.isNull()) return result;
  const Coverage across = coverage(image.width(), size.width());
  const Coverage down = coverage(image.height(), size.height());
  const int sourceWidth = image.width();
  // Bands of reduced rows, as many as the image's own pixels are worth.
  const int count = std::min(raster::bandCount(QRect(QPoint(0, 0), image.size())), size.height());
  raster::forEachBand(std::max(count, 1), [&](int index) {
    const QRect rows = raster::band(QRect(QPoint(0, 0), size), index, std::max(count, 1));
    std::vector<float> sums(std::size_t(sourceWidth) * 4);
    std::vector<QRgb> buffer;
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
      std::fill(sums.begin(), sums.end(), 0.0f);
      const Coverage::Span& span = down.spans[std::size_t(y)];
      for (int row = 0; row < span.count; ++row) {
        const float weight = down.weights[span.weights + std::size_t(row)];
        const QRgb* source = premultipliedRow(image, span.first + row, buffer);
        float* sum = sums.data();
        for (int x = 0; x < sourceWidth; ++x, sum += 4) {
          const QRgb pixel = source[x];
          sum[0] += weight * float(qAlpha(pixel));
          sum[1] += weight * float(qRed(pixel));
          sum[2] += weight * float(qGreen(pixel));
          sum[3] += weight * float(qBlue(pixel));
        }
      }
      QRgb* target = reinterpret_cast<QRgb*>(result.scanLine(y));
      for (int x = 0; x < size.width(); ++x) {
        const Coverage::Span& columns = across.spans[std::size_t(x)];
        float a = 0, r = 0, g = 0, b = 0;
        for (int column = 0; column < columns.count; ++column) {
          const float weight = across.weights[columns.weights + std::size_t(column)];
          const float* sum = sums.data() + std::size_t(columns.first + column) * 4;
          a += weight * sum[0];
          r += weight * sum[1];
          g += weight * sum[2];
          b += weight * sum[3];
        }
        // Rounding must not take a colour above its alpha.
        const int alpha = channelValue(a);
        target[x] = qRgba(std::min(channelValue(r), alpha), std::min(channelValue(g), alpha),
                          std::min(channelValue(b), alpha), alpha);
      }
    }
  });
  result.setDevicePixelRatio(image.devicePixelRatio());
  if (image.colorSpace().isValid()) result.setColorSpace(image.colorSpace());
  return result;
}

QImage convertedImage(const QImage& image, QImage::Format format) {
  if (image.isNull() || image.format() == format) return image;
  const int width = image.width();
  const int height = image.height();
  const int rows = int(std::max<qsizetype>(1, mostPixelsConvertedInOnePiece / width));
  // An indexed target gets a colour table of its own in every piece; Qt
  // converts to those formats on the calling thread anyway.
  if (rows >= height || format == QImage::Format_Indexed8 || format == QImage::Format_Mono ||
      format == QImage::Format_MonoLSB) {
    return image.convertToFormat(format);
  }
  QImage result(image.size(), format);
  if (result.isNull()) return result;
  const qsizetype lineBytes = result.bytesPerLine();
  for (int top = 0; top < height; top += rows) {
    const int count = std::min(rows, height - top);
    const QImage piece = image.copy(0, top, width, count).convertToFormat(format);
    if (piece.isNull()) return QImage();
    const qsizetype bytes = std::min(lineBytes, piece.bytesPerLine());
    for (int row = 0; row < count; ++row)
      std::memcpy(result.scanLine(top + row), piece.constScanLine(row), std::size_t(bytes));
    if (top == 0 && piece.colorSpace().isValid()) result.setColorSpace(piece.colorSpace());
  }
  result.setDevicePixelRatio(image.devicePixelRatio());
  result.setDotsPerMeterX(image.dotsPerMeterX());
  result.setDotsPerMeterY(image.dotsPerMeterY());
  for (const QString& key : image.textKeys()) result.setText(key, image.text(key));
  return result;
}

}  // namespace quillmark
