#include "platform/window/ActivationPolicy.h"

#include "platform/window/TaskbarHint.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace quillmark {

namespace {

// Gives every window the policy's hint as it is shown, before it is mapped.
class WindowWatch : public QObject {
 public:
  explicit WindowWatch(const ActivationPolicyPort& port) : m_port(port) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* window = static_cast<QWidget*>(watched);
      if (takesTaskbarHint(*window))
        setSkipsTaskbar(*window, ActivationPolicyPort::skipsTaskbar(m_port.policy()), false);
    }
    return false;
  }

 private:
  const ActivationPolicyPort& m_port;
};

}  // namespace

ActivationPolicyPort& ActivationPolicyPort::shared() {
  static ActivationPolicyPort port;
  return port;
}

ActivationPolicyPort::ActivationPolicyPort() = default;

ActivationPolicyPort::~ActivationPolicyPort() {
  if (m_windowWatch && qApp) qApp->removeEventFilter(m_windowWatch.get());
}

void ActivationPolicyPort::setPolicy(ActivationPolicy policy) {
  m_policy = policy;
  watchWindows();
  applyToWindows();
  if (onChange) onChange(policy);
}

void ActivationPolicyPort::watchWindows() {
  if (m_windowWatch || !qApp) return;
  m_windowWatch = std::make_unique<WindowWatch>(*this);
  qApp->installEventFilter(m_windowWatch.get());
}

void ActivationPolicyPort::applyToWindows() {
  if (!qApp) return;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && takesTaskbarHint(*window))
      setSkipsTaskbar(*window, skipsTaskbar(m_policy), true);
  }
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
