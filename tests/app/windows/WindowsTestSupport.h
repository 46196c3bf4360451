/*
 * Gives window tests a known appearance and symbol folder, a settings store, an update state and a
 * way to draw a widget into an image. The appearance and symbol folder are shared by the whole
 * process, so a test picks its own appearance after constructing the environment.
 */
#pragma once

#include "app/chrome/ControlImage.h"
#include "app/settings/AppSettings.h"
#include "app/updates/AppUpdates.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/defaults/UserDefaults.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>

namespace quillmark::test {

// Light appearance, the source tree's symbols, and a settings store of its
// own for each fixture.
struct WindowsEnvironment {
  WindowsEnvironment() {
    AppearanceManager::shared().setApplicationAppearance(std::nullopt);
    AppearanceManager::shared().setSystemAppearanceOverride(Appearance::light);
    setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  }
  ~WindowsEnvironment() { AppearanceManager::shared().setApplicationAppearance(std::nullopt); }

  // The object's address keeps apart the names of environments alive together. It comes before
  // `settings`, which is built from it.
  UserDefaults defaults{"windows-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(this))};
  AppSettings settings{defaults};
};

// An update state of either edition; with `startupError`, its start failed.
inline std::unique_ptr<AppUpdates> makeUpdates(UserDefaults& defaults, bool website,
                                               const QString& startupError = {}) {
  auto updates = std::make_unique<AppUpdates>(website, defaults);
  updates->showError = [](const QString&) {};
  // Without an error text, start() is not called here.
  if (!startupError.isEmpty()) {
    updates->makeDriver =
        [startupError](AppUpdates&) -> Expected<std::unique_ptr<UpdateDriving>, QString> {
      return unexpected(startupError);
    };
    updates->start();
  }
  return updates;
}

inline QImage grab(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, and the render flags leave out the window background,
  // so unpainted areas stay transparent.
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

}  // namespace quillmark::test
