/*
 * Drives the tool options panel with hand-made annotations, working its controls by numeric tag
 * and comparing both the style changes it reports and the state its controls then show. The
 * typical path is to configure the view through the fixture, set a slider or click a button, call
 * the view's handler where the control does not do so itself, and read the attached log. Because
 * that log lives as long as the test, loops empty it before the next case. Some tests replace the
 * panel's rows through rowsOverride, which has to be set before the view is configured. The icon
 * and font picker tests use no panel: they render images, or build a picker after the bundled
 * fonts are registered.
 */
#include "tests/app/editor/options/OptionsTestSupport.h"

#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/InspectorSegmentedControl.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/ArrowOptionIcons.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/ToolOptionBannerButton.h"
#include "app/editor/options/ToolOptionPopup.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/AnnotationColorPreset.h"
#include "app/model/AnnotationShadow.h"
#include "app/model/ArrowAppearance.h"
#include "app/model/PresetChangeLists.h"
#include "app/model/TextAlignment.h"
#include "app/model/TextLayout.h"
#include "platform/appearance/SystemColors.h"
#include "platform/text/FontRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quillmark {
namespace {

using test::EditorLog;

using test::tagged;

class OptionsFixture : public ::testing::Test {
 protected:
  // The log is attached once, before a test configures the view, so it covers the whole test. A
  // test that assigns a new log over this one has to attach it again.
  OptionsFixture() {
    view.resize(300, 900);
    log.attach(view);
  }
  // Configures the view for one annotation; it does not make the widget visible, which is why the
  // menu tests also call view.show(). With `selected` true it passes a fresh random id, so
  // repeated calls look like different selections. With false the tool has no selected annotation,
  // and controls such as the arrow's size and rotation sliders are disabled.
  void show(Tool tool, const Annotation& annotation, bool selected = true, bool dim = true) {
    view.configure(tool, annotation, dim, selected ? std::optional<Uuid>(Uuid::random())
                                                   : std::nullopt,
                   Size{1600, 900}, 2);
  }
  // Members are constructed in this order and destroyed in reverse, so the environment exists
  // before the view is built and outlives it. Keep it first.
  test::OptionsEnvironment environment;
  EditorToolOptionsView view;
  EditorLog log;
};

// --- Angle and shadow --------------------------------------------------------

TEST_F(OptionsFixture, AngleButtonsFollowTheRotationAndAClickOnTheCurrentOneSendsNothing) {
  Annotation text(Tool::text, {10, 10}, {200, 60});
  // A rotation that has a button of its own, so exactly one of the five angle buttons should start
  // checked.
  text.textRotation = -7;
  view.rowsOverride = [](EditorToolOptionsView& options) { options.addAngleRow(); };
  show(Tool::text, text);
  for (const int angle : {0, -15, -7, 7, 15}) {
    // An angle button's tag is 500 plus its angle: -15 gives 485, -7 gives 493, 0 gives 500 and 15
    // gives 515. The literal tags further down follow the same sum.
    auto* button = tagged<QAbstractButton>(view, angle + 500);
    ASSERT_NE(button, nullptr) << angle;
    EXPECT_EQ(button->isChecked(), angle == -7) << angle;
    EXPECT_EQ(accessibilityValue(*button),
              angle == -7 ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
  }
  // 493 is the button for -7, which is already on. A plain checkable button would toggle off here;
  // this one has to stay checked and report nothing.
  tagged<QAbstractButton>(view, 493)->click();
  EXPECT_TRUE(log.changes.empty());
  EXPECT_TRUE(tagged<QAbstractButton>(view, 493)->isChecked());

  // Another angle: one change, and the buttons follow without a rebuild.
  const int rebuilds = view.rebuildCount();
  // The rebuild count is read before this click, so the equality below proves that the existing
  // buttons were updated in place. Both the new button and the old one are checked, since turning
  // one on must also turn the other off.
  tagged<QAbstractButton>(view, 515)->click();
  ASSERT_EQ(log.changes.size(), 1u);
  EXPECT_EQ(log.changes[0].second, ToolStyleChange::textRotation(15));
  EXPECT_EQ(view.rebuildCount(), rebuilds);
  EXPECT_TRUE(tagged<QAbstractButton>(view, 515)->isChecked());
  EXPECT_FALSE(tagged<QAbstractButton>(view, 493)->isChecked());
}

TEST_F(OptionsFixture, UprightButtonOfARotatedCounterSendsZero) {
  Annotation counter(Tool::counter, {50, 50}, {50, 50});
  // No rowsOverride here: the counter's own rows already contain the angle buttons, with the same
  // tags as the text tool's.
  counter.counterRotation = 15;
  show(Tool::counter, counter);
  EXPECT_TRUE(tagged<QAbstractButton>(view, 515)->isChecked());
  tagged<QAbstractButton>(view, 500)->click();
  ASSERT_EQ(log.changes.size(), 1u);
  // Going upright is sent as an explicit rotation of 0 and not as a missing value.
  EXPECT_EQ(log.changes[0].second, ToolStyleChange::counterRotation(0));
  EXPECT_TRUE(tagged<QAbstractButton>(view, 500)->isChecked());
  EXPECT_FALSE(tagged<QAbstractButton>(view, 515)->isChecked());
}

TEST_F(OptionsFixture, ShadowSliderExpandsIntoAWholeShadowPerTool) {
  // Expected intensity is the slider's share of a maximum that depends on the tool. In these cases
  // the maximum is 15 for text (40 gives 6), 9 for rectangle and counter (50 gives 4.5, 100 gives
  // 9) and 3 for arrows (50 gives 1.5). Extent is 1, 2 or 3 by tool. Elevation is none at 0 and
  // floating above it, except that the cartoon arrow gets sticker.
  struct Case {
    Tool tool;
    ArrowPreset preset;
    double value;
    ShadowElevation elevation;
    double intensity;
    double extent;
  };
  const std::vector<Case> cases{
      {Tool::text, ArrowPreset::basic, 40, ShadowElevation::floating, 6, 1},
      {Tool::text, ArrowPreset::basic, 0, ShadowElevation::none, 0, 1},
      {Tool::rectangle, ArrowPreset::basic, 50, ShadowElevation::floating, 4.5, 2},
      {Tool::counter, ArrowPreset::basic, 100, ShadowElevation::floating, 9, 3},
      {Tool::arrow, ArrowPreset::cartoon, 100, ShadowElevation::sticker, 3, 1},
      {Tool::arrow, ArrowPreset::basic, 50, ShadowElevation::floating, 1.5, 1},
  };
  for (const Case& c : cases) {
    Annotation a(c.tool, {10, 10}, {200, 90});
    a.apply(appearance(c.preset));
    // The stored shadow has an elevation that no case expects, plus distinctive blur, distance,
    // opacity and tint. The checks can thus tell what the slider replaced from what it carried
    // over.
    AnnotationShadow stored;
    stored.elevation = ShadowElevation::custom;
    stored.blur = 20;
    stored.distance = 7;
    stored.opacity = 0.3;
    stored.tint = Ink{0.2, 0.4, 0.6, 1};
    a.shadow = stored;
    view.rowsOverride = [](EditorToolOptionsView& options) { options.addShadowIntensityRow(); };
    show(c.tool, a);
    // The log outlives the pass through the loop, so it is emptied for the exact count below to
    // concern this case alone.
    log.changes.clear();
    auto* slider = tagged<MagnitudeSlider>(view, 4502);
    ASSERT_NE(slider, nullptr);
    slider->setValue(c.value);
    // The handler is called by hand after setValue. The check for exactly one change also fails if
    // setting the value reported a change of its own.
    view.shadowIntensityChanged(*slider);
    ASSERT_EQ(log.changes.size(), 1u);
    const auto& sent = log.changes[0].second.valueAs<std::optional<AnnotationShadow>>();
    // Dereferencing an empty optional is undefined, so the test stops here if the change carries
    // no shadow.
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->elevation, c.elevation) << int(c.tool) << " " << c.value;
    // No case expects -1, so an intensity or extent that was left out shows up as a mismatch.
    EXPECT_DOUBLE_EQ(sent->intensity.value_or(-1), c.intensity) << int(c.tool) << " " << c.value;
    EXPECT_DOUBLE_EQ(sent->extent.value_or(-1), c.extent) << int(c.tool) << " " << c.value;
    // Blur, distance, opacity and tint are the stored shadow's.
    EXPECT_EQ(sent->blur, 20);
    EXPECT_EQ(sent->distance, 7);
    EXPECT_EQ(sent->opacity, 0.3);
    EXPECT_EQ(sent->tint, (Ink{0.2, 0.4, 0.6, 1}));
  }
}

// --- Counter -----------------------------------------------------------------

TEST_F(OptionsFixture, CounterSwatchesShowTheExactColoursAndSendPerRole) {
  Annotation counter(Tool::counter, {50, 50}, {50, 50});
  show(Tool::counter, counter);
  // Defaults: white fill, magenta number and border.
  EXPECT_TRUE(tagged<QAbstractButton>(view, 1006)->isChecked());
  // Three groups of swatches share one layout, with tags starting at 1000 for the fill, 1020 for
  // the number and 1040 for the border. 1006 is the white fill, while 1026 and 1046 are magenta in
  // the other two groups.
  EXPECT_TRUE(tagged<QAbstractButton>(view, 1026)->isChecked());
  EXPECT_TRUE(tagged<QAbstractButton>(view, 1046)->isChecked());
  EXPECT_FALSE(tagged<QAbstractButton>(view, 1000)->isChecked());

  // One click per role: the same kind of swatch has to produce a different change depending on the
  // group it sits in, such as `foreground` for 1023 and `counterBorder` for 1040.
  struct Case {
    int tag;
    ToolStyleChange sent;
  };
  const std::vector<Case> cases{
      {1000, ToolStyleChange::color(Ink::clear)},
      {1023, ToolStyleChange::foreground(ink(AnnotationColorPreset::green))},
      {1040, ToolStyleChange::counterBorder(ink(AnnotationColorPreset::blue))},
  };
  // The view is not configured again between clicks. Each swatch can read as selected only if the
  // view applied the change it had just sent to its own displayed annotation.
  for (const Case& c : cases) {
    log.changes.clear();
    tagged<QAbstractButton>(view, c.tag)->click();
    ASSERT_EQ(log.changes.size(), 1u) << c.tag;
    EXPECT_EQ(log.changes[0].second, c.sent) << c.tag;
    EXPECT_TRUE(tagged<QAbstractButton>(view, c.tag)->isChecked()) << c.tag;
    EXPECT_EQ(accessibilityValue(*tagged<QAbstractButton>(view, c.tag)),
              QStringLiteral("Selected"));
  }
  // A colour near but not equal to a choice leaves every fill swatch off.
  view.applyStyleChange(ToolStyleChange::color(Ink{1, 1, 0.999, 1}));
  // The colour applied above differs from white by 0.001 in blue. A tolerant or nearest-colour
  // match would leave 1006 on, so this loop pins exact comparison.
  for (int tag = 1000; tag <= 1006; ++tag) {
    EXPECT_FALSE(tagged<QAbstractButton>(view, tag)->isChecked()) << tag;
  }
}

TEST_F(OptionsFixture, CounterTreatmentIsOneBracketWithItsSchemeAndRebuildsKeepingTheDimFlag) {
  Annotation counter(Tool::counter, {50, 50}, {50, 50});
  // The dim flag is passed as false, the opposite of the fixture's default, so that a rebuild
  // which lost it would be noticed below.
  show(Tool::counter, counter, true, /*dim=*/false);
  const int rebuilds = view.rebuildCount();
  tagged<QAbstractButton>(view, 1303)->click();
  // "TF" is tracking switched on once and off once. The five changes therefore form a single
  // bracket and not five separate ones.
  EXPECT_EQ(log.tracking, "TF");
  std::vector<ToolStyleChange> sent;
  for (const auto& [tool, change] : log.changes) sent.push_back(change);
  // Order matters here: the treatment comes first, then the fill, number, border and border width
  // that belong to it. The vectors are compared element by element, so a swapped pair fails.
  const std::vector<ToolStyleChange> expected{
      ToolStyleChange::counterTreatment(CounterTreatment::outlineSquare),
      ToolStyleChange::color(Ink::clear), ToolStyleChange::foreground(Ink::systemBlue),
      ToolStyleChange::counterBorder(Ink::systemBlue), ToolStyleChange::counterBorderWidth(1)};
  EXPECT_EQ(sent, expected);
  // Five changes, but one rebuild.
  EXPECT_EQ(view.rebuildCount(), rebuilds + 1);
  EXPECT_FALSE(view.displayedDimBackground());
  // Runs the events posted so far before looking at the panel again. The buttons are then fetched
  // anew by tag, because a rebuild can replace the widgets that earlier lookups returned.
  QApplication::processEvents();
  EXPECT_TRUE(tagged<QAbstractButton>(view, 1303)->isChecked());
  // 1000 is the clear fill, which is on because the outline treatment's scheme sent a clear
  // colour.
  EXPECT_TRUE(tagged<QAbstractButton>(view, 1000)->isChecked());
}

TEST_F(OptionsFixture, CounterSizeIsInPercentAndBorderWidthInPoints) {
  Annotation counter(Tool::counter, {50, 50}, {50, 50});
  // Two different values, so that a mix-up of the size and border sliders cannot pass.
  counter.counterSizePercent = 12;
  counter.counterBorderWidth = 7;
  show(Tool::counter, counter);
  auto* size = tagged<MagnitudeSlider>(view, 1);
  auto* border = tagged<MagnitudeSlider>(view, 2);
  ASSERT_TRUE(size && border);
  EXPECT_EQ(size->value(), 12);
  EXPECT_EQ(border->value(), 7);
  EXPECT_EQ(border->maximum(), 24);
  border->setValue(9);
  // Both sliders go through the same handler, which has to tell them apart by the slider it is
  // given. The log is not emptied between the two, so back() picks the newest change.
  view.sliderChanged(*border);
  EXPECT_EQ(log.changes.back().second, ToolStyleChange::counterBorderWidth(9));
  size->setValue(14);
  view.sliderChanged(*size);
  EXPECT_EQ(log.changes.back().second, ToolStyleChange::counterScale(14));
}

TEST_F(OptionsFixture, CounterKeyCyclesTreatmentsWrappingFromPin) {
  Annotation counter(Tool::counter, {50, 50}, {50, 50});
  // Pin is the last treatment of the cycle, so the next step has to wrap to the filled circle.
  counter.counterTreatment = CounterTreatment::pin;
  show(Tool::counter, counter);
  view.cycleArrowPreset(Tool::counter);
  ASSERT_FALSE(log.changes.empty());
  // The first change is the treatment itself; changes may follow it inside the same tracking
  // bracket, so the total count is left open.
  EXPECT_EQ(log.changes[0].second,
            ToolStyleChange::counterTreatment(CounterTreatment::filledCircle));
  EXPECT_EQ(log.tracking, "TF");
}

// --- Arrow -------------------------------------------------------------------

Annotation arrowOfLength(double length, std::optional<double> original) {
  // The arrow is horizontal, so its length is simply the x distance: a length of 200 runs from
  // (100, 100) to (300, 100). `original` is stored as given, including 0, negative values and
  // nullopt, which the size tests depend on.
  Annotation arrow(Tool::arrow, {100, 100}, {100 + length, 100});
  arrow.arrowOriginalLength = original;
  return arrow;
}

TEST_F(OptionsFixture, ArrowSlidersShowTheDisplayedStyle) {
  // `value` is what the slider should read, which is not always the stored number. A hidden
  // stroke, a transparent border and a switched-off glow read 0 even though a width or amount is
  // stored. Shadow intensity is a share of 3, so 1.5 reads 50 and 8 stops at 100. For size,
  // doubling the original length reads 50 and halving it reads -50; without a positive original it
  // reads 0.
  struct Case {
    const char* name;
    std::function<void(Annotation&)> edit;
    int tag;
    double value;
  };
  const std::vector<Case> cases{
      {"stroke off", [](Annotation& a) { a.arrowStrokeVisible = false; a.arrowWidth = 20; }, 0, 0},
      {"stroke", [](Annotation& a) { a.arrowWidth = 20; }, 0, 20},
      {"transparent border", [](Annotation& a) { a.arrowBorder = Ink::clear; a.arrowBorderWidth = 9; }, 2, 0},
      {"glow off", [](Annotation& a) { a.arrowGlow = false; a.arrowGlowAmount = 0.4; }, 4031, 0},
      {"glow 0.4", [](Annotation& a) { a.arrowGlow = true; a.arrowGlowAmount = 0.4; }, 4031, 40},
      {"shadow 1.5",
       [](Annotation& a) {
         AnnotationShadow s;
         s.elevation = ShadowElevation::floating;
         s.intensity = 1.5;
         a.shadow = s;
       },
       4502, 50},
      {"shadow above 3",
       [](Annotation& a) {
         AnnotationShadow s;
         s.elevation = ShadowElevation::floating;
         s.intensity = 8;
         a.shadow = s;
       },
       4502, 100},
      {"twice the original", [](Annotation& a) { a = arrowOfLength(400, 200); }, 4042, 50},
      {"half the original", [](Annotation& a) { a = arrowOfLength(100, 200); }, 4042, -50},
      {"no original", [](Annotation& a) { a = arrowOfLength(100, std::nullopt); }, 4042, 0},
      {"original 0", [](Annotation& a) { a = arrowOfLength(100, 0.0); }, 4042, 0},
      {"original negative", [](Annotation& a) { a = arrowOfLength(100, -40.0); }, 4042, 0},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh arrow. The size cases replace it entirely, while the others
    // change a few fields of it.
    Annotation arrow = arrowOfLength(200, std::nullopt);
    c.edit(arrow);
    show(Tool::arrow, arrow);
    auto* slider = tagged<MagnitudeSlider>(view, c.tag);
    ASSERT_NE(slider, nullptr) << c.name;
    // A small tolerance, because readings such as 40 for a stored 0.4 go through floating-point
    // arithmetic.
    EXPECT_NEAR(slider->value(), c.value, 1e-9) << c.name;
  }
}

// The arrow's sliders are drawn by the platform's plain slider cell; the
// other tools keep the editor's own.
TEST_F(OptionsFixture, ArrowSlidersUseThePlainSliderCell) {
  show(Tool::arrow, arrowOfLength(200, std::nullopt));
  for (const int tag : {0, 2, 4031, 4502, 4042, 4043, 4020}) {
    auto* slider = tagged<MagnitudeSlider>(view, tag);
    ASSERT_NE(slider, nullptr) << tag;
    // This has to be checked first: dynamic_cast on a null cell also yields null, so a slider
    // without a cell would otherwise pass the next line.
    ASSERT_NE(slider->cell(), nullptr) << tag;
    EXPECT_EQ(dynamic_cast<EditorSliderCell*>(slider->cell()), nullptr) << tag;
  }
  Annotation shape(Tool::rectangle, Point{0, 0}, Point{80, 60});
  show(Tool::rectangle, shape);
  const QList<MagnitudeSlider*> others = view.findChildren<MagnitudeSlider*>();
  ASSERT_FALSE(others.isEmpty());
  // The counterpart to the loop above. It needs the non-empty check before it, since front() on an
  // empty list is invalid.
  EXPECT_NE(dynamic_cast<EditorSliderCell*>(others.front()->cell()), nullptr);
}

TEST_F(OptionsFixture, ArrowSectionsFollowPathAndHeads) {
  // `segment` is the ends control: 0 for one head, 1 for two, -1 for no head. `headItem` is the
  // pop-up's item tag, which describes the look alone: 0 filled, 1 open, 4 none. A double-open
  // arrow is therefore segment 1 with item 1, and a double-ended one is segment 1 with item 0.
  struct Case {
    ArrowPathStyle path;
    ArrowHeadStyle head;
    bool curvatureEnabled;
    int segment;
    int headItem;
    bool tailEnabled;
  };
  const std::vector<Case> cases{
      {ArrowPathStyle::standard, ArrowHeadStyle::filled, false, 0, 0, true},
      {ArrowPathStyle::curved, ArrowHeadStyle::doubleOpen, true, 1, 1, false},
      {ArrowPathStyle::angled, ArrowHeadStyle::none, true, -1, 4, true},
      {ArrowPathStyle::dashed, ArrowHeadStyle::doubleEnded, false, 1, 0, false},
  };
  for (const Case& c : cases) {
    Annotation arrow = arrowOfLength(200, std::nullopt);
    arrow.arrowPathStyle = c.path;
    arrow.arrowHead = c.head;
    // Configured without a selection, so the size and rotation sliders must be disabled whatever
    // the path and head are, while curvature and the tail buttons follow the case.
    show(Tool::arrow, arrow, false);
    const int path = int(c.path);
    EXPECT_EQ(tagged<MagnitudeSlider>(view, 4020)->isEnabled(), c.curvatureEnabled) << path;
    EXPECT_FALSE(tagged<MagnitudeSlider>(view, 4042)->isEnabled()) << path;
    EXPECT_FALSE(tagged<MagnitudeSlider>(view, 4043)->isEnabled()) << path;
    auto ends = descendantsOfType<InspectorSegmentedControl>(view.optionsRoot());
    // The ends control is found by its type and not by a tag, so the lookup is sound only while
    // the panel holds exactly one segmented control.
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]->selectedSegment(), c.segment) << path;
    EXPECT_EQ(tagged<ToolOptionPopup>(view, 20)->selectedTag(), c.headItem) << path;
    // The tail buttons are told apart by accessible name; a renamed label would leave one of these
    // null and stop the test at the ASSERT below.
    QAbstractButton* fade = nullptr;
    QAbstractButton* solid = nullptr;
    for (QAbstractButton* button : descendantsOfType<QAbstractButton>(view.optionsRoot())) {
      if (button->accessibleName() == QStringLiteral("Fade arrow tail")) fade = button;
      if (button->accessibleName() == QStringLiteral("Solid arrow tail")) solid = button;
    }
    ASSERT_TRUE(fade && solid);
    EXPECT_EQ(fade->isEnabled(), c.tailEnabled) << path;
    EXPECT_EQ(solid->isEnabled(), c.tailEnabled) << path;
    // No faded tail stored: "Solid" is on, enabled or not.
    EXPECT_TRUE(solid->isChecked()) << path;
    EXPECT_FALSE(fade->isChecked()) << path;
    // Path buttons are tagged 4010 plus the enum value, and exactly the one for the current path
    // may be checked.
    for (int raw = 0; raw < 4; ++raw) {
      EXPECT_EQ(tagged<QAbstractButton>(view, 4010 + raw)->isChecked(), raw == path);
    }
    // Each hint has to be there when its controls are disabled and absent when they are usable, so
    // the whole label list is scanned before the two flags are compared.
    bool bendHint = false;
    bool tailHint = false;
    for (QLabel* label : descendantsOfType<QLabel>(view.optionsRoot())) {
      bendHint |= label->text() == QStringLiteral("Choose Curved or Angled to adjust the bend.");
      tailHint |= label->text() == QStringLiteral("Double-ended arrows have no tail to fade.");
    }
    EXPECT_EQ(bendHint, !c.curvatureEnabled) << path;
    EXPECT_EQ(tailHint, !c.tailEnabled) << path;
  }
}

