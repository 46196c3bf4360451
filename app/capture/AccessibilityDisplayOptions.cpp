/*
 * Keeps the process's current provider of display options, and lets the fixed provider report its
 * changes. The observer list holds weak references and the returned token is the owner, so
 * dropping the token is all it takes to unsubscribe.
 */
#include "app/capture/AccessibilityDisplayOptions.h"

#include <algorithm>

namespace quillmark {

namespace {
std::shared_ptr<AccessibilityDisplayOptions>& installed() {
  static std::shared_ptr<AccessibilityDisplayOptions> options;
  return options;
}
}  // namespace

AccessibilityDisplayOptions& AccessibilityDisplayOptions::current() {
  // Also reached after a null install, which is how the fixed inputs come back.
  if (!installed()) installed() = std::make_shared<FixedAccessibilityDisplayOptions>();
  return *installed();
}

void AccessibilityDisplayOptions::install(std::shared_ptr<AccessibilityDisplayOptions> options) {
  installed() = std::move(options);
}

std::shared_ptr<void> FixedAccessibilityDisplayOptions::observe(Observer observer) {
  auto token = std::make_shared<Observer>(std::move(observer));
  m_observers->push_back(token);
  return token;
}

void FixedAccessibilityDisplayOptions::setReduceTransparency(bool on) {
  if (m_reduceTransparency == on) return;
  m_reduceTransparency = on;
  notify();
}

void FixedAccessibilityDisplayOptions::setIncreaseContrast(bool on) {
  if (m_increaseContrast == on) return;
  m_increaseContrast = on;
  notify();
}

void FixedAccessibilityDisplayOptions::notify() {
  auto& observers = *m_observers;
  observers.erase(std::remove_if(observers.begin(), observers.end(),
                                 [](const auto& weak) { return weak.expired(); }),
                  observers.end());
  // Iterates over a copy, since an observer may call observe() and grow the list; one added this
  // way first hears of the next change.
  const auto snapshot = observers;
  for (const auto& weak : snapshot) {
    if (auto observer = weak.lock()) (*observer)();
  }
}

}  // namespace quillmark
