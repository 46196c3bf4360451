/*
 * Checks the hover pulse of the chrome buttons and the cursor rectangles of buttons, segments and
 * switches. The pulse lives on a control's ControlLayer, which keeps a target transform and a
 * presentation transform that moves towards it as the test clock advances. Entering starts a
 * pulse, leaving settles it, and disabling, hiding, reparenting, reduced motion or a loss of focus
 * cancels it. No real time passes, so the scales can be compared at exact moments.
 */
#include "app/chrome/ControlLayer.h"
#include "app/chrome/ControlNotifications.h"
#include "app/chrome/EditorHoverAnimation.h"
#include "app/chrome/HandCursorPopUpButton.h"
#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/chrome/HandCursorSwitch.h"
#include "app/chrome/SidebarChoiceButton.h"
#include "tests/app/chrome/ChromeTestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

namespace quillmark {
namespace {

using EditorHoverAnimation::key;

// Reads the horizontal factor alone, which is enough for the uniform scaling without rotation used
// here.
double scaleOf(const QTransform& transform) {
  return transform.m11();
}

// The environment is declared before the window, so the test clock is in place before the button
// exists and stays until the button is gone. The window owns the button.
class HoverPulseTest : public ::testing::Test {
 protected:
  HoverPulseTest() {
    window.resize(300, 200);
    button = new SidebarChoiceButton(&window);
    button->setGeometry(10, 10, 80, 56);
    // Needed before layer() may be called: a button that does not animate has no layer, and
    // layer() would dereference null.
    button->setAnimatesOnHover(true);
    window.show();
  }
  ControlLayer& layer() { return *ControlLayer::of(*button); }
  // Asks for the animation and not the transform, because the transform already holds its final
  // value while the pulse is still running.
  bool pulsing() { return layer().animation(key) != nullptr; }

