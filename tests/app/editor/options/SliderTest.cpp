/*
 * Drives the option sliders with synthetic mouse, key and accessibility input and checks the
 * value, the geometry and the notifications that result. The tests configure a slider first and
 * attach a Recorder afterwards, so the recorded string holds just what the input caused. Notched
 * sliders map input to one of a few notch values, while plain ones move along the range and can be
 * held to tick marks. The last tests cover the subclasses whose stepping, spoken value or notch
 * layout differs.
 */
#include "app/editor/options/MagnitudeSlider.h"
#include "app/editor/options/OptionSliders.h"
#include "platform/appearance/SystemColors.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace quillmark {
namespace {

// What a slider told its owner, in order: "T"/"F" for the tracking bracket,
// "A" for each action.
struct Recorder {
  std::string events;
  // The callbacks keep this recorder's address, so it has to outlive the last event its slider
  // sends. The tests that destroy a slider in mid-drag therefore reset it while the recorder is
  // still in scope.
  void attach(MagnitudeSlider& slider) {
    slider.onTracking = [this](bool on) { events += on ? 'T' : 'F'; };
    QObject::connect(&slider, &MagnitudeSlider::triggered, [this] { events += 'A'; });
  }
};

// Inside a window of its own, so the slider keeps exactly its size.
std::unique_ptr<MagnitudeSlider> notched(double min, double max, double value, int count = 5,
                                         std::optional<double> resolution = 1) {
  // One host window is created on the first call and shared by later ones. The slider is its child
  // but belongs to the returned pointer; deleting a child widget takes it out of its parent, so it
  // is not deleted twice.
  static QWidget* window = [] {
    auto* host = new QWidget();
    host->resize(400, 100);
    host->show();
    return host;
  }();
  auto slider = std::make_unique<MagnitudeSlider>(window);
  slider->setRange(min, max);
  slider->setValue(value);
  slider->configureNotches(SystemColors::controlAccent(), count, resolution);
  // The size hint depends on the notch count, so the resize has to follow configureNotches.
  slider->resize(slider->sizeHint());
  slider->show();
  return slider;
}

TEST(MagnitudeSlider, NotchCountIsAtLeastFourAndResolutionMustBePositive) {
  struct Case {
    int count;
    std::optional<double> resolution;
    int notches;
    bool rounds;
  };
  const double infinity = std::numeric_limits<double>::infinity();
  // Counts 2 and 0 are raised to 4. A resolution of zero, a negative or infinite one, or none at
  // all leaves the slider without rounding.
  for (const Case& c : std::vector<Case>{{2, 1, 4, true},
                                         {5, 1, 5, true},
                                         {0, 1, 4, true},
                                         {5, 0, 5, false},
                                         {5, -1, 5, false},
                                         {5, infinity, 5, false},
                                         {5, std::nullopt, 5, false}}) {
    auto slider = notched(15, 100, 15, c.count, c.resolution);
    EXPECT_EQ(slider->notchCount(), c.notches);
    EXPECT_EQ(slider->valueResolution().has_value(), c.rounds);
    if (c.notches == 5) {
      // Five notches over 15 to 100 lie 85 / 4 = 21.25 apart, so notch 1 is 36.25, or 36 when
      // rounded to whole numbers.
      EXPECT_EQ(slider->notchValue(1), c.rounds ? 36 : 36.25);
    }
  }
}

TEST(MagnitudeSlider, NotchValuesGeometryAndCurrentNotch) {
  auto slider = notched(15, 100, 15);
  // Before rounding these are 15, 36.25, 57.5, 78.75 and 100; the half at 57.5 goes up to 58.
  const std::vector<double> expected{15, 36, 58, 79, 100};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(slider->notchValue(i), expected[std::size_t(i)]) << i;
  // Width 10n + 16 + 4(n − 1); the row of notches is centred: (82 − 66) / 2 = 8.
  EXPECT_EQ(slider->sizeHint(), QSize(82, 22));
  // Notch i starts at 8 + 14i, a 10 wide notch and a gap of 4, so notch 4 starts at 64.
  // Vertically, (22 − 10) / 2 = 6.
  EXPECT_EQ(slider->notchRect(0), QRectF(8, 6, 10, 10));
  EXPECT_EQ(slider->notchRect(4), QRectF(64, 6, 10, 10));
  // Notch 0 covers x from 8 to 18 and notch 1 begins at 22, so 15 is a hit and 20 is not.
  EXPECT_EQ(slider->notchIndex(QPointF(15, 11)), 0);
  EXPECT_EQ(slider->notchIndex(QPointF(20, 11)), std::nullopt);  // the gap
  // Halfway between 36 and 58 is the lower notch.
  slider->setValue(47);
  EXPECT_EQ(slider->currentNotch(), 1);
  // Now 58 is 10.5 away and 36 is 11.5 away, so the upper notch wins.
  slider->setValue(47.5);
  EXPECT_EQ(slider->currentNotch(), 2);
  // A disabled slider reports no notch under the same point that hit notch 0 above.
  slider->setEnabled(false);
  EXPECT_EQ(slider->notchIndex(QPointF(15, 11)), std::nullopt);
  // Explicit notch values count only while they match the notch count.
  slider->setEnabled(true);
  slider->setNotchValues(std::vector<double>{15, 20, 30, 40, 100});
  EXPECT_EQ(slider->notchValue(1), 20);
  // Two values cannot serve five notches, so the evenly spaced values return and notch 1 is 36
  // again.
  slider->setNotchValues(std::vector<double>{15, 20});
  EXPECT_EQ(slider->notchValue(1), 36);
}

TEST(MagnitudeSlider, PointerBracketsOnlyPressesThatChangeTheValue) {
  struct Case {
    const char* name;
    std::vector<int> dragXs;  // after a press at the first x
    std::string events;
    double value;
  };
  // The bracket opens with the first change of value, not with the press: a drag that starts on
  // the current notch at x = 15 sends nothing until it reaches another one. Moves within the same
  // notch add no action. Past the last notch the value stays at 100, so x = 80, 120 and 200 give a
  // single "A" between them.
  for (const Case& c : std::vector<Case>{
           {"click on a notch", {45}, "TAF", 58},
           {"click on the current notch", {15}, "", 15},
           {"click between notches, then drag", {22, 30, 73}, "TAAF", 100},
           {"drag across three notches", {15, 30, 45, 59}, "TAAAF", 79},
           {"drag past the last notch", {59, 80, 120, 200}, "TAAF", 100},
       }) {
    auto slider = notched(15, 100, 15);
    Recorder recorder;
    recorder.attach(*slider);
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(c.dragXs.front(), 11));
    for (std::size_t i = 1; i < c.dragXs.size(); ++i) {
      // The move is built by hand with y = 40, below the 22 high slider, to show that a drag goes
      // on when the pointer leaves the row. The global position stays at the slider's origin, so
      // the expected notches can come only from the local x.
      QMouseEvent move(QEvent::MouseMove, QPointF(c.dragXs[i], 40), slider->mapToGlobal(QPointF()),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(slider.get(), &move);
    }
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(c.dragXs.back(), 11));
    EXPECT_EQ(recorder.events, c.events) << c.name;
    EXPECT_EQ(slider->value(), c.value) << c.name;
  }
}

