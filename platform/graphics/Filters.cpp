#include "platform/graphics/Filters.h"

#include "platform/graphics/ImageScaling.h"
#include "platform/graphics/ParallelBands.h"
#include "platform/graphics/WideVectors.h"

#include <QColorSpace>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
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

// Half-open ranges of samples (or rows), in order and apart.
using Spans = std::vector<std::pair<int, int>>;

// The spans of samples within `reach` of the changes met along a line of
// `count`, in order, a span joined to the last where it comes within `gap`
// of it. The last span grows apart from `spans` until `finish`.
class ChangeSpans {
 public:
  ChangeSpans(Spans& spans, int reach, int count, int gap)
      : m_spans(spans), m_reach(reach), m_count(count), m_gap(gap) {}

  // A change between samples `at - 1` and `at`.
  void add(int at) {
    const int from = std::max(0, at - m_reach - 1);
    const int to = std::min(m_count, at + m_reach + 1);
    if (m_to >= 0 && from <= m_to + m_gap) {
      m_to = std::max(m_to, to);
      return;
    }
    if (m_to >= 0) m_spans.emplace_back(m_from, m_to);
    m_from = from;
    m_to = to;
  }

  void finish() {
    if (m_to >= 0) m_spans.emplace_back(m_from, m_to);
    m_to = -1;
  }

 private:
  Spans& m_spans;
  const int m_reach, m_count, m_gap;
  int m_from = 0, m_to = -1;
};

template <int Channels>
bool sameSample(const std::uint8_t* a, const std::uint8_t* b) {
  if constexpr (Channels == 1) {
    return *a == *b;
  } else {
    return std::memcmp(a, b, Channels) == 0;
  }
}

template <int Channels>
bool isTransparentSample(const std::uint8_t* sample) {
  const std::uint8_t zero[Channels] = {};
  return sameSample<Channels>(sample, zero);
}

// The samples of a line that a blur of `reach` can change: those near a
// change of value, or near an edge beyond which lies transparency unlike
// the edge sample. Elsewhere every window the blur takes is uniform, and a
// uniform window averages to its own value exactly.
template <int Channels>
void changingSamples(const std::uint8_t* line, int count, int reach, BlurEdges edges,
                     Spans& spans) {
  spans.clear();
  ChangeSpans changes(spans, reach, count, 0);
  if (edges == BlurEdges::transparent && !isTransparentSample<Channels>(line)) changes.add(0);
  // Eight bytes at a time over the long uniform runs. Where changes lie
  // closer than the spans they open reach, the first and last of eight
  // open the same span as all of them.
  constexpr int step = 8 / Channels;
  const bool joined = 2 * reach + 2 >= step;
  for (int x = 1; x < count;) {
    if (x + step <= count) {
      std::uint64_t before, here;
      std::memcpy(&before, line + (x - 1) * Channels, 8);
      std::memcpy(&here, line + x * Channels, 8);
      const std::uint64_t differs = before ^ here;
      if (differs == 0) {
        x += step;
        continue;
      }
      if (joined) {
        // Little-endian: the lowest byte that differs is the first sample.
        changes.add(x + __builtin_ctzll(differs) / 8 / Channels);
        changes.add(x + (63 - __builtin_clzll(differs)) / 8 / Channels);
        x += step;
        continue;
      }
    }
    if (!sameSample<Channels>(line + (x - 1) * Channels, line + x * Channels)) changes.add(x);
    ++x;
  }
  if (edges == BlurEdges::transparent &&
      !isTransparentSample<Channels>(line + (count - 1) * Channels)) {
    changes.add(count);
  }
  changes.finish();
}

// One box of `width` along a line of `count` samples of `Channels` bytes,
// written for the samples from `from` to `to`.
template <int Channels>
void boxSpan(const std::uint8_t* in, std::uint8_t* out, int count, int width, BlurEdges edges,
             int from, int to) {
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
  for (int k = from - radius; k <= from + radius; ++k) sum.add(sample(k));
  // The edges need bounds checks; the long middle does not.
  const int middleStart = std::clamp(radius, from, to);
  const int middleEnd = std::clamp(count - radius - 1, middleStart, to);
  int x = from;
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
  for (; x < to; ++x) {
    sum.store(inverse, out + x * Channels);
    sum.add(sample(x + radius + 1));
    sum.subtract(sample(x - radius));
  }
}