TEST_F(OptionsFixture, ArrowSliderActionsSendTheirListsUnderTheirNames) {
  // `edit` may be empty, in which case the plain arrow is used. A named action is expected as one
  // list together with its name, and an unnamed one as a single change.
  struct Case {
    const char* name;
    std::function<void(Annotation&)> edit;
    int tag;
    double value;
    std::vector<ToolStyleChange> sent;
    std::string actionName;  // empty: a single change
  };
  // Stroke 0 hides the stroke without sending a width, 2 is raised to 3 and 40.4 is rounded to 40.
  // Raising the border from 0 makes its colour opaque but keeps red, green and blue. Glow is sent
  // as a fraction, so 35 becomes 0.35. Size is a power of two, with 50 points to a doubling: +50
  // of 200 gives 400, and -100 gives a quarter, 50.
  const std::vector<Case> cases{
      {"stroke 0", nullptr, 0, 0, {ToolStyleChange::arrowStroke(false)}, "Adjust Arrow Stroke"},
      {"stroke 2", nullptr, 0, 2,
       {ToolStyleChange::arrowStroke(true), ToolStyleChange::width(3)}, "Adjust Arrow Stroke"},
      {"stroke 40", nullptr, 0, 40.4,
       {ToolStyleChange::arrowStroke(true), ToolStyleChange::width(40)}, "Adjust Arrow Stroke"},
      {"border up from transparent", [](Annotation& a) { a.arrowBorder = Ink{0.5, 0.2, 0.1, 0}; }, 2, 6,
       {ToolStyleChange::arrowBorder(Ink{0.5, 0.2, 0.1, 1}), ToolStyleChange::arrowBorderWidth(6)},
       "Adjust Arrow Border"},
      {"border to 0", [](Annotation& a) { a.arrowBorder = Ink{0.5, 0.2, 0.1, 0}; }, 2, 0,
       {ToolStyleChange::arrowBorder(Ink{0.5, 0.2, 0.1, 0}), ToolStyleChange::arrowBorderWidth(0)},
       "Adjust Arrow Border"},
      {"glow 35", nullptr, 4031, 35,
       {ToolStyleChange::arrowGlow(true), ToolStyleChange::arrowGlowAmount(0.35)},
       "Adjust Arrow Glow"},
      {"glow 0", nullptr, 4031, 0,
       {ToolStyleChange::arrowGlow(false), ToolStyleChange::arrowGlowAmount(0)},
       "Adjust Arrow Glow"},
      {"size +50 of 200", [](Annotation& a) { a = arrowOfLength(250, 200); }, 4042, 50,
       {ToolStyleChange::arrowLength(400)}, ""},
      {"size -100 of 200", [](Annotation& a) { a = arrowOfLength(250, 200); }, 4042, -100,
       {ToolStyleChange::arrowLength(50)}, ""},
      // A stored original that is not positive scales from the current length.
      {"size +50, original 0", [](Annotation& a) { a = arrowOfLength(120, 0.0); }, 4042, 50,
       {ToolStyleChange::arrowLength(240)}, ""},
      {"size +50, original -3", [](Annotation& a) { a = arrowOfLength(120, -3.0); }, 4042, 50,
       {ToolStyleChange::arrowLength(240)}, ""},
  };
  for (const Case& c : cases) {
    // The edit runs before the view is configured, so the panel is built from the finished
    // annotation.
    Annotation arrow = arrowOfLength(200, std::nullopt);
    if (c.edit) c.edit(arrow);
    show(Tool::arrow, arrow);
    // Assigning a new log empties the changes, the lists and the tracking record together;
    // clearing `changes` alone would leave the other two from the previous case. The log is then
    // attached again.
    log = EditorLog{};
    log.attach(view);
    auto* slider = tagged<MagnitudeSlider>(view, c.tag);
    ASSERT_NE(slider, nullptr) << c.name;
    slider->setValue(c.value);
    view.arrowInlineChanged(*slider);
    // Lists and single changes are recorded in different members of the log, so the expected
    // action name decides which one is read.
    if (c.actionName.empty()) {
      ASSERT_EQ(log.changes.size(), 1u) << c.name;
      EXPECT_EQ(log.changes[0].second, c.sent[0]) << c.name;
    } else {
      ASSERT_EQ(log.lists.size(), 1u) << c.name;
      EXPECT_EQ(log.lists[0].first, c.sent) << c.name;
      EXPECT_EQ(log.lists[0].second, c.actionName) << c.name;
      // A named list also arrives inside one tracking bracket.
      EXPECT_EQ(log.tracking, "TF") << c.name;
    }
  }
}

