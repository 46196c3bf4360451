#pragma once

// Whether the application presents itself with windows in the taskbar
// (regular), with its tray icon only (accessory), or not at all (prohibited).
// The shell switches to regular while an editor or another of its windows is
// open and back to accessory when the last one closes.

#include <functional>

namespace quillmark {

enum class ActivationPolicy : int { regular = 0, accessory = 1, prohibited = 2 };

class ActivationPolicyPort {
 public:
  static ActivationPolicyPort& shared();

  ActivationPolicy policy() const { return m_policy; }
  void setPolicy(ActivationPolicy policy);
  // Raises and focuses the application's active or first visible window.
  void activate();

  // Runs after every change; tests and the tray icon listen.
  std::function<void(ActivationPolicy)> onChange;

 private:
  ActivationPolicy m_policy = ActivationPolicy::regular;
};

}  // namespace quillmark
