#pragma once

// Ends a control's running hover pulse when the application resigns active,
// when the control's own window resigns key, or when reduced motion is
// switched on. Holds the control weakly.

#include <QObject>
#include <QPointer>

class QWidget;

namespace quillmark {

class EditorHoverLifecycle : public QObject {
  Q_OBJECT

 public:
  enum class Reason {
    applicationDidResignActive,
    windowDidResignKey,
    accessibilityDisplayOptionsDidChange,
  };

  explicit EditorHoverLifecycle(QWidget* view);

  QWidget* view() const;
  // `window` is the window the notification is about, if any.
  void stop(Reason reason, const QWidget* window);

 private:
  QPointer<QWidget> m_view;
};

}  // namespace quillmark
