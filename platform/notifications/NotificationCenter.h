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

#include "platform/notifications/Notification.h"

namespace quillmark {

class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;

  // Keeps an observer registered; destroying or cancelling it removes the
  // observer. Safe to outlive the centre.
  class Token {
   public:
    Token() = default;
    Token(Token&& other) noexcept;
    Token& operator=(Token&& other) noexcept;
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token();

    void cancel();
    bool isActive() const;

   private:
    friend class NotificationCenter;
    struct Registry;
    Token(std::weak_ptr<Registry> registry, std::uint64_t id);

    std::weak_ptr<Registry> m_registry;
    std::uint64_t m_id = 0;
  };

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
  std::shared_ptr<Token::Registry> m_registry;
};

}  // namespace quillmark