  test::ChromeEnvironment environment;
  QWidget window;
  SidebarChoiceButton* button = nullptr;
};

TEST_F(HoverPulseTest, ScaleTransformsKeepTheCentreWhateverTheAnchor) {
  const QPointF anchors[] = {{0.5, 0.5}, {0, 0}, {1, 0.25}, {0.3, 0.9}};
  for (const QPointF& anchor : anchors) {
    // Set before the transform is made, since the offset that keeps the centre in place depends on
    // the anchor.
    layer().setAnchorPoint(anchor);
    for (double scale : {1.1, 1.04, 1.025, 0.5}) {
      const QTransform drawing =
          layer().drawingTransform(EditorHoverAnimation::scaleTransform(*button, scale));
      const QPointF centre(40, 28);
      EXPECT_NEAR(drawing.map(centre).x(), 40, 1e-9);
      EXPECT_NEAR(drawing.map(centre).y(), 28, 1e-9);
      // An identity transform would also keep the centre, so a corner is checked to prove the
      // scaling. At 1.1 the left edge moves to 40 - 44 = -4.
      EXPECT_NEAR(drawing.map(QPointF(0, 0)).x(), 40 - 40 * scale, 1e-9);
    }
  }
}

TEST_F(HoverPulseTest, AOncePulseGrowsToTenPercentAndSettlesAtFour) {
  EditorHoverAnimation::begin(*button, false);
  ASSERT_TRUE(pulsing());
  // The target jumps to 1.04 at once, while what is shown starts from 1.0 because the clock has
  // not moved.
  EXPECT_NEAR(scaleOf(layer().transform()), 1.04, 1e-9);
  EXPECT_NEAR(scaleOf(layer().presentationTransform()), 1.0, 1e-9);
  environment.advance(0.13);
  EXPECT_NEAR(scaleOf(layer().presentationTransform()), 1.1, 1e-6);
  // At 0.33 seconds in all the pulse is over. Its animation has been removed and the shown scale
  // rests on the target.
  environment.advance(0.2);
  EXPECT_FALSE(pulsing());
  EXPECT_NEAR(scaleOf(layer().presentationTransform()), 1.04, 1e-9);

  // Leaving settles back to identity in 0.12 s.
  EditorHoverAnimation::end(*button);
  EXPECT_TRUE(layer().transform().isIdentity());
  // Leaving resets the target at once, but the shown scale has to start from where it was, or the
  // button would jump.
  EXPECT_NEAR(scaleOf(layer().presentationTransform()), 1.04, 1e-9);
  environment.advance(0.13);
  EXPECT_FALSE(pulsing());
  EXPECT_TRUE(layer().presentationTransform().isIdentity());
}

TEST_F(HoverPulseTest, ARepeatingPulseBreathesUntilCancelled) {
  EditorHoverAnimation::begin(*button, true);
  environment.advance(0.7);
  EXPECT_NEAR(scaleOf(layer().presentationTransform()), 1.025, 1e-6);
  // One breath lasts 1.4 seconds, with its peak at 0.7. The total is now 0.7 + 4.9 = 5.6, exactly
  // four breaths, so the scale is back at 1.0 with the animation still running.
  environment.advance(0.7 + 1.4 * 3);
  EXPECT_TRUE(pulsing());
  EXPECT_NEAR(scaleOf(layer().presentationTransform()), 1.0, 1e-6);
  // Unlike end(), cancel() drops the animation and the transform together, without a settling
  // phase.
  EditorHoverAnimation::cancel(*button);
  EXPECT_FALSE(pulsing());
  EXPECT_TRUE(layer().transform().isIdentity());
}

TEST_F(HoverPulseTest, EnteringAndLeavingDriveThePulse) {
  button->updateTrackingAreas();
  ASSERT_TRUE(button->hoverTrackingArea());
  EXPECT_EQ(button->hoverTrackingArea()->options, 0x221u);
  button->mouseEntered();
  EXPECT_TRUE(pulsing());
  button->mouseExited();
  // Longer than the settling time of 0.12 seconds, so the animation must have finished.
  environment.advance(0.2);
  EXPECT_FALSE(pulsing());
  EXPECT_TRUE(layer().presentationTransform().isIdentity());
}

TEST_F(HoverPulseTest, DisabledControlsNeverPulseAndDisablingCancels) {
  button->setEnabled(false);
  button->mouseEntered();
  EXPECT_FALSE(pulsing());
  button->setEnabled(true);
  button->mouseEntered();
  ASSERT_TRUE(pulsing());
  button->setEnabled(false);
  EXPECT_FALSE(pulsing());
  // Removing the animation alone would leave the button enlarged at 1.04, so the transform has to
  // be reset too.
  EXPECT_TRUE(layer().transform().isIdentity());
}

TEST_F(HoverPulseTest, HidingOrLeavingTheWindowCancels) {
  button->mouseEntered();
  button->hide();
  EXPECT_FALSE(pulsing());
  button->show();
  // Showing the button again does not restart the pulse by itself in this test; the pointer has to
  // enter once more.
  button->mouseEntered();
  ASSERT_TRUE(pulsing());
  button->setParent(nullptr);
  EXPECT_FALSE(pulsing());
  // Taking the button out of the window also ended the window's ownership, so the test has to
  // delete it.
  delete button;
  button = nullptr;
}

TEST_F(HoverPulseTest, ReducedMotionStopsEveryPulseAndStartsNone) {
  QWidget otherWindow;
  auto* other = new SidebarChoiceButton(&otherWindow);
  other->setAnimatesOnHover(true);
  other->setRepeatsHoverPulse(true);
  otherWindow.show();
  button->mouseEntered();
  other->mouseEntered();

  // Turning reduced motion off cancels nothing.
  environment.setReducedMotion(false);
  EXPECT_TRUE(pulsing());
  // The change of setting must reach controls in both windows, with no event sent to either of
  // them.
  environment.setReducedMotion(true);
  EXPECT_FALSE(pulsing());
  EXPECT_EQ(ControlLayer::of(*other)->animation(key), nullptr);

  // Under reduced motion entering changes nothing; leaving resets at once.
  button->mouseEntered();
  EXPECT_FALSE(pulsing());
  // Entering set no transform under reduced motion, so one is put in by hand to give the exit
  // something to reset. The clock does not advance before the check, so the reset has to be
  // immediate.
  layer().setTransform(EditorHoverAnimation::scaleTransform(*button, 1.04));
  button->mouseExited();
  EXPECT_FALSE(pulsing());
  EXPECT_TRUE(layer().presentationTransform().isIdentity());
}

TEST_F(HoverPulseTest, AWindowResigningKeyCancelsOnlyItsOwnControls) {
  QWidget otherWindow;
  auto* other = new SidebarChoiceButton(&otherWindow);
  other->setRepeatsHoverPulse(true);
  // Asking for a repeating pulse also turns the hover animation on, which is why this test does
  // not set it separately.
  EXPECT_TRUE(other->animatesOnHover());
  otherWindow.show();
  button->mouseEntered();
  other->mouseEntered();
  // The two buttons pulse in different windows, and only the one inside the window named here may
  // stop. The application-wide notice below then stops the other.
  ControlNotifications::shared().postWindowDidResignKey(&otherWindow);
  EXPECT_TRUE(pulsing());
  EXPECT_EQ(ControlLayer::of(*other)->animation(key), nullptr);
  ControlNotifications::shared().postApplicationDidResignActive();
  EXPECT_FALSE(pulsing());
}

TEST_F(HoverPulseTest, ControlsWithoutALayerIgnoreThePulse) {
  auto* plain = new SidebarChoiceButton(&window);
  EXPECT_EQ(ControlLayer::of(*plain), nullptr);
  EditorHoverAnimation::begin(*plain, false);
  EditorHoverAnimation::end(*plain);
  EditorHoverAnimation::cancel(*plain);
  EXPECT_EQ(ControlLayer::of(*plain), nullptr);
  // Running the pulse calls on a control without a layer must not add a layer or a graphics effect
  // as a side effect.
  EXPECT_EQ(plain->graphicsEffect(), nullptr);
}

TEST_F(HoverPulseTest, SwitchingThePulseOffCancelsIt) {
  button->mouseEntered();
  button->setAnimatesOnHover(false);
  EXPECT_FALSE(pulsing());
  // The lifecycle object outlives the switch, even though its pulse has been cancelled.
  EXPECT_NE(button->hoverLifecycle(), nullptr);
}

TEST_F(HoverPulseTest, ButtonCursorFollowsTheEnabledFlag) {
  auto cursorAtCentre = [&] { return button->cursorRects().cursorAt(QPointF(40, 28)); };
  EXPECT_EQ(cursorAtCentre(), Qt::PointingHandCursor);
  button->setEnabled(false);
  EXPECT_EQ(cursorAtCentre(), Qt::ArrowCursor);
  button->setEnabled(true);
  EXPECT_EQ(cursorAtCentre(), Qt::PointingHandCursor);
  // The button is 80 wide, so x = 90 is outside. The answer there is no cursor at all, unlike the
  // arrow inside a disabled button.
  EXPECT_EQ(button->cursorRects().cursorAt(QPointF(90, 28)), std::nullopt);
}

TEST_F(HoverPulseTest, PopUpButtonsTrackOnlyWhilePulsing) {
  auto* popup = new HandCursorPopUpButton(&window);
  popup->updateTrackingAreas();
  EXPECT_FALSE(popup->hoverTrackingArea());
  // The tracking area must appear from this call alone, without another updateTrackingAreas().
  popup->setRepeatsHoverPulse(true);
  ASSERT_TRUE(popup->hoverTrackingArea());
  EXPECT_EQ(popup->hoverTrackingArea()->options, 0x221u);
  popup->mouseEntered();
  EXPECT_NE(ControlLayer::of(*popup)->animation(key), nullptr);
  popup->setEnabled(false);
  EXPECT_EQ(ControlLayer::of(*popup)->animation(key), nullptr);
}

// One segmented control and the hand rectangles expected of it. Disabled segments have no entry in
// the list, so it can be shorter than the widths.
struct SegmentCase {
  std::vector<double> widths;
  std::vector<bool> enabled;
  bool controlEnabled;
  // Expected hand-cursor rectangles as (x, width).
  std::vector<std::pair<double, double>> hands;
};

TEST_F(HoverPulseTest, SegmentsGetHandRectanglesByTheirWidths) {
  // The control is 90 wide. Widths of 10, 20 and 30 add up to 60 and are stretched by 90 / 60 =
  // 1.5 to 15, 30 and 45. If all are zero the segments share equally, and -5 counts as zero. A
  // disabled middle segment leaves a gap from 30 to 60 without moving its neighbours.
  const SegmentCase cases[] = {
      {{0, 0, 0}, {true, true, true}, true, {{0, 30}, {30, 30}, {60, 30}}},
      {{10, 20, 30}, {true, true, true}, true, {{0, 15}, {15, 30}, {45, 45}}},
      {{0, 0, 0}, {true, false, true}, true, {{0, 30}, {60, 30}}},
      {{0, 0, 0}, {true, true, true}, false, {}},
      {{-5, 0}, {true, true}, true, {{0, 45}, {45, 45}}},
  };
  for (const SegmentCase& row : cases) {
    // Owned by the round, so each control is gone from the window before the next is made in the
    // same place.
    auto control = std::make_unique<HandCursorSegmentedControl>(&window);
    control->setGeometry(0, 100, 90, 24);
    control->setSegmentCount(static_cast<int>(row.widths.size()));
    for (std::size_t i = 0; i < row.widths.size(); ++i) {
      control->setWidth(static_cast<int>(i), row.widths[i]);
      control->setEnabledForSegment(static_cast<int>(i), row.enabled[i]);
    }
    control->setEnabled(row.controlEnabled);
    control->show();
    // Discards any rectangles worked out before the widths and enabled flags were set.
    control->cursorRects().invalidate();
    const auto& entries = control->cursorRects().entries();
    // Stops here on an empty list, where front() would be undefined.
    ASSERT_GE(entries.size(), 1u);
    EXPECT_EQ(entries.front().second, Qt::ArrowCursor);
    EXPECT_EQ(entries.front().first, QRectF(0, 0, 90, 24));
    // The first entry is the arrow over the whole control, so the hands start at index 1. A
    // disabled control keeps just that arrow.
    ASSERT_EQ(entries.size(), row.hands.size() + 1);
    for (std::size_t i = 0; i < row.hands.size(); ++i) {
      EXPECT_EQ(entries[i + 1].second, Qt::PointingHandCursor);
      EXPECT_NEAR(entries[i + 1].first.x(), row.hands[i].first, 1e-9);
      EXPECT_NEAR(entries[i + 1].first.width(), row.hands[i].second, 1e-9);
    }
  }
}

TEST_F(HoverPulseTest, SwitchShowsTheHandOnlyWhileEnabled) {
  auto* toggle = new HandCursorSwitch(&window);
  toggle->setGeometry(100, 10, 38, 22);
  toggle->show();
  EXPECT_EQ(toggle->cursorRects().cursorAt(QPointF(10, 10)), Qt::PointingHandCursor);
  toggle->setEnabled(false);
  // A disabled switch still answers with an arrow, whereas a disabled slider offers no cursor.
  EXPECT_EQ(toggle->cursorRects().cursorAt(QPointF(10, 10)), Qt::ArrowCursor);
}

}  // namespace
}  // namespace quillmark
