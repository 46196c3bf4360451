#include "platform/graphics/BlurredCoverage.h"

#include "platform/graphics/Filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillmark {

namespace {

constexpr double leastReducedSigma = 8;
constexpr double sigmaPerReducedPixel = 4;
constexpr int largestReduction = 16;

// The reduced plane has one transparent sample beyond the area on every
// side, so the expansion never reads outside it.
constexpr int border = 1;

// The box average over `factor` × `factor` blocks; pixels beyond the plane
// count as transparent.
QImage reduce(const QImage& plane, int factor) {
  const int width = plane.width(), height = plane.height();
  const int reducedWidth = (width + factor - 1) / factor;
  const int reducedHeight = (height + factor - 1) / factor;
  QImage reduced(reducedWidth + 2 * border, reducedHeight + 2 * border, QImage::Format_Alpha8);
  if (reduced.isNull()) return reduced;
  reduced.fill(0);
  const std::uint32_t count = static_cast<std::uint32_t>(factor) * factor;
  // A block's rows summed down each column first (a loop the compiler
  // widens), then the columns of each block across.
  std::vector<std::uint32_t> columns(std::size_t(reducedWidth) * factor, 0);
  for (int block = 0; block < reducedHeight; ++block) {
    std::fill(columns.begin(), columns.end(), 0);
    std::uint32_t* const sums = columns.data();
    const int last = std::min(height, (block + 1) * factor);
    for (int y = block * factor; y < last; ++y) {
      const std::uint8_t* line = plane.constScanLine(y);
      for (int x = 0; x < width; ++x) sums[x] += line[x];
    }
    std::uint8_t* out = reduced.scanLine(block + border) + border;
    for (int column = 0; column < reducedWidth; ++column) {
      const std::uint32_t* group = sums + std::ptrdiff_t(column) * factor;
      std::uint32_t sum = 0;
      for (int i = 0; i < factor; ++i) sum += group[i];
      out[column] = static_cast<std::uint8_t>((sum + count / 2) / count);
    }
  }
  return reduced;
}

// Where full-resolution pixel `index` falls between reduced samples: the
// left sample (with the border) and the right one's weight out of 256.
std::pair<int, int> between(int index, int factor) {
  // Sample i stands for pixels i·f … i·f + f − 1, centred at i·f + (f − 1)/2.
  const int numerator = 2 * index + 1 - factor;
  const int denominator = 2 * factor;
  const int left =
      numerator >= 0 ? numerator / denominator : -((-numerator + denominator - 1) / denominator);
  const int remainder = numerator - left * denominator;
  const int weight = (remainder * 256 + factor) / denominator;
  return {left + border, weight};
}

}  // namespace

int BlurredCoverage::reduction(double sigma) {
  if (!std::isfinite(sigma) || sigma < leastReducedSigma) return 1;
  return std::clamp(static_cast<int>(sigma / sigmaPerReducedPixel), 1, largestReduction);
}

BlurredCoverage BlurredCoverage::make(QImage coverage, const QRect& area, double sigma,
                                      int factor) {
  BlurredCoverage result;
  if (coverage.isNull() || coverage.size() != area.size()) return result;
  result.m_area = area;
  factor = std::max(factor, 1);
  if (factor == 1) {
    detail::blurPlane(coverage.bits(), coverage.width(), coverage.height(), coverage.bytesPerLine(),
                      1, sigma, BlurEdges::transparent);
    result.m_plane = std::move(coverage);
    return result;
  }
  QImage reduced = reduce(coverage, factor);
  if (reduced.isNull()) return result;
  coverage = QImage();
  // The averaging (a box of f pixels, variance (f² − 1)/12) and the
  // expansion (a tent of f pixels either side, variance (f² − 1)/6) blur
  // too; the reduced blur supplies the rest.
  const double f = factor;
  const double spent = (f * f - 1) / 4;
  const double remaining = std::sqrt(std::max(sigma * sigma - spent, 0.0)) / f;
  if (remaining > 0) {
    detail::blurPlane(reduced.bits(), reduced.width(), reduced.height(), reduced.bytesPerLine(), 1,
                      remaining, BlurEdges::transparent);
  }
  result.m_plane = std::move(reduced);
  result.m_factor = factor;
  result.m_columnIndex.resize(area.width());
  result.m_columnWeight.resize(area.width());
  for (int x = 0; x < area.width(); ++x) {
    const auto [index, weight] = between(x, factor);
    result.m_columnIndex[x] = index;
    result.m_columnWeight[x] = static_cast<std::uint16_t>(weight);
  }
  return result;
}

const std::uint8_t* BlurredCoverage::row(int y, int x, int count, std::uint8_t* buffer) const {
  if (m_factor == 1) return m_plane.constScanLine(y) + x;
  const auto [index, weight] = between(y, m_factor);
  const std::uint8_t* top = m_plane.constScanLine(index);
  const std::uint8_t* bottom = m_plane.constScanLine(index + 1);
  const std::uint32_t lower = static_cast<std::uint32_t>(weight);
  const std::uint32_t upper = 256 - lower;
  const int* columns = m_columnIndex.data() + x;
  const std::uint16_t* weights = m_columnWeight.data() + x;
  if (count <= 0) return buffer;
  // The two rows mixed once per reduced sample, then across: the same sums
  // as mixing each pixel's four samples, in half the work.
  const int first = columns[0];
  const int last = columns[count - 1] + 1;
  thread_local std::vector<std::uint16_t> mixed;
  mixed.resize(std::size_t(last - first + 1));
  for (int column = first; column <= last; ++column) {
    mixed[std::size_t(column - first)] =
        static_cast<std::uint16_t>(top[column] * upper + bottom[column] * lower);
  }
  const std::uint16_t* samples = mixed.data() - first;
  // Pixels between the same two samples side by side; where the two agree
  // (the clear margin, the solid inside) the run is one value.
  for (int i = 0; i < count;) {
    const int column = columns[i];
    int end = i + 1;
    while (end < count && columns[end] == column) ++end;
    const std::uint32_t left = samples[column], right = samples[column + 1];
    if (left == right) {
      std::memset(buffer + i, int((left * 256 + 32768) >> 16), std::size_t(end - i));
    } else {
      for (; i < end; ++i) {
        const std::uint32_t weight = weights[i];
        buffer[i] =
            static_cast<std::uint8_t>((left * (256 - weight) + right * weight + 32768) >> 16);
      }
    }
    i = end;
  }
  return buffer;
}

QImage BlurredCoverage::expanded() const {
  if (m_factor == 1 || m_plane.isNull()) return m_plane;
  QImage result(m_area.size(), QImage::Format_Alpha8);
  if (result.isNull()) return result;
  for (int y = 0; y < m_area.height(); ++y) {
    std::uint8_t* line = result.scanLine(y);
    const std::uint8_t* values = row(y, 0, m_area.width(), line);
    if (values != line) std::memcpy(line, values, m_area.width());
  }
  return result;
}

}  // namespace quillmark
