/*
 * Turns three shared notifications into calls to stop(), which drops those that do not concern
 * this control and cancels the pulse for the rest. The object is a child of its view and the
 * context of its connections, so they end when it is destroyed.
 */
#include "app/chrome/EditorHoverLifecycle.h"

#include "app/chrome/ControlNotifications.h"
#include "app/chrome/EditorHoverAnimation.h"
#include "platform/appearance/AccessibilityOptions.h"

#include <QWidget>

namespace quillmark {

QWidget* EditorHoverLifecycle::view() const { return m_view; }

EditorHoverLifecycle::EditorHoverLifecycle(QWidget* view) : QObject(view), m_view(view) {
  ControlNotifications& notifications = ControlNotifications::shared();
  connect(&notifications, &ControlNotifications::applicationDidResignActive, this,
          [this] { stop(Reason::applicationDidResignActive, nullptr); });
  connect(&notifications, &ControlNotifications::windowDidResignKey, this,
          [this](QWidget* window) { stop(Reason::windowDidResignKey, window); });
  connect(&notifications, &ControlNotifications::accessibilityDisplayOptionsDidChange, this,
          [this] { stop(Reason::accessibilityDisplayOptionsDidChange, nullptr); });
}

void EditorHoverLifecycle::stop(Reason reason, const QWidget* window) {
  QWidget* view = m_view;
  if (!view) return;
  // A window other than the control's own is none of its business.
  if (window && (view->window() != window || !view->window())) return;
  // The notification does not say which option changed, so the current setting is read; with
  // reduced motion off the pulse goes on.
  if (reason == Reason::accessibilityDisplayOptionsDidChange &&
      !AccessibilityOptions::shared().reduceMotion()) {
    return;
  }
  EditorHoverAnimation::cancel(*view);
}

}  // namespace quillmark
