/*
 * Drives an EditorToolOptionsView through configuration, style changes, scrolling and teardown,
 * and checks what it shows and what it reports. The fixture tests share one view whose callbacks
 * an EditorLog records, while a rowsOverride hook supplies just the rows a case needs. A test
 * first calls configure, which sets the tool, the displayed copy and the rows, then edits, drags
 * or scrolls and reads the view or the log. Because the log keeps growing, tests clear it before
 * the step they measure. Cases that need a fresh rebuild count or other callbacks make their own
 * view.
 */
#include "tests/app/editor/options/OptionsTestSupport.h"

#include "app/chrome/EditorResetButton.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/CounterSizing.h"
#include "app/model/FreehandInkStyle.h"
#include "app/model/TextSizing.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::EditorLog;

// The arguments of one configure call, with usable defaults, so a case can change one of them and
// leave the rest equal. The annotation spans 100 by 60, which the "moved" case relies on.
struct Configuration {
  Tool tool = Tool::rectangle;
  Annotation annotation{Tool::rectangle, {10, 10}, {110, 70}};
  bool dim = true;
  std::optional<Uuid> selection;
  Size imageSize{1600, 900};
  double density = 2;
};

void configure(EditorToolOptionsView& view, const Configuration& c) {
  view.configure(c.tool, c.annotation, c.dim, c.selection, c.imageSize, c.density);
}

// The environment is declared first so that it exists before the view is built and outlasts it.
// The log is attached in the constructor, so a test that assigns view.onChange itself takes that
// callback away from the log.
class ToolOptionsViewTest : public ::testing::Test {
 protected:
  ToolOptionsViewTest() {
    view.resize(300, 700);
    log.attach(view);
    // One border row, as the shape rows have.
    view.rowsOverride = [](EditorToolOptionsView& options) {
      // For a tool that is not a shape this hook adds nothing, so tests that look at rows of other
      // tools install their own hook.
      if (isShape(options.tool())) {
        options.addSizeSliderRow(QStringLiteral("Border Width"), false, true,
                                 options.displayed().shapeWidth, 1, 96);
      }
    };
  }
  test::OptionsEnvironment environment;
  EditorToolOptionsView view;
  EditorLog log;
};

// Each case applies one edit to a configuration the view already shows. The count tells whether a
// rebuild ran, and the identity of the first row tells whether the widgets were really replaced or
// kept.
TEST_F(ToolOptionsViewTest, ConfigureRebuildsOnlyWhenWhatTheRowsShowChanged) {
  const Uuid selected = Uuid::random();
  struct Case {
    const char* name;
    std::function<void(Configuration&)> edit;
    bool rebuilds;
  };
  const std::vector<Case> cases{
      {"the same again", [](Configuration&) {}, false},
      {"moved, same style",
       [](Configuration& c) {
         // Both ends move by (30, 40), so the extent stays 140 - 40 = 100 by 110 - 50 = 60 and
         // only the position differs.
         c.annotation.start = {40, 50};
         c.annotation.end = {140, 110};
       },
       false},
      {"another tool", [](Configuration& c) { c.tool = Tool::circle; }, true},
      {"another style",
       [](Configuration& c) {
         c.annotation.shapeColor = Ink{0, 0, 1, 1};
       },
       true},
      {"selected", [&](Configuration& c) { c.selection = selected; }, true},
      {"dim flag", [](Configuration& c) { c.dim = false; }, true},
      {"image size",
       [](Configuration& c) {
         c.imageSize = {800, 600};
       },
       true},
      {"density", [](Configuration& c) { c.density = 1; }, true},
  };
  for (const Case& c : cases) {
    EditorToolOptionsView fresh;
    fresh.rowsOverride = view.rowsOverride;
    Configuration base;
    configure(fresh, base);
    ASSERT_TRUE(fresh.isConfigured());
    const int before = fresh.rebuildCount();
    // A removed row is deleted later, not during configure, and no events are processed before the
    // comparison. The old widget therefore still occupies its address, and a new row cannot be
    // mistaken for it.
    QWidget* rowBefore = fresh.rowStack().itemAt(0)->widget();
    Configuration next = base;
    c.edit(next);
    configure(fresh, next);
    EXPECT_EQ(fresh.rebuildCount() - before, c.rebuilds ? 1 : 0) << c.name;
    EXPECT_EQ(fresh.rowStack().itemAt(0)->widget() == rowBefore, !c.rebuilds) << c.name;
    EXPECT_EQ(fresh.displayedSelectionID(), next.selection) << c.name;
    EXPECT_EQ(fresh.imageSize(), next.imageSize) << c.name;
  }
}

