/*
 * Tests two kinds of button whose pictures depend on state, enabled flag and appearance. The
 * setting button is checked for which image and tint it shows, how it scales an image, where it
 * can be hit and which background it draws. The presentation button is checked for its titles, the
 * rebuilding of its icon and the room left for its title. Most tests change one property at a time
 * and read the result back at once, without running the event loop.
 */
#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/RaisedControl.h"
#include "app/chrome/ScreenshotPresentationButton.h"
#include "tests/app/chrome/ChromeTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <memory>
#include <vector>

namespace quillmark {
namespace {

class SettingButtonTest : public ::testing::Test {
 protected:
  SettingButtonTest() {
    window.resize(200, 200);
    // The window is the parent and deletes the button, so the pointer is good for the whole test.
    // The environment is declared before the window and so is destroyed after it.
    button = new AnnotationSettingButton(&window);
    button->setGeometry(10, 10, 40, 40);
    window.show();
  }
  test::ChromeEnvironment environment;
  QWidget window;
  AnnotationSettingButton* button;
};

TEST_F(SettingButtonTest, TemplateImagesGetAnAccentCopyUsedOnlyWhenSelectedAndEnabled) {
  const ControlImage symbol = ControlImage::symbol("circle", 16);
  ASSERT_TRUE(symbol.isTemplate());
  button->setImage(symbol);
  EXPECT_EQ(button->originalImage(), symbol);
  // Needed before the loop: the rows compare the shown image with this copy, which says nothing if
  // the copy is null.
  ASSERT_FALSE(button->selectedImage().isNull());
  struct Row {
    bool on;
    bool enabled;
    bool showsSelected;
  };
  // On and enabled together are the only combination here that shows the accent copy; a button
  // that is on but disabled goes back to the original image.
  for (const Row& row : {Row{false, true, false}, Row{true, true, true}, Row{true, false, false}}) {
    button->setEnabled(row.enabled);
    button->setState(row.on);
    EXPECT_EQ(button->image() == button->selectedImage(), row.showsSelected);
    EXPECT_EQ(button->imagePosition(), ImagePosition::imageOnly);
    // The tint is compared under a fixed light appearance, so both sides of the comparison resolve
    // their colours the same way.
    DrawingAppearanceScope scope(Appearance::light);
    EXPECT_EQ(button->contentTintColor(), editorControlTint(row.on, row.enabled));
  }

  // An image that is not a template gets no accent copy, and the one made for the earlier symbol
  // must go. The button then shows the bitmap even when on.
  const ControlImage bitmap = ControlImage::fromImage(QImage(8, 8, QImage::Format_ARGB32));
  button->setImage(bitmap);
  EXPECT_TRUE(button->selectedImage().isNull());
  button->setEnabled(true);
  button->setState(true);
  EXPECT_EQ(button->image(), bitmap);
}

TEST_F(SettingButtonTest, TitlesTakeTheTintAndKeepTheImagePosition) {
  button->setText("Aa");
  button->setImagePosition(ImagePosition::imageLeading);
  button->setState(true);
  ASSERT_TRUE(button->titleColor());
  EXPECT_EQ(*button->titleColor(), EditorPalette::accentText().light);
  // Nothing is set on the button here, so the new title colour has to come from its reaction to
  // the appearance change.
  AppearanceManager::shared().setApplicationAppearance(Appearance::dark);
  EXPECT_EQ(*button->titleColor(), QColor(42, 180, 255));
  button->setControlFont(systemFont(17));
  button->setEnabled(false);
  EXPECT_EQ(*button->titleColor(), EditorPalette::disabledText().dark);
  EXPECT_EQ(button->imagePosition(), ImagePosition::imageLeading);
}

TEST_F(SettingButtonTest, ImagesAreScaledDownToFitThreePointsInsideAndNeverUp) {
  struct Row {
    QSizeF image;
    QRectF drawn;
  };
  // The button is 40 square, leaving 34 square inside the margins. An image of 68 by 34 is halved
  // to 34 by 17 and centred at y = 3 + (34 - 17) / 2 = 11.5. One of 10 by 20 already fits, so it
  // keeps its size and is only centred.
  const Row rows[] = {
      {{68, 34}, {3, 11.5, 34, 17}},
      {{10, 20}, {15, 10, 10, 20}},
      {{34, 34}, {3, 3, 34, 34}},
  };
  for (const Row& row : rows) {
    // Shared with the drawing function, which the button may call again after this round of the
    // loop has ended.
    auto rects = std::make_shared<std::vector<QRectF>>();
    button->setImage(ControlImage::drawn(
        row.image, [rects](QPainter&, const QRectF& rect) { rects->push_back(rect); }));
    test::grab(*button);
    ASSERT_FALSE(rects->empty());
    EXPECT_EQ(rects->back(), row.drawn);
  }
}

TEST_F(SettingButtonTest, ImageOnlyButtonsAreHitAnywhereVisibleUnlessHiddenOrTransparent) {
  button->setImage(ControlImage::symbol("circle", 10));
  // Points are in the window's coordinates: the button covers 10 to 50 each way. This one is near
  // the corner, well away from the 10 point symbol, and still counts.
  EXPECT_TRUE(button->hitTest(QPointF(11, 11)));
  EXPECT_TRUE(button->hitTest(QPointF(49, 49)));
  EXPECT_FALSE(button->hitTest(QPointF(51, 30)));
  button->setAlphaValue(0);
  EXPECT_FALSE(button->hitTest(QPointF(30, 30)));
  // Made opaque again first, so that hiding alone accounts for the next miss.
  button->setAlphaValue(1);
  button->hide();
  EXPECT_FALSE(button->hitTest(QPointF(30, 30)));
  button->show();

  // The cell takes its point relative to the frame given. Inside the frame the result is 5 when
  // enabled and 1 when disabled; x = 50 is past the 40 point frame and gives 0.
  EXPECT_EQ(button->cell()->hitTest(QPointF(30, 30), QRectF(0, 0, 40, 40)), 5);
  button->setEnabled(false);
  EXPECT_EQ(button->cell()->hitTest(QPointF(30, 30), QRectF(0, 0, 40, 40)), 1);
  EXPECT_EQ(button->cell()->hitTest(QPointF(50, 30), QRectF(0, 0, 40, 40)), 0);
}

TEST_F(SettingButtonTest, SelectedButtonsDrawTheChipAndOthersTheRaisedBezel) {
  const QImage off = test::grab(*button, 2);
  button->setState(true);
  const QImage on = test::grab(*button, 2);
  // The light chip is a pale blue where the raised fill is white.
  EXPECT_LT(on.pixelColor(40, 20).red(), off.pixelColor(40, 20).red());
}

class PresentationButtonTest : public ::testing::Test {
 protected:
  test::ChromeEnvironment environment;
};

TEST_F(PresentationButtonTest, TitlesAndTypeFollowTheMode) {
  ScreenshotPresentationButton floating(ScreenshotPresentationMode::floating);
  ScreenshotPresentationButton framed(ScreenshotPresentationMode::framed);
  EXPECT_EQ(floating.text(), "Floating on\nBackground");
  EXPECT_EQ(framed.text(), "Framed by\nBackground");
  EXPECT_EQ(floating.buttonType(), ButtonType::toggle);
  floating.click();
  EXPECT_TRUE(floating.state());
}

TEST_F(PresentationButtonTest, TheIconIsRebuiltOnStateEnabledAndAppearance) {
  QWidget window;
  auto* button = new ScreenshotPresentationButton(ScreenshotPresentationMode::framed, &window);
  button->setGeometry(0, 0, 150, 48);
  window.show();
  // The icon is fetched again before each change, so each comparison is against the icon just
  // before it.
  ControlImage icon = button->image();
  button->setState(true);
  EXPECT_FALSE(button->image() == icon);
  icon = button->image();
  AppearanceManager::shared().setApplicationAppearance(Appearance::dark);
  EXPECT_FALSE(button->image() == icon);
  icon = button->image();
  button->setEnabled(false);
  EXPECT_FALSE(button->image() == icon);

  // Selected icons use the accent; unselected ones the secondary text.
  auto frameColour = [](bool selected) {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DrawingAppearanceScope scope(Appearance::light);
    ScreenshotPresentationButton::drawIcon(painter, QRectF(0, 0, 32, 32),
                                           ScreenshotPresentationMode::framed, selected, false);
    painter.end();
    return image.pixelColor(4, 28);
  };
  // Compares how far blue exceeds red in the two icons, which shows the bluer accent without
  // fixing an exact colour.
  EXPECT_GT(frameColour(true).blue() - frameColour(true).red(),
            frameColour(false).blue() - frameColour(false).red());
}

TEST_F(PresentationButtonTest, NarrowButtonsDrawNoTitle) {
  // A width of 150 leaves 49 points on the left and 7 on the right of the title. At 55 those
  // margins would leave 55 - 56 = -1, and the result has to be an empty width, not a negative one.
  EXPECT_EQ(ScreenshotPresentationButtonCell::titleRect(QRectF(0, 0, 55, 48)).width(), 0);
  EXPECT_EQ(ScreenshotPresentationButtonCell::titleRect(QRectF(0, 0, 150, 48)),
            QRectF(49, 10, 94, 28));
}

}  // namespace
}  // namespace quillmark
