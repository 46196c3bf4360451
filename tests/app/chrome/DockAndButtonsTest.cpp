/*
 * Checks the editor's tool dock, its action buttons, the keycap badges and the redaction
 * thumbnails. Geometry is compared with exact numbers, while looks are tested by drawing at two
 * pixels a point and sampling places clear of the icon or right in its middle. Buttons are put
 * into a state by calling their setters and hover handlers directly, so no real mouse is needed.
 * Tests of dark looks set the application appearance first, and the fixture's environment clears
 * it afterwards.
 */
#include "app/chrome/EditorActionButton.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorPrimaryButtonCell.h"
#include "app/chrome/EditorToolDock.h"
#include "app/chrome/KeycapBadge.h"
#include "app/chrome/RedactionPreview.h"
#include "platform/appearance/SystemColors.h"
#include "tests/app/chrome/ChromeTestSupport.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPainter>

namespace quillmark {
namespace {

class DockTest : public ::testing::Test {
 protected:
  test::ChromeEnvironment environment;
};

TEST_F(DockTest, AccessibilityLabelsNameTheShortcutKeyWhenThereIsOne) {
  struct Row {
    std::optional<int> number;
    const char* label;
  };
  // Numbers without a key, here 0 and 11, are treated like no number at all: the label is the bare
  // title and shortcutKey() is empty.
  const Row rows[] = {
      {2, "Arrow, shortcut A"}, {std::nullopt, "Arrow"}, {0, "Arrow"}, {11, "Arrow"}};
  for (const Row& row : rows) {
    EditorActionButton button("Arrow", "arrow.up.right", row.number);
    EXPECT_EQ(button.accessibleName(), row.label);
    EXPECT_EQ(button.shortcutKey().has_value(), std::string(row.label) != "Arrow");
  }
}

TEST_F(DockTest, DockHeightsAndFramesFollowTheButtons) {
  struct Row {
    int buttons;
    double height;
  };
  // Buttons are 56 high with gaps of 6, inside a padding of 8 at each end. Two give 8 + 56 + 6 +
  // 56 + 8 = 134, and ten give 16 + 560 + 54 = 630. An empty dock keeps its padding of 16.
  for (const Row& row : {Row{0, 16}, Row{1, 72}, Row{2, 134}, Row{10, 630}}) {
    EditorToolDock dock;
    for (int index = 0; index < row.buttons; ++index) {
      dock.addButton(new EditorActionButton("Tool", "circle", index + 1));
    }
    EXPECT_EQ(dock.contentHeight(), row.height);
    EXPECT_EQ(dock.sizeHint(), QSize(92, static_cast<int>(row.height)));
    EXPECT_EQ(dock.minimumHeight(), static_cast<int>(row.height));
    for (int index = 0; index < row.buttons; ++index) {
      // Each step is 56 + 6 = 62, so the second button starts at 8 + 62 = 70. The side margins of
      // 6 around a width of 80 give the dock's 92.
      EXPECT_EQ(dock.buttons()[static_cast<std::size_t>(index)]->geometry(),
                QRect(6, 8 + 62 * index, 80, 56));
      // The test sets neither property itself, so both must come from adding the button to the
      // dock.
      EXPECT_TRUE(dock.buttons()[static_cast<std::size_t>(index)]->isTool());
      EXPECT_TRUE(dock.buttons()[static_cast<std::size_t>(index)]->repeatsHoverPulse());
    }
  }
  EXPECT_EQ(EditorToolDock().accessibleName(), "Annotation tools and screenshot borders");
}

// The button drawn at twice the resolution onto nothing.
QImage draw(EditorActionButton& button) {
  return test::grab(button, 2);
}

TEST_F(DockTest, PlainButtonsNeverShowTheSelectedLookAndCentreTheirIcon) {
  // Centred in 80 by 56, a 16-point icon starts at (80 - 16) / 2 = 32 and (56 - 16) / 2 = 20. The
  // other layout raises it to 8, and the keycap starts at the icon's right edge, 32 + 16 = 48.
  EXPECT_EQ(EditorActionButton::iconRect(QSizeF(80, 56), false), QRectF(32, 20, 16, 16));
  EXPECT_EQ(EditorActionButton::iconRect(QSizeF(80, 56), true), QRectF(32, 8, 16, 16));
  EXPECT_EQ(EditorActionButton::keycapRect(QSizeF(80, 56)), QRectF(48, 0, 14, 14));
  EditorActionButton plain("Plain", "circle", std::nullopt);
  plain.resize(80, 56);
  const QImage off = draw(plain);
  plain.setState(true);
  // The state is on but must leave no trace in the drawing, since this button is not a tool.
  EXPECT_EQ(draw(plain), off);

  EditorActionButton tool("Tool", "circle", std::nullopt);
  // Set before the first picture, so that the two tool pictures differ in the state alone.
  tool.setIsTool(true);
  tool.resize(80, 56);
  const QImage toolOff = draw(tool);
  tool.setState(true);
  EXPECT_NE(draw(tool), toolOff);
}

TEST_F(DockTest, HoverAndPressTintTheBackgroundLightly) {
  EditorActionButton button("Tool", "circle", 1);
  button.resize(80, 56);
  button.mouseEntered();
  // Pixel (4, 100) is the point (2, 50), near the lower left and clear of the icon, so its alpha
  // is that of the background tint.
  const int hovered = qAlpha(draw(button).pixel(4, 100));
  button.setDown(true);
  // The pointer is still inside, so the pressed tint replaces the hover tint and is not added to
  // it: about 23 of 255, against about 10 for hover.
  const int pressed = qAlpha(draw(button).pixel(4, 100));
  EXPECT_NEAR(hovered, 0.04 * 255, 1.5);
  EXPECT_NEAR(pressed, 0.09 * 255, 1.5);
  button.mouseExited();
  button.setDown(false);
  EXPECT_EQ(qAlpha(draw(button).pixel(4, 100)), 0);
}

TEST_F(DockTest, PrimaryButtonsKeepTheirSizeAndFont) {
  EditorActionButton button("Copy", "doc.on.doc", std::nullopt);
  button.setPrimary(true);
  button.sizeToFit();
  EXPECT_EQ(button.size(), QSize(146, 38));
  // A primary button ignores requests for another control size or font, so the size stays regular
  // and the font near 13 even after 40 is asked for.
  button.setControlSize(ControlSize::small);
  EXPECT_EQ(button.controlSize(), ControlSize::regular);
  QFont large = button.font();
  large.setPointSizeF(40);
  button.setControlFont(large);
  EXPECT_NEAR(QFontInfo(button.font()).pixelSize(), 13, 1);
  EXPECT_EQ(button.font().weight(), QFont::DemiBold);
  EXPECT_NE(dynamic_cast<EditorPrimaryButtonCell*>(button.cell()), nullptr);
  // Switching primary off does not bring the former cell back, so code that calls this must not
  // expect the plain look to return.
  button.setPrimary(false);
  EXPECT_NE(dynamic_cast<EditorPrimaryButtonCell*>(button.cell()), nullptr);
}

TEST_F(DockTest, PrimaryLooksFollowTheTitleAndTheAppearance) {
  using Look = EditorPrimaryButtonCell::Look;
  EXPECT_EQ(EditorPrimaryButtonCell::look("Copy + Close", false), Look::copyCloseLight);
  EXPECT_EQ(EditorPrimaryButtonCell::look("Copy + Close", true), Look::copyCloseDark);
  // The title selects the special looks, so "Copy" stays standard even with the dark flag set.
  EXPECT_EQ(EditorPrimaryButtonCell::look("Copy", true), Look::standard);
  EXPECT_EQ(EditorPrimaryButtonCell::cornerRadius(Look::copyCloseLight), 14);
  EXPECT_EQ(EditorPrimaryButtonCell::cornerRadius(Look::standard), 10);

  // Pressing the dark "Copy + Close" dims its halo.
  AppearanceManager::shared().setApplicationAppearance(Appearance::dark);
  EditorActionButton button("Copy + Close", "doc.on.doc", std::nullopt);
  button.setPrimary(true);
  button.sizeToFit();
  // Half of the width of 146 is 73, so this samples the top edge at its middle, one point down,
  // where the halo shows.
  const int halo = qAlpha(draw(button).pixel(2 * 73, 2 * 1));
  button.setDown(true);
  const int pressedHalo = qAlpha(draw(button).pixel(2 * 73, 2 * 1));
  EXPECT_GT(halo, 0);
  EXPECT_LT(pressedHalo, halo);
}

TEST_F(DockTest, SelectedDarkButtonsUseTheBrightTintAndDisabledOnesTheDisabledColour) {
  AppearanceManager::shared().setApplicationAppearance(Appearance::dark);
  EditorActionButton button("Tool", "rectangle.fill", 1);
  button.resize(80, 56);
  button.setState(true);
  // The filled symbol's centre shows its colour.
  EXPECT_EQ(draw(button).pixelColor(80, 32).rgb(), QColor(42, 180, 255).rgb());
  button.setEnabled(false);
  EXPECT_NE(draw(button).pixelColor(80, 32).rgb(), QColor(42, 180, 255).rgb());
}

QImage drawBadge(const KeycapBadge& badge) {
  QImage image(28, 28, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // No widget takes part here to supply an appearance, so the scope names light for the colours
  // looked up while drawing.
  DrawingAppearanceScope scope(Appearance::light);
  KeycapBadge::draw(painter, badge, QRectF(0, 0, 14, 14));
  return image;
}

TEST_F(DockTest, KeycapsFillByStateAndWriteTheKey) {
  // Pixel (4, 14) is the point (2, 7), at mid-height near the left edge, where the fill shows
  // beside the letter.
  const QColor selected = drawBadge({"A", true, true}).pixelColor(4, 14);
  const QColor faint = drawBadge({"A", true, false}).pixelColor(4, 14);
  const QColor plain = drawBadge({"A", false, true}).pixelColor(4, 14);
  // The fill lies over a shadow of 0.12, which shows through what the fill leaves open: 0.85 +
  // 0.12 * 0.15 = 0.868. The faint cap gives 0.3 + 0.12 * 0.7 = 0.384 in the same way.
  EXPECT_NEAR(selected.alphaF(), 0.85 + 0.12 * 0.15, 0.03);
  // The soft shadow under the cap adds a little.
  EXPECT_NEAR(faint.alphaF(), 0.3 + 0.12 * 0.7, 0.03);
  EXPECT_GT(plain.lightness(), 240) << plain.name(QColor::HexArgb).toStdString();
  // The two badges have equal states, so only the written letter can make them differ.
  EXPECT_NE(drawBadge({"A", false, true}), drawBadge({"B", false, true}));
}

TEST_F(DockTest, RedactionThumbnailsDifferOnlyInsideTheTile) {
  QImage images[3];
  for (int index = 0; index < 3; ++index) {
    QImage image(108, 48, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    RedactionPreview::image(static_cast<RedactionTreatment>(index))
        .draw(painter, QRectF(0, 0, 54, 24));
    // Painting has to be finished before the image is copied into the array.
    painter.end();
    images[index] = image;
  }
  // Rows 2 and 45 are checked across the full width and column 2 at mid-height, so a tile that
  // spills over its edge is caught. The centre must be painted, or an empty image would pass.
  for (const QImage& image : images) {
    for (int x = 0; x < 108; ++x) {
      EXPECT_EQ(image.pixel(x, 2), 0u);
      EXPECT_EQ(image.pixel(x, 45), 0u);
    }
    EXPECT_EQ(image.pixel(2, 24), 0u);
    EXPECT_EQ(qAlpha(image.pixel(54, 24)) > 0, true);
  }
  EXPECT_NE(images[0], images[1]);
  EXPECT_NE(images[0], images[2]);
  // Solid is black inside; the hatching lightens some of its pixels.
  EXPECT_EQ(images[0].pixel(20, 24), qRgb(0, 0, 0));
}

}  // namespace
}  // namespace quillmark