// A plain "has anything changed" test would skip this first call, since the style equals that of
// the initial copy, and leave the view without rows. The second, identical call must be skipped,
// so the count stays at 1. The displayed id remains that of the initial copy even though another
// annotation was passed in.
TEST_F(ToolOptionsViewTest, TheFirstConfigureBuildsEvenWhenTheCopyEqualsTheInitialOne) {
  const Annotation initial = view.displayed();
  Annotation defaults(Tool::arrow, {}, {});
  view.configure(Tool::arrow, defaults, true, std::nullopt, Size{1200, 760}, 2);
  EXPECT_EQ(view.rebuildCount(), 1);
  EXPECT_EQ(view.displayed().id, initial.id);  // equality compares style only
  view.configure(Tool::arrow, defaults, true, std::nullopt, Size{1200, 760}, 2);
  EXPECT_EQ(view.rebuildCount(), 1);
}

// The limit comes from a callback, not from the arguments of configure, so equal arguments do not
// mean an equal limit. A configure call that keeps its rows must still ask for the limit again and
// apply it to the existing slider.
TEST_F(ToolOptionsViewTest, KeptRowsStillFollowTheBorderWidthLimit) {
  double minimum = 1;
  // Captured by reference, so assigning minimum later changes the limit without installing a new
  // callback.
  view.minimumShapeBorderWidth = [&](Tool, ShapeBorderStyle) { return minimum; };
  Configuration c;
  c.annotation.shapeWidth = 2;
  c.annotation.shapeBorderStyle = ShapeBorderStyle::dashed;
  configure(view, c);
  MagnitudeSlider* slider = view.shapeBorderWidthSlider();
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->minimum(), 1);
  EXPECT_EQ(slider->value(), 2);
  // Zoomed out: the canvas needs a wider border for its dashes to show.
  minimum = 4.5;
  const int rebuilds = view.rebuildCount();
  configure(view, c);
  EXPECT_EQ(view.rebuildCount(), rebuilds);
  // The width of 2 lies below the new minimum, so the slider moves to 4.5. That move must not be
  // reported as a style change, or merely zooming would edit the annotation.
  EXPECT_EQ(slider->minimum(), 4.5);
  EXPECT_EQ(slider->value(), 4.5);
  EXPECT_TRUE(log.changes.empty());  // the document keeps its width
  EXPECT_EQ(view.displayed().shapeWidth, 2);
}

