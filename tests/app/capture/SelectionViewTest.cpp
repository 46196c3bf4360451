/*
 * Checks the overlay drawn during a selection: the geometry of corners and repaint areas, the
 * placement of the two capsules, the painting and the capsule layout. The view tests set a
 * selection, then read back capsule frames, texts, pixels or the recorded repaint rectangles. Rect
 * coordinates start at the bottom left with y growing upwards, while Qt counts pixels and child
 * positions from the top, so those tests subtract y from 900.
 */
#include "app/capture/SelectionView.h"

#include "app/capture/AccessibilityDisplayOptions.h"
#include "app/capture/AreaCaptureSnapshot.h"
#include "app/capture/SelectionGeometry.h"
#include "app/capture/SelectionHUD.h"
#include "tests/app/capture/CaptureFakes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

namespace quillmark {
namespace {

// A 1440 × 900 screen whose top 25 points a panel takes.
struct ViewFixture : ::testing::Test {
  SelectionView view{Size(1440, 900)};
  // The room for capsules: the screen area less 12 points on each side, so its top lies at 875 -
  // 12 = 863.
  const Rect area = Rect(0, 0, 1440, 875).insetBy(12, 12);

  ViewFixture() {
    view.setBackground(test::filled(1440, 900, Qt::white));
    view.setScreenArea(Rect(0, 0, 1440, 875));
    view.setBackingScale(2);
  }
  Rect frameOf(SelectionHUD* hud) { return hud->capsuleFrame(); }
  // The view itself is never shown, so visibility is asked relative to it.
  bool shown(SelectionHUD* hud) { return hud->isVisibleTo(&view); }
};

TEST(SelectionGeometry, CornerArmsFollowTheShorterSide) {
  struct Row {
    Rect selection;
    SelectionGeometry::CornerArms arms;
  };
  // Both values follow the shorter side. The first is a third of it, held between 4 and 21; the
  // second is a sixth, held between 2 and 4. A side of 15 gives 5 and 2.5, while 90 hits both
  // upper limits.
  const Row rows[] = {
      {Rect(0, 0, 6, 30), {4, 2}},   {Rect(0, 0, 15, 40), {5, 2.5}},  {Rect(0, 0, 30, 45), {10, 4}},
      {Rect(0, 0, 90, 90), {21, 4}}, {Rect(0, 0, 1000, 63), {21, 4}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SelectionGeometry::cornerArms(row.selection), row.arms) << row.selection.width();
  }
  // Four open corner strokes, 3 points outside the selection.
  const QPainterPath corners = SelectionGeometry::cornerPath(Rect(100, 100, 90, 90));
  // Three points more on each side: 90 + 2 × 3 = 96. The path starts at the end of an arm, 21
  // points in from the corner.
  EXPECT_EQ(corners.boundingRect(), QRectF(97, 97, 96, 96));
  EXPECT_EQ(corners.elementAt(0).x, 97 + 21);
  EXPECT_TRUE(SelectionGeometry::cornerPath(Rect(100, 100, 0, 90)).isEmpty());
}

TEST(SelectionGeometry, RepaintsTheChangeAndBandsAroundBothOutlines) {
  const Rect bounds(0, 0, 1000, 1000);
  // Growing to the right by 50: the new strip, then the bands of both outlines.
  const auto rects = SelectionGeometry::invalidationRects(Rect(100, 100, 100, 100),
                                                          Rect(100, 100, 150, 100), bounds);
  // One rectangle for the change and four edge bands for each of the two outlines.
  ASSERT_EQ(rects.size(), 9u);
  EXPECT_EQ(rects[0], Rect(200, 100, 50, 100));
  // Bands are 16 thick and centred on the edge, so they start 8 outside it: 100 - 8 = 92, with a
  // length of 100 + 16. The last one covers the new right edge at 250.
  EXPECT_EQ(rects[1], Rect(92, 92, 116, 16));
  EXPECT_EQ(rects[8], Rect(242, 92, 16, 116));
  // Bands are clipped to the bounds; what lies beyond them is skipped.
  const auto edge =
      SelectionGeometry::invalidationRects(Rect(0, 0, 0, 0), Rect(-50, -50, 60, 60), bounds);
  for (const Rect& rect : edge) EXPECT_TRUE(bounds.contains(rect));
  // From -50 to 10, only 0 to 10 lies inside the bounds.
  EXPECT_EQ(edge.front(), Rect(0, 0, 10, 10));
  // Disjoint rectangles repaint each whole.
  const auto apart =
      SelectionGeometry::difference(Rect(0, 0, 10, 10), Rect(50, 50, 10, 10), bounds);
  // The difference is one-sided: it returns what the first rectangle has and the second lacks, so
  // the second is not in the result.
  ASSERT_EQ(apart.size(), 1u);
  EXPECT_EQ(apart[0], Rect(0, 0, 10, 10));
}

TEST_F(ViewFixture, BeforeADragOnlyTheHintShowsNearTheTop) {
  view.updateHUDs();
  EXPECT_FALSE(shown(view.dimensions()));
  ASSERT_TRUE(shown(view.hint()));
  EXPECT_EQ(view.hint()->primaryText(), "Drag to select an area");
  EXPECT_EQ(view.hint()->secondaryText(), "Esc to cancel");
  const Rect hint = frameOf(view.hint());
  EXPECT_DOUBLE_EQ(hint.midX(), area.midX());
  EXPECT_DOUBLE_EQ(hint.maxY(), area.maxY() - 20);
  // The capsule is 34 high, so it spans from 20 to 54 points below the top of the area.
  EXPECT_DOUBLE_EQ(hint.minY(), area.maxY() - 54);
  view.setShowsHUD(false);
  view.updateHUDs();
  EXPECT_FALSE(shown(view.hint()));
}

TEST_F(ViewFixture, TheReadOutSitsAboveRightAndTheHintBelow) {
  const Rect selection(400, 300, 300, 200);
  // Set before the selection, so that the texts read right after setSelection() already use it.
  view.setOutputPixels(Size(600, 400));
  view.setSelection(selection);
  ASSERT_TRUE(shown(view.dimensions()));
  EXPECT_EQ(view.dimensions()->primaryText(), "600 \u00D7 400 px");
  EXPECT_TRUE(view.dimensions()->isMonospaced());
  EXPECT_EQ(view.accessibilityValue(), "600 \u00D7 400 px");
  const Rect readout = frameOf(view.dimensions());
  // The right end lines up with the corner strokes, which also reach 3 points outside the
  // selection.
  EXPECT_DOUBLE_EQ(readout.maxX(), selection.maxX() + 3);
  EXPECT_DOUBLE_EQ(readout.minY(), selection.maxY() + 14);
  ASSERT_TRUE(shown(view.hint()));
  EXPECT_EQ(view.hint()->primaryText(), "Release to capture");
  const Rect hint = frameOf(view.hint());
  EXPECT_DOUBLE_EQ(hint.midX(), selection.midX());
  // The hint's top is at 300 - 26 = 274.
  EXPECT_DOUBLE_EQ(hint.maxY(), selection.minY() - 26);
}

TEST_F(ViewFixture, WithoutOutputPixelsTheReadOutUsesTheBackingScale) {
  view.setSelection(Rect(10.5, 300, 100, 50));
  // From 10.5 to 110.5 rounds out to 10 to 111, which is 101 points, and the backing scale of 2
  // makes 202 pixels.
  EXPECT_EQ(view.dimensions()->primaryText(), "202 \u00D7 100 px");
}

TEST_F(ViewFixture, ASelectionAtTheTopMovesTheReadOutBelow) {
  // The selection reaches the top of the area. A read-out above it would need 14 + 34 more points,
  // so it moves below.
  const Rect selection(400, area.maxY() - 200, 300, 200);
  view.setOutputPixels(Size(300, 200));
  view.setSelection(selection);
  ASSERT_TRUE(shown(view.dimensions()));
  const Rect readout = frameOf(view.dimensions());
  EXPECT_DOUBLE_EQ(readout.maxY(), selection.minY() - 26);
  // The hint goes left or right of the selection, clear of the read-out, or nowhere.
  if (shown(view.hint())) {
    const Rect hint = frameOf(view.hint());
    EXPECT_TRUE(hint.maxX() <= selection.minX() || hint.minX() >= selection.maxX());
    EXPECT_FALSE(sharesArea(hint, readout.insetBy(-8, -8)));
  }
}

TEST_F(ViewFixture, ASelectionFillingTheAreaLeavesNoRoom) {
  view.setOutputPixels(Size(100, 100));
  view.setSelection(area);
  EXPECT_FALSE(shown(view.dimensions()));
  EXPECT_FALSE(shown(view.hint()));
  // Beside the view altogether: nothing here either.
  view.setSelection(Rect(2000, 100, 100, 100));
  EXPECT_FALSE(shown(view.dimensions()));
  EXPECT_FALSE(shown(view.hint()));
}

TEST_F(ViewFixture, CapsulesLetClicksThrough) {
  view.setSelection(Rect(400, 300, 300, 200));
  const Rect readout = frameOf(view.dimensions());
  const QPoint inside(static_cast<int>(readout.midX()), static_cast<int>(900 - readout.midY()));
  // childAt() skips widgets that are transparent to the mouse, so null means that the click
  // reaches the view and can start a drag.
  EXPECT_EQ(view.childAt(inside), nullptr);
}

TEST_F(ViewFixture, DimsOutsideAndLightensInside) {
  view.setSelection(Rect(100, 100, 200, 100));
  QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
  view.render(&image);
  const QColor outside = image.pixelColor(50, 50);
  // White dimmed by about 46 percent: 255 × 0.54 is about 138.
  EXPECT_NEAR(outside.red(), 138, 2);
  const QColor inside = image.pixelColor(200, 900 - 150);
  // The background is already white, so inside the selection this can only show that no dimming is
  // left.
  EXPECT_EQ(inside, QColor(Qt::white));
}

TEST_F(ViewFixture, RepaintsOnlyWhatTheDragChanged) {
  view.setSelection(Rect(100, 100, 200, 100));
  // Drops the rectangles recorded for the first selection, so the next check sees only what
  // follows.
  view.takeInvalidations();
  view.setSelection(Rect(100, 100, 200, 100));
  EXPECT_TRUE(view.takeInvalidations().empty());
  view.setSelection(Rect(100, 100, 210, 100));
  // The list must match in order too, and it is clipped to the whole view, not to the smaller
  // screen area.
  EXPECT_EQ(view.takeInvalidations(),
            SelectionGeometry::invalidationRects(Rect(100, 100, 200, 100), Rect(100, 100, 210, 100),
                                                 Rect(0, 0, 1440, 900)));
}

TEST(SelectionHUD, FollowsTheAccessibilityOptions) {
  auto options = std::make_shared<FixedAccessibilityDisplayOptions>();
  AccessibilityDisplayOptions::install(options);
  {
    // The inner scope destroys the HUD before the options are uninstalled below.
    QWidget parent;
    SelectionHUD hud(&parent);
    EXPECT_FALSE(hud.opaqueBackground());
    EXPECT_EQ(hud.borderWidth(), 0.5);
    // The HUD already exists, so it has to read the options when asked and not only at
    // construction.
    options->setReduceTransparency(true);
    options->setIncreaseContrast(true);
    EXPECT_TRUE(hud.opaqueBackground());
    EXPECT_EQ(hud.borderWidth(), 1);
  }
  // The options are shared by the whole process; removing them keeps later tests from inheriting
  // these settings.
  AccessibilityDisplayOptions::install(nullptr);
}

TEST(SelectionHUD, LaysOutOnlyWhenTheTextsChange) {
  QWidget parent;
  SelectionHUD hud(&parent);
  hud.show("600 \u00D7 400 px", std::nullopt, true);
  const Size single = hud.capsuleSize();
  EXPECT_EQ(single.height, 34);
  EXPECT_FALSE(hud.hasSecondary());
  // Tabular digits: another number of as many digits keeps the width.
  hud.show("900 \u00D7 111 px", std::nullopt, true);
  // A read-out that changed width with each number would jitter during a drag.
  EXPECT_EQ(hud.capsuleSize(), single);
  hud.show("Release to capture", QString("Esc to cancel"), false);
  EXPECT_TRUE(hud.hasSecondary());
  EXPECT_EQ(hud.contents(), "Release to capture\nEsc to cancel");
  EXPECT_DOUBLE_EQ(hud.dividerFrame().minX(), hud.primaryFrame().maxX() + 14);
  EXPECT_DOUBLE_EQ(hud.secondaryFrame().minX(), hud.primaryFrame().maxX() + 29);
  EXPECT_DOUBLE_EQ(hud.primaryFrame().minX(), 16);
  // The text widths can be fractional, so the sum with the gap of 29 is rounded up before the
  // padding of 16 on each side is added.
  EXPECT_DOUBLE_EQ(hud.capsuleSize().width,
                   std::ceil(hud.primaryFrame().width() + hud.secondaryFrame().width() + 29) + 32);
}

}  // namespace
}  // namespace quillmark
