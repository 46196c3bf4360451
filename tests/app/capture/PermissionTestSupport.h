/*
 * Gives the permission tests a fixed look and a way to inspect pixels. A test holds a
 * PermissionEnvironment while its widgets live, draws them with render and compares colours with
 * near. The appearance is shared by the whole process, so tests that change it must not overlap.
 */
#pragma once

// What the permission guide's tests share: the light appearance fixed, the
// source tree's symbols, and drawing a widget into an image.

#include "app/chrome/ControlImage.h"
#include "platform/appearance/AppearanceManager.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cmath>

namespace quillmark::test {

class PermissionEnvironment {
 public:
  PermissionEnvironment() {
    AppearanceManager::shared().setApplicationAppearance(std::nullopt);
    AppearanceManager::shared().setSystemAppearanceOverride(Appearance::light);
    setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  }
  // Drops a choice made through setAppearance, so that a dark test does not colour the next one.
  ~PermissionEnvironment() { AppearanceManager::shared().setApplicationAppearance(std::nullopt); }
  void setAppearance(Appearance appearance) {
    AppearanceManager::shared().setApplicationAppearance(appearance);
  }
};

inline QImage render(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Without the DrawWindowBackground flag, pixels the widget does not paint stay transparent,
  // which tests of alpha rely on.
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Compares each channel by itself and ignores alpha, so a faded colour needs a separate check.
inline bool near(QColor a, QColor b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace quillmark::test