// The copy keeps an annotation's extent but not its place, and normalizes some redaction fields on
// the way in. Code that needs the real position must not read it from displayed().
TEST_F(ToolOptionsViewTest, TheDisplayedCopyHoldsStyleOnly) {
  Annotation arrow(Tool::arrow, {100, 100}, {160, 180});
  arrow.color = Ink{0, 1, 0, 1};
  view.configure(Tool::arrow, arrow, true, std::nullopt, Size{1200, 760}, 2);
  EXPECT_EQ(view.displayed().start, (Point{0, 0}));
  // The end is shifted along with the start: (160 - 100, 180 - 100) gives (60, 80).
  EXPECT_EQ(view.displayed().end, (Point{60, 80}));
  EXPECT_EQ(view.displayed().color, arrow.color);
  Annotation redaction(Tool::redact, {0, 0}, {200, 50});
  redaction.redactionCustomColor = Ink{0.2, 0.4, 0.6, 0.5};
  const Uuid id = Uuid::random();
  view.configure(Tool::redact, redaction, true, id, Size{1200, 760}, 2);
  // The custom colour went in with alpha 0.5 and is held with alpha 1, while its other components
  // pass through unchanged.
  EXPECT_EQ(view.displayed().redactionCustomColor, (Ink{0.2, 0.4, 0.6, 1}));
  EXPECT_EQ(view.displayed().redactionLabelText, QStringLiteral("Redacted"));
  EXPECT_EQ(view.displayed().originalShapeSize, redaction.referenceShapeSize());
}

// The heading is usually fixed by the tool, but for freehand it names the ink style, here "Atomic
// Glow". Rectangle and circle share both their heading and their tooltip.
TEST_F(ToolOptionsViewTest, HeadingIconAndResetFollowTheTool) {
  struct Case {
    Tool tool;
    QString heading;
    QString symbol;
    QString toolTip;
  };
  Annotation freehand(Tool::freehand, {}, {});
  freehand.freehandStyle = FreehandInkStyle::atomicGlow;
  for (const Case& c : std::vector<Case>{
           {Tool::arrow, "Arrow", "", "Reset arrow to default settings"},
           {Tool::rectangle, "Shapes", "", "Reset shapes to default settings"},
           {Tool::circle, "Shapes", "", "Reset shapes to default settings"},
           {Tool::text, "Text & Banner", "", "Reset text to default settings"},
           {Tool::spotlight, "Spotlight", "sun.max.fill", "Reset spotlight to default settings"},
           {Tool::highlight, "Highlight", "highlighter", "Reset highlight to default settings"},
           {Tool::freehand, "Atomic Glow", "pencil.tip", "Reset freehand to default settings"},
       }) {
    const Annotation annotation = c.tool == Tool::freehand ? freehand : Annotation(c.tool, {}, {});
    view.configure(c.tool, annotation, true, std::nullopt, Size{1200, 760}, 2);
    EXPECT_EQ(view.heading().text(), c.heading);
    EXPECT_EQ(view.headingSymbol(), c.symbol);
    // The view is never shown in this test, so isVisible() would be false for every tool.
    // isVisibleTo(&view) asks whether the icon would appear once the view does.
    EXPECT_EQ(view.headingIcon().isVisibleTo(&view), !c.symbol.isEmpty());
    // Without a symbol the heading starts at 12, and with one it moves right to 44, so a switch of
    // tool has to lay out the heading again.
    EXPECT_EQ(view.heading().x(), c.symbol.isEmpty() ? 12 : 44);
    EXPECT_EQ(view.resetButton().toolTip(), c.toolTip);
  }
  // The loop ended on freehand, so that is the tool the click must report.
  view.resetButton().click();
  EXPECT_EQ(log.resets, std::vector<Tool>{Tool::freehand});
  view.resetButton().setEnabled(false);
  // Calling the handler directly bypasses the button, which would swallow a click while disabled.
  // The handler has to check the enabled state itself, so the log still holds one reset.
  view.resetClicked();
  EXPECT_EQ(log.resets.size(), 1u);
}

