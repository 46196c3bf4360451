#pragma once

// A small least-recently-used cache with a count limit and a total cost limit,
// safe for concurrent use. Values are copied out, so keep them cheap to copy
// (shared pointers to immutable objects, small values).

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace quillmark {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruCache {
 public:
  LruCache(std::size_t countLimit, std::size_t costLimit)
      : m_countLimit(countLimit), m_costLimit(costLimit) {}

  LruCache(const LruCache&) = delete;
  LruCache& operator=(const LruCache&) = delete;

  std::optional<Value> find(const Key& key) {
    std::lock_guard lock(m_mutex);
    auto found = m_index.find(key);
    if (found == m_index.end()) return std::nullopt;
    m_entries.splice(m_entries.begin(), m_entries, found->second);
    return found->second->value;
  }

  // An entry costing more than the whole limit is not kept.
  void insert(const Key& key, Value value, std::size_t cost) {
    std::lock_guard lock(m_mutex);
    if (auto found = m_index.find(key); found != m_index.end()) {
      m_totalCost -= found->second->cost;
      m_entries.erase(found->second);
      m_index.erase(found);
    }
    if (cost > m_costLimit || m_countLimit == 0) return;
    m_entries.push_front(Entry{key, std::move(value), cost});
    m_index.emplace(key, m_entries.begin());
    m_totalCost += cost;
    while (m_entries.size() > m_countLimit || m_totalCost > m_costLimit) dropOldest();
  }

  // Whether the key has an entry, leaving the order of use as it is.
  bool contains(const Key& key) const {
    std::lock_guard lock(m_mutex);
    return m_index.contains(key);
  }

  void clear() {
    std::lock_guard lock(m_mutex);
    m_index.clear();
    m_entries.clear();
    m_totalCost = 0;
  }

  // Drops all but the `count` most recently used entries.
  void keepMostRecent(std::size_t count) {
    std::lock_guard lock(m_mutex);
    while (m_entries.size() > count) dropOldest();
  }

  std::size_t count() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
  }

  std::size_t totalCost() const {
    std::lock_guard lock(m_mutex);
    return m_totalCost;
  }

 private:
  struct Entry {
    Key key;
    Value value;
    std::size_t cost = 0;
  };

  // The lock held.
  void dropOldest() {
    const Entry& oldest = m_entries.back();
    m_totalCost -= oldest.cost;
    m_index.erase(oldest.key);
    m_entries.pop_back();
  }

  const std::size_t m_countLimit;
  const std::size_t m_costLimit;
  mutable std::mutex m_mutex;
  std::list<Entry> m_entries;  // most recently used first
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> m_index;
  std::size_t m_totalCost = 0;
};

}  // namespace quillmark