TEST_F(OptionsFixture, SizeAndRotationNeedASelectedArrow) {
  // The arrow has a usable original length, so the missing selection is the one thing that can
  // stop the size change below.
  show(Tool::arrow, arrowOfLength(200, 200), false);
  auto* size = tagged<MagnitudeSlider>(view, 4042);
  size->setEnabled(true);  // an event in flight after the selection went
  size->setValue(50);
  view.arrowInlineChanged(*size);
  // The handler has to check the selection itself; it cannot rely on the slider being disabled.
  EXPECT_TRUE(log.changes.empty());

  show(Tool::arrow, arrowOfLength(200, 200), true);
  struct Case {
    double value;
    double sent;
  };
  // Rotation snaps to multiples of 9: 13 is nearest to 9, -86 to -90 and 4 to 0. The last case
  // still has to send its 0, because the arrow was left at -90 by the case before.
  for (const Case c : {Case{13, 9}, Case{-86, -90}, Case{4, 0}}) {
    log.changes.clear();
    auto* rotate = tagged<MagnitudeSlider>(view, 4043);
    rotate->setValue(c.value);
    view.arrowRotationChanged(*rotate);
    ASSERT_EQ(log.changes.size(), 1u);
    EXPECT_EQ(log.changes[0].second, ToolStyleChange::arrowRotation(c.sent)) << c.value;
    // The slider itself is moved to the snapped value, so the knob agrees with what was sent.
    EXPECT_EQ(rotate->value(), c.sent);
  }
}