TEST_F(ToolOptionsViewTest, ANewToolScrollsToTheTopAndTheArrowHintShowsWhileMoreIsBelow) {
  view.rowsOverride = [](EditorToolOptionsView& options) {
    // Twenty rows are more than the 700 pixel high view can hold, which gives the scroll bar a
    // range. The assertion on its maximum guards that assumption.
    for (int i = 0; i < 20; ++i) {
      options.addSizeSliderRow(QStringLiteral("Size"), true, false, 10, 0, 100);
    }
  };
  view.show();
  view.configure(Tool::arrow, Annotation(Tool::arrow, {}, {}), true, std::nullopt, Size{1200, 760},
                 2);
  // The scroll range is only settled once pending layout events have run, so each configure below
  // is followed by the same call before the bar is read.
  QApplication::processEvents();
  QScrollBar* bar = view.optionsScrollView().verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_TRUE(view.arrowScrollHint().isVisible());
  bar->setValue(bar->maximum());
  EXPECT_FALSE(view.arrowScrollHint().isVisible());
  // Another selection of the same tool keeps the place; a new tool goes to the top.
  view.configure(Tool::arrow, Annotation(Tool::arrow, {}, {}), true, Uuid::random(),
                 Size{1200, 760}, 2);
  QApplication::processEvents();
  // A changed selection rebuilds the rows, so this shows that the scroll position survives their
  // replacement.
  EXPECT_EQ(bar->value(), bar->maximum());
  view.configure(Tool::counter, Annotation(Tool::counter, {}, {}), true, std::nullopt,
                 Size{1200, 760}, 2);
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), 0);
  // The counter has the same twenty rows and stands at the top, so more lies below, yet the hint
  // stays hidden: it belongs to the arrow tool.
  EXPECT_FALSE(view.arrowScrollHint().isVisible());
}

// --- The style-change path ------------------------------------------------

TEST_F(ToolOptionsViewTest, AChangeReachesTheCopyWithItsExtraEffectsAndIsReportedUnchanged) {
  struct Case {
    Tool tool;
    ToolStyleChange change;
    std::function<void(const Annotation&)> check;
  };
  // The expected sizes are computed from the same dimensions and density that configure receives.
  // Both uses must agree, since the conversion from a percentage depends on them.
  const double width = 1600, height = 900, density = 2;
  const std::vector<Case> cases{
      {Tool::text, ToolStyleChange::textScale(6),
       [&](const Annotation& a) {
         EXPECT_EQ(a.fontSize, TextSizing::fontSize(6, width, height, density));
       }},
      {Tool::counter, ToolStyleChange::counterScale(10),
       [&](const Annotation& a) {
         EXPECT_EQ(a.counterSizePercent, 10);
         EXPECT_EQ(a.counterSize, CounterSizing::size(10, width, height, density));
       }},
      {Tool::text, ToolStyleChange::bannerIcon(BannerIcon(4)),
       [](const Annotation& a) {
         EXPECT_EQ(a.bannerIcon, BannerIcon(4));
         EXPECT_EQ(a.bannerIconVisible, true);
       }},
      {Tool::rectangle, ToolStyleChange::width(12),
       [](const Annotation& a) { EXPECT_EQ(a.shapeWidth, 12); }},
  };
  for (const Case& c : cases) {
    Annotation annotation(c.tool, {}, {});
    // Starts hidden so that the banner icon case proves that choosing an icon also turns it
    // visible.
    annotation.bannerIconVisible = false;
    view.configure(c.tool, annotation, true, std::nullopt, Size{width, height}, density);
    log.changes.clear();
    view.applyStyleChange(c.change);
    c.check(view.displayed());
    ASSERT_EQ(log.changes.size(), 1u);
    EXPECT_EQ(log.changes[0].first, c.tool);
    EXPECT_EQ(log.changes[0].second, c.change);  // the percentage, not the size
    EXPECT_FALSE(view.isChanging());
  }
}

// applyStyleChange must put back the state it found rather than simply clear it. If it cleared it,
// the first change within a drag would end the changing state while the slider is still held.
TEST_F(ToolOptionsViewTest, ChangingIsRestoredAfterNestedChanges) {
  view.configure(Tool::rectangle, Annotation(Tool::rectangle, {}, {}), true, std::nullopt,
                 Size{1200, 760}, 2);
  bool changingInside = false;
  view.onChange = [&](Tool, const ToolStyleChange&) { changingInside = view.isChanging(); };
  view.sliderTrackingHandler()(true);  // a drag begins
  view.applyStyleChange(ToolStyleChange::width(10));
  EXPECT_TRUE(changingInside);
  EXPECT_TRUE(view.isChanging());
  view.sliderTrackingHandler()(false);
  EXPECT_FALSE(view.isChanging());
}

