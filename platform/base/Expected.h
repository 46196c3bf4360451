#pragma once

// A value or the failure that took its place: failures are values here, as in
// the rest of the system. A small stand-in for C++23's std::expected.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillmark {

template <typename E>
struct Unexpected {
  E error;
};

template <typename E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
  return {std::forward<E>(error)};
}

template <typename T, typename E>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
  template <typename F>
  Expected(Unexpected<F> failure) : m_state(std::in_place_index<1>, std::move(failure.error)) {}

  bool hasValue() const { return m_state.index() == 0; }
  explicit operator bool() const { return hasValue(); }

  T& value() & {
    assert(hasValue());
    return std::get<0>(m_state);
  }
  const T& value() const& {
    assert(hasValue());
    return std::get<0>(m_state);
  }
  T&& value() && {
    assert(hasValue());
    return std::get<0>(std::move(m_state));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const& {
    assert(!hasValue());
    return std::get<1>(m_state);
  }
  E&& error() && {
    assert(!hasValue());
    return std::get<1>(std::move(m_state));
  }

  bool operator==(const Expected&) const = default;

 private:
  std::variant<T, E> m_state;
};

// An operation that yields nothing on success.
template <typename E>
class [[nodiscard]] Expected<void, E> {
 public:
  Expected() = default;
  template <typename F>
  Expected(Unexpected<F> failure) : m_error(std::move(failure.error)), m_failed(true) {}

  bool hasValue() const { return !m_failed; }
  explicit operator bool() const { return hasValue(); }
  const E& error() const& {
    assert(m_failed);
    return m_error;
  }
  E&& error() && {
    assert(m_failed);
    return std::move(m_error);
  }

 private:
  E m_error{};
  bool m_failed = false;
};

}  // namespace quillmark
