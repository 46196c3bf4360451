/*
 * Saves pictures of the settings and help windows as PNG files, and asserts nothing about them. It
 * runs only when an environment variable names a folder. Each appearance gets its own environment,
 * update state and windows: the settings window is saved page by page at each width, then one help
 * window in three successive states.
 */
#include "app/windows/HelpWindow.h"
#include "app/windows/SettingsControls.h"
#include "app/windows/SettingsWindow.h"
#include "tests/app/windows/WindowsTestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace quillmark {
namespace {

// Runs pending events and waits 50 ms more, so that layout and painting catch up with the last
// change before the grab. The folder must already exist, since saving creates no directories.
void save(QWidget& widget, const QString& folder, const QString& name) {
  QApplication::processEvents();
  QTest::qWait(50);
  widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

TEST(WindowScreenshots, EverySettingsPageAtTwoWidthsAndTheHelpWindowLightAndDark) {
  // With QUILLMARK_SCREENSHOT_DIR set, the windows are saved there.
  const QString folder = QString::fromLocal8Bit(qgetenv("QUILLMARK_SCREENSHOT_DIR"));
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR not set";
  for (const bool dark : {false, true}) {
    test::WindowsEnvironment environment;
    // Has to follow the environment, whose constructor clears the application appearance.
    AppearanceManager::shared().setApplicationAppearance(dark ? Appearance::dark
                                                              : Appearance::light);
    environment.settings.setAppearance(dark ? 1 : 0);
    const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
    auto updates = test::makeUpdates(environment.defaults, true,
                                     QStringLiteral("Updates are not configured in this build."));
    SettingsWindowController controller(environment.settings, updates.get());
    // Integer division makes the heights 718 and 936.
    for (const int width : {920, 1200}) {
      controller.resize(width, width * 940 / 1204);
      controller.show();
      for (int page = 0; page < 4; ++page) {
        controller.navigate(page);
        save(controller, folder,
             QStringLiteral("settings-%1-%2%3").arg(page).arg(width).arg(suffix));
      }
    }
    controller.hide();
    HelpWindowController help(environment.settings);
    help.window()->resize(680, 680);
    help.showWindow();
    save(*help.window(), folder, QStringLiteral("help-collapsed") + suffix);
    help.content()->questions()->onToggle(QStringLiteral("capture"));
    save(*help.window(), folder, QStringLiteral("help-expanded") + suffix);
    help.content()->search()->setText(QStringLiteral("zebra"));
    save(*help.window(), folder, QStringLiteral("help-nomatch") + suffix);
    help.window()->hide();
  }
}

}  // namespace
}  // namespace quillmark