TEST(MagnitudeSlider, ADragEndedByHidingOrDestroyingClosesItsBracketOnce) {
  for (const bool destroy : {false, true}) {
    auto slider = notched(15, 100, 15);
    Recorder recorder;
    recorder.attach(*slider);
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(45, 11));
    if (destroy) {
      // Destroying the slider has to send the closing "F" itself, since no release will arrive.
      slider.reset();
    } else {
      slider->hide();
      // Hiding has already closed the bracket, so this late release must not add a second "F".
      QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(45, 11));
    }
    EXPECT_EQ(recorder.events, "TAF") << destroy;
  }
  // Plain mode: the press itself opens the bracket.
  for (const bool destroy : {false, true}) {
    auto slider = std::make_unique<ToolOptionSlider>();
    slider->setRange(0, 100);
    slider->resize(200, 32);
    slider->show();
    Recorder recorder;
    recorder.attach(*slider);
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(100, 16));
    if (destroy) {
      slider.reset();
    } else {
      slider->hide();
      QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(100, 16));
      // No value follows the pointer once the drag has ended.
      const double value = slider->value();
      QTest::mouseMove(slider.get(), QPoint(190, 16));
      EXPECT_EQ(slider->value(), value);
    }
    EXPECT_EQ(recorder.events, "TAF") << destroy;
  }
}

