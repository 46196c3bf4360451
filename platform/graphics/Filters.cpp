#include "platform/graphics/Filters.h"

#include <QColorSpace>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillmark {

namespace {

// Below this the three boxes are too coarse a likeness of the Gaussian, and
// the true kernel is still short.
constexpr double kernelSigmaLimit = 3;

// Beyond a few thousand pixels of reach every pixel is the mean anyway; the
// cap keeps box widths and sums well inside 32 bits.
constexpr double maximumSigma = 4000;

std::array<int, 3> boxWidths(double sigma) {
  // Three boxes whose variances add up to sigma²: widths wl and wl + 2, both odd.
  const double variance = sigma * sigma;
  const double ideal = std::sqrt(12 * variance / 3 + 1);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  lower = std::max(lower, 1);
  const int upper = lower + 2;
  const double idealCount =
      (12 * variance - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
  const int count = static_cast<int>(std::lround(std::clamp(idealCount, 0.0, 3.0)));
  std::array<int, 3> widths{};
  for (int i = 0; i < 3; ++i) widths[i] = i < count ? lower : upper;
  return widths;
}

// 16-bit fixed-point weights for offsets -radius...radius that add up to
// exactly 65536, so a uniform plane stays uniform.
std::vector<std::uint32_t> kernelWeights(double sigma, int radius) {
  std::vector<double> real(2 * radius + 1);
  double sum = 0;
  for (int k = -radius; k <= radius; ++k) {
    real[k + radius] = std::exp(-(k * k) / (2 * sigma * sigma));
    sum += real[k + radius];
  }
  std::vector<std::uint32_t> weights(real.size());
  std::int64_t total = 0;
  for (std::size_t i = 0; i < real.size(); ++i) {
    weights[i] = static_cast<std::uint32_t>(std::lround(real[i] / sum * 65536));
    total += weights[i];
  }
  weights[radius] =
      static_cast<std::uint32_t>(static_cast<std::int64_t>(weights[radius]) + 65536 - total);
  return weights;
}

int clampIndex(int index, int count) {
  return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

// A 24-bit fixed-point reciprocal: sum × reciprocal >> 24 divides with
// rounding, and stays within 32 bits for boxes up to about 25,000 wide.
std::uint32_t reciprocal(int width) {
  return static_cast<std::uint32_t>(((std::uint64_t{1} << 24) + width / 2) / width);
}

constexpr std::uint32_t half = std::uint32_t{1} << 23;

template <int Channels>
struct LineSum;

template <>
struct LineSum<1> {
  std::uint32_t value = 0;
  static std::uint32_t load(const std::uint8_t* sample) { return *sample; }
  void add(std::uint32_t sample) { value += sample; }
  void subtract(std::uint32_t sample) { value -= sample; }
  void store(float scale, std::uint8_t* out) const {
    *out = static_cast<std::uint8_t>(static_cast<float>(value) * scale + 0.5f);
  }
};

#if defined(__SSE2__)
// The four channels of a pixel in the four lanes of one register. Sums stay
// below 2^24, so single precision holds them exactly, and a float multiply
// is one instruction where a 32-bit integer one is several.
template <>
struct LineSum<4> {
  __m128i value = _mm_setzero_si128();
  static __m128i load(const std::uint8_t* sample) {
    std::int32_t word;
    std::memcpy(&word, sample, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
  }
  void add(__m128i sample) { value = _mm_add_epi32(value, sample); }
  void subtract(__m128i sample) { value = _mm_sub_epi32(value, sample); }
  void store(float scale, std::uint8_t* out) const {
    const __m128 scaled =
        _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(value), _mm_set1_ps(scale)), _mm_set1_ps(0.5f));
    const __m128i rounded = _mm_cvttps_epi32(scaled);
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(rounded, rounded), rounded);
    const std::int32_t word = _mm_cvtsi128_si32(packed);
    std::memcpy(out, &word, 4);
  }
};
#else
template <>
struct LineSum<4> {
  std::uint32_t value[4] = {};
  struct Sample {
    std::uint32_t channel[4];
  };
  static Sample load(const std::uint8_t* sample) {
    return {{sample[0], sample[1], sample[2], sample[3]}};
  }
  void add(const Sample& sample) {
    for (int c = 0; c < 4; ++c) value[c] += sample.channel[c];
  }
  void subtract(const Sample& sample) {
    for (int c = 0; c < 4; ++c) value[c] -= sample.channel[c];
  }
  void store(float scale, std::uint8_t* out) const {
    for (int c = 0; c < 4; ++c) {
      out[c] = static_cast<std::uint8_t>(static_cast<float>(value[c]) * scale + 0.5f);
    }
  }
};
#endif

// One box of `width` along a line of `count` samples of `Channels` bytes.
template <int Channels>
void boxLine(const std::uint8_t* in, std::uint8_t* out, int count, int width, BlurEdges edges) {
  using Sum = LineSum<Channels>;
  const int radius = width / 2;
  const float inverse = 1.0f / static_cast<float>(width);
  const std::uint8_t zero[4] = {};
  auto sample = [&](int index) {
    if (index < 0 || index >= count) {
      if (edges == BlurEdges::transparent) return Sum::load(zero);
      index = clampIndex(index, count);
    }
    return Sum::load(in + index * Channels);
  };
  Sum sum;
  for (int k = -radius; k <= radius; ++k) sum.add(sample(k));
  // The edges need bounds checks; the long middle does not.
  const int middleStart = std::min(radius, count);
  const int middleEnd = std::max(middleStart, count - radius - 1);
  int x = 0;
  for (; x < middleStart; ++x) {
    sum.store(inverse, out + x * Channels);
    sum.add(sample(x + radius + 1));
    sum.subtract(sample(x - radius));
  }
  for (; x < middleEnd; ++x) {
    sum.store(inverse, out + x * Channels);
    sum.add(Sum::load(in + (x + radius + 1) * Channels));
    sum.subtract(Sum::load(in + (x - radius) * Channels));
  }
  for (; x < count; ++x) {
    sum.store(inverse, out + x * Channels);
    sum.add(sample(x + radius + 1));
    sum.subtract(sample(x - radius));
  }
}

template <int Channels>
void kernelLine(const std::uint8_t* in, std::uint8_t* out, int count,
                const std::vector<std::uint32_t>& weights, BlurEdges edges) {
  const int radius = static_cast<int>(weights.size() / 2);
  for (int x = 0; x < count; ++x) {
    std::uint32_t sums[Channels] = {};
    for (int k = -radius; k <= radius; ++k) {
      int index = x + k;
      if (index < 0 || index >= count) {
        if (edges == BlurEdges::transparent) continue;
        index = clampIndex(index, count);
      }
      const std::uint8_t* source = in + index * Channels;
      const std::uint32_t weight = weights[k + radius];
      for (int c = 0; c < Channels; ++c) sums[c] += weight * source[c];
    }
    std::uint8_t* target = out + x * Channels;
    for (int c = 0; c < Channels; ++c)
      target[c] = static_cast<std::uint8_t>((sums[c] + 32768) >> 16);
  }
}

// The original rows of a plane being overwritten from the top down: the
// last `count` rows overwritten are kept, so a vertical pass can run in
// place and in memory order, far kinder to the cache than walking columns
// or copying the plane.
class RowHistory {
 public:
  RowHistory(const std::uint8_t* plane, std::size_t lineBytes, int count)
      : m_lineBytes(lineBytes),
        m_count(count),
        m_rows(lineBytes * count),
        m_firstRow(plane, plane + lineBytes) {}

