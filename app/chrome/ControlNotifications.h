#pragma once

// The application-wide events that end hover pulses: the application
// resigning active, a window resigning key, and a change of the
// accessibility display options. Fed from Qt's own signals; tests post them
// directly. Main thread only.

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace quillmark {

class ControlNotifications : public QObject {
  Q_OBJECT

 public:
  static ControlNotifications& shared();

  void postApplicationDidResignActive();
  // `window` is the top-level widget that lost key status.
  void postWindowDidResignKey(QWidget* window);

 signals:
  void applicationDidResignActive();
  void windowDidResignKey(QWidget* window);
  void accessibilityDisplayOptionsDidChange();

 private:
  ControlNotifications();
  QPointer<QWindow> m_keyWindow;
};

}  // namespace quillmark