template <int Channels>
void kernelSamples(const std::uint8_t* in, std::uint8_t* out, int count,
                   const std::vector<std::uint32_t>& weights, BlurEdges edges, int from, int to) {
  const int radius = static_cast<int>(weights.size() / 2);
  for (int x = from; x < to; ++x) {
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

#if defined(__SSE2__)
// Two sets of four 32-bit sums in 16-bit fixed point, rounded to words.
__m128i roundedWords(__m128i low, __m128i high) {
  const __m128i rounding = _mm_set1_epi32(32768);
  return _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(low, rounding), 16),
                         _mm_srli_epi32(_mm_add_epi32(high, rounding), 16));
}
#endif

#if defined(QUILLMARK_WIDE_VECTORS)
// The sums below for 32 samples at a time, from `i` while 32 are left, then
// 16 while 16 are, with weights below 2^15; returns where it stopped.
QUILLMARK_WIDE_VECTORS int weightedSumsWide(const std::uint8_t* const* sources,
                                            const std::uint32_t* weights, int taps,
                                            std::size_t offset, std::uint8_t* out, int i,
                                            int count) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i rounding = _mm256_set1_epi32(32768);
  auto rounded = [&](__m256i low, __m256i high) QUILLMARK_WIDE_VECTORS {
    return _mm256_packs_epi32(_mm256_srli_epi32(_mm256_add_epi32(low, rounding), 16),
                              _mm256_srli_epi32(_mm256_add_epi32(high, rounding), 16));
  };
  for (; i + 32 <= count; i += 32) {
    __m256i sums[4] = {zero, zero, zero, zero};
    for (int k = 0; k < taps; k += 2) {
      const bool pair = k + 1 < taps;
      const __m256i weight =
          _mm256_set1_epi32(int(weights[k] | ((pair ? weights[k + 1] : 0u) << 16)));
      const __m256i a =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sources[k] + offset + i));
      const __m256i b =
          pair ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sources[k + 1] + offset + i))
               : zero;
      // Within each 128-bit half, as the 16-sample form works.
      const __m256i aHalves[2] = {_mm256_unpacklo_epi8(a, zero), _mm256_unpackhi_epi8(a, zero)};
      const __m256i bHalves[2] = {_mm256_unpacklo_epi8(b, zero), _mm256_unpackhi_epi8(b, zero)};
      for (int h = 0; h < 2; ++h) {
        sums[2 * h] = _mm256_add_epi32(
            sums[2 * h], _mm256_madd_epi16(_mm256_unpacklo_epi16(aHalves[h], bHalves[h]), weight));
        sums[2 * h + 1] = _mm256_add_epi32(
            sums[2 * h + 1],
            _mm256_madd_epi16(_mm256_unpackhi_epi16(aHalves[h], bHalves[h]), weight));
      }
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_packus_epi16(rounded(sums[0], sums[1]), rounded(sums[2], sums[3])));
  }
  // Then sixteen at a time, each byte widened to a word as it is loaded.
  for (; i + 16 <= count; i += 16) {
    __m256i low = zero, high = zero;
    for (int k = 0; k < taps; k += 2) {
      const bool pair = k + 1 < taps;
      const __m256i weight =
          _mm256_set1_epi32(int(weights[k] | ((pair ? weights[k + 1] : 0u) << 16)));
      const __m256i a = _mm256_cvtepu8_epi16(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(sources[k] + offset + i)));
      const __m256i b = pair ? _mm256_cvtepu8_epi16(_mm_loadu_si128(
                                   reinterpret_cast<const __m128i*>(sources[k + 1] + offset + i)))
                             : zero;
      // Samples 0-3 and 8-11 low, 4-7 and 12-15 high, one half each.
      low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weight));
      high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weight));
    }
    const __m256i words = rounded(low, high);
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + i),
        _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
  }
  return i;
}
#endif

// `eight` at `i` and every eighth place on while eight are left, then once
// more at the last eight where fewer are left, overlapping what is done (a
// sum over sources that are not `out` may be written twice); returns where
// it stopped.
template <typename Eight>
int byEights(int i, int count, const Eight& eight) {
  for (; i + 8 <= count; i += 8) eight(i);
  if (i < count && count >= 8) {
    eight(count - 8);
    i = count;
  }
  return i;
}