  void keep(int row, const std::uint8_t* line) {
    std::memcpy(m_rows.data() + slot(row), line, m_lineBytes);
  }
  const std::uint8_t* row(int index) const { return m_rows.data() + slot(index); }
  const std::uint8_t* firstRow() const { return m_firstRow.data(); }

 private:
  std::size_t slot(int row) const { return static_cast<std::size_t>(row % m_count) * m_lineBytes; }

  std::size_t m_lineBytes;
  int m_count;
  std::vector<std::uint8_t> m_rows;
  std::vector<std::uint8_t> m_firstRow;
};

template <int Channels>
void boxColumns(std::uint8_t* data, int width, int height, std::int64_t stride, int boxWidth,
                BlurEdges edges) {
  const int radius = boxWidth / 2;
  const std::uint32_t inverse = reciprocal(boxWidth);
  const std::size_t lineBytes = static_cast<std::size_t>(width) * Channels;
  RowHistory history(data, lineBytes, radius + 1);
  // Rows at or below `current` still hold their own pixels; rows above it
  // have been overwritten and are read from the history.
  int current = 0;
  auto original = [&](int index) -> const std::uint8_t* {
    if (index < 0 || index >= height) {
      if (edges == BlurEdges::transparent) return nullptr;
      if (index < 0) return history.firstRow();
      index = height - 1;
    }
    return index < current ? history.row(index) : data + index * stride;
  };
  std::vector<std::uint32_t> sums(lineBytes, 0);
  std::uint32_t* total = sums.data();
  for (int k = -radius; k <= radius; ++k) {
    if (const std::uint8_t* source = original(k)) {
      for (std::size_t i = 0; i < lineBytes; ++i) total[i] += source[i];
    }
  }
  for (int y = 0; y < height; ++y) {
    std::uint8_t* target = data + y * stride;
    history.keep(y, target);
    current = y + 1;
    for (std::size_t i = 0; i < lineBytes; ++i) {
      target[i] = static_cast<std::uint8_t>((total[i] * inverse + half) >> 24);
    }
    if (y == height - 1) break;
    if (const std::uint8_t* entering = original(y + radius + 1)) {
      for (std::size_t i = 0; i < lineBytes; ++i) total[i] += entering[i];
    }
    if (const std::uint8_t* leaving = original(y - radius)) {
      for (std::size_t i = 0; i < lineBytes; ++i) total[i] -= leaving[i];
    }
  }
}

template <int Channels>
void kernelColumns(std::uint8_t* data, int width, int height, std::int64_t stride,
                   const std::vector<std::uint32_t>& weights, BlurEdges edges) {
  const int radius = static_cast<int>(weights.size() / 2);
  const std::size_t lineBytes = static_cast<std::size_t>(width) * Channels;
  RowHistory history(data, lineBytes, radius + 1);
  std::vector<std::uint32_t> sums(lineBytes);
  for (int y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int k = -radius; k <= radius; ++k) {
      int index = y + k;
      if (index < 0 || index >= height) {
        if (edges == BlurEdges::transparent) continue;
        index = clampIndex(index, height);
      }
      const std::uint8_t* source = (index < y) ? history.row(index) : data + index * stride;
      const std::uint32_t weight = weights[k + radius];
      for (std::size_t i = 0; i < lineBytes; ++i) sums[i] += weight * source[i];
    }
    std::uint8_t* target = data + y * stride;
    history.keep(y, target);
    for (std::size_t i = 0; i < lineBytes; ++i) {
      target[i] = static_cast<std::uint8_t>((sums[i] + 32768) >> 16);
    }
  }
}

