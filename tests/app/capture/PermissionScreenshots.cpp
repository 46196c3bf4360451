// Pictures of the permission windows for a person to look at, written only
// when QUILLMARK_SCREENSHOT_DIR names a folder (skipped otherwise).

#include "app/capture/PermissionDeniedView.h"
#include "app/capture/PermissionSettingsIllustration.h"
#include "app/capture/ScreenPermissionView.h"
#include "tests/app/capture/PermissionTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

namespace quillmark {
namespace {

// Draws the guide, the denied sheet and the three step illustrations into PNG files, once per
// appearance. The variable is read afresh at each call, and an unset one gives an empty string, on
// which the test skips itself. There are no expectations on the pictures, so a run shows only that
// the views can be built and drawn.
QString screenshotFolder() {
  return qEnvironmentVariable("QUILLMARK_SCREENSHOT_DIR");
}

TEST(PermissionScreenshots, RendersTheGuideAndTheIllustrations) {
  // Comes before the environment is made and the folder created, so a skipped run changes nothing.
  if (screenshotFolder().isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR is not set";
  test::PermissionEnvironment environment;
  QDir().mkpath(screenshotFolder());
  for (Appearance appearance : {Appearance::light, Appearance::dark}) {
    // Set before the views are built, so that they are made and drawn in the same look.
    environment.setAppearance(appearance);
    const QString look = appearance == Appearance::dark ? "dark" : "light";
    for (int width : {1080, 820}) {
      for (auto [state, name] : {std::pair{ScreenPermissionState::intro, "intro"},
                                 std::pair{ScreenPermissionState::waiting, "waiting"},
                                 std::pair{ScreenPermissionState::notDetected, "notDetected"}}) {
        ScreenPermissionView view;
        // Keeps the proportions of 1080 × 860 in whole numbers: 820 wide gives 652 high.
        // Multiplying before dividing avoids rounding the ratio to zero.
        view.resize(width, width * 860 / 1080);
        view.present(state, state == ScreenPermissionState::notDetected);
        test::render(view).save(QStringLiteral("%1/offscreen-guide-%2-%3-%4.png")
                                    .arg(screenshotFolder(), name, QString::number(width), look));
      }
    }
    {
      PermissionDeniedView denied;
      denied.resize(1040, 1040 * 984 / 1232);
      test::render(denied).save(
          QStringLiteral("%1/offscreen-denied-%2.png").arg(screenshotFolder(), look));
    }
    for (int step : {1, 2, 3}) {
      PermissionSettingsIllustration illustration(step);
      // Twice the design size, so that fine detail can be judged.
      const QSizeF size = PermissionSettingsIllustration::designSize(step) * 2;
      illustration.resize(size.toSize());
      test::render(illustration)
          .save(QStringLiteral("%1/offscreen-step%2-%3.png")
                    .arg(screenshotFolder(), QString::number(step), look));
    }
  }
}

}  // namespace
}  // namespace quillmark