// out[i] = Σ weights[k] × sources[k][offset + i], rounded from 16-bit fixed
// point, for the `count` bytes from `offset`: a tap of the true kernel along
// a line is the line shifted, down columns a row above or below. `out` is
// none of the sources.
void weightedSum(const std::uint8_t* const* sources, const std::uint32_t* weights, int taps,
                 std::size_t offset, std::uint8_t* out, int count) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // Weights below 2^15 (all but the narrowest kernels) go in as signed
  // words: two taps at once, each pair of samples multiplied and summed in
  // one step, the sums exact in 32 bits. Sixteen samples at a time, then
  // eight, the last eight overlapping what is done where fewer are left
  // (the sums do not read what they write): vertical passes and the runs
  // near an edge are narrow.
  bool small = true;
  for (int k = 0; k < taps; ++k) small &= weights[k] < 32768;
#if defined(QUILLMARK_WIDE_VECTORS)
  if (small && raster::hasWideVectors()) {
    i = weightedSumsWide(sources, weights, taps, offset, out, i, count);
  }
#endif
  for (; small && i + 16 <= count; i += 16) {
    __m128i sums[4] = {zero, zero, zero, zero};
    for (int k = 0; k < taps; k += 2) {
      const bool pair = k + 1 < taps;
      const __m128i weight = _mm_set1_epi32(int(weights[k] | ((pair ? weights[k + 1] : 0u) << 16)));
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sources[k] + offset + i));
      const __m128i b =
          pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(sources[k + 1] + offset + i))
               : zero;
      const __m128i aHalves[2] = {_mm_unpacklo_epi8(a, zero), _mm_unpackhi_epi8(a, zero)};
      const __m128i bHalves[2] = {_mm_unpacklo_epi8(b, zero), _mm_unpackhi_epi8(b, zero)};
      for (int h = 0; h < 2; ++h) {
        sums[2 * h] = _mm_add_epi32(
            sums[2 * h], _mm_madd_epi16(_mm_unpacklo_epi16(aHalves[h], bHalves[h]), weight));
        sums[2 * h + 1] = _mm_add_epi32(
            sums[2 * h + 1], _mm_madd_epi16(_mm_unpackhi_epi16(aHalves[h], bHalves[h]), weight));
      }
    }
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + i),
        _mm_packus_epi16(roundedWords(sums[0], sums[1]), roundedWords(sums[2], sums[3])));
  }
  const auto eight = [&](int at) {
    __m128i sums[2] = {zero, zero};
    for (int k = 0; k < taps; k += 2) {
      const bool pair = k + 1 < taps;
      const __m128i weight = _mm_set1_epi32(int(weights[k] | ((pair ? weights[k + 1] : 0u) << 16)));
      const __m128i a = _mm_unpacklo_epi8(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sources[k] + offset + at)), zero);
      const __m128i b = pair ? _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(
                                                     sources[k + 1] + offset + at)),
                                                 zero)
                             : zero;
      sums[0] = _mm_add_epi32(sums[0], _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weight));
      sums[1] = _mm_add_epi32(sums[1], _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weight));
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at),
                     _mm_packus_epi16(roundedWords(sums[0], sums[1]), zero));
  };
  if (small) i = byEights(i, count, eight);
  // Otherwise each product of a byte and a 16-bit weight is its low and
  // high halves, sixteen bytes at a time (then eight, the last eight
  // overlapping what is done), the sums held in registers.
  bool fits = true;
  for (int k = 0; k < taps; ++k) fits &= weights[k] < 65536;
  const auto fitting = [&](int at, int halfCount) {
    __m128i sums[4] = {zero, zero, zero, zero};
    for (int k = 0; k < taps; ++k) {
      const __m128i weight = _mm_set1_epi16(static_cast<short>(weights[k]));
      const __m128i bytes =
          halfCount == 2
              ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(sources[k] + offset + at))
              : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sources[k] + offset + at));
      const __m128i halves[2] = {_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero)};
      for (int h = 0; h < halfCount; ++h) {
        const __m128i low = _mm_mullo_epi16(halves[h], weight);
        const __m128i high = _mm_mulhi_epu16(halves[h], weight);
        sums[2 * h] = _mm_add_epi32(sums[2 * h], _mm_unpacklo_epi16(low, high));
        sums[2 * h + 1] = _mm_add_epi32(sums[2 * h + 1], _mm_unpackhi_epi16(low, high));
      }
    }
    const __m128i packed =
        _mm_packus_epi16(roundedWords(sums[0], sums[1]), roundedWords(sums[2], sums[3]));
    if (halfCount == 2) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), packed);
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), packed);
    }
  };
  if (fits) {
    for (; i + 16 <= count; i += 16) fitting(i, 2);
    i = byEights(i, count, [&](int at) { fitting(at, 1); });
  }
