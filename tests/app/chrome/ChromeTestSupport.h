#pragma once

#include "app/chrome/ControlImage.h"
#include "platform/appearance/AccessibilityOptions.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/tasks/TestClock.h"

#include <QImage>
#include <QWidget>

namespace quillmark::test {

// A test clock installed for the fixture's life, light appearance, no
// reduced motion, and the source tree's symbols.
class ChromeEnvironment {
 public:
  ChromeEnvironment() {
    Clock::setCurrent(&clock);
    AppearanceManager::shared().setApplicationAppearance(std::nullopt);
    AppearanceManager::shared().setSystemAppearanceOverride(Appearance::light);
    AccessibilityOptions::shared().setOverride(AccessibilityOptionValues{});
    setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  }
  ~ChromeEnvironment() {
    Clock::setCurrent(nullptr);
    AccessibilityOptions::shared().setOverride(AccessibilityOptionValues{});
    AppearanceManager::shared().setApplicationAppearance(std::nullopt);
  }
  void setReducedMotion(bool reduce) {
    AccessibilityOptions::shared().setOverride(AccessibilityOptionValues{reduce, false, false});
  }
  void advance(double seconds) { clock.advance(durationFromSeconds(seconds)); }

  TestClock clock;
};

// The widget drawn at one point per pixel (or `ratio` pixels a point).
inline QImage grab(QWidget& widget, double ratio = 1) {
  QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

}  // namespace quillmark::test