// The tracking string gains a T when a change begins and an F when it ends. A list opens and
// closes its own bracket unless a drag already holds one open, and an empty list does nothing.
TEST_F(ToolOptionsViewTest, AListIsBracketedOnlyWhenNotAlreadyChanging) {
  const std::vector<ToolStyleChange> list{ToolStyleChange::arrowCurvature(0.3),
                                          ToolStyleChange::flipCurve(true),
                                          ToolStyleChange::width(20)};
  struct Case {
    bool arrowCallback;
    bool alreadyChanging;
    std::vector<ToolStyleChange> changes;
    std::string tracking;
    std::size_t onChangeCalls;
    std::size_t listCalls;
  };
  // With the arrow callback the three changes arrive as one list. Without it they go through
  // onChange one by one, three calls inside a single "TF" bracket.
  for (const Case& c : std::vector<Case>{{true, false, list, "TF", 0, 1},
                                         {true, true, list, "", 0, 1},
                                         {false, false, list, "TF", 3, 0},
                                         {true, false, {}, "", 0, 0}}) {
    EditorToolOptionsView options;
    EditorLog record;
    record.attach(options);
    if (!c.arrowCallback) options.onArrowChanges = nullptr;
    options.configure(Tool::arrow, Annotation(Tool::arrow, {}, {}), true, std::nullopt,
                      Size{1200, 760}, 2);
    if (c.alreadyChanging) options.sliderTrackingHandler()(true);
    // Drops the T of the surrounding drag, so the string covers applyStyleChanges alone. In the
    // second case it must stay empty.
    record.tracking.clear();
    options.applyStyleChanges(c.changes, "Change Arrow");
    EXPECT_EQ(record.tracking, c.tracking);
    EXPECT_EQ(record.changes.size(), c.onChangeCalls);
    for (const auto& [tool, change] : record.changes) EXPECT_EQ(tool, Tool::arrow);
    EXPECT_EQ(record.lists.size(), c.listCalls);
    if (c.listCalls) {
      EXPECT_EQ(record.lists[0].second, "Change Arrow");
    }
    EXPECT_EQ(options.isChanging(), c.alreadyChanging);
    if (!c.changes.empty()) {
      EXPECT_EQ(options.displayed().arrowCurvature, 0.3);
      EXPECT_TRUE(options.displayed().flipCurve);
    }
  }
}

