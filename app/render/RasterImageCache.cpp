#include "app/render/RasterImageCache.h"

#include "app/model/RasterBudget.h"

#include <utility>

namespace quillmark {

RasterImageCache::RasterImageCache(std::int64_t byteLimit, int countLimit)
    : m_byteLimit(byteLimit), m_countLimit(countLimit) {}

RasterImageCache& RasterImageCache::shared() {
  static RasterImageCache cache(RasterBudget::rasterCacheBytes, 128);
  return cache;
}

RasterImageCache& RasterImageCache::redactionPreviews() {
  static RasterImageCache cache(64 * 1024 * 1024, 4);
  return cache;
}

RasterImageCache& RasterImageCache::bannerTextures() {
  static RasterImageCache cache(8 * 1024 * 1024, 32);
  return cache;
}

RasterImageCache& RasterImageCache::bannerSymbols() {
  static RasterImageCache cache(8 * 1024 * 1024, 64);
  return cache;
}

RasterImageCache& RasterImageCache::watermarkLines() {
  static RasterImageCache cache(16 * 1024 * 1024, 16);
  return cache;
}

std::int64_t RasterImageCache::cost(const QImage& image) {
  return std::int64_t(image.bytesPerLine()) * image.height();
}

std::optional<QImage> RasterImageCache::image(const std::string& key,
                                              std::optional<std::uint64_t> sourceSerial) {
  std::lock_guard lock(m_lock);
  auto found = m_values.find(key);
  if (found == m_values.end()) return std::nullopt;
  Entry& entry = found->second;
  if (entry.sourceSerial && entry.sourceSerial != sourceSerial) return std::nullopt;
  entry.frame = m_frame;
  m_order.splice(m_order.end(), m_order, entry.position);
  return entry.image;
}

bool RasterImageCache::reserve(std::int64_t cost) {
  std::lock_guard lock(m_lock);
  if (cost > m_byteLimit) return false;
  const auto fits = [&] {
    return m_bytes + cost <= m_byteLimit && std::int64_t(m_values.size()) < m_countLimit;
  };
  if (fits()) return true;
  for (auto key = m_order.begin(); key != m_order.end();) {
    auto entry = m_values.find(*key);
    ++key;
    if (entry->second.frame < m_frame - 1) removeLocked(entry);
  }
  return fits();
}

void RasterImageCache::insert(QImage image, const std::string& key,
                              std::optional<std::uint64_t> sourceSerial) {
  const std::int64_t entryCost = cost(image);
  std::lock_guard lock(m_lock);
  if (entryCost > m_byteLimit) return;
  if (auto existing = m_values.find(key); existing != m_values.end()) removeLocked(existing);
  while (!m_order.empty() &&
         (m_bytes + entryCost > m_byteLimit || std::int64_t(m_order.size()) >= m_countLimit)) {
    removeLocked(m_values.find(m_order.front()));
  }
  m_order.push_back(key);
  Entry entry{std::move(image), sourceSerial, m_frame, entryCost, std::prev(m_order.end())};
  m_values.emplace(key, std::move(entry));
  m_bytes += entryCost;
}

void RasterImageCache::removeAll() {
  std::unordered_map<std::string, Entry> dropped;
  {
    std::lock_guard lock(m_lock);
    dropped.swap(m_values);
    m_order.clear();
    m_bytes = 0;
  }
}

void RasterImageCache::removeAllShared() {
  for (RasterImageCache* cache : {&shared(), &redactionPreviews(), &bannerTextures(),
                                  &bannerSymbols(), &watermarkLines()}) {
    cache->removeAll();
  }
}

void RasterImageCache::beginFrame() {
  std::lock_guard lock(m_lock);
  ++m_frame;
}

std::int64_t RasterImageCache::bytes() const {
  std::lock_guard lock(m_lock);
  return m_bytes;
}

int RasterImageCache::count() const {
  std::lock_guard lock(m_lock);
  return int(m_values.size());
}

std::int64_t RasterImageCache::frame() const {
  std::lock_guard lock(m_lock);
  return m_frame;
}

bool RasterImageCache::contains(const std::string& key) const {
  std::lock_guard lock(m_lock);
  return m_values.count(key) != 0;
}

void RasterImageCache::removeLocked(std::unordered_map<std::string, Entry>::iterator entry) {
  m_bytes -= entry->second.cost;
  m_order.erase(entry->second.position);
  m_values.erase(entry);
}

}  // namespace quillmark
