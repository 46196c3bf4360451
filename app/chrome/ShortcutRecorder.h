#pragma once

// The control that shows a capture shortcut and records a new one. A click
// starts recording; the next combination with Ctrl, Alt or Meta is handed to
// `onRecord` (the owner stores it and sets `shortcut` once it accepts it);
// Escape, a loss of focus or leaving the window ends recording without a
// change. Every entry into and exit from recording calls
// `onRecordingChanged` exactly once. While recording, key presses go to the
// recorder and no application shortcut fires.

#include "app/chrome/SidebarChoiceButton.h"
#include "app/settings/CaptureShortcut.h"

#include <functional>

namespace quillmark {

class ShortcutRecorder : public SidebarChoiceButton {
  Q_OBJECT

 public:
  explicit ShortcutRecorder(const CaptureShortcut& shortcut, QWidget* parent = nullptr);
  // Owners hear nothing from a recorder being destroyed.
  ~ShortcutRecorder() override;

  const CaptureShortcut& shortcut() const { return m_shortcut; }
  void setShortcut(const CaptureShortcut& shortcut);
  // The help texts' form (it keeps the key's place when the key has no name)
  // instead of the compact one.
  bool expandedLabel() const { return m_expandedLabel; }
  void setExpandedLabel(bool expanded);
  // Multiplies the drawing's measures.
  double scale() const { return m_scale; }
  void setScale(double scale);
  bool recording() const { return m_recording; }

  std::function<void(const CaptureShortcut&)> onRecord;
  std::function<void(bool)> onRecordingChanged;

  // Starts recording (the click's action); nothing while recording.
  void record();
  // Ends recording without a change; nothing when idle.
  void cancelRecording();

  static QString recordingTitle() { return QStringLiteral("Press shortcut\u2026"); }
  // The font size for the title at a width: 16 × scale shrunk to fit
  // width − 32 × scale, never below 65 %.
  static double fittedFontSize(const QString& title, double width, double scale);

  QSize sizeHint() const override;

 protected:
  void drawRect(QPainter& painter) override;
  void viewDidMoveToWindow() override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refreshTitle();
  void endRecording();
  void handleKey(QKeyEvent* event);

  CaptureShortcut m_shortcut;
  bool m_expandedLabel = false;
  double m_scale = 1.0;
  bool m_recording = false;
};

}  // namespace quillmark
