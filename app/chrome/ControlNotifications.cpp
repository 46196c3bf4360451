/*
 * Turns Qt's application state, focus window and accessibility option signals into the events
 * controls listen for. Qt reports only the window that gains focus, so the previous one is
 * remembered here to name the window that lost it. The post methods emit directly, whoever calls
 * them.
 */
#include "app/chrome/ControlNotifications.h"

#include "platform/appearance/AccessibilityOptions.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace quillmark {

namespace {

QWidget* widgetOfWindow(QWindow* window) {
  if (!window) return nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowHandle() == window) return widget;
  }
  return nullptr;
}

}  // namespace

ControlNotifications& ControlNotifications::shared() {
  // Allocated once and never deleted, so it outlives static objects that may still refer to it at
  // exit.
  static ControlNotifications* notifications = new ControlNotifications();
  return *notifications;
}

ControlNotifications::ControlNotifications() {
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Starting from the window focused now lets the first focus change report its loss.
    m_keyWindow = QGuiApplication::focusWindow();
    connect(application, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
              if (state != Qt::ApplicationActive) postApplicationDidResignActive();
            });
    connect(application, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
      // The QPointer reads null once the window is destroyed, and then nothing is posted.
      QWindow* previous = m_keyWindow;
      m_keyWindow = window;
      if (previous && previous != window) {
        if (QWidget* widget = widgetOfWindow(previous)) postWindowDidResignKey(widget);
      }
    });
  }
  connect(&AccessibilityOptions::shared(), &AccessibilityOptions::changed, this,
          [this] { emit accessibilityDisplayOptionsDidChange(); });
}

void ControlNotifications::postApplicationDidResignActive() {
  emit applicationDidResignActive();
}

void ControlNotifications::postWindowDidResignKey(QWidget* window) {
  emit windowDidResignKey(window);
}

}  // namespace quillmark
