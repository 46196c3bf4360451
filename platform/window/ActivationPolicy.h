#pragma once

// Whether the application presents itself with windows in the taskbar
// (regular), with its tray icon only (accessory), or not at all (prohibited).
// The shell switches to regular while an editor or another of its windows is
// open and back to accessory when the last one closes. On X11 the policy is
// the taskbar hint of every top-level window: outside the regular policy the
// windows stay out of the taskbar and the pager. It is applied when the
// policy changes and whenever a window is shown.

#include <functional>
#include <memory>

class QObject;

namespace quillmark {

enum class ActivationPolicy : int { regular = 0, accessory = 1, prohibited = 2 };

class ActivationPolicyPort {
 public:
  static ActivationPolicyPort& shared();
  ActivationPolicyPort();
  ~ActivationPolicyPort();

  ActivationPolicy policy() const { return m_policy; }
  void setPolicy(ActivationPolicy policy);
  // Raises and focuses the application's active or first visible window.
  void activate();

  // Whether windows under the policy stay out of the taskbar.
  static bool skipsTaskbar(ActivationPolicy policy) { return policy != ActivationPolicy::regular; }

  // Runs after every change; tests and the tray icon listen.
  std::function<void(ActivationPolicy)> onChange;

 private:
  void watchWindows();
  void applyToWindows();

  ActivationPolicy m_policy = ActivationPolicy::regular;
  std::unique_ptr<QObject> m_windowWatch;
};

}  // namespace quillmark
