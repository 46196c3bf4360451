#pragma once

// Observers registered under a key and called in the order they were added.
// Each registration removes its observer when destroyed or cancelled and may
// outlive the list. Observers added during a delivery are first called by the
// next one; observers removed during a delivery are not called again, not even
// for the rest of it. An observer may add, remove or destroy the list itself.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace quillmark {

namespace detail {

class ObserverSlots {
 public:
  virtual ~ObserverSlots() = default;
  virtual void remove(std::uint64_t id) = 0;
  virtual bool contains(std::uint64_t id) const = 0;
};

}  // namespace detail

class ObserverRegistration {
 public:
  ObserverRegistration() = default;
  ObserverRegistration(ObserverRegistration&& other) noexcept
      : m_slots(std::exchange(other.m_slots, {})), m_id(std::exchange(other.m_id, 0)) {}
  ObserverRegistration& operator=(ObserverRegistration&& other) noexcept {
    if (this != &other) {
      cancel();
      m_slots = std::exchange(other.m_slots, {});
      m_id = std::exchange(other.m_id, 0);
    }
    return *this;
  }
  ObserverRegistration(const ObserverRegistration&) = delete;
  ObserverRegistration& operator=(const ObserverRegistration&) = delete;
  ~ObserverRegistration() { cancel(); }

  void cancel() {
    if (auto entries = m_slots.lock()) entries->remove(m_id);
    m_slots.reset();
    m_id = 0;
  }
  bool isActive() const {
    auto entries = m_slots.lock();
    return entries && entries->contains(m_id);
  }

 private:
  template <typename Key, typename Observer>
  friend class ObserverList;
  ObserverRegistration(std::weak_ptr<detail::ObserverSlots> entries, std::uint64_t id)
      : m_slots(std::move(entries)), m_id(id) {}

  std::weak_ptr<detail::ObserverSlots> m_slots;
  std::uint64_t m_id = 0;
};

template <typename Key, typename Observer>
class ObserverList {
 public:
  ObserverList() : m_slots(std::make_shared<Slots>()) {}
  // A delivery under way keeps the slots alive; emptying them stops it.
  ~ObserverList() { m_slots->entries.clear(); }
  ObserverList(const ObserverList&) = delete;
  ObserverList& operator=(const ObserverList&) = delete;

  // An empty observer is not registered and gives an inactive registration.
  [[nodiscard]] ObserverRegistration add(Key key, Observer observer) {
    if (!observer) return ObserverRegistration();
    const std::uint64_t id = m_slots->nextId++;
    m_slots->entries.push_back(
        Entry{id, std::move(key), std::make_shared<Observer>(std::move(observer))});
    return ObserverRegistration(m_slots, id);
  }

  // Calls every observer whose key `matches` accepts with `arguments`.
  template <typename Matches, typename... Arguments>
  void notify(const Matches& matches, const Arguments&... arguments) const {
    // Only locals from here on: an observer may destroy this list.
    std::shared_ptr<Slots> kept = m_slots;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> due;
    for (const Entry& entry : kept->entries) {
      if (matches(entry.key)) due.emplace_back(entry.id, entry.observer);
    }
    for (const auto& [id, observer] : due) {
      if (kept->contains(id)) (*observer)(arguments...);
    }
  }

 private:
  struct Entry {
    std::uint64_t id = 0;
    Key key;
    // Shared so that an observer removed while it runs stays alive until it returns.
    std::shared_ptr<Observer> observer;
  };

  struct Slots final : detail::ObserverSlots {
    std::vector<Entry> entries;
    std::uint64_t nextId = 1;

    void remove(std::uint64_t id) override {
      std::erase_if(entries, [id](const Entry& entry) { return entry.id == id; });
    }
    bool contains(std::uint64_t id) const override {
      return std::any_of(entries.begin(), entries.end(),
                         [id](const Entry& entry) { return entry.id == id; });
    }
  };

  std::shared_ptr<Slots> m_slots;
};

}  // namespace quillmark
