#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace quillmark::detail {

// A callable that runs once and may own move-only state (images, sockets,
// coroutine bodies), which std::function cannot hold.
class Job {
 public:
  Job() = default;
  template <typename F>
  requires(!std::is_same_v<std::decay_t<F>, Job> && std::is_invocable_v<std::decay_t<F>&>)
      Job(F&& function)
      : m_callable(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(function))) {}

  explicit operator bool() const { return m_callable != nullptr; }
  void operator()() { m_callable->call(); }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual void call() = 0;
  };
  template <typename F>
  struct Model final : Concept {
    explicit Model(F f) : function(std::move(f)) {}
    void call() override { function(); }
    F function;
  };
  std::unique_ptr<Concept> m_callable;
};

}  // namespace quillmark::detail