// Blurs `source` into `data` (which may be the same plane): the horizontal
// passes go row by row from one to the other, the vertical ones in place.
template <int Channels>
void blur(const std::uint8_t* source, std::int64_t sourceStride, std::uint8_t* data, int width,
          int height, std::int64_t stride, double sigma, BlurEdges edges) {
  std::vector<std::uint8_t> first(static_cast<std::size_t>(width) * Channels);
  std::vector<std::uint8_t> second(first.size());
  if (sigma < kernelSigmaLimit) {
    const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
    const std::vector<std::uint32_t> weights = kernelWeights(sigma, radius);
    for (int y = 0; y < height; ++y) {
      std::memcpy(first.data(), source + y * sourceStride, first.size());
      kernelLine<Channels>(first.data(), data + y * stride, width, weights, edges);
    }
    kernelColumns<Channels>(data, width, height, stride, weights, edges);
    return;
  }
  const std::array<int, 3> widths = boxWidths(sigma);
  for (int y = 0; y < height; ++y) {
    std::memcpy(second.data(), source + y * sourceStride, second.size());
    boxLine<Channels>(second.data(), first.data(), width, widths[0], edges);
    boxLine<Channels>(first.data(), second.data(), width, widths[1], edges);
    boxLine<Channels>(second.data(), data + y * stride, width, widths[2], edges);
  }
  for (int boxWidth : widths) boxColumns<Channels>(data, width, height, stride, boxWidth, edges);
}