#endif
  for (; i < count; ++i) {
    std::uint32_t sum = 0;
    for (int k = 0; k < taps; ++k) sum += weights[k] * sources[k][offset + i];
    out[i] = static_cast<std::uint8_t>((sum + 32768) >> 16);
  }
}

// Below the kernel's sigma limit it reaches no more than nine samples.
constexpr int mostTaps = 2 * 9 + 1;

// The true kernel along a line, written for the samples from `from` to `to`.
// Away from the ends every tap is in the line.
template <int Channels>
void kernelSpan(const std::uint8_t* in, std::uint8_t* out, int count,
                const std::vector<std::uint32_t>& weights, BlurEdges edges, int from, int to) {
  const int radius = static_cast<int>(weights.size() / 2);
  const int middleStart = std::clamp(radius, from, to);
  const int middleEnd = std::clamp(count - radius, middleStart, to);
  kernelSamples<Channels>(in, out, count, weights, edges, from, middleStart);
  if (middleEnd > middleStart) {
    const std::uint8_t* shifted[mostTaps];
    for (int k = -radius; k <= radius; ++k) shifted[k + radius] = in + k * Channels;
    weightedSum(shifted, weights.data(), 2 * radius + 1, std::size_t(middleStart) * Channels,
                out + middleStart * Channels, (middleEnd - middleStart) * Channels);
  }
  kernelSamples<Channels>(in, out, count, weights, edges, middleEnd, to);
}

// The original rows of a plane being overwritten from the top down: the
// last `count` rows overwritten are kept, so a vertical pass can run in
// place and in memory order, far kinder to the cache than walking columns
// or copying the plane.
class RowHistory {
 public:
  // Only the bytes of each line in `window` are kept: a pass worked in
  // bands of columns reads nothing of the others' columns.
  RowHistory(const std::uint8_t* plane, std::size_t lineBytes, int count,
             std::pair<int, int> window)
      : m_lineBytes(lineBytes),
        m_count(count),
        m_from(std::size_t(window.first)),
        m_bytes(std::size_t(std::max(window.second - window.first, 0))),
        m_rows(lineBytes * count),
        m_firstRow(lineBytes) {
    std::memcpy(m_firstRow.data() + m_from, plane + m_from, m_bytes);
  }

  void keep(int row, const std::uint8_t* line) {
    std::memcpy(m_rows.data() + slot(row) + m_from, line + m_from, m_bytes);
  }
  const std::uint8_t* row(int index) const { return m_rows.data() + slot(index); }
  const std::uint8_t* firstRow() const { return m_firstRow.data(); }

 private:
  std::size_t slot(int row) const { return static_cast<std::size_t>(row % m_count) * m_lineBytes; }

  std::size_t m_lineBytes;
  int m_count;
  std::size_t m_from;
  std::size_t m_bytes;
  std::vector<std::uint8_t> m_rows;
  std::vector<std::uint8_t> m_firstRow;
};

// The byte range from the first of `columns` to the last.
std::pair<int, int> extent(const Spans& columns) {
  if (columns.empty()) return {0, 0};
  return {columns.front().first, columns.back().second};
}

// The original content of row `index` while rows `first` up to `current`
// have been overwritten in place.
struct OriginalRows {
  std::uint8_t* data;
  int height;
  std::int64_t stride;
  BlurEdges edges;
  const RowHistory& history;
  int first;
  int current = first;

  const std::uint8_t* operator()(int index) const {
    if (index < 0 || index >= height) {
      if (edges == BlurEdges::transparent) return nullptr;
      if (index < 0) return history.firstRow();
      index = height - 1;
    }
    return index >= first && index < current ? history.row(index) : data + index * stride;
  }
};

