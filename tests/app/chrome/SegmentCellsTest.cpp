/*
 * Checks how segmented controls divide their width and how three kinds of segment cell place and
 * colour their contents. Width tests lay out a real control and read the segment widths back. Cell
 * tests pass a control to drawCell, which paints the cell over the control's whole area under a
 * given appearance, and then sample single pixels inside chosen segments.
 */
#include "app/chrome/EditorPalette.h"
#include "app/chrome/InspectorSegmentedControl.h"
#include "platform/appearance/SystemColors.h"
#include "tests/app/chrome/ChromeTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <memory>

namespace quillmark {
namespace {

class SegmentCellsTest : public ::testing::Test {
 protected:
  test::ChromeEnvironment environment;
};

TEST_F(SegmentCellsTest, SegmentsShareTheWidthButNeverGoBelowOne) {
  struct Row {
    int width;
    int count;
    double each;
  };
  // Four points are taken off the width and the rest is divided evenly: (94 - 4) / 3 = 30 and (204
  // - 4) / 4 = 50. For 6 points and three segments the share would be 2 / 3, and for 4 points and
  // two segments 0, so both rise to the minimum of 1.
  for (const Row& row : {Row{94, 3, 30}, Row{6, 3, 1}, Row{4, 2, 1}, Row{204, 4, 50}}) {
    InspectorSegmentedControl control;
    control.setSegmentCount(row.count);
    control.resize(row.width, 24);
    control.layoutSegments();
    for (int index = 0; index < row.count; ++index) {
      EXPECT_DOUBLE_EQ(control.widthForSegment(index), row.each) << row.width;
    }
  }
}

TEST_F(SegmentCellsTest, WidthsWithinAHundredthAreLeftAlone) {
  InspectorSegmentedControl control;
  control.setSegmentCount(2);
  control.resize(104, 24);
  // The even share is (104 - 4) / 2 = 50. The first width is off by 0.005 and stays as it is; the
  // second is off by 0.02 and is set to 50.
  control.setWidth(0, 50.005);
  control.setWidth(1, 50.02);
  control.layoutSegments();
  EXPECT_DOUBLE_EQ(control.widthForSegment(0), 50.005);
  EXPECT_DOUBLE_EQ(control.widthForSegment(1), 50);
}

TEST_F(SegmentCellsTest, EmphasisImagesRiseAboveALabel) {
  const QRectF segment(0, 0, 40, 40);
  // A 16 point image centred in 40 points starts at 12. With a label only its top moves, from 12
  // to 4.
  EXPECT_EQ(AnnotationEmphasisCell::imageRect(segment, false), QRectF(12, 12, 16, 16));
  EXPECT_EQ(AnnotationEmphasisCell::imageRect(segment, true), QRectF(12, 4, 16, 16));
}

// Calls the cell directly, so the control supplies size, selection and enabled state without being
// shown. The image has two pixels per point, which is why the callers write their sample positions
// as 2 * x and 2 * y.
QImage drawCell(SegmentedCell& cell, HandCursorSegmentedControl& control, Appearance appearance) {
  QImage image(QSize(control.width(), control.height()) * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawingAppearanceScope scope(appearance);
  cell.drawWithFrame(painter, QRectF(control.rect()), control);
  return image;
}

TEST_F(SegmentCellsTest, DarkChoicesFillTheSelectedSegmentWithTheAccentUnlessDisabled) {
  InspectorSegmentedControl control;
  control.setSegmentCount(3);
  control.resize(90, 24);
  control.setSelectedSegment(0);
  InspectorChoiceCell cell;
  // A deeper accent than the tint, under a white title.
  const QColor accent = colorFromHex(0x0A64DC);
  // Inside the first segment, away from its label.
  EXPECT_EQ(drawCell(cell, control, Appearance::dark).pixelColor(2 * 4, 2 * 12).rgb(),
            accent.rgb());
  // The same pixel is sampled again with only the enabled state changed, so the difference can
  // come from nothing else.
  control.setEnabled(false);
  EXPECT_NE(drawCell(cell, control, Appearance::dark).pixelColor(2 * 4, 2 * 12).rgb(),
            accent.rgb());
}

TEST_F(SegmentCellsTest, WidescreenCellsDrawIconsOnlyForAlignments) {
  InspectorSegmentedControl control;
  control.setSegmentCount(4);
  // Four segments share 164 points at about 40 each, so x = 44 falls in the second segment, which
  // is selected, and x = 142 near the middle of the fourth.
  control.resize(164, 26);
  control.setSelectedSegment(1);
  WidescreenPositionCell cell;
  const QImage image = drawCell(cell, control, Appearance::light);
  // The selected segment is accent; the fourth segment shows no icon stroke.
  EXPECT_EQ(image.pixelColor(2 * 44, 2 * 4).rgb(), EditorPalette::accent().light.rgb());
  const QColor plain = image.pixelColor(2 * 142, 2 * 13);
  EXPECT_EQ(plain.rgb(), EditorPalette::panelFill().light.rgb());
}

TEST_F(SegmentCellsTest, WidescreenIconsComeFromOneListPerColourAndFollowTheAppearance) {
  const ControlImage unselected =
      WidescreenPositionIcon::image(WidescreenAlignment::left, false, true);
  // Asking twice with the same arguments must give equal images, while changing either flag must
  // give a different one.
  EXPECT_EQ(unselected, WidescreenPositionIcon::image(WidescreenAlignment::left, false, true));
  EXPECT_FALSE(unselected == WidescreenPositionIcon::image(WidescreenAlignment::left, true, true));
  EXPECT_FALSE(unselected ==
               WidescreenPositionIcon::image(WidescreenAlignment::left, false, false));
  EXPECT_EQ(WidescreenPositionIcon::image(WidescreenAlignment::center, false, true)
                .accessibilityDescription(),
            "Screenshot at the center of the widescreen canvas");

  // Draws the one image made above under each appearance. The image therefore has to pick its
  // colour when it is drawn, not when it is created.
  auto strokeColour = [&](Appearance appearance) {
    QImage image(24, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DrawingAppearanceScope scope(appearance);
    unselected.draw(painter, QRectF(0, 0, 24, 18));
    painter.end();
    // This pixel lies on the icon's stroke: dark on the light appearance, bright on the dark one.
    return image.pixelColor(5, 8);
  };
  EXPECT_LT(strokeColour(Appearance::light).lightness(), 60);
  EXPECT_GT(strokeColour(Appearance::dark).lightness(), 200);
}

}  // namespace
}  // namespace quillmark
