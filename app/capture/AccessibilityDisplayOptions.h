#pragma once

// The display options the overlay follows: reduced transparency and increased
// contrast. One provider is current for the process; until the application's
// appearance service takes over it is a fixed pair of inputs, both off.

#include <functional>
#include <memory>
#include <vector>

namespace quillmark {

class AccessibilityDisplayOptions {
 public:
  using Observer = std::function<void()>;

  virtual ~AccessibilityDisplayOptions() = default;
  virtual bool reduceTransparency() const = 0;
  virtual bool increaseContrast() const = 0;
  // Calls `observer` on the main thread after either option changed, until
  // the returned token is dropped.
  virtual std::shared_ptr<void> observe(Observer observer) = 0;

  static AccessibilityDisplayOptions& current();
  // Null restores the fixed inputs.
  static void install(std::shared_ptr<AccessibilityDisplayOptions> options);
};

class FixedAccessibilityDisplayOptions final : public AccessibilityDisplayOptions {
 public:
  bool reduceTransparency() const override { return m_reduceTransparency; }
  bool increaseContrast() const override { return m_increaseContrast; }
  std::shared_ptr<void> observe(Observer observer) override;

  void setReduceTransparency(bool on);
  void setIncreaseContrast(bool on);

 private:
  void notify();

  bool m_reduceTransparency = false;
  bool m_increaseContrast = false;
  std::shared_ptr<std::vector<std::weak_ptr<Observer>>> m_observers =
      std::make_shared<std::vector<std::weak_ptr<Observer>>>();
};

}  // namespace quillmark
