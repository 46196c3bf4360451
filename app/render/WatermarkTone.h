#pragma once

// How light the image under a watermark is: the luminance of the centre of
// each ninth of the visible image, and the two small caches that keep it.

#include "platform/text/LruCache.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillmark {

struct WatermarkStyle;

namespace CompositionRenderer {

// Nine luminances 0...1, row by row over a 3 × 3 grid of the visible image,
// and the image they were read from. The image is remembered by its serial
// only, so a tone never keeps an image alive, and a serial is never handed
// out again, so a tone of a freed image matches no later one.
class WatermarkTone {
 public:
  WatermarkTone(std::uint64_t source, std::vector<double> luminances);

  std::uint64_t source() const { return m_source; }
  const std::vector<double>& luminances() const { return m_luminances; }

  // A single watermark looks at its own cell, a tiled one at the mean of
  // the nine; light above 0.55. No luminances (or no cell) is dark.
  bool isLight(const WatermarkStyle& style) const;

  static constexpr double lightThreshold = 0.55;

 private:
  std::uint64_t m_source;
  std::vector<double> m_luminances;
};

struct WatermarkToneCacheStatistics {
  std::size_t hits = 0;
  std::size_t misses = 0;

  bool operator==(const WatermarkToneCacheStatistics&) const = default;
};

// A small locked cache of tones, bounded by entries and (when the limit is
// above 0) by total cost; the least recently used goes first. Safe for use
// from any thread.
class WatermarkToneCache {
 public:
  WatermarkToneCache(std::size_t countLimit, std::size_t totalCostLimit);
  WatermarkToneCache(const WatermarkToneCache&) = delete;
  WatermarkToneCache& operator=(const WatermarkToneCache&) = delete;

  // The tone under `key`, only when it was read from the image `source`.
  std::shared_ptr<const WatermarkTone> tone(const std::string& key, std::uint64_t source);
  void insert(const std::string& key, std::shared_ptr<const WatermarkTone> tone,
              std::size_t cost = 0);

  std::size_t count() const;
  bool contains(const std::string& key) const;
  // Lookups so far that found (or did not find) a matching tone.
  WatermarkToneCacheStatistics statistics() const;
  void removeAll();

 private:
  LruCache<std::string, std::shared_ptr<const WatermarkTone>> m_tones;
  mutable std::mutex m_lock;
  WatermarkToneCacheStatistics m_statistics;
};

// Tones of the image as drawn, redactions included, by redaction key:
// 2 entries, 64 MiB, each entry costing 72.
WatermarkToneCache& watermarkToneCache();
// Tones of the image alone, by the bare image's redaction key and
// "-contrast-": 2 entries.
WatermarkToneCache& watermarkContrastCache();

inline constexpr std::size_t watermarkToneCost = 72;

}  // namespace CompositionRenderer
}  // namespace quillmark
