#pragma once

// Light or dark: the two looks every window and control is drawn in.
//
// The appearance drawing happens under is a per-thread stack: a widget's
// paint code opens a DrawingAppearanceScope for itself, and everything it
// calls (dynamic colours, the kit's shared drawing) resolves against it.
// Outside any scope the application's effective appearance applies.

#include <QEvent>

class QWidget;

namespace quillmark {

enum class Appearance : int {
  light = 0,
  dark = 1,
};

// The appearance in force for drawing on this thread.
Appearance currentDrawingAppearance();
inline bool isDarkDrawingAppearance() {
  return currentDrawingAppearance() == Appearance::dark;
}

// Makes an appearance current for drawing until it goes out of scope.
class DrawingAppearanceScope {
 public:
  explicit DrawingAppearanceScope(Appearance appearance);
  // The widget's effective appearance.
  explicit DrawingAppearanceScope(const QWidget* widget);
  ~DrawingAppearanceScope();
  DrawingAppearanceScope(const DrawingAppearanceScope&) = delete;
  DrawingAppearanceScope& operator=(const DrawingAppearanceScope&) = delete;
};

// Sent to a widget whose effective appearance changed (the application's
// choice, the desktop's scheme, or an ancestor's own appearance).
class AppearanceChangeEvent : public QEvent {
 public:
  explicit AppearanceChangeEvent(Appearance appearance);
  static QEvent::Type eventType();
  Appearance appearance() const { return m_appearance; }

 private:
  Appearance m_appearance;
};

}  // namespace quillmark
