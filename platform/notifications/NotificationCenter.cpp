#include "platform/notifications/NotificationCenter.h"

#include <utility>

namespace quillmark {

NotificationCenter& NotificationCenter::shared() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter::Token NotificationCenter::addObserver(std::string name, const void* object,
                                                          Observer observer) {
  return m_observers.add(Subscriber{std::move(name), object}, std::move(observer));
}

void NotificationCenter::post(std::string_view name, const void* object) {
  const Notification notification{std::string(name), object};
  m_observers.notify(
      [&](const Subscriber& subscriber) {
        return subscriber.name == name &&
               (subscriber.object == nullptr || subscriber.object == object);
      },
      notification);
}

}  // namespace quillmark