TEST_F(OptionsFixture, CurvatureAndPathChoices) {
  Annotation arrow = arrowOfLength(200, std::nullopt);
  // A curved path is needed for this slider to be enabled, as the sections test shows.
  arrow.arrowPathStyle = ArrowPathStyle::curved;
  show(Tool::arrow, arrow);
  struct Case {
    double value;
    double curvature;
    bool flip;
  };
  // The sign of the slider gives the side and its magnitude the bend, where 100 stands for 0.6:
  // -50 gives 0.3 with the flip on. Close to the middle the bend is dropped altogether, so 1.5
  // sends 0 and not 0.009.
  for (const Case c : {Case{1.5, 0, false}, Case{-50, 0.3, true}, Case{100, 0.6, false}}) {
    log.lists.clear();
    auto* curve = tagged<MagnitudeSlider>(view, 4020);
    curve->setValue(c.value);
    view.arrowPathAmountChanged(*curve);
    ASSERT_EQ(log.lists.size(), 1u);
    EXPECT_EQ(log.lists[0].second, "Adjust Arrow Curve");
    // The size is asserted before the entries are indexed. Curvature comes first, then straighten,
    // then flip.
    ASSERT_EQ(log.lists[0].first.size(), 3u);
    // Curvature is computed from the slider and so compared with a tolerance; the other two
    // entries can be compared exactly.
    EXPECT_NEAR(log.lists[0].first[0].valueAs<double>(), c.curvature, 1e-12) << c.value;
    EXPECT_EQ(log.lists[0].first[1], ToolStyleChange::arrowStraighten(0));
    EXPECT_EQ(log.lists[0].first[2], ToolStyleChange::flipCurve(c.flip)) << c.value;
  }

  // A straight arrow given a bent path also gets the default bend.
  Annotation straight = arrowOfLength(200, std::nullopt);
  // With no stored bend, choosing the curved path alone would still look straight. That is why the
  // expected list also carries a curvature of 0.28.
  straight.arrowCurvature = 0;
  show(Tool::arrow, straight);
  log.lists.clear();
  tagged<QAbstractButton>(view, 4010 + int(ArrowPathStyle::curved))->click();
  ASSERT_EQ(log.lists.size(), 1u);
  EXPECT_EQ(log.lists[0].second, "Change Arrow Path");
  const std::vector<ToolStyleChange> bent{
      ToolStyleChange::arrowPath(ArrowPathStyle::curved), ToolStyleChange::flipCurve(false),
      ToolStyleChange::arrowCurvature(0.28), ToolStyleChange::arrowStraighten(0)};
  EXPECT_EQ(log.lists[0].first, bent);
}

