#include "app/render/WatermarkTone.h"

#include "app/model/WatermarkStyle.h"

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

WatermarkToneCache::WatermarkToneCache(std::size_t countLimit, std::size_t totalCostLimit)
    : m_countLimit(countLimit), m_totalCostLimit(totalCostLimit) {}

std::shared_ptr<const WatermarkTone> WatermarkToneCache::tone(const std::string& key,
                                                              std::uint64_t source) {
  const std::lock_guard lock(m_lock);
  const auto found = m_entries.find(key);
  if (found == m_entries.end() || !found->second.tone || found->second.tone->source() != source) {
    ++m_statistics.misses;
    return nullptr;
  }
  ++m_statistics.hits;
  m_order.splice(m_order.begin(), m_order, found->second.position);
  return found->second.tone;
}

void WatermarkToneCache::insert(const std::string& key, std::shared_ptr<const WatermarkTone> tone,
                                std::size_t cost) {
  if (!tone || m_countLimit == 0) return;
  if (m_totalCostLimit > 0 && cost > m_totalCostLimit) return;
  const std::lock_guard lock(m_lock);
  if (const auto found = m_entries.find(key); found != m_entries.end()) {
    m_totalCost -= found->second.cost;
    m_order.erase(found->second.position);
    m_entries.erase(found);
  }
  auto overLimits = [&] {
    return m_entries.size() >= m_countLimit ||
           (m_totalCostLimit > 0 && m_totalCost + cost > m_totalCostLimit);
  };
  while (!m_entries.empty() && overLimits()) {
    const auto oldest = m_entries.find(m_order.back());
    m_totalCost -= oldest->second.cost;
    m_entries.erase(oldest);
    m_order.pop_back();
  }
  m_order.push_front(key);
  m_entries.emplace(key, Entry{std::move(tone), cost, m_order.begin()});
  m_totalCost += cost;
}

std::size_t WatermarkToneCache::count() const {
  const std::lock_guard lock(m_lock);
  return m_entries.size();
}

bool WatermarkToneCache::contains(const std::string& key) const {
  const std::lock_guard lock(m_lock);
  return m_entries.contains(key);
}

WatermarkToneCacheStatistics WatermarkToneCache::statistics() const {
  const std::lock_guard lock(m_lock);
  return m_statistics;
}

void WatermarkToneCache::removeAll() {
  const std::lock_guard lock(m_lock);
  m_entries.clear();
  m_order.clear();
  m_totalCost = 0;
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
