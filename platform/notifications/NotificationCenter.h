#pragma once

// A synchronous notification centre: post() calls every matching observer,
// in the order they were added, before it returns. Main thread only; nothing
// here locks.
//
// Observers added while a notification is being delivered first receive the
// next one; observers removed while it is being delivered receive nothing
// more, not even the rest of that notification. An observer may post, add or
// remove observers (itself included) from inside its call.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/ObserverList.h"
#include "platform/notifications/Notification.h"

namespace quillmark {

class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;

  // Keeps an observer registered; destroying or cancelling it removes the
  // observer. Safe to outlive the centre.
  using Token = ObserverRegistration;

  // The application's default centre.
  static NotificationCenter& shared();

  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // A null object receives the name from every sender; otherwise only posts
  // whose object is that same object (by identity). An empty observer is not
  // registered and gives an inactive token.
  [[nodiscard]] Token addObserver(std::string name, const void* object, Observer observer);

  void post(std::string_view name, const void* object);

 private:
  struct Subscriber {
    std::string name;
    const void* object = nullptr;
  };
  ObserverList<Subscriber, Observer> m_observers;
};

}  // namespace quillmark
