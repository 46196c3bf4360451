#include "app/render/WatermarkTone.h"

#include "app/model/WatermarkStyle.h"

#include <limits>
#include <numeric>
#include <utility>

namespace quillmark::CompositionRenderer {

WatermarkTone::WatermarkTone(std::uint64_t source, std::vector<double> luminances)
    : m_source(source), m_luminances(std::move(luminances)) {}

bool WatermarkTone::isLight(const WatermarkStyle& style) const {
  if (m_luminances.empty()) return false;
  if (style.type == WatermarkType::single) {
    const auto cell = static_cast<std::size_t>(rawValue(style.placement));
    return cell < m_luminances.size() && m_luminances[cell] > lightThreshold;
  }
  const double sum = std::accumulate(m_luminances.begin(), m_luminances.end(), 0.0);
  return sum / 9 > lightThreshold;
}

// A cost limit of 0 stands for none.
WatermarkToneCache::WatermarkToneCache(std::size_t countLimit, std::size_t totalCostLimit)
    : m_tones(countLimit,
              totalCostLimit > 0 ? totalCostLimit : std::numeric_limits<std::size_t>::max()) {}

std::shared_ptr<const WatermarkTone> WatermarkToneCache::tone(const std::string& key,
                                                              std::uint64_t source) {
  const std::optional<std::shared_ptr<const WatermarkTone>> found = m_tones.find(key);
  const bool hit = found && *found && (*found)->source() == source;
  const std::lock_guard lock(m_lock);
  ++(hit ? m_statistics.hits : m_statistics.misses);
  return hit ? *found : nullptr;
}

void WatermarkToneCache::insert(const std::string& key, std::shared_ptr<const WatermarkTone> tone,
                                std::size_t cost) {
  if (tone) m_tones.insert(key, std::move(tone), cost);
}

std::size_t WatermarkToneCache::count() const {
  return m_tones.count();
}

bool WatermarkToneCache::contains(const std::string& key) const {
  return m_tones.contains(key);
}

WatermarkToneCacheStatistics WatermarkToneCache::statistics() const {
  const std::lock_guard lock(m_lock);
  return m_statistics;
}

void WatermarkToneCache::removeAll() {
  m_tones.clear();
}

WatermarkToneCache& watermarkToneCache() {
  static WatermarkToneCache cache(2, 0x4000000);
  return cache;
}

WatermarkToneCache& watermarkContrastCache() {
  static WatermarkToneCache cache(2, 0);
  return cache;
}

}  // namespace quillmark::CompositionRenderer
