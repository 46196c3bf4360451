/*
 * Checks how a style change from the tool options becomes edits, defaults and undo steps. The
 * editor tests call the options view's callbacks directly, as its controls would, then read the
 * undo name, the step count and the tool's default annotation. The last test leaves the editor out
 * and calls planStyleEdit with a hand-built context, to see which further changes one change
 * brings with it.
 */
#include "EditorTestSupport.h"
#include "app/editor/EditorPanels.h"
#include "app/editor/EditorStyleEdits.h"
#include "app/model/AnnotationShadow.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/ShapeBorderStyle.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using Kind = ToolStyleChange::Kind;

// Reduces changes to their kinds, so the table below can check which edits are planned and in what
// order without spelling out values.
std::vector<Kind> kinds(const std::vector<ToolStyleChange>& changes) {
  std::vector<Kind> result;
  for (const ToolStyleChange& change : changes) result.push_back(change.kind());
  return result;
}

TEST(StyleEditsTest, UndoNamesThroughTheToolOptions) {
  struct Case {
    Tool tool;
    ToolStyleChange change;
    const char* name;
  };
  // Length, rotation and zoom changes get a verb of their own, while a plain width change falls
  // under "Style". The same arrow therefore gives "Resize Arrow" or "Style Arrow", depending on
  // the change.
  const Case cases[] = {
      {Tool::arrow, ToolStyleChange::arrowLength(140), "Resize Arrow"},
      {Tool::arrow, ToolStyleChange::arrowRotation(30), "Rotate Arrow"},
      {Tool::counter, ToolStyleChange::counterRotation(15), "Rotate Counter"},
      {Tool::text, ToolStyleChange::textRotation(10), "Rotate Text"},
      {Tool::spotlight, ToolStyleChange::spotlightZoom(2), "Zoom Spotlight"},
      {Tool::arrow, ToolStyleChange::width(9), "Style Arrow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture fixture;
    // Drawn length and direction are the selected annotation's own.
    const Annotation selected(c.tool, {20, 20}, {120, 90});
    // The annotation spans 100 by 70, a drawn length of about 122, so the arrow case's 140 is a
    // real change and leaves a step to name.
    fixture.document->addAnnotation(selected);
    fixture.canvas().setSelectedID(selected.id);
    // Setting the canvas selection is followed by this call so that the editor takes up the
    // selected annotation before the change arrives.
    fixture.editor->selectionDidChange();
    fixture.editor->toolOptions().onChange(c.tool, c.change);
    EXPECT_EQ(fixture.document->undo().undoActionName(), c.name);
  }
}

TEST(StyleEditsTest, ArrowPresetListsTakeTheNameTheyAreGiven) {
  EditorFixture fixture;
  fixture.editor->selectTool(Tool::arrow, true, true);
  fixture.editor->toolOptions().onArrowChanges(
      {ToolStyleChange::width(12), ToolStyleChange::arrowShadow(true)}, "Arrow Preset");
  EXPECT_EQ(fixture.document->undo().undoActionName(), "Arrow Preset");
  // With nothing selected, the list still reaches the tool's stored default, so the next arrow
  // drawn has width 12.
  EXPECT_EQ(fixture.settings->defaultAnnotation(Tool::arrow, 0, 0).arrowWidth, 12);
}

TEST(StyleEditsTest, ASliderDragIsOneUndoStep) {
  EditorFixture fixture;
  fixture.editor->selectTool(Tool::rectangle, true, true);
  EditorToolOptionsView& options = fixture.editor->toolOptions();
  const auto width = [&fixture] {
    return fixture.settings->defaultAnnotation(Tool::rectangle, 0, 0).shapeWidth;
  };
  const double before = width();
  // Counted before the drag, because the check is on the difference and not on how many steps the
  // fixture starts with.
  const std::size_t steps = fixture.document->undo().undoStepCount();
  // Opens a group that stays open until tracking ends. The widths 30, 34 and 38 all land in it, so
  // undo returns to the width before the drag and not to 34.
  options.onTracking(true);
  options.onChange(Tool::rectangle, ToolStyleChange::width(30));
  options.onChange(Tool::rectangle, ToolStyleChange::width(34));
  options.onChange(Tool::rectangle, ToolStyleChange::width(38));
  EXPECT_TRUE(fixture.editor->styleUndoOpen());
  options.onTracking(false);
  EXPECT_FALSE(fixture.editor->styleUndoOpen());
  EXPECT_EQ(fixture.document->undo().undoStepCount(), steps + 1);
  EXPECT_EQ(width(), 38);
  ASSERT_TRUE(fixture.document->undo().undo());
  EXPECT_EQ(width(), before);
}

TEST(StyleEditsTest, NothingWhileExporting) {
  EditorFixture fixture;
  fixture.editor->selectTool(Tool::arrow, true, true);
  fixture.editor->setExporting(true);
  fixture.editor->toolOptions().onChange(Tool::arrow, ToolStyleChange::arrowLength(140));
  // The undo stack has to be empty as well: a change refused during export must not leave a step
  // that undoes nothing.
  EXPECT_FALSE(fixture.document->undo().canUndo());
}

TEST(StyleEditsTest, ExpansionsKeepTheAnnotationConsistent) {
  // Builds the least state a plan needs. The minimum border width is fixed at 6 for each tool and
  // style, while the shape width is 2 and the counter border 4, so both lie below it and a plan
  // that enforces the minimum has to add a width change.
  const auto context = [](Tool tool, TextBannerStyle banner = TextBannerStyle::none) {
    StyleEditContext c;
    c.tool = tool;
    c.displayed = Annotation(tool, {}, {});
    c.displayed.shapeWidth = 2;
    c.displayed.textBanner = banner;
    c.displayed.counterBorderWidth = 4;
    c.minimumBorderWidth = [](Tool, ShapeBorderStyle) { return 6.0; };
    c.settingsBanner = banner;
    return c;
  };
  struct Case {
    const char* name;
    StyleEditContext context;
    ToolStyleChange change;
    std::vector<Kind> expected;
  };
  // Each row pairs one change with the full list it expands to. A visible counter border also
  // brings a width, since 4 is under the minimum of 6, but a colour with zero alpha draws no
  // border and stays alone.
  const Case cases[] = {
      {"icon shown",
       context(Tool::text),
       ToolStyleChange::bannerIcon(BannerIcon(0)),
       {Kind::bannerIcon, Kind::bannerIconVisible}},
      {"counter border widened",
       context(Tool::counter),
       ToolStyleChange::counterBorder(Ink{1, 0, 0, 1}),
       {Kind::counterBorder, Kind::counterBorderWidth}},
      {"clear counter border",
       context(Tool::counter),
       ToolStyleChange::counterBorder(Ink{1, 0, 0, 0}),
       {Kind::counterBorder}},
      {"border style widens",
       context(Tool::rectangle),
       ToolStyleChange::shapeBorderStyle(ShapeBorderStyle::dashed),
       {Kind::shapeBorderStyle, Kind::width}},
      {"fill turns on",
       context(Tool::circle),
       ToolStyleChange::shapeFillColor(Ink{0, 1, 0, 1}),
       {Kind::shapeFillColor, Kind::filled}},
      {"text colours reset",
       context(Tool::text),
       ToolStyleChange::bannerColors(std::nullopt, std::nullopt),
       {Kind::bannerColors, Kind::bannerTitleColor, Kind::bannerIconColor, Kind::bannerBorderColor,
        Kind::color, Kind::textBackdrop}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Order is compared too: the requested change comes first and its consequences follow.
    EXPECT_EQ(kinds(planStyleEdit(c.context, c.change).changes), c.expected);
  }

  // A border is never thinner than its style allows.
  const StyleEditPlan thin = planStyleEdit(context(Tool::rectangle), ToolStyleChange::width(1));
  // The requested 1 is raised to 6 within the same change, so the plan holds one width and not a
  // thin one followed by a correction.
  EXPECT_EQ(thin.changes, std::vector<ToolStyleChange>{ToolStyleChange::width(6)});

  // A handwritten banner brings the default shadow and is recorded as recent.
  const StyleEditPlan handwritten =
      planStyleEdit(context(Tool::text), ToolStyleChange::banner(TextBannerStyle::handwritten));
  // Only the last change is pinned here, so other expansions may come before the shadow.
  EXPECT_EQ(handwritten.changes.back(), ToolStyleChange::shadow(AnnotationShadow::defaultShadow));
  EXPECT_EQ(handwritten.recentBanner, TextBannerStyle::handwritten);
}

}  // namespace
}  // namespace quillmark