TEST_F(ToolOptionsViewTest, TheBorderLimitAppliesToShapesOnly) {
  view.minimumShapeBorderWidth = [](Tool, ShapeBorderStyle) { return 6.0; };
  Configuration c;
  configure(view, c);
  // A QPointer becomes null when its widget is deleted, so the later assertion really shows that
  // the old slider outlived the switch of tool.
  QPointer<MagnitudeSlider> slider = view.shapeBorderWidthSlider();
  ASSERT_TRUE(slider);
  EXPECT_EQ(slider->minimum(), 6);
  // On another tool the old slider, though still alive, is left alone.
  view.rowsOverride = [&](EditorToolOptionsView& options) {
    options.addSizeSliderRow(QStringLiteral("Border width"), false, true, 3, 0, 24);
  };
  view.configure(Tool::counter, Annotation(Tool::counter, {}, {}), true, std::nullopt,
                 Size{1200, 760}, 2);
  ASSERT_TRUE(slider);  // removed rows go later
  // Puts the minimum back to 1. If the limit were still applied on the counter tool, the next call
  // would raise it to 6 again.
  slider->setRange(1, 96);
  view.updateShapeBorderWidthLimit();
  EXPECT_EQ(slider->minimum(), 1);
  EXPECT_TRUE(view.sizesInPercent());
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Marks a label field as being edited, then forces a rebuild. The rebuild would otherwise take the
// field's row away with the editor still waiting for the end of the edit, so it must send the
// closing F, and only once.
TEST_F(ToolOptionsViewTest, ARebuildEndsARedactionLabelEditAndClosesItsBracket) {
  view.configure(Tool::redact, Annotation(Tool::redact, {}, {}), true, std::nullopt,
                 Size{1200, 760}, 2);
  QLineEdit field;
  view.setEditingRedactionLabel(&field);
  log.tracking.clear();
  Annotation restyled(Tool::redact, {}, {});
  // The changed padding makes the style differ from the shown copy. With an equal style the rows
  // would be kept and the edit would go on.
  restyled.redactionPadding = 8;
  view.configure(Tool::redact, restyled, true, std::nullopt, Size{1200, 760}, 2);
  EXPECT_EQ(log.tracking, "F");
  // Once ended, nothing more is owed.
  view.reconfigure();
  EXPECT_EQ(log.tracking, "F");
  EXPECT_FALSE(view.isChanging());
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Destroying the view during a drag must not send the closing F, since its receiver may already be
// gone. The view sits in a unique_ptr so that it can die mid-test, and the log is declared before
// it so that it can be read afterwards.
TEST(ToolOptionsViewLifetime, DestroyingTheViewMidDragTellsTheGoneEditorNothing) {
  test::OptionsEnvironment environment;
  EditorLog log;
  auto view = std::make_unique<EditorToolOptionsView>();
  log.attach(*view);
  QPointer<ToolOptionSlider> slider;
  view->rowsOverride = [&](EditorToolOptionsView& options) {
    slider = options.addSizeSliderRow(QStringLiteral("Border Width"), false, true, 10, 1, 96);
  };
  view->configure(Tool::rectangle, Annotation(Tool::rectangle, {}, {}), true, std::nullopt,
                  Size{1200, 760}, 2);
  view->resize(300, 600);
  view->show();
  QApplication::processEvents();
  ASSERT_TRUE(slider);
  // The press without a release leaves the drag open, which the single T confirms.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(100, 16));
  ASSERT_EQ(log.tracking, "T");
  view.reset();
  // The pointer is null only if the slider died along with the view, so the check of the log below
  // covers its destruction too.
  EXPECT_FALSE(slider);
  EXPECT_EQ(log.tracking, "T");
}

TEST_F(ToolOptionsViewTest, TheArrowHintKeepsItsDistanceFromTheFirstSection) {
  view.rowsOverride = [](EditorToolOptionsView& options) {
    options.addSectionTitle(QStringLiteral("Appearance"));
    for (int i = 0; i < 20; ++i) {
      options.addSizeSliderRow(QStringLiteral("Size"), true, false, 10, 0, 100);
    }
  };
  view.show();
  view.configure(Tool::arrow, Annotation(Tool::arrow, {}, {}), true, std::nullopt, Size{1200, 760},
                 2);
  QApplication::processEvents();
  ASSERT_TRUE(view.arrowScrollHint().isVisible());
  const QRect hint = view.arrowScrollHint().geometry();
  // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the first row below
  // it. A hint ending at 55 therefore needs the list to start at 62 or lower down.
  EXPECT_GE(view.optionsScrollView().geometry().top(), hint.bottom() + 1 + 6);
  // The other tools keep the heading's spacing.
  view.configure(Tool::counter, Annotation(Tool::counter, {}, {}), true, std::nullopt,
                 Size{1200, 760}, 2);
  QApplication::processEvents();
  // An exact 46, so any room left over from the arrow hint would fail here.
  EXPECT_EQ(view.optionsScrollView().geometry().top(), 16 + 18 + 12);
}

}  // namespace
}  // namespace quillmark
