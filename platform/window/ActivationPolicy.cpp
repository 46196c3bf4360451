#include "platform/window/ActivationPolicy.h"

#include <QApplication>
#include <QWidget>

namespace quillmark {

ActivationPolicyPort& ActivationPolicyPort::shared() {
  static ActivationPolicyPort port;
  return port;
}

void ActivationPolicyPort::setPolicy(ActivationPolicy policy) {
  m_policy = policy;
  if (onChange) onChange(policy);
}

void ActivationPolicyPort::activate() {
  if (!qApp) return;
  QWidget* window = QApplication::activeWindow();
  if (!window) {
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
      if (candidate->isVisible() && candidate->isWindow()) {
        window = candidate;
        break;
      }
    }
  }
  if (!window) return;
  window->raise();
  window->activateWindow();
}

}  // namespace quillmark
