#pragma once
// "Copied to Clipboard": a card near the bottom of the screen that never
// takes focus and goes away by itself.
#include "platform/appearance/Appearance.h"

#include <QWidget>

#include <chrono>

class QScreen;

namespace quillmark {

class CopyConfirmationToast : public QWidget {
 public:
  static constexpr std::chrono::milliseconds duration{3000};
  inline static const QString text = QStringLiteral("Copied to Clipboard");

  // One toast at a time: a new one replaces the one on screen. Without a
  // screen, the primary screen.
  static CopyConfirmationToast* show(QScreen* screen, Appearance appearance);
  static CopyConfirmationToast* current();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CopyConfirmationToast(Appearance appearance);
  Appearance m_appearance;
};

}  // namespace quillmark
