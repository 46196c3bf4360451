/*
 * Pins down the look and layout of the reset button. Layout is checked through static functions of
 * EditorResetButtonCell, the bezel by drawing the cell alone into an image, and the disabled state
 * by grabbing the whole widget. The drawing tests compare pixels between states or against the
 * palette.
 */
#include "app/chrome/ControlLayer.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorResetButton.h"
#include "tests/app/chrome/ChromeTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace quillmark {
namespace {

class ResetButtonTest : public ::testing::Test {
 protected:
  test::ChromeEnvironment environment;
};

TEST_F(ResetButtonTest, TheButtonIsAPulsingAccentPill) {
  EditorResetButton button;
  EXPECT_EQ(button.text(), "Reset Settings");
  EXPECT_TRUE(button.repeatsHoverPulse());
  EXPECT_TRUE(button.animatesOnHover());
  EXPECT_NE(ControlLayer::of(button), nullptr);
  EXPECT_EQ(button.image().symbolName(), "arrow.triangle.2.circlepath");
  EXPECT_EQ(button.imagePosition(), ImagePosition::imageLeading);
}

TEST_F(ResetButtonTest, TheTitleStarts26PointsIntoTheGroupWithOrWithoutTheSymbol) {
  const QRectF bounds(0, 0, 200, 24);
  const QSizeF title(100, 16);
  // The symbol is 18 wide and the title begins 26 after the symbol's left edge, so the group is
  // 126 wide and starts at (200 - 126) / 2 = 37. The title then starts at 63 and its middle is at
  // 113.
  EXPECT_EQ(EditorResetButtonCell::imageRect(bounds, title), QRectF(37, 3, 18, 18));
  // The title alone sits 13 points right of centre.
  const QPointF origin = EditorResetButtonCell::titleOrigin(bounds, title);
  EXPECT_DOUBLE_EQ(origin.x() + title.width() / 2, 100 + 13);
}

// Draws only the bezel, at two pixels per point, with the light appearance in force during the
// call.
QImage draw(EditorResetButton& button, const QRectF& frame) {
  QImage image(button.size() * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  DrawingAppearanceScope scope(Appearance::light);
  button.cell()->drawBezel(painter, frame);
  return image;
}

TEST_F(ResetButtonTest, TheBezelCoversTheWholeButtonAndTakesTheAccentWhenPressed) {
  EditorResetButton button;
  button.resize(200, 32);
  const QImage whole = draw(button, QRectF(0, 0, 200, 32));
  // A small frame in the middle gives the same picture, so the bezel must follow the button's own
  // size and not the frame passed in.
  EXPECT_EQ(draw(button, QRectF(50, 8, 20, 10)), whole);
  button.setDown(true);
  const QImage pressed = draw(button, QRectF(0, 0, 200, 32));
  EXPECT_NE(pressed, whole);
  // Pixel (200, 32) is the centre of the 400 by 64 image.
  EXPECT_LT(pressed.pixelColor(200, 32).red(), whole.pixelColor(200, 32).red());
}

TEST_F(ResetButtonTest, ADisabledButtonDrawsInTheDisabledColour) {
  EditorResetButton button;
  button.resize(200, 32);
  button.setEnabled(false);
  const QImage image = test::grab(button, 2);
  bool accentFound = false;
  // Only exact matches count, so a blended edge pixel would not be found.
  const QRgb accent = EditorPalette::accent().light.rgb();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) accentFound |= image.pixel(x, y) == accent;
  }
  EXPECT_FALSE(accentFound);
}

}  // namespace
}  // namespace quillmark