TEST_F(OptionsFixture, HeadsKeepTheirOpenOrFilledLook) {
  // The ends control changes the number of heads and keeps the look: open with two ends becomes
  // doubleOpen, and back again. None has no look to keep, so two ends give the filled doubleEnded.
  // The pop-up does the reverse, keeping the number: item 0 on doubleOpen gives doubleEnded. Item
  // 4 removes both heads.
  struct Case {
    ArrowHeadStyle head;
    bool viaEnds;
    int choice;  // segment, or pop-up item tag
    ArrowHeadStyle sent;
  };
  const std::vector<Case> cases{
      {ArrowHeadStyle::open, true, 1, ArrowHeadStyle::doubleOpen},
      {ArrowHeadStyle::none, true, 1, ArrowHeadStyle::doubleEnded},
      {ArrowHeadStyle::doubleOpen, true, 0, ArrowHeadStyle::open},
      {ArrowHeadStyle::doubleOpen, false, 0, ArrowHeadStyle::doubleEnded},
      {ArrowHeadStyle::doubleOpen, false, 4, ArrowHeadStyle::none},
      {ArrowHeadStyle::filled, false, 1, ArrowHeadStyle::open},
  };
  for (const Case& c : cases) {
    Annotation arrow = arrowOfLength(200, std::nullopt);
    arrow.arrowHead = c.head;
    show(Tool::arrow, arrow);
    log.changes.clear();
    // Taken after the view is configured, which may itself count as a rebuild, so the difference
    // below belongs to the head change alone.
    const int rebuilds = view.rebuildCount();
    if (c.viaEnds) {
      view.arrowEndsChanged(c.choice);
    } else {
      view.headChanged(c.choice);
    }
    ASSERT_EQ(log.changes.size(), 1u);
    EXPECT_EQ(log.changes[0].second, ToolStyleChange::head(c.sent)) << int(c.head);
    // Unlike an angle click, a head change rebuilds the panel, once.
    EXPECT_EQ(view.rebuildCount(), rebuilds + 1);
  }
}

TEST_F(OptionsFixture, PresetStatusAndCyclingFromEachPreset) {
  // The expected successor of each preset, written out in full so that the order is checked and
  // not merely that something changed. Marker wraps to basic.
  const std::vector<std::pair<ArrowPreset, ArrowPreset>> cycle{
      {ArrowPreset::basic, ArrowPreset::handDrawn},
      {ArrowPreset::handDrawn, ArrowPreset::cartoon},
      {ArrowPreset::cartoon, ArrowPreset::marker},
      {ArrowPreset::marker, ArrowPreset::basic}};
  for (const auto& [from, to] : cycle) {
    Annotation arrow = arrowOfLength(200, std::nullopt);
    // The arrow takes over the preset's whole look, which is what lets the panel recognise it: the
    // status text is empty and that preset's button is on.
    arrow.apply(appearance(from));
    show(Tool::arrow, arrow);
    EXPECT_EQ(view.arrowPresetStatus()->text(), QString());
    EXPECT_TRUE(tagged<QAbstractButton>(view, 4000 + int(from))->isChecked());
    log.lists.clear();
    view.cycleArrowPreset(Tool::arrow);
    ASSERT_EQ(log.lists.size(), 1u);
    // Cycling sends the same list of changes that the preset itself defines, as one named action.
    EXPECT_EQ(log.lists[0].first, styleChanges(to));
    EXPECT_EQ(log.lists[0].second, "Apply " + std::string(title(to)) + " Arrow Style");
    // Pending events run first, and the button is then looked up again by tag instead of being
    // kept from before the change.
    QApplication::processEvents();
    EXPECT_TRUE(tagged<QAbstractButton>(view, 4000 + int(to))->isChecked());
  }

  // A changed look reads "Custom" with no style on; choosing the style clears both.
  Annotation arrow = arrowOfLength(200, std::nullopt);
  arrow.apply(appearance(ArrowPreset::basic));
  show(Tool::arrow, arrow);
  auto* stroke = tagged<MagnitudeSlider>(view, 0);
  // A single differing value is enough for the look to stop matching the preset.
  stroke->setValue(55);
  view.arrowInlineChanged(*stroke);
  EXPECT_EQ(view.arrowPresetStatus()->text(), QStringLiteral("Custom"));
  for (int raw = 0; raw < 4; ++raw) {
    EXPECT_FALSE(tagged<QAbstractButton>(view, 4000 + raw)->isChecked());
    EXPECT_EQ(accessibilityValue(*tagged<QAbstractButton>(view, 4000 + raw)),
              QStringLiteral("Not selected"));
  }
  // Choosing the style restores the stroke as well, so the status goes back to empty.
  tagged<QAbstractButton>(view, 4000)->click();
  QApplication::processEvents();
  EXPECT_EQ(view.arrowPresetStatus()->text(), QString());
  EXPECT_TRUE(tagged<QAbstractButton>(view, 4000)->isChecked());
}

TEST_F(OptionsFixture, HighlightCyclingGoesThroughItsColoursKeepingAlpha) {
  // The order in which the highlight key steps through the colours; the loop below derives the
  // cases from it, so a new colour belongs here.
  const std::vector<AnnotationColorPreset> order{
      AnnotationColorPreset::yellow, AnnotationColorPreset::orange, AnnotationColorPreset::magenta,
      AnnotationColorPreset::indigo, AnnotationColorPreset::blue,   AnnotationColorPreset::green};
  struct Case {
    Ink shown;
    AnnotationColorPreset next;
    double alpha;
  };
  std::vector<Case> cases;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Ink current = ink(order[i]);
    // The modulo closes the ring: green at index 5 leads to (5 + 1) % 6 = 0, yellow. The alpha of
    // 0.4 shows that the current colour is recognised by red, green and blue even though its alpha
    // was changed.
    cases.push_back({Ink{current.r, current.g, current.b, 0.4}, order[(i + 1) % order.size()], 0.4});
  }
  // A custom colour starts again at yellow; a transparent one gets alpha 1.
  cases.push_back({Ink{0.3, 0.3, 0.3, 0.5}, AnnotationColorPreset::yellow, 0.5});
  const Ink orange = ink(AnnotationColorPreset::orange);
  // Orange with alpha 0 is still recognised as orange, so the next colour is magenta. Keeping its
  // alpha would leave the new highlight invisible, hence the expected 1.
  cases.push_back({Ink{orange.r, orange.g, orange.b, 0}, AnnotationColorPreset::magenta, 1});
  for (const Case& c : cases) {
    Annotation highlight(Tool::highlight, {0, 0}, {100, 20});
    highlight.highlightColor = c.shown;
    show(Tool::highlight, highlight);
    log.changes.clear();
    view.cycleArrowPreset(Tool::highlight);
    ASSERT_EQ(log.changes.size(), 1u);
    const Ink next = ink(c.next);
    // The cycle of this tool produces one plain change, in contrast to the arrow's named list.
    EXPECT_EQ(log.changes[0].second,
              ToolStyleChange::highlightColor(Ink{next.r, next.g, next.b, c.alpha}))
        << int(c.next);
  }
}

TEST_F(OptionsFixture, HeadMenuItemsAreTemplateImagesInTheTextColour) {
  show(Tool::arrow, arrowOfLength(200, std::nullopt));
  // This is the widget's own show(), which makes the panel visible before its menu is opened.
  view.show();
  auto* popup = tagged<ToolOptionPopup>(view, 20);
  popup->showPopup();
  ASSERT_TRUE(popup->isMenuOpen());
  const QList<QAction*> actions = popup->menu()->actions();
  // Three items, matching the tags 0, 1 and 4 used elsewhere: filled, open and none.
  ASSERT_EQ(actions.size(), 3);
  const QColor label = SystemColors::label().resolved();
  for (QAction* action : actions) {
    const QImage icon = action->icon().pixmap(QSize(24, 16)).toImage();
    ASSERT_FALSE(icon.isNull()) << action->text().toStdString();
    // Guards against an empty pass: with no nearly opaque pixel in the icon, the colour checks
    // below would never run.
    bool tinted = false;
    for (int y = 0; y < icon.height(); ++y) {
      for (int x = 0; x < icon.width(); ++x) {
        const QColor pixel = icon.pixelColor(x, y);
        // Antialiased edges are skipped, because the colour of a partly transparent pixel is too
        // imprecise to compare.
        if (pixel.alpha() < 250) continue;
        tinted = true;
        EXPECT_NEAR(pixel.red(), label.red(), 2);
        EXPECT_NEAR(pixel.blue(), label.blue(), 2);
      }
    }
    EXPECT_TRUE(tinted) << action->text().toStdString();
  }
  // The annotation's default head is open: only that item is checked.
  EXPECT_FALSE(actions[0]->isChecked());
  EXPECT_TRUE(actions[1]->isChecked());
  EXPECT_FALSE(actions[2]->isChecked());
  // Closes the menu while the panel still exists.
  popup->hidePopup();
}

