/*
 * Follows a tool choice from the dock, a letter key or a selection to the canvas, the lit buttons
 * and the options panel. The canvas holds two tools: the drawing tool, which stays as chosen, and
 * the active tool, which follows the selected annotation. Watermark and border panels take the
 * place of the tool options and suspend drawing until a tool is chosen again. Selections set on
 * the canvas are followed by selectionDidChange() or refreshToolOptions(), which bring the editor
 * up to date.
 */
#include "tests/app/editor/EditorTestSupport.h"

#include "app/editor/EditorPanels.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/chrome/EditorActionButton.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/ToolStyleChange.h"
#include "platform/window/SplitView.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// Collects the tools whose buttons are lit. Comparing the whole list with a single entry also
// proves that the previous button went off.
std::vector<Tool> onButtons(const EditorWindowController& editor) {
  std::vector<Tool> on;
  for (const auto& [tool, button] : editor.controls()) {
    if (button->state()) on.push_back(tool);
  }
  return on;
}

TEST(ToolSelection, DockChoiceSetsTheDrawingToolAndASelectionOnlyTheFollowedTool) {
  EditorFixture fixture;
  fixture.editor->toolClicked(Tool::counter);
  EXPECT_EQ(fixture.canvas().drawingTool(), Tool::counter);
  EXPECT_EQ(onButtons(*fixture.editor), std::vector<Tool>{Tool::counter});

  Annotation circle(Tool::circle, {10, 10}, {80, 60});
  fixture.document->addAnnotation(circle);
  fixture.canvas().setSelectedID(circle.id);
  fixture.editor->selectionDidChange();
  EXPECT_EQ(fixture.canvas().activeTool(), Tool::circle);
  EXPECT_EQ(fixture.canvas().drawingTool(), Tool::counter);
  // A circle lights the rectangle button, because both shapes share one dock entry.
  EXPECT_EQ(onButtons(*fixture.editor), std::vector<Tool>{Tool::rectangle});
  ASSERT_TRUE(fixture.editor->toolOptions().isConfigured());
  EXPECT_EQ(fixture.editor->toolOptions().displayedSelectionID(), circle.id);

  fixture.canvas().setSelectedID(std::nullopt);
  fixture.editor->selectionDidChange();
  // With the selection gone, the active tool falls back to the drawing tool, which is why
  // selecting the circle must not have overwritten the counter.
  EXPECT_EQ(fixture.canvas().activeTool(), Tool::counter);
  EXPECT_FALSE(fixture.editor->toolOptions().displayedSelectionID());
}

TEST(ToolSelection, ShapesEntryTakesTheStoredShapeKindUnlessExact) {
  EditorFixture fixture;
  fixture.settings->setShapeKind(Tool::circle);
  // A click on the shapes entry is resolved through the stored kind, so rectangle becomes circle.
  // The later selectTool call with both flags true takes the tool literally, whatever is stored.
  fixture.editor->toolClicked(Tool::rectangle);
  EXPECT_EQ(fixture.canvas().drawingTool(), Tool::circle);
  fixture.editor->selectTool(Tool::rectangle, true, true);
  EXPECT_EQ(fixture.canvas().drawingTool(), Tool::rectangle);
}

TEST(ToolSelection, PressingTheShapeKeyAgainSwitchesTheShape) {
  EditorFixture fixture;
  fixture.editor->selectLetterTool("s");
  EXPECT_EQ(fixture.canvas().drawingTool(), Tool::rectangle);
  // The first press selects the stored shape; only a press while a shape is active switches it.
  // The new kind is also stored, so the dock entry will offer the circle next time.
  fixture.editor->selectLetterTool("s");
  EXPECT_EQ(fixture.canvas().activeTool(), Tool::circle);
  EXPECT_EQ(fixture.settings->shapeKind(), Tool::circle);
  // Number 4 while a shape is active switches too.
  fixture.window().selectTool(Tool::rectangle);
  EXPECT_EQ(fixture.canvas().activeTool(), Tool::rectangle);
  // The arrow key twice stays on the arrow (the second asks for its next preset).
  fixture.editor->selectLetterTool("a");
  fixture.editor->selectLetterTool("a");
  EXPECT_EQ(fixture.canvas().drawingTool(), Tool::arrow);
}

