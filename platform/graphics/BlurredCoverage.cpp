#include "platform/graphics/BlurredCoverage.h"

#include "platform/graphics/Filters.h"
#include "platform/graphics/WideVectors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace quillmark {

namespace {

constexpr double leastReducedSigma = 4;
constexpr double sigmaPerReducedPixel = 4;
constexpr int largestReduction = 16;

// The reduced plane has one transparent sample beyond the area on every
// side, so the expansion never reads outside it.
constexpr int border = 1;

// The sums of each run of `factor` values (`Factor` where it is known
// ahead, so the compiler widens the loop for the common ones), divided by
// factor² with rounding: the product by 2^32 / factor² rounded up floors
// exactly, as the sums stay below 2^17 and the count at most 256.
template <int Factor>
void averageGroups(const std::uint16_t* sums, int groups, int factor, std::uint64_t inverse,
                   std::uint8_t* out) {
  const int f = Factor > 0 ? Factor : factor;
  const std::uint32_t count = static_cast<std::uint32_t>(f) * f;
  for (int group = 0; group < groups; ++group) {
    std::uint32_t sum = 0;
    for (int i = 0; i < f; ++i) sum += sums[group * f + i];
    out[group] = static_cast<std::uint8_t>((std::uint64_t(sum + count / 2) * inverse) >> 32);
  }
}

// Calls `call` with the reduction factor as a constant where it is one of
// the common ones, and with 0 (known only as it runs) otherwise.
template <typename Call>
void withFactor(int factor, const Call& call) {
  switch (factor) {
    case 2:
      return call(std::integral_constant<int, 2>{});
    case 3:
      return call(std::integral_constant<int, 3>{});
    case 4:
      return call(std::integral_constant<int, 4>{});
    default:
      return call(std::integral_constant<int, 0>{});
  }
}

void averageGroups(const std::uint16_t* sums, int groups, int factor, std::uint64_t inverse,
                   std::uint8_t* out) {
  withFactor(factor, [&](auto known) {
    averageGroups<decltype(known)::value>(sums, groups, factor, inverse, out);
  });
}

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
  const std::uint64_t inverse = ((std::uint64_t{1} << 32) + count - 1) / count;
  // A block's rows summed down each column first (a loop the compiler
  // widens; 16 rows of bytes fit 16 bits), then the columns of each block
  // across.
  std::vector<std::uint16_t> columns(std::size_t(reducedWidth) * factor, 0);
  for (int block = 0; block < reducedHeight; ++block) {
    std::fill(columns.begin(), columns.end(), 0);
    std::uint16_t* const sums = columns.data();
    const int last = std::min(height, (block + 1) * factor);
    for (int y = block * factor; y < last; ++y) {
      const std::uint8_t* line = plane.constScanLine(y);
      for (int x = 0; x < width; ++x) sums[x] = std::uint16_t(sums[x] + line[x]);
    }
    averageGroups(sums, reducedWidth, factor, inverse, reduced.scanLine(block + border) + border);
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

// A row between two expanded reduced rows, `lower` of 256 toward the
// second: a plain loop the compiler widens, to 256 bits where the processor
// works them.
#if defined(__x86_64__)
QUILLMARK_CLONED_FOR_WIDE_VECTORS
#endif
void mixRows(const std::uint16_t* top, const std::uint16_t* bottom, std::uint32_t lower,
             std::uint8_t* out, int count) {
  const std::uint32_t upper = 256 - lower;
  for (int i = 0; i < count; ++i) {
    out[i] = static_cast<std::uint8_t>(
        (std::uint32_t(top[i]) * upper + std::uint32_t(bottom[i]) * lower + 32768) >> 16);
  }
}

// Each of the first `factor` columns' left sample and the two samples'
// weights, which serve every `factor`-th column after it, one sample on.
struct Phases {
  std::array<int, largestReduction> column;
  std::array<std::uint16_t, largestReduction> left;
  std::array<std::uint16_t, largestReduction> right;
};

Phases acrossPhases(int factor) {
  Phases phases{};
  for (int x = 0; x < factor; ++x) {
    const auto [column, weight] = between(x, factor);
    phases.column[std::size_t(x)] = column;
    phases.right[std::size_t(x)] = static_cast<std::uint16_t>(weight);
    phases.left[std::size_t(x)] = static_cast<std::uint16_t>(256 - weight);
  }
  return phases;
}

// A row of reduced samples expanded across: each column its two samples
// mixed, in 16 bits (255 × 256 at most), group after group of `factor`
// columns (`Factor` where it is known ahead, so the compiler widens the
// loop, its stores interleaved, for the common ones).
template <int Factor>
void expandAcross(const std::uint8_t* samples, const Phases& phases, int factor, std::uint16_t* out,
                  int width) {
  const auto mixed = [&](int k, int group) {
    const std::uint8_t* from = samples + phases.column[std::size_t(k)] + group;
    return static_cast<std::uint16_t>(from[0] * phases.left[std::size_t(k)] +
                                      from[1] * phases.right[std::size_t(k)]);
  };
  const int f = Factor > 0 ? Factor : factor;
  const int groups = width / f;
  for (int group = 0; group < groups; ++group) {
#pragma GCC unroll 4
    for (int k = 0; k < f; ++k) out[group * f + k] = mixed(k, group);
  }
  for (int k = 0; groups * f + k < width; ++k) out[groups * f + k] = mixed(k, groups);
}

void expandAcross(const std::uint8_t* samples, const Phases& phases, int factor, std::uint16_t* out,
                  int width) {
  withFactor(factor, [&](auto known) {
    expandAcross<decltype(known)::value>(samples, phases, factor, out, width);
  });
}

}  // namespace

int BlurredCoverage::reduction(double sigma) {
  if (!std::isfinite(sigma) || sigma < leastReducedSigma) return 1;
  return std::clamp(static_cast<int>(sigma / sigmaPerReducedPixel), 2, largestReduction);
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
  result.m_factor = factor;
  // Every reduced row expanded across once, so that a row of the area is
  // two of these mixed: the same sums as mixing each pixel's four samples.
  // Column x + f lies as column x does, one sample on: each of the first f
  // columns' samples and weight serve every f-th column after it.
  const int width = area.width();
  const Phases phases = acrossPhases(factor);
  result.m_across.resize(std::size_t(reduced.height()) * std::size_t(width));
  for (int y = 0; y < reduced.height(); ++y) {
    expandAcross(reduced.constScanLine(y), phases, factor,
                 result.m_across.data() + std::ptrdiff_t(y) * width, width);
  }
  result.m_plane = std::move(reduced);
  return result;
}

const std::uint8_t* BlurredCoverage::row(int y, int x, int count, std::uint8_t* buffer) const {
  if (m_factor == 1) return m_plane.constScanLine(y) + x;
  const auto [index, weight] = between(y, m_factor);
  const std::ptrdiff_t width = m_area.width();
  const std::uint16_t* top = m_across.data() + index * width + x;
  mixRows(top, top + width, static_cast<std::uint32_t>(weight), buffer, count);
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

QRect BlurredCoverage::reaching(int least) const {
  if (m_plane.isNull() || least > 255) return {};
  if (least <= 0) return m_area;
  // The samples that reach it, row by row from either end: a blur's far
  // reaches, where it falls short, are all that is read through.
  const int width = m_plane.width(), height = m_plane.height();
  int top = -1, bottom = -1, left = width, right = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* line = m_plane.constScanLine(y);
    int first = 0;
    while (first < width && line[first] < least) ++first;
    if (first == width) continue;
    int last = width - 1;
    while (line[last] < least) --last;
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (top < 0) return {};
  if (m_factor == 1) {
    return QRect(m_area.left() + left, m_area.top() + top, right - left + 1, bottom - top + 1);
  }
  // Expanded, a value mixes two samples each way: it stays below `least`
  // unless one of them reaches it.
  const auto mixingIn = [&](int length, int first, int last) {
    int from = -1, to = -1;
    for (int i = 0; i < length; ++i) {
      const int sample = between(i, m_factor).first;
      if (sample + 1 >= first && sample <= last) {
        if (from < 0) from = i;
        to = i;
      }
    }
    return std::pair{from, to};
  };
  const auto [x0, x1] = mixingIn(m_area.width(), left, right);
  const auto [y0, y1] = mixingIn(m_area.height(), top, bottom);
  if (x0 < 0 || y0 < 0) return {};
  return QRect(m_area.left() + x0, m_area.top() + y0, x1 - x0 + 1, y1 - y0 + 1);
}

}  // namespace quillmark