// --- Icons ---------------------------------------------------------------------

TEST(ArrowOptionIconsTest, TailIconsCoverTheCapsuleAndFadeIn) {
  // Both icons are drawn at 36 by 18 although their natural size is 32 by 14, so the pixel
  // positions below refer to the larger canvas.
  const QImage solid = test::render(ArrowOptionIcons::image(ArrowOptionIcon::solid), QSize(36, 18));
  const QImage fade = test::render(ArrowOptionIcons::image(ArrowOptionIcon::fade), QSize(36, 18));
  EXPECT_TRUE(ArrowOptionIcons::image(ArrowOptionIcon::solid).isTemplate());
  EXPECT_EQ(ArrowOptionIcons::image(ArrowOptionIcon::solid).size(), QSizeF(32, 14));
  // Rendered 36 × 18: the design space itself.
  EXPECT_EQ(qAlpha(solid.pixel(18, 9)), 255);
  // Column 18 is opaque at row 9 but empty at rows 3 and 14, so the capsule lies between those two
  // rows.
  EXPECT_EQ(qAlpha(solid.pixel(18, 3)), 0);
  EXPECT_EQ(qAlpha(solid.pixel(18, 14)), 0);
  // The fade runs from left to right: nearly transparent at x = 4 and nearly opaque at x = 30,
  // along the same middle row.
  EXPECT_LT(qAlpha(fade.pixel(4, 9)), 50);
  EXPECT_GT(qAlpha(fade.pixel(30, 9)), 250);
}

TEST(ArrowOptionIconsTest, EveryHeadStyleHasItsOwnIcon) {
  std::vector<QImage> drawn;
  // The loop goes by the enum's own count, so a newly added head style is covered without touching
  // this test, and fails if it shares another style's drawing.
  for (int raw = 0; raw < EnumerationRange<ArrowHeadStyle>::count; ++raw) {
    const ControlImage& icon = ArrowOptionIcons::headIconImage(ArrowHeadStyle(raw));
    EXPECT_TRUE(icon.isTemplate());
    EXPECT_EQ(icon.accessibilityDescription(), QString::fromUtf8(title(ArrowHeadStyle(raw)).data()));
    drawn.push_back(test::render(icon, QSize(48, 32)));
  }
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    // Starting at i + 1 compares each pair once and keeps an icon from being compared with itself.
    for (std::size_t j = i + 1; j < drawn.size(); ++j) EXPECT_NE(drawn[i], drawn[j]) << i << j;
  }
}

// --- Pop-ups and font picker ---------------------------------------------------

void registerFixtureFonts() {
  // The directory macro is joined to the path as adjacent string literals, so it has to expand to
  // a literal at compile time. The font tests call this before they build a picker.
  FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
}

// The entry of the list at `index` of all(), or -1 for no item.
int checkedEntry(const TextFontPicker& picker) {
  // An item's position in the menu and its index in all() differ, because items are sorted by
  // title and an entry may be left out. The item's tag holds the index in all().
  return picker.checkedIndex() < 0 ? -1 : picker.itemTag(picker.checkedIndex());
}

TEST(FontPickerTest, TitleFontAndValueForKnownUnknownAndMissingFonts) {
  test::OptionsEnvironment environment;
  registerFixtureFonts();
  TextFontPicker picker;
  // `name` is the stored font name, `title` what the closed control shows for it, and `entry` the
  // index in all() of the item that gets checked.
  struct Case {
    QString name;
    QString title;
    int entry;  // -1: none
  };
  const int futura = 4;
  // Titles are the faces drawn here (fonts-urw-base35, fonts-dejavu-core and
  // the bundled fonts).
  const std::vector<Case> cases{
      {QStringLiteral("Futura-Medium"), QStringLiteral("URW Gothic"), futura},
      {QStringLiteral("GillSans-Bold"), QStringLiteral("DejaVu Sans"), 6},
      {QStringLiteral("Impact"), QStringLiteral("Anton"), 8},
      // The stand-in face's own name is the entry that draws it.
      {QStringLiteral("Anton"), QStringLiteral("Anton"), 8},
      {QStringLiteral("NimbusSans-Italic"), QStringLiteral("Nimbus Sans"), 7},
      {QStringLiteral("NoSuchFont-Regular"), QStringLiteral("NoSuchFont-Regular"), -1},
  };
  for (const Case& c : cases) {
    picker.selectFont(c.name);
    // An unknown font is titled with its stored name as it stands and checks no item, so the
    // document's font remains readable in the control.
    EXPECT_EQ(picker.displayTitle(), c.title) << c.name.toStdString();
    EXPECT_EQ(checkedEntry(picker), c.entry) << c.name.toStdString();
    // Also holds for an unknown font, where both have to be -1.
    EXPECT_EQ(picker.currentIndex(), picker.checkedIndex()) << c.name.toStdString();
    EXPECT_EQ(accessibilityValue(picker), c.title);
  }
  picker.selectFont(QStringLiteral("NoSuchFont-Regular"));
  // With no face to draw it in, the title falls back to the system font.
  EXPECT_EQ(picker.titleFont(), systemFont(13, QFont::Medium));
  picker.selectFont(QStringLiteral("Kalam-Regular"));
  // QFontInfo reports the font that was actually matched and not the one requested, so this shows
  // that Kalam is really used.
  EXPECT_EQ(QFontInfo(picker.titleFont()).family(), QStringLiteral("Kalam"));
}

