#pragma once

// Keeps the frames of the application's decorated windows inside the work
// area of their screen. A window is placed before the window manager has
// framed it, so its title bar and borders are not yet counted: once the
// window manager reports the frame, and again when the screens change or the
// window is shown again, a frame that reaches past the work area is moved
// and, where the window can be resized, shrunk into it. A window that fits
// itself to its screen says so with `InitialWindowPlacement::fitsOwnFrameProperty`,
// and is left alone. Main thread only.

#include <QObject>

class QWidget;

namespace quillmark {

class WindowFrameFitting : public QObject {
 public:
  explicit WindowFrameFitting(QObject* parent = nullptr);
  ~WindowFrameFitting() override;

  // Fits the window's frame now, when its frame is known.
  static void fit(QWidget& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QWidget& window);
};

}  // namespace quillmark
