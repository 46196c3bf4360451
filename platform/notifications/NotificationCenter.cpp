#include "platform/notifications/NotificationCenter.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quillmark {

struct NotificationCenter::Token::Registry {
  struct Entry {
    std::uint64_t id = 0;
    std::string name;
    const void* object = nullptr;
    // Shared so that an observer removed while it runs stays alive until it returns.
    std::shared_ptr<Observer> observer;
  };

  std::vector<Entry> entries;
  std::uint64_t nextId = 1;

  bool contains(std::uint64_t id) const {
    return std::any_of(entries.begin(), entries.end(),
                       [id](const Entry& entry) { return entry.id == id; });
  }

  void remove(std::uint64_t id) {
    std::erase_if(entries, [id](const Entry& entry) { return entry.id == id; });
  }
};

NotificationCenter::Token::Token(std::weak_ptr<Registry> registry, std::uint64_t id)
    : m_registry(std::move(registry)), m_id(id) {}

NotificationCenter::Token::Token(Token&& other) noexcept
    : m_registry(std::move(other.m_registry)), m_id(std::exchange(other.m_id, 0)) {
  other.m_registry.reset();
}

NotificationCenter::Token& NotificationCenter::Token::operator=(Token&& other) noexcept {
  if (this != &other) {
    cancel();
    m_registry = std::move(other.m_registry);
    other.m_registry.reset();
    m_id = std::exchange(other.m_id, 0);
  }
  return *this;
}

NotificationCenter::Token::~Token() {
  cancel();
}

void NotificationCenter::Token::cancel() {
  if (auto registry = m_registry.lock()) registry->remove(m_id);
  m_registry.reset();
  m_id = 0;
}

bool NotificationCenter::Token::isActive() const {
  auto registry = m_registry.lock();
  return registry && registry->contains(m_id);
}

NotificationCenter& NotificationCenter::shared() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::NotificationCenter() : m_registry(std::make_shared<Token::Registry>()) {}

// A post under way keeps the registry alive; emptying it stops that delivery.
NotificationCenter::~NotificationCenter() {
  m_registry->entries.clear();
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, const void* object,
                                                          Observer observer) {
  if (!observer) return Token();
  const std::uint64_t id = m_registry->nextId++;
  m_registry->entries.push_back(
      {id, std::move(name), object, std::make_shared<Observer>(std::move(observer))});
  return Token(m_registry, id);
}

void NotificationCenter::post(std::string_view name, const void* object) {
  // Only locals from here on: an observer may destroy this centre.
  std::shared_ptr<Token::Registry> registry = m_registry;
  const Notification notification{std::string(name), object};
  std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> due;
  for (const auto& entry : registry->entries) {
    if (entry.name == name && (entry.object == nullptr || entry.object == object))
      due.emplace_back(entry.id, entry.observer);
  }
  for (const auto& [id, observer] : due) {
    if (registry->contains(id)) (*observer)(notification);
  }
}

}  // namespace quillmark