// Column sums of a vertical box: a row added to them. Plain loops, here
// and below, that the compiler widens, to 256 bits where the processor
// works them.
#if defined(__x86_64__)
QUILLMARK_CLONED_FOR_WIDE_VECTORS
#endif
void addToSums(std::uint32_t* total, const std::uint8_t* row, int count) {
  for (int i = 0; i < count; ++i) total[i] += row[i];
}

// A row of a vertical box written from the column sums, which then move on
// a row: `entering` added and `leaving` taken away, where there are such
// rows (the sums wrap as 32-bit sums do, so the order does not matter).
#if defined(__x86_64__)
QUILLMARK_CLONED_FOR_WIDE_VECTORS
#endif
void boxRow(std::uint8_t* target, std::uint32_t* total, const std::uint8_t* entering,
            const std::uint8_t* leaving, int count, std::uint32_t inverse) {
  const auto average = [inverse](std::uint32_t sum) {
    return static_cast<std::uint8_t>((sum * inverse + half) >> 24);
  };
  if (entering && leaving) {
    for (int i = 0; i < count; ++i) {
      const std::uint32_t sum = total[i];
      target[i] = average(sum);
      total[i] = sum + entering[i] - leaving[i];
    }
  } else if (entering) {
    for (int i = 0; i < count; ++i) {
      const std::uint32_t sum = total[i];
      target[i] = average(sum);
      total[i] = sum + entering[i];
    }
  } else if (leaving) {
    for (int i = 0; i < count; ++i) {
      const std::uint32_t sum = total[i];
      target[i] = average(sum);
      total[i] = sum - leaving[i];
    }
  } else {
    for (int i = 0; i < count; ++i) target[i] = average(total[i]);
  }
}

// A vertical box over the rows from `first` to `last`, in place, in the
// byte ranges `columns` of each row.
template <int Channels>
void boxColumns(std::uint8_t* data, int width, int height, std::int64_t stride, int boxWidth,
                BlurEdges edges, int first, int last, const Spans& columns) {
  const int radius = boxWidth / 2;
  const std::uint32_t inverse = reciprocal(boxWidth);
  const std::size_t lineBytes = static_cast<std::size_t>(width) * Channels;
  RowHistory history(data, lineBytes, radius + 1, extent(columns));
  OriginalRows original{data, height, stride, edges, history, first};
  std::vector<std::uint32_t> sums(lineBytes, 0);
  std::uint32_t* total = sums.data();
  for (int k = first - radius; k <= first + radius; ++k) {
    if (const std::uint8_t* source = original(k)) {
      for (const auto& [from, to] : columns) addToSums(total + from, source + from, to - from);
    }
  }
  for (int y = first; y < last; ++y) {
    std::uint8_t* target = data + y * stride;
    history.keep(y, target);
    original.current = y + 1;
    // The last row's sums go nowhere.
    const bool more = y < last - 1;
    const std::uint8_t* entering = more ? original(y + radius + 1) : nullptr;
    const std::uint8_t* leaving = more ? original(y - radius) : nullptr;
    for (const auto& [from, to] : columns) {
      boxRow(target + from, total + from, entering ? entering + from : nullptr,
             leaving ? leaving + from : nullptr, to - from, inverse);
    }
  }
}

template <int Channels>
void kernelColumns(std::uint8_t* data, int width, int height, std::int64_t stride,
                   const std::vector<std::uint32_t>& weights, BlurEdges edges, int first, int last,
                   const Spans& columns) {
  const int radius = static_cast<int>(weights.size() / 2);
  const std::size_t lineBytes = static_cast<std::size_t>(width) * Channels;
  RowHistory history(data, lineBytes, radius + 1, extent(columns));
  OriginalRows original{data, height, stride, edges, history, first};
  for (int y = first; y < last; ++y) {
    std::uint8_t* target = data + y * stride;
    history.keep(y, target);
    original.current = y + 1;
    // The rows the taps fall on; those beyond a transparent edge add nothing.
    const std::uint8_t* rows[mostTaps];
    std::uint32_t rowWeights[mostTaps];
    int taps = 0;
    for (int k = -radius; k <= radius; ++k) {
      if (const std::uint8_t* source = original(y + k)) {
        rows[taps] = source;
        rowWeights[taps++] = weights[k + radius];
      }
    }
    for (const auto& [from, to] : columns) {
      weightedSum(rows, rowWeights, taps, std::size_t(from), target + from, to - from);
    }
  }
}

