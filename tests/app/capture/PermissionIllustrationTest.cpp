// The three step scenes: drawn stretched to the frame, the recording pane's
// switch on, any other step the relaunch scene, and the dark palette.

#include "app/capture/PermissionPalette.h"
#include "app/capture/PermissionSettingsIllustration.h"
#include "tests/app/capture/PermissionTestSupport.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::near;

class StepIllustrations : public ::testing::Test {
 protected:
  QImage draw(int step, QSize size) {
    PermissionSettingsIllustration illustration(step);
    illustration.resize(size);
    return test::render(illustration);
  }
  test::PermissionEnvironment environment;
};

TEST_F(StepIllustrations, ScenesStretchToTheFrame) {
  // The step rows' frames: 338 × 188, 426 × 164 and 522 × 144 design points.
  for (QSize frame : {QSize(338, 188), QSize(310, 206), QSize(620, 206)}) {
    const QImage image = draw(1, frame);
    const double sx = frame.width() / 310.0;
    const double sy = frame.height() / 206.0;
    EXPECT_TRUE(near(image.pixelColor(QPointF(25 * sx, 19 * sy).toPoint()),
                     PermissionSystemColors::red().resolved(), 12))
        << frame.width() << "×" << frame.height();
    // The selected row's accent bar, right of its label.
    EXPECT_TRUE(near(image.pixelColor(QPointF(280 * sx, 147 * sy).toPoint()),
                     PermissionPalette::accent().resolved(), 12));
    // The window body reaches the frame's edges.
    EXPECT_GT(image.pixelColor(frame.width() - 3, frame.height() / 2).alpha(), 200);
    EXPECT_GT(image.pixelColor(frame.width() / 2, frame.height() - 3).alpha(), 200);
  }
}

TEST_F(StepIllustrations, TheRecordingPaneShowsTheSwitchOn) {
  const QImage image = draw(2, {792, 328});
  // Track at the left end in the accent colour, the knob white at the right.
  EXPECT_TRUE(near(image.pixelColor(2 * 326, 2 * 112), PermissionPalette::accent().resolved(), 12));
  EXPECT_TRUE(near(image.pixelColor(2 * 352, 2 * 112), Qt::white, 6));
}

TEST_F(StepIllustrations, AnyOtherStepDrawsTheRelaunchScene) {
  const QImage three = draw(3, {522, 144});
  for (int step : {0, 4, -1}) EXPECT_EQ(draw(step, {522, 144}), three) << step;
  EXPECT_NE(draw(1, {522, 144}), three);
  // The success card's green check disc.
  EXPECT_TRUE(
      near(three.pixelColor(407, 20 * 144 / 150), PermissionSystemColors::green().resolved(), 16));
}

TEST_F(StepIllustrations, TheDarkAppearanceTakesTheDarkPalette) {
  const QPoint cardInside(2 * 200, 2 * 130);
  const QColor light = draw(2, {792, 328}).pixelColor(cardInside);
  environment.setAppearance(Appearance::dark);
  const QColor dark = draw(2, {792, 328}).pixelColor(cardInside);
  EXPECT_GT(light.lightness(), 220);
  EXPECT_LT(dark.lightness(), 60);
  // The switch keeps its white knob.
  EXPECT_TRUE(near(draw(2, {792, 328}).pixelColor(2 * 352, 2 * 112), Qt::white, 6));
}

}  // namespace
}  // namespace quillmark
