#pragma once
// "Copied to Clipboard": one card for the whole application, near the bottom
// of the screen, with a countdown bar; it hides itself after its duration or
// when its close button is clicked. It never takes the keyboard focus and
// never activates the application; assistive technologies hear it as an
// alert. A new copy restarts it on the new screen. Main thread.
#include "platform/appearance/Appearance.h"
#include "platform/tasks/Task.h"

#include <QRect>
#include <QWidget>

#include <chrono>
#include <functional>

class QAbstractButton;
class QScreen;
class QVariantAnimation;

namespace quillmark {

// The floating card's window: frameless, above other windows, a tool window
// that is shown without being activated and refuses focus.
class CopyConfirmationPanel : public QWidget {
 public:
  static constexpr double cornerRadius = 12;

  CopyConfirmationPanel();
  Appearance appearance = Appearance::light;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class CopyConfirmationToast {
 public:
  static constexpr double defaultDuration = 3;
  static constexpr int height = 88;
  static constexpr int bottomMargin = 48;
  inline static const QString title = QStringLiteral("Copied to Clipboard");
  inline static const QString message = QStringLiteral("Your screenshot is ready to paste.");

  static CopyConfirmationToast& shared();

  // The card's frame in Qt's global coordinates for a screen's available
  // area: its width that area's less 40, within 320...420, centred, its
  // bottom 48 above the area's bottom.
  static QRect frameFor(const QRect& visibleFrame);

  // Shows the card, or restarts it: on `screen` (else the primary screen),
  // drawn in `appearance`, hidden after `duration` seconds on the current clock.
  void show(QScreen* screen, Appearance appearance, double duration = defaultDuration);
  void dismiss();

  bool isShowing() const { return m_isShowing; }
  CopyConfirmationPanel& panel() const { return *m_panel; }
  QAbstractButton& closeButton() const { return *m_closeButton; }
  QWidget& countdown() const { return *m_countdown; }
  // The green part of the countdown bar.
  QWidget& remaining() const { return *m_remaining; }

  // Shows the panel; by default in front, without activating it.
  std::function<void(CopyConfirmationPanel&)> present;
  // The announcement for assistive technologies; by default an alert event.
  std::function<void()> announce;

 private:
  CopyConfirmationToast();
  void layoutContent();

  CopyConfirmationPanel* m_panel = nullptr;
  QAbstractButton* m_closeButton = nullptr;
  QWidget* m_countdown = nullptr;
  QWidget* m_remaining = nullptr;
  QVariantAnimation* m_animation = nullptr;
  TaskHandle<> m_dismissal;
  bool m_isShowing = false;
};

}  // namespace quillmark