TEST(ToolSelection, PanelsReplaceTheToolOptionsUntilAToolIsChosen) {
  EditorFixture fixture;
  fixture.window().show();
  // Collapsed first, so that opening the panel has to bring the sidebar back.
  fixture.editor->split().setCollapsed(true);
  fixture.editor->showWatermarkSettings();
  EXPECT_TRUE(fixture.editor->showingWatermark());
  EXPECT_FALSE(fixture.editor->split().isCollapsed());
  EXPECT_TRUE(fixture.editor->watermarkButton()->state());
  EXPECT_TRUE(onButtons(*fixture.editor).empty());
  // isHidden() reports the widget's own hidden flag, so the result does not depend on whether its
  // parents are on screen.
  EXPECT_TRUE(fixture.editor->toolOptions().isHidden());
  EXPECT_FALSE(fixture.editor->watermarkOptions()->isHidden());
  EXPECT_FALSE(fixture.canvas().drawingEnabled());

  fixture.editor->selectLetterTool("b");
  EXPECT_TRUE(fixture.editor->showingBorders());
  // The panels exclude each other: opening borders must clear the watermark flag and its button,
  // or two panels would claim the same space.
  EXPECT_FALSE(fixture.editor->showingWatermark());
  EXPECT_TRUE(fixture.editor->bordersButton()->state());
  EXPECT_FALSE(fixture.editor->watermarkButton()->state());
  EXPECT_TRUE(fixture.canvas().cropPanningEnabled());
  EXPECT_FALSE(fixture.editor->backgroundSettings()->isHidden());

  // b again steps the background, one undo step.
  const Background before = fixture.document->composition().background;
  // The key has two meanings: it opens the panel when closed and steps the background when open.
  // The value is saved just before, because undo has to bring back exactly that one.
  fixture.editor->selectLetterTool("b");
  EXPECT_NE(fixture.document->composition().background, before);
  EXPECT_EQ(fixture.document->undo().undoActionName(), "Background");
  fixture.document->undo().undo();
  EXPECT_EQ(fixture.document->composition().background, before);

  fixture.editor->selectLetterTool("t");
  EXPECT_FALSE(fixture.editor->showingBorders());
  EXPECT_FALSE(fixture.editor->bordersButton()->state());
  EXPECT_FALSE(fixture.editor->toolOptions().isHidden());
  // Choosing a tool reverses what the panel did to the canvas: drawing is on again and crop
  // panning is off.
  EXPECT_TRUE(fixture.canvas().drawingEnabled());
  EXPECT_FALSE(fixture.canvas().cropPanningEnabled());
  EXPECT_EQ(fixture.canvas().drawingTool(), Tool::text);
}

TEST(ToolSelection, RefreshIsDroppedWhileTheOptionsApplyAChange) {
  EditorFixture fixture;
  Annotation circle(Tool::circle, {10, 10}, {80, 60});
  fixture.document->addAnnotation(circle);
  EditorToolOptionsView& options = fixture.editor->toolOptions();
  // A drag in the colour popover keeps the inspector changing.
  options.colorPicker().onTracking(true);
  ASSERT_TRUE(options.isChanging());
  fixture.canvas().setSelectedID(circle.id);
  // The refresh is dropped and not shown later in this step, so the options still have no
  // selection although the canvas has one. The test asks again once the drag has ended.
  fixture.editor->refreshToolOptions();
  EXPECT_FALSE(options.displayedSelectionID());
  options.colorPicker().onTracking(false);
  fixture.editor->refreshToolOptions();
  EXPECT_EQ(options.displayedSelectionID(), circle.id);
}