void blurInto(const std::uint8_t* source, std::int64_t sourceStride, std::uint8_t* data, int width,
              int height, std::int64_t stride, int channels, double sigma, BlurEdges edges) {
  sigma = std::min(sigma, maximumSigma);
  if (channels == 1) {
    blur<1>(source, sourceStride, data, width, height, stride, sigma, edges);
  } else if (channels == 4) {
    blur<4>(source, sourceStride, data, width, height, stride, sigma, edges);
  }
}

QImage premultiplied(const QImage& image) {
  if (image.format() == QImage::Format_ARGB32_Premultiplied) return image.copy();
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

double shadowBlurSigma(double blur) {
  if (!std::isfinite(blur) || blur <= 0) return 0;
  return blur / 2;
}

namespace detail {

int blurReach(double sigma) {
  if (!std::isfinite(sigma) || sigma <= 0) return 0;
  sigma = std::min(sigma, maximumSigma);
  if (sigma < kernelSigmaLimit) return std::max(1, static_cast<int>(std::ceil(3 * sigma)));
  int reach = 0;
  for (int width : boxWidths(sigma)) reach += width / 2;
  return reach;
}

void blurPlane(std::uint8_t* data, int width, int height, std::int64_t stride, int channels,
               double sigma, BlurEdges edges) {
  if (!data || width <= 0 || height <= 0 || !std::isfinite(sigma) || sigma <= 0) return;
  blurInto(data, stride, data, width, height, stride, channels, sigma, edges);
}

}  // namespace detail

QImage gaussianBlur(const QImage& image, double sigma, BlurEdges edges) {
  if (image.isNull() || !std::isfinite(sigma) || sigma <= 0) return premultiplied(image);
  const QImage converted = image.format() == QImage::Format_ARGB32_Premultiplied
                               ? image
                               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage result(converted.size(), QImage::Format_ARGB32_Premultiplied);
  if (result.isNull()) return result;
  result.setColorSpace(converted.colorSpace());
  // Sums and rounding treat every channel alike, so a colour never rises
  // above its alpha: the result is premultiplied as it stands.
  blurInto(converted.constBits(), converted.bytesPerLine(), result.bits(), result.width(),
           result.height(), result.bytesPerLine(), 4, sigma, edges);
  return result;
}

QImage pixellate(const QImage& image, int blockSize) {
  QImage result = premultiplied(image);
  if (result.isNull() || blockSize < 2) return result;
  const int width = result.width();
  const int height = result.height();
  for (int top = 0; top < height; top += blockSize) {
    const int bottom = std::min(top + blockSize, height);
    for (int left = 0; left < width; left += blockSize) {
      const int right = std::min(left + blockSize, width);
      std::uint64_t sums[4] = {};
      for (int y = top; y < bottom; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(result.constScanLine(y));
        for (int x = left; x < right; ++x) {
          sums[0] += qAlpha(row[x]);
          sums[1] += qRed(row[x]);
          sums[2] += qGreen(row[x]);
          sums[3] += qBlue(row[x]);
        }
      }
      const std::uint64_t count = static_cast<std::uint64_t>(bottom - top) * (right - left);
      auto mean = [&](int channel) {
        return static_cast<int>((sums[channel] + count / 2) / count);
      };
      const QRgb average = qRgba(mean(1), mean(2), mean(3), mean(0));
      for (int y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        std::fill(row + left, row + right, average);
      }
    }
  }
  return result;
}

}  // namespace quillmark