TEST(FontPickerTest, EveryItemNamesTheFaceItDrawsAndNoTwoDrawTheSame) {
  test::OptionsEnvironment environment;
  registerFixtureFonts();
  const std::vector<TextFontChoice>& choices = TextFontChoice::all();
  // The alias table gives every entry a face of the fonts installed for
  // Quillmark or bundled with it.
  for (const TextFontChoice& choice : choices) {
    EXPECT_TRUE(FontRegistry::face(choice.postScriptName)) << choice.name.toStdString();
  }
  TextFontPicker picker;
  // The counts agree because every entry has a face here; the next test hides faces and expects
  // one item fewer.
  ASSERT_EQ(picker.count(), int(choices.size()));
  QStringList titles;
  QStringList faces;
  for (int item = 0; item < picker.count(); ++item) {
    // Goes through the tag, since the item order is not the order of all().
    const TextFontChoice& choice = choices.at(std::size_t(picker.itemTag(item)));
    const std::optional<FontFace> face = FontRegistry::face(choice.postScriptName);
    ASSERT_TRUE(face) << choice.name.toStdString();
    SCOPED_TRACE(choice.name.toStdString());
    EXPECT_EQ(picker.itemText(item), TextFontChoice::faceTitle(*face));
    EXPECT_TRUE(picker.itemText(item).startsWith(face->family));
    // Qt names a family with its foundry ("Nimbus Sans [UKWN]").
    EXPECT_EQ(QFontInfo(*picker.itemFont(item)).family().section(QStringLiteral(" ["), 0, 0),
              face->family);
    EXPECT_EQ(QFontInfo(*picker.itemFont(item)).styleName(), face->styleName);
    titles << picker.itemText(item);
    // One font file can hold several faces, so the file name alone would not identify one; the
    // index inside the file completes the key.
    faces << face->file + u'#' + QString::number(face->index);
  }
  // removeDuplicates returns the number of strings it took out, so 0 means that the titles were
  // all different and the list is still complete for the order check below.
  EXPECT_EQ(titles.removeDuplicates(), 0) << titles.join(", ").toStdString();
  EXPECT_EQ(faces.removeDuplicates(), 0);
  // No item names a font this computer lacks.
  for (const QString& missing : {QStringLiteral("Futura"), QStringLiteral("Helvetica Neue"),
                                 QStringLiteral("Marker Felt"), QStringLiteral("Menlo")}) {
    EXPECT_EQ(picker.findText(missing), -1) << missing.toStdString();
  }
  // In the order of their names.
  QStringList sorted = titles;
  // Uses the locale's collation and not plain code-point order, so the expected order depends on
  // the same comparison that users see in sorted lists.
  std::sort(sorted.begin(), sorted.end(),
            [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
  EXPECT_EQ(titles, sorted);
}

TEST(FontPickerTest, AnEntryWithoutAFaceOfItsOwnIsLeftOutAndItsStoredNameStillReads) {
  test::OptionsEnvironment environment;
  registerFixtureFonts();
  const std::vector<TextFontChoice>& choices = TextFontChoice::all();
  // Turns an entry's name into its index in all(). An unknown name gives choices.size(), which is
  // no entry's index.
  const auto entryNamed = [&](const QString& name) {
    return int(std::find_if(choices.begin(), choices.end(),
                            [&](const TextFontChoice& choice) { return choice.name == name; }) -
               choices.begin());
  };
  // Looks for an entry by tag and not by text, because an item's title is the name of the drawn
  // face.
  const auto offers = [](const TextFontPicker& picker, int entry) {
    for (int item = 0; item < picker.count(); ++item) {
      if (picker.itemTag(item) == entry) return true;
    }
    return false;
  };
  struct Row {
    // `hidden` lists the faces taken away, `leftOut` the entry that should lose its item, and
    // `stored` a document's font name for that entry.
    const char* name;
    QStringList hidden;
    QString leftOut;
    QString stored;
    QString title;   // the closed control's title for the stored name
    QString checked;  // the entry checked for it, empty for none
  };
  const Row rows[] = {
      // No Anton: Impact has no face and no item; "Impact" still reads.
      {"missing", {QStringLiteral("Anton")}, QStringLiteral("Impact"), QStringLiteral("Impact"),
       QStringLiteral("Impact"), {}},
      // No Kalam Bold: Bradley Hand would draw Kalam's own face, which stays
      // Kalam's; its stored name checks the item that draws what it draws.
      {"shared", {QStringLiteral("Kalam-Bold")}, QStringLiteral("Bradley Hand"),
       QStringLiteral("BradleyHandITCTT-Bold"), QStringLiteral("Kalam"), QStringLiteral("Kalam")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The faces are hidden before the picker is created, so that its items are built without them.
    FontRegistry::hideFacesForTesting(row.hidden);
    TextFontPicker picker;
    // Exactly one entry is lost in each row; the other entries keep their items.
    EXPECT_EQ(picker.count(), int(choices.size()) - 1);
    EXPECT_FALSE(offers(picker, entryNamed(row.leftOut)));
    picker.selectFont(row.stored);
    EXPECT_EQ(picker.displayTitle(), row.title);
    EXPECT_EQ(checkedEntry(picker), row.checked.isEmpty() ? -1 : entryNamed(row.checked));
    // Checking another entry's item must not rewrite the document: the picker still returns the
    // stored name, even where Kalam is the checked item.
    EXPECT_EQ(picker.currentFontName(), row.stored);
    // The document's text still lays out in the stored name.
    Annotation text(Tool::text, Point{0, 0}, Point{200, 80});
    text.text = QStringLiteral("Kept");
    text.fontName = row.stored;
    EXPECT_GT(CompositionRenderer::measuredTextSize(text).width, 10);
  }
  // The hidden faces are shared by all tests in the process, so they are restored here. The loop
  // uses EXPECT throughout; an ASSERT in it would return early and skip this line.
  FontRegistry::hideFacesForTesting({});
}

TEST(FontPickerTest, OnOpenOncePerOpeningAndItemsInTheirFonts) {
  test::OptionsEnvironment environment;
  registerFixtureFonts();
  QWidget window;
  window.resize(300, 200);
  // The window is the parent and deletes the picker, so the test does not.
  auto* picker = new TextFontPicker(&window);
  picker->setGeometry(10, 10, 180, 24);
  window.show();
  int opened = 0;
  picker->onOpen = [&] { ++opened; };
  // Opening twice shows that the callback runs once per opening, and that it still runs after the
  // menu was closed.
  for (int round = 1; round <= 2; ++round) {
    picker->showPopup();
    ASSERT_NE(picker->menu(), nullptr);
    EXPECT_TRUE(picker->menuIsOpen());
    EXPECT_EQ(opened, round);
    picker->hidePopup();
    EXPECT_FALSE(picker->menuIsOpen());
  }
  picker->showPopup();
  const QList<QAction*> actions = picker->menu()->actions();
  ASSERT_EQ(actions.size(), 13);
  // findText returns an item position, which is then used as an index into the menu's actions.
  // That works because the menu has one action per item, in the same order.
  const int kalam = picker->findText(QStringLiteral("Kalam"));
  const int impact = picker->findText(QStringLiteral("Anton"));
  ASSERT_GE(kalam, 0);
  ASSERT_GE(impact, 0);
  EXPECT_EQ(QFontInfo(actions[kalam]->font()).family(), QStringLiteral("Kalam"));
  EXPECT_TRUE(actions[impact]->isChecked());  // Impact, the default, drawn in Anton
  // Triggering the action stands in for a click on the menu item; the picker has to take over the
  // choice.
  actions[kalam]->trigger();
  EXPECT_EQ(picker->currentText(), QStringLiteral("Kalam"));
  picker->hidePopup();
}

TEST_F(OptionsFixture, ColourPopoverOpeningClosesTheHeadMenu) {
  show(Tool::arrow, arrowOfLength(200, std::nullopt));
  view.show();
  auto* popup = tagged<ToolOptionPopup>(view, 20);
  popup->showPopup();
  // Confirms that the menu was open to begin with; otherwise the final check would pass without
  // proving anything.
  ASSERT_TRUE(popup->isMenuOpen());
  // The handler is called directly with the arrow panel's palette button.
  view.colorPickerClicked(*tagged<ColorPaletteButton>(view, 4));
  EXPECT_FALSE(popup->isMenuOpen());
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// --- Refresh passes over controls of other rows ------------------------------

class RefreshFixture : public OptionsFixture {
 protected:
  template <typename T>
  T* add(int tag, T* control) {
    setViewTag(*control, tag);
    view.addOptionRow(QStringLiteral("Row"), control, nullptr, false, 32, 44);
    return control;
  }
};

TEST_F(RefreshFixture, ShapeOpacityReadOutAndSliderFollowEachChange) {
  // A QPointer turns null if the label is deleted, so it does not dangle when a rebuild replaces
  // the row.
  QPointer<QLabel> kept;
  // Has the same tag as the panel's read-out but is not part of the panel. It must keep its text,
  // which shows that the refresh looks for tags inside the view alone. Without a parent it has to
  // be deleted by hand at the end.
  QLabel* removed = new QLabel(QStringLiteral("untouched"));
  setViewTag(*removed, 4612);
  view.rowsOverride = [&](EditorToolOptionsView& options) {
    auto* slider = new ToolOptionSlider();
    slider->setRange(0, 100);
    setViewTag(*slider, 4611);
    options.addOptionRow(QStringLiteral("Opacity"), slider, nullptr, false, 32, 44);
    auto* label = new QLabel();
    setViewTag(*label, 4612);
    options.addOptionRow(QStringLiteral("Read-out"), label, nullptr, false, 20, 44);
    kept = label;
  };
  show(Tool::rectangle, Annotation(Tool::rectangle, {0, 0}, {100, 80}));
  const int rebuilds = view.rebuildCount();
  // 0.455 is 45.5 percent: the slider keeps the fraction, while the label rounds it to 46%.
  view.applyStyleChange(ToolStyleChange::shapeOpacity(0.455));
  EXPECT_EQ(kept->text(), QStringLiteral("46%"));
  EXPECT_DOUBLE_EQ(tagged<MagnitudeSlider>(view, 4611)->value(), 45.5);
  EXPECT_EQ(view.rebuildCount(), rebuilds);
  EXPECT_EQ(removed->text(), QStringLiteral("untouched"));
  delete removed;
}

TEST_F(RefreshFixture, TextColourButtonsShowTheirVariantsAndValues) {
  // `change` is the change that triggers the refresh; without one, an unrelated alignment change
  // is used. In these cases tag 12 is the border's button and tag 8 the background's.
  struct Case {
    const char* name;
    TextBannerStyle style;
    std::function<void(Annotation&)> edit;
    std::optional<ToolStyleChange> change;
    int tag;
    std::function<void(ColorPaletteButton&)> check;
  };
  const std::vector<Case> cases{
      {"neon, stored border", TextBannerStyle::neon,
       [](Annotation& a) { a.bannerBorderColor = Ink{0, 1, 0, 1}; }, std::nullopt, 12,
       [](ColorPaletteButton& b) {
         EXPECT_TRUE(b.borderGradientColors().has_value());
         EXPECT_EQ(accessibilityValue(b), QStringLiteral("Custom multicolor border theme"));
       }},
      {"neon, border cleared", TextBannerStyle::neon,
       [](Annotation& a) { a.bannerBorderColor = Ink{0, 1, 0, 1}; },
       ToolStyleChange::bannerBorderColor(std::nullopt), 12,
       [](ColorPaletteButton& b) {
         EXPECT_TRUE(b.borderGradientColors().has_value());
         EXPECT_EQ(accessibilityValue(b), QStringLiteral("Preset multicolor border"));
       }},
      {"gradient border", TextBannerStyle::gradientBorder, nullptr, std::nullopt, 12,
       [](ColorPaletteButton& b) {
         EXPECT_TRUE(b.showsSpectrum());
         EXPECT_EQ(accessibilityValue(b), QStringLiteral("Preset gradient"));
       }},
      {"holographic, transparent", TextBannerStyle::holographic,
       [](Annotation& a) { a.bannerBackgroundColor = Ink::clear; }, std::nullopt, 8,
       [](ColorPaletteButton& b) {
         EXPECT_TRUE(b.holographicBackground());
         EXPECT_TRUE(b.showsNone());
         EXPECT_FALSE(accessibilityValue(b).contains(QStringLiteral("holographic")));
       }},
  };
  for (const Case& c : cases) {
    // Set again in each pass, because the lambda captures this case by reference to get its tag.
    view.rowsOverride = [&](EditorToolOptionsView& options) {
      auto* button = new ColorPaletteButton();
      // The button is told which tool it belongs to and tagged before it enters the panel.
      button->ownerTool = Tool::text;
      setViewTag(*button, c.tag);
      options.addOptionRow(QStringLiteral("Colour"), button, nullptr, false, 32, 44);
    };
    Annotation text(Tool::text, {0, 0}, {200, 60});
    text.textBanner = c.style;
    if (c.edit) c.edit(text);
    show(Tool::text, text);
    // Any change runs the pass; the case's own change when it has one.
    view.applyStyleChange(c.change.value_or(ToolStyleChange::textAlignment(TextAlignment::left)));
    // The check functions do not know which case they belong to; the trace adds its name to a
    // failure message.
    SCOPED_TRACE(c.name);
    c.check(*tagged<ColorPaletteButton>(view, c.tag));
  }
}

TEST_F(RefreshFixture, BannerCardsFollowTheDisplayedStyleByGalleryRepresentative) {
  view.rowsOverride = [](EditorToolOptionsView& options) {
    // Three cards are enough: each expected state is worked out from the card's own preset, so the
    // test holds whichever cards are in the row.
    for (const TextBannerStyle style :
         {TextBannerStyle::none, TextBannerStyle::neon, TextBannerStyle::titleInfo}) {
      options.addOptionRow(QStringLiteral("Card"),
                           ToolOptionBannerButton::makeCard(style, false, true, false, 0, 30),
                           nullptr, false, 48, 44);
    }
  };
  Annotation text(Tool::text, {0, 0}, {200, 60});
  show(Tool::text, text);
  // `shown` is the style applied and `on` the preset whose card should light up. A style without a
  // card of its own, such as titleSuccess, is shown by its gallery representative.
  struct Case {
    TextBannerStyle shown;
    TextBannerStyle on;
  };
  for (const Case c : {Case{TextBannerStyle::neon, TextBannerStyle::neon},
                       Case{TextBannerStyle::titleSuccess,
                            galleryRepresentative(TextBannerStyle::titleSuccess)},
                       Case{TextBannerStyle::none, TextBannerStyle::none}}) {
    // The styles are applied one after another to the same panel, so a card that was on has to be
    // switched off again by the next refresh.
    view.applyStyleChange(ToolStyleChange::banner(c.shown));
    for (ToolOptionBannerButton* card :
         descendantsOfType<ToolOptionBannerButton>(view.optionsRoot())) {
      const bool on = card->preset() == c.on;
      EXPECT_EQ(card->state(), on) << int(c.shown) << " card " << int(card->preset());
      EXPECT_EQ(accessibilityValue(*card), on ? QStringLiteral("Selected")
                                              : QStringLiteral("Not selected"));
    }
  }
}

TEST_F(RefreshFixture, UsePresetColoursFollowsTheStoredColours) {
  view.rowsOverride = [](EditorToolOptionsView& options) {
    auto* button = new QPushButton(QStringLiteral("Use Preset Colors"));
    setViewTag(*button, 4602);
    options.addOptionRow(QStringLiteral("Presets"), button, nullptr, false, 32, 44);
  };
  Annotation text(Tool::text, {0, 0}, {200, 60});
  text.color = Ink::defaultMarkup;
  show(Tool::text, text);
  // Applying the colour that is already set still runs the refresh. A new QPushButton starts out
  // enabled, so it is this pass that disables it: with the default colour there is nothing to
  // reset.
  view.applyStyleChange(ToolStyleChange::color(Ink::defaultMarkup));
  EXPECT_FALSE(tagged<QAbstractButton>(view, 4602)->isEnabled());
  view.applyStyleChange(ToolStyleChange::color(Ink{0, 0, 1, 1}));
  EXPECT_TRUE(tagged<QAbstractButton>(view, 4602)->isEnabled());
}

TEST_F(RefreshFixture, SpotlightTintIsWrittenOnlyWhenItChanges) {
  view.rowsOverride = [](EditorToolOptionsView& options) {
    auto* slider = new SpotlightIntensitySlider();
    slider->setRange(15, 100);
    // The notches start out red, a colour that none of the checks expects, so the first refresh
    // has to replace it.
    slider->configureNotches(DynamicColor::fixed(Qt::red), 5, 1);
    options.addOptionRow(QStringLiteral("Intensity"), slider, nullptr, false, 44, 44);
  };
  Annotation spotlight(Tool::spotlight, {0, 0}, {100, 100});
  spotlight.shapeFillColor = Ink::clear;
  show(Tool::spotlight, spotlight);
  // This pointer is used across the three changes below, so the test relies on those changes
  // refreshing the panel in place.
  auto* slider = descendantsOfType<SpotlightIntensitySlider>(view.optionsRoot()).at(0);
  view.applyStyleChange(ToolStyleChange::spotlightZoom(1.5));
  // The fill is clear and gives no usable tint, so the slider falls back to the secondary label
  // colour.
  EXPECT_EQ(slider->magnitudeColor(), SystemColors::secondaryLabel());
  const DynamicColor before = slider->magnitudeColor();
  // Another zoom change that does not affect the fill, after which the tint has to equal the copy
  // taken before it.
  view.applyStyleChange(ToolStyleChange::spotlightZoom(1.6));
  EXPECT_EQ(slider->magnitudeColor(), before);
  view.applyStyleChange(ToolStyleChange::shapeFillColor(Ink{0, 0, 1, 1}));
  // An opaque fill becomes the tint itself, replacing the fallback.
  EXPECT_EQ(slider->magnitudeColor().light, QColor::fromRgbF(0, 0, 1, 1));
}

}  // namespace
}  // namespace quillmark