TEST(ToolSelection, ResetIsOneNamedStepThenNothingAndIsRefusedForAnotherToolsSelection) {
  EditorFixture fixture;
  // Moves the colour away from the factory style, so that the first reset has something to change.
  fixture.settings->setArrowColor(Ink::opaque(0.1, 0.8, 0.2));
  fixture.editor->resetTool(Tool::arrow);
  EXPECT_EQ(fixture.document->undo().undoActionName(), "Reset Arrow");
  // Back at the factory style: a second reset adds no step.
  fixture.document->undo().setActionName("Marker");
  // The top step was just renamed, so a further step would show up as "Reset Arrow" in place of
  // the marker.
  fixture.editor->resetTool(Tool::arrow);
  EXPECT_EQ(fixture.document->undo().undoActionName(), "Marker");

  Annotation counter(Tool::counter, {10, 10}, {10, 10});
  fixture.document->addAnnotation(counter);
  fixture.canvas().setSelectedID(counter.id);
  // Read after the counter is added, so the comparison concerns the reset alone and not a step
  // from adding the annotation.
  const std::string name = fixture.document->undo().undoActionName();
  fixture.editor->resetTool(Tool::arrow);  // not the active tool
  EXPECT_EQ(fixture.document->undo().undoActionName(), name);
}

TEST(ToolSelection, SpotlightDimIsOneUndoStepRestoringDocumentAndDefault) {
  EditorFixture fixture;
  // Both the document and the default must start dimmed; otherwise turning the dim off would not
  // be a change and the step count below would be wrong.
  ASSERT_TRUE(fixture.document->composition().spotlightDimBackground);
  ASSERT_TRUE(fixture.settings->spotlightDimBackground());
  fixture.editor->toolOptions().onDimBackgroundChange(false);
  EXPECT_FALSE(fixture.document->composition().spotlightDimBackground);
  EXPECT_FALSE(fixture.settings->spotlightDimBackground());
  EXPECT_EQ(fixture.document->undo().undoActionName(), "Dim Background");
  fixture.editor->toolOptions().onDimBackgroundChange(false);  // the value it has: no step
  // Makes the second step, as the repeated false made none. The first undo returns to false and
  // the second to true, and the empty stack after that proves there were exactly two.
  fixture.editor->toolOptions().onDimBackgroundChange(true);
  fixture.document->undo().undo();
  EXPECT_FALSE(fixture.document->composition().spotlightDimBackground);
  fixture.document->undo().undo();
  EXPECT_TRUE(fixture.document->composition().spotlightDimBackground);
  EXPECT_TRUE(fixture.settings->spotlightDimBackground());
  EXPECT_FALSE(fixture.document->undo().canUndo());
  fixture.document->undo().redo();
  EXPECT_FALSE(fixture.document->composition().spotlightDimBackground);
  // Redo has to carry the stored default along with the document, just as undo did, or new
  // captures would differ from the one on screen.
  EXPECT_FALSE(fixture.settings->spotlightDimBackground());
}

TEST(ToolSelection, SpotlightResetTurnsTheDimBackOnInTheSameStep) {
  EditorFixture fixture;
  fixture.editor->toolClicked(Tool::spotlight);
  fixture.editor->toolOptions().onDimBackgroundChange(false);
  fixture.editor->resetTool(Tool::spotlight);
  EXPECT_TRUE(fixture.document->composition().spotlightDimBackground);
  EXPECT_EQ(fixture.document->undo().undoActionName(), "Reset Spotlight");
  fixture.document->undo().undo();
  // One undo brings back the undimmed state, which shows that the dim was not recorded as a
  // separate step.
  EXPECT_FALSE(fixture.document->composition().spotlightDimBackground);
}

TEST(ToolSelection, ExportingIgnoresToolChoices) {
  EditorFixture fixture;
  fixture.editor->setExporting(true);
  fixture.window().selectTool(Tool::text);
  fixture.editor->selectLetterTool("c");
  fixture.editor->showWatermarkSettings();
  // Arrow is the tool the fixture starts with, so neither the window's choice nor the letter key
  // got through.
  EXPECT_EQ(fixture.canvas().drawingTool(), Tool::arrow);
  EXPECT_FALSE(fixture.editor->showingWatermark());
}

}  // namespace
}  // namespace quillmark