// A vertical blur leaves columns that are alike over every row it reads
// alike, so where a row's samples run unchanged across many columns (the
// long edges of a shape) one column of the run is worked for all of them.
// The byte ranges of the columns to work, each unlike its left neighbour
// somewhere in the rows from `first` to `last`; the rest copy their left
// neighbour when the passes are done.
template <int Channels>
Spans distinctColumns(const std::uint8_t* data, int width, std::int64_t stride, int first, int last,
                      std::vector<std::uint8_t>& differs) {
  const std::size_t lineBytes = static_cast<std::size_t>(width) * Channels;
  differs.assign(lineBytes, 0);
  std::uint8_t* change = differs.data();
  for (int y = first; y < last; ++y) {
    const std::uint8_t* line = data + y * stride;
    for (std::size_t i = Channels; i < lineBytes; ++i) change[i] |= line[i] ^ line[i - Channels];
  }
  // Short runs of like columns are worked too: a span costs more to start
  // than a few columns do.
  constexpr int shortestCopied = 16;
  Spans spans;
  int x = 0;
  while (x < width) {
    int end = x + 1;
    for (;;) {
      while (end < width && std::any_of(change + end * Channels, change + (end + 1) * Channels,
                                        [](std::uint8_t value) { return value != 0; })) {
        ++end;
      }
      int like = end;
      while (like < width && like - end < shortestCopied &&
             std::all_of(change + like * Channels, change + (like + 1) * Channels,
                         [](std::uint8_t value) { return value == 0; })) {
        ++like;
      }
      if (like == width || like - end >= shortestCopied) break;
      end = like;
    }
    spans.emplace_back(x * Channels, end * Channels);
    x = end;
    while (x < width && std::all_of(change + x * Channels, change + (x + 1) * Channels,
                                    [](std::uint8_t value) { return value == 0; })) {
      ++x;
    }
  }
  return spans;
}

// Each column left out of `spans` (byte ranges) takes the value of the one
// before it, in the rows from `first` to `last`.
template <int Channels>
void copyLikeColumns(std::uint8_t* data, int width, std::int64_t stride, int first, int last,
                     const Spans& spans) {
  const int lineBytes = width * Channels;
  for (int y = first; y < last; ++y) {
    std::uint8_t* line = data + y * stride;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const int from = spans[i].second;
      const int to = i + 1 < spans.size() ? spans[i + 1].first : lineBytes;
      const std::uint8_t* left = line + from - Channels;
      if constexpr (Channels == 1) {
        std::memset(line + from, *left, std::size_t(to - from));
      } else {
        for (int at = from; at < to; at += Channels) std::memcpy(line + at, left, Channels);
      }
    }
  }
}

// The rows a vertical blur of `reach` can change, by the same reasoning as
// changingSamples; bands are joined when one would read rows another has
// already blurred.
Spans changingRows(const std::uint8_t* data, int height, std::int64_t stride, std::size_t lineBytes,
                   int reach, BlurEdges edges) {
  Spans rows;
  auto transparentRow = [&](int y) {
    const std::uint8_t* line = data + y * stride;
    return std::all_of(line, line + lineBytes, [](std::uint8_t value) { return value == 0; });
  };
  ChangeSpans changes(rows, reach, height, reach + 1);
  if (edges == BlurEdges::transparent && !transparentRow(0)) changes.add(0);
  for (int y = 1; y < height; ++y) {
    if (std::memcmp(data + (y - 1) * stride, data + y * stride, lineBytes) != 0) changes.add(y);
  }
  if (edges == BlurEdges::transparent && !transparentRow(height - 1)) changes.add(height);
  changes.finish();
  return rows;
}

// `spans` (byte ranges) cut at `count` places across a line of `lineBytes`,
// on whole pixels: the part in each of `count` bands of columns.
std::vector<Spans> columnBands(const Spans& spans, std::size_t lineBytes, int channels, int count) {
  std::vector<Spans> bands(static_cast<std::size_t>(count));
  const int pixels = static_cast<int>(lineBytes) / channels;
  for (int index = 0; index < count; ++index) {
    const int from = static_cast<int>(std::int64_t(pixels) * index / count) * channels;
    const int to = static_cast<int>(std::int64_t(pixels) * (index + 1) / count) * channels;
    for (const auto& [first, last] : spans) {
      const int a = std::max(first, from), b = std::min(last, to);
      if (a < b) bands[std::size_t(index)].emplace_back(a, b);
    }
  }
  return bands;
}