TEST(MagnitudeSlider, PlainPressesAreBracketedAndSetValueSendsNothing) {
  ToolOptionSlider slider;
  slider.setRange(0, 100);
  slider.resize(200, 32);
  slider.show();
  Recorder recorder;
  recorder.attach(slider);
  slider.setValue(40);
  EXPECT_EQ(recorder.events, "");
  // A press on the knob's spot changes nothing and is still bracketed.
  const double knobX = slider.cell()->knobRect(QRectF(slider.rect()), slider).center().x();
  QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(int(std::lround(knobX)), 16));
  // Only the ends are compared: rounding the knob's centre to a whole pixel may shift the value a
  // little and put an action between them.
  EXPECT_EQ(recorder.events.front(), 'T');
  EXPECT_EQ(recorder.events.back(), 'F');
  recorder.events.clear();
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(20, 16));
  QTest::mouseMove(&slider, QPoint(150, 16));
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(150, 16));
  EXPECT_EQ(recorder.events, "TAAF");
}

TEST(MagnitudeSlider, KeysStepNotchesAndPlainValues) {
  struct Case {
    Qt::Key key;
    double from;
    double notched;  // 15...100, five notches
    double plain;    // 0...100, a twentieth a step
  };
  // A notched slider steps from the notch nearest its value: 50 is 8 away from 58 and 14 away from
  // 36, so Down goes to 36 and Right to 79. The plain one adds or subtracts 100 / 20 = 5.
  for (const Case& c : std::vector<Case>{{Qt::Key_Home, 58, 15, 0},
                                         {Qt::Key_End, 58, 100, 100},
                                         {Qt::Key_Right, 58, 79, 63},
                                         {Qt::Key_Up, 58, 79, 63},
                                         {Qt::Key_Left, 58, 36, 53},
                                         // 50 is nearest the notch at 58.
                                         {Qt::Key_Down, 50, 36, 45},
                                         {Qt::Key_Right, 50, 79, 55},
                                         {Qt::Key_Right, 100, 100, 100}}) {
    auto slider = notched(15, 100, c.from);
    QTest::keyClick(slider.get(), c.key);
    EXPECT_EQ(slider->value(), c.notched) << c.key << " from " << c.from;
    ToolOptionSlider plain;
    plain.setRange(0, 100);
    plain.setValue(c.from);
    Recorder recorder;
    recorder.attach(plain);
    QTest::keyClick(&plain, c.key);
    EXPECT_EQ(plain.value(), c.plain) << c.key << " from " << c.from;
    // A key press sends one action without a bracket, and nothing when the value is already at the
    // end.
    EXPECT_EQ(recorder.events, plain.value() != c.from ? "A" : "") << c.key;
  }
  // Held to tick marks, keys and drags land on ticks.
  ToolOptionSlider ticks;
  ticks.setRange(0, 100);
  ticks.setNumberOfTickMarks(5);
  ticks.setAllowsTickMarkValuesOnly(true);
  // The ticks are 25 apart, so the key moves a whole tick instead of the usual 5.
  QTest::keyClick(&ticks, Qt::Key_Right);
  EXPECT_EQ(ticks.value(), 25);
  // 60 is 10 from 50 and 15 from 75; 63 is 13 from 50 and 12 from 75.
  EXPECT_EQ(ticks.closestTickMarkValue(60), 50);
  EXPECT_EQ(ticks.closestTickMarkValue(63), 75);
}