// Blurs `source` into `data` (which may be the same plane): the horizontal
// passes go row by row from one to the other, the vertical ones in place.
// Only samples near a change of value are worked; the rest keep their value.
// A large plane is worked in bands on several cores: rows apart across,
// columns apart down.
template <int Channels>
void blur(const std::uint8_t* source, std::int64_t sourceStride, std::uint8_t* data, int width,
          int height, std::int64_t stride, double sigma, BlurEdges edges) {
  const std::size_t lineBytes = static_cast<std::size_t>(width) * Channels;
  const bool kernel = sigma < kernelSigmaLimit;
  const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
  const std::vector<std::uint32_t> weights =
      kernel ? kernelWeights(sigma, radius) : std::vector<std::uint32_t>();
  const std::array<int, 3> widths = kernel ? std::array<int, 3>{} : boxWidths(sigma);
  int reach = radius;
  if (!kernel) {
    reach = 0;
    for (int boxWidth : widths) reach += boxWidth / 2;
  }
  const int count = raster::bandCount(QRect(0, 0, width, height));
  const QRect rows(0, 0, 1, height);
  raster::forEachBand(count, [&](int index) {
    const QRect part = raster::band(rows, index, count);
    std::vector<std::uint8_t> first(lineBytes);
    std::vector<std::uint8_t> second(lineBytes);
    Spans spans;
    // The line before, as it came in: a line like it blurs alike (the long
    // sides of a shape), and takes its result.
    std::vector<std::uint8_t> previous(lineBytes);
    for (int y = part.top(); y <= part.bottom(); ++y) {
      const std::uint8_t* in = source + y * sourceStride;
      std::uint8_t* out = data + y * stride;
      if (y > part.top() && std::memcmp(in, previous.data(), lineBytes) == 0) {
        std::memcpy(out, out - stride, lineBytes);
        continue;
      }
      std::memcpy(previous.data(), in, lineBytes);
      if (in != out) std::memcpy(out, in, lineBytes);
      changingSamples<Channels>(in, width, reach, edges, spans);
      if (spans.empty()) continue;
      if (kernel) {
        std::memcpy(first.data(), in, lineBytes);
        for (const auto& [from, to] : spans) {
          kernelSpan<Channels>(first.data(), out, width, weights, edges, from, to);
        }
        continue;
      }
      // Both buffers start as the line, so what a pass leaves alone is right
      // for the next pass to read.
      std::memcpy(first.data(), in, lineBytes);
      std::memcpy(second.data(), in, lineBytes);
      for (const auto& [from, to] : spans) {
        boxSpan<Channels>(second.data(), first.data(), width, widths[0], edges, from, to);
      }
      for (const auto& [from, to] : spans) {
        boxSpan<Channels>(first.data(), second.data(), width, widths[1], edges, from, to);
      }
      for (const auto& [from, to] : spans) {
        boxSpan<Channels>(second.data(), out, width, widths[2], edges, from, to);
      }
    }
  });
  std::vector<std::uint8_t> differs;
  for (const auto& [from, to] : changingRows(data, height, stride, lineBytes, reach, edges)) {
    // The rows the passes read: beyond the plane, transparency or copies of
    // its first and last rows, which are alike across as those rows are.
    const Spans columns = distinctColumns<Channels>(data, width, stride, std::max(0, from - reach),
                                                    std::min(height, to + reach), differs);
    // A column reads only itself in the rows above and below.
    const std::vector<Spans> parts = columnBands(columns, lineBytes, Channels, count);
    raster::forEachBand(count, [&](int index) {
      const Spans& part = parts[std::size_t(index)];
      if (part.empty()) return;
      if (kernel) {
        kernelColumns<Channels>(data, width, height, stride, weights, edges, from, to, part);
      } else {
        for (int boxWidth : widths) {
          boxColumns<Channels>(data, width, height, stride, boxWidth, edges, from, to, part);
        }
      }
    });
    copyLikeColumns<Channels>(data, width, stride, from, to, columns);
  }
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
  return convertedImage(image, QImage::Format_ARGB32_Premultiplied);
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
                               : convertedImage(image, QImage::Format_ARGB32_Premultiplied);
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