TEST(MagnitudeSlider, AccessibilityReadsNotchesAndStepsThem) {
  auto slider = notched(15, 100, 58);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider.get());
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Slider);
  EXPECT_EQ(accessible->text(QAccessible::Value), "3 of 5");
  QAccessibleValueInterface* value = accessible->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->minimumValue().toDouble(), 15);
  EXPECT_EQ(value->maximumValue().toDouble(), 100);
  // A value set through accessibility snaps to the nearest notch, here from 80 to 79.
  value->setCurrentValue(80);
  EXPECT_EQ(slider->value(), 79);
  accessible->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(slider->value(), 100);
  EXPECT_EQ(accessible->text(QAccessible::Value), "5 of 5");
  EXPECT_TRUE(slider->accessibilityPerformDecrement());
  // NaN is ignored, so the value stays at the 79 that the decrement reached.
  value->setCurrentValue(std::nan(""));
  EXPECT_EQ(slider->value(), 79);
  slider->setEnabled(false);
  EXPECT_FALSE(slider->accessibilityPerformIncrement());
  EXPECT_FALSE(slider->setAccessibilityValue(15));
  EXPECT_EQ(slider->value(), 79);
}

TEST(OptionSliders, RelativeSizeReadsAsPercentOfOriginal) {
  ToolOptionSlider slider;
  slider.setRange(-100, 100);
  slider.setRelativeShapeSize(true);
  // The texts fit 100 · 2^(value / 50): 25 gives 2^0.5, or 141%, and −50 gives half the size.
  for (const auto& [value, text] :
       std::vector<std::pair<double, QString>>{{0, "100% of original size"},
                                               {-50, "50% of original size"},
                                               {25, "141% of original size"},
                                               {50, "200% of original size"}}) {
    slider.setValue(value);
    EXPECT_EQ(slider.accessibilityValueDescription(), text) << value;
  }
}

TEST(OptionSliders, SteppedGeometrySliderMovesInTens) {
  struct Case {
    double min, max, from;
    Qt::Key key;
    double to;
    bool action;
  };
  // The start is first rounded to a ten: 34 counts as 30, so Right gives 40 and Left gives 20. The
  // ends are rounded too but stay inside the range: a minimum of 5 becomes 10, while a maximum of
  // 95 stays 95.
  for (const Case& c : std::vector<Case>{{0, 100, 34, Qt::Key_Right, 40, true},
                                         {0, 100, 34, Qt::Key_Left, 20, true},
                                         {0, 100, 100, Qt::Key_Right, 100, false},
                                         {5, 100, 50, Qt::Key_Home, 10, true},
                                         {0, 95, 50, Qt::Key_End, 95, true}}) {
    SteppedGeometrySlider slider;
    slider.setRange(c.min, c.max);
    slider.setValue(c.from);
    Recorder recorder;
    recorder.attach(slider);
    QTest::keyClick(&slider, c.key);
    EXPECT_EQ(slider.value(), c.to) << c.from << " key " << c.key;
    EXPECT_EQ(recorder.events, c.action ? "A" : "") << c.from;  // never a bracket
  }
  SteppedGeometrySlider top;
  top.setRange(0, 100);
  top.setValue(100);
  // At the maximum the increment still reports success although the value cannot rise; NaN and a
  // disabled slider are what return false.
  EXPECT_TRUE(top.accessibilityPerformIncrement());
  EXPECT_TRUE(top.setAccessibilityValue(44));
  EXPECT_EQ(top.value(), 40);
  EXPECT_FALSE(top.stepValue(std::nan("")));
  top.setEnabled(false);
  EXPECT_FALSE(top.accessibilityPerformIncrement());
}

TEST(OptionSliders, SpotlightCellsSpanTheWidth) {
  SpotlightIntensitySlider slider;
  slider.setRange(15, 100);
  slider.configureNotches(SystemColors::controlAccent(), 5, 1);
  EXPECT_EQ(slider.sizeHint(), QSize(240, 44));
  slider.resize(240, 44);
  // Five cells of 40 with gaps of 10 fill the width: 5 · 40 + 4 · 10 = 240. Cell 2 covers 100 to
  // 140, so x = 120 falls inside it.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(slider.notchRect(i), QRectF(50.0 * i, 2, 40, 40)) << i;
  EXPECT_EQ(slider.notchIndex(QPointF(120, 22)), 2);
}

}  // namespace
}  // namespace quillmark
