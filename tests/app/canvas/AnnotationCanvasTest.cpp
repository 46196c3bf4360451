// The canvas's state, gestures, keys, undo and selection commands, driven
// through its event operations on a host over the desktop fixture.

#include "app/canvas/AnnotationCanvas.h"
#include "app/model/AnnotationAlignment.h"
#include "app/model/AnnotationInteraction.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/FreehandStroke.h"
#include "app/model/ToolStyleChange.h"
#include "app/settings/AppSettings.h"
#include "shared/automation/AutomationFailure.h"
#include "tests/app/canvas/CanvasTestHost.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeyEvent>

#include <cmath>

namespace quillmark {
namespace {

// View and image points convert through the fitted scale, so positions that
// went there and back agree to rounding.
#define EXPECT_POINT_NEAR(actual, expected)     \
  do {                                          \
    const Point a_ = (actual), e_ = (expected); \
    EXPECT_NEAR(a_.x, e_.x, 1e-6);              \
    EXPECT_NEAR(a_.y, e_.y, 1e-6);              \
  } while (false)

// Fixture in which gestures are written in image coordinates and handed straight to the canvas's
// mouse and key operations, with no Qt event delivery in between. Tests then read the result from
// the canvas for a running gesture and from the document for what was committed.
class Canvas : public ::testing::Test {
 protected:
  CanvasTestHost host;
  // Both references point into host, so host has to stay declared above them: members are
  // initialised in declaration order.
  AnnotationCanvas& canvas = *host.canvas;
  CaptureDocument& document = *host.document;

  // Converts with the geometry at the moment of the call, so the same image point can give another
  // view point after a resize or zoom.
  QPointF view(Point image) const { return canvas.viewPoint(image); }
  void press(Point image, Qt::KeyboardModifiers modifiers = {}, int clicks = 1) {
    canvas.mouseDown({view(image), modifiers, clicks});
  }
  void drag(Point image, Qt::KeyboardModifiers modifiers = {}) {
    canvas.mouseDragged({view(image), modifiers, 1});
  }
  void release(Point image, Qt::KeyboardModifiers modifiers = {}) {
    canvas.mouseUp({view(image), modifiers, 1});
  }
  // Sends the midpoint before the end, so the canvas sees two moves. A gesture from (200, 200) to
  // (400, 320) passes through (300, 260).
  void gesture(Point from, Point to, Qt::KeyboardModifiers modifiers = {}) {
    press(from, modifiers);
    drag({(from.x + to.x) / 2, (from.y + to.y) / 2}, modifiers);
    drag(to, modifiers);
    release(to, modifiers);
  }
  // Puts an annotation into the document without a gesture and leaves the selection alone. The
  // returned copy keeps the starting geometry, which tests compare with stored() later.
  Annotation add(Tool tool, Point start, Point end) {
    Annotation annotation = host.settings->defaultAnnotation(tool, start.x, start.y);
    annotation.end = end;
    document.addAnnotation(annotation);
    return annotation;
  }
  // Looks the annotation up by id, because its place in the list changes with reordering. An
  // unknown id throws, so check exists() first where a deletion is possible.
  const Annotation& stored(const Uuid& id) const {
    for (const Annotation& annotation : document.annotations()) {
      if (annotation.id == id) return annotation;
    }
    throw std::runtime_error("missing");
  }
  bool exists(const Uuid& id) const {
    return std::ranges::any_of(document.annotations(),
                               [&](const Annotation& annotation) { return annotation.id == id; });
  }
  // Returns what keyDown reports, that is, whether the canvas took the key.
  bool key(int qtKey, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
    const QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, text);
    return canvas.keyDown(event);
  }
};

// --- State and tool activation ---

TEST_F(Canvas, SelectionChangesReportOnlyRealChanges) {
  int selections = 0, interactions = 0;
  canvas.onSelectionChanged = [&] { ++selections; };
  canvas.onInteractionChanged = [&] { ++interactions; };
  const Annotation a = add(Tool::rectangle, {100, 100}, {200, 200});
  canvas.setSelectedID(a.id);
  canvas.setSelectedID(a.id);
  canvas.setSelectedID(std::nullopt);
  canvas.setSelectedID(std::nullopt);
  // Four calls make two real changes, none to a and a to none. The repeated calls count for
  // neither callback.
  EXPECT_EQ(selections, 2);
  EXPECT_EQ(interactions, 2);
}

TEST_F(Canvas, FreezingTwiceDoesNothingAndFrozenCanvasIgnoresInput) {
  int interactions = 0;
  canvas.onInteractionChanged = [&] { ++interactions; };
  // A new canvas is not frozen, so this is no change and must not be reported.
  canvas.setExternallyFrozen(false);
  EXPECT_EQ(interactions, 0);
  canvas.setExternallyFrozen(true);
  canvas.setExternallyFrozen(true);
  EXPECT_EQ(interactions, 1);
  EXPECT_TRUE(canvas.isFrozen());
  // Being frozen counts as an active interaction even though no gesture is running.
  EXPECT_TRUE(canvas.hasActiveInteraction());
  // With a drawing tool set, the same gesture on an unfrozen canvas would add a rectangle, so the
  // empty list below is due to the freeze.
  canvas.setDrawingTool(Tool::rectangle);
  gesture({100, 100}, {300, 300});
  EXPECT_TRUE(document.annotations().empty());
  EXPECT_TRUE(key(Qt::Key_Escape));  // swallowed, not passed on
}

TEST_F(Canvas, ActivationDropsTheDraftButSelectToolWithTheActiveToolDoesNothing) {
  canvas.setDrawingTool(Tool::arrow);
  press({100, 100});
  drag({300, 300});
  ASSERT_TRUE(canvas.draft());
  // Choosing the tool that is already active leaves the running draft alone, whereas
  // setDrawingTool below drops it even for the same tool.
  canvas.selectTool(Tool::arrow);
  EXPECT_TRUE(canvas.draft());
  canvas.setDrawingTool(Tool::arrow);
  EXPECT_FALSE(canvas.draft());
  canvas.selectTool(Tool::counter);
  EXPECT_EQ(canvas.activeTool(), Tool::counter);
  // selectTool moved only the active tool. The drawing tool keeps the value that setDrawingTool
  // gave it.
  EXPECT_EQ(canvas.drawingTool(), Tool::arrow);
}

TEST_F(Canvas, ReadsAsAnImageWithItsLabelAndHelp) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&canvas);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Graphic);
  // Only the start of the name and the end of the description are pinned, so the wording between
  // them can change without breaking this test.
  EXPECT_TRUE(
      accessible->text(QAccessible::Name).startsWith("Screenshot annotation canvas. Press T"));
  EXPECT_TRUE(accessible->text(QAccessible::Description)
                  .endsWith("Hold Shift or Alt while dragging to bypass alignment."));
}

TEST_F(Canvas, GeometryRoundTripsAndScalesFollowTheMagnification) {
  const Point image{321, 123};
  const Point back = canvas.imagePoint(canvas.viewPoint(image));
  EXPECT_NEAR(back.x, image.x, 1e-9);
  EXPECT_NEAR(back.y, image.y, 1e-9);
  const double scale = canvas.geometry().scale;
  EXPECT_DOUBLE_EQ(canvas.viewScale(), scale);
  // The provider reports a magnification of 2, which multiplies the fitted scale measured above:
  // viewScale() goes from scale to 2 * scale.
  canvas.setViewportProvider([] { return CanvasViewport{2, QSizeF(1000, 640)}; });
  EXPECT_DOUBLE_EQ(canvas.viewScale(), 2 * scale);
  EXPECT_DOUBLE_EQ(canvas.styleEditingContext().magnification, 2);
  EXPECT_DOUBLE_EQ(canvas.styleEditingContext().backingScale, 2);
  // (min(1000, 640) − 44) / 1200 per view point, at twice the zoom.
  EXPECT_NEAR(canvas.strokeScale(), (640.0 - 44) / 1200 / (2 * scale), 1e-12);
}

// --- Creation ---

struct CreationCase {
  Tool tool;
  // False means a press and release on one point with no drag between them.
  bool dragged;
  // Size of the document's list afterwards. Zero means that the tool makes nothing from this
  // input.
  std::size_t added;
};

// Runs one test body for each row of the table below, each on a fresh canvas and document.
class Creation : public Canvas, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(Creation, PerTool) {
  const CreationCase c = GetParam();
  canvas.setDrawingTool(c.tool);
  if (c.dragged) {
    gesture({200, 200}, {400, 320});
  } else {
    press({200, 200});
    release({200, 200});
  }
  ASSERT_EQ(document.annotations().size(), c.added);
  // Nothing was made, so there is no last annotation for the checks below to read.
  if (c.added == 0) return;
  const Annotation& made = document.annotations().back();
  EXPECT_EQ(made.tool, c.tool);
  // A new annotation becomes the selection, which is why tests that draw twice clear the selection
  // in between.
  EXPECT_EQ(canvas.selectedID(), made.id);
  EXPECT_EQ(document.undo().undoActionName(), "Add " + std::string(title(c.tool)));
  if (isBoxTool(c.tool) && !c.dragged) {
    // A click is a square of the default shape size centred on it.
    EXPECT_NEAR(made.end.x - made.start.x, made.shapeSize, 1e-9);
    EXPECT_NEAR((made.start.x + made.end.x) / 2, 200, 1e-9);
  }
  if (isBoxTool(c.tool) && c.dragged) {
    // The corners went to view coordinates and back, so they match the drag only to rounding.
    EXPECT_POINT_NEAR(made.start, (Point{200, 200}));
    EXPECT_POINT_NEAR(made.end, (Point{400, 320}));
  }
  // Rectangle, circle and redact record the size they were made with. The other tools in the
  // table, spotlight included, must leave it empty.
  const bool recordsOriginal =
      c.tool == Tool::rectangle || c.tool == Tool::circle || c.tool == Tool::redact;
  EXPECT_EQ(made.originalShapeSize.has_value(), recordsOriginal);
}

// Arrow and highlight need a drag and make nothing from a click. Rectangle, spotlight and freehand
// are run both ways and make one annotation each time, while circle and counter are tried with a
// click.
INSTANTIATE_TEST_SUITE_P(
    Tools, Creation,
    ::testing::Values(CreationCase{Tool::arrow, true, 1}, CreationCase{Tool::arrow, false, 0},
                      CreationCase{Tool::rectangle, true, 1},
                      CreationCase{Tool::rectangle, false, 1}, CreationCase{Tool::circle, false, 1},
                      CreationCase{Tool::spotlight, false, 1},
                      CreationCase{Tool::spotlight, true, 1}, CreationCase{Tool::redact, true, 1},
                      CreationCase{Tool::highlight, true, 1},
                      CreationCase{Tool::highlight, false, 0},
                      CreationCase{Tool::freehand, false, 1}, CreationCase{Tool::freehand, true, 1},
                      CreationCase{Tool::counter, false, 1},
                      // Text placement opens the editor, which is not built yet.
                      CreationCase{Tool::text, false, 0}));

TEST_F(Canvas, ABoxDragShorterThanTwoUnitsIsAClick) {
  canvas.setDrawingTool(Tool::rectangle);
  // The drag covers one unit each way, below the limit of two, so the result is the default square
  // and not a box one unit wide.
  gesture({200, 200}, {201, 201});
  ASSERT_EQ(document.annotations().size(), 1u);
  const Annotation& made = document.annotations().back();
  EXPECT_NEAR(made.end.x - made.start.x, made.shapeSize, 1e-9);
}

TEST_F(Canvas, CountersTakeTheNextNumberWithoutFillingGaps) {
  canvas.setDrawingTool(Tool::counter);
  Annotation five = add(Tool::counter, {50, 50}, {50, 50});
  // Leaves 1 to 4 unused, so a search for the first free number would give a different answer from
  // highest plus one.
  five.number = 5;
  document.updateAnnotation(five, "Set");
  press({400, 300});
  release({400, 300});
  // The highest number is 5, so the next is 6, although lower numbers are free.
  EXPECT_EQ(document.annotations().back().number, 6);
  // The new counter is selected: the next press only deselects.
  press({600, 300});
  EXPECT_EQ(document.annotations().size(), 2u);
  EXPECT_FALSE(canvas.selectedID());
  // Nothing is selected any more, so this press places a counter. It is in the document before any
  // release, unlike a shape that is drawn by dragging.
  press({600, 300});
  EXPECT_EQ(document.annotations().back().number, 7);
}

TEST_F(Canvas, PressRoutingWithASelectionAndOutsideTheOutline) {
  canvas.setDrawingTool(Tool::arrow);
  // Leaves one arrow, already selected, as the starting point for the routing below.
  gesture({100, 100}, {300, 200});
  ASSERT_EQ(document.annotations().size(), 1u);
  ASSERT_TRUE(canvas.selectedID());
  // Empty canvas with a selection: only deselects.
  press({700, 500});
  EXPECT_FALSE(canvas.selectedID());
  EXPECT_FALSE(canvas.draft());
  release({700, 500});
  // The next press starts a draft.
  press({700, 500});
  EXPECT_TRUE(canvas.draft());
  // Releasing where the press landed makes no arrow, so the document still holds one annotation
  // for the count at the end.
  release({700, 500});
  // Outside the composed outline: nothing, whatever the tool.
  canvas.setDrawingTool(Tool::counter);
  const Rect bounds = document.snapshot().canvasBounds();
  // Nothing is selected and the counter tool places on press, so a press inside the outline would
  // have added a second annotation.
  press({bounds.minX() - 40, bounds.minY() - 40});
  EXPECT_EQ(document.annotations().size(), 1u);
}

TEST_F(Canvas, DraftEndsStayOnTheCanvasAndDrawingSwitchOffCreatesNothing) {
  canvas.setDrawingTool(Tool::arrow);
  const Rect bounds = document.snapshot().canvasBounds();
  press({300, 300});
  drag({bounds.maxX() + 500, bounds.maxY() + 500});
  // The end is held to the bottom-right corner of the canvas, however far the pointer goes. The
  // comparison is exact because the corner replaces the converted point.
  EXPECT_EQ(canvas.draft()->end, (Point{bounds.maxX(), bounds.maxY()}));
  release({bounds.maxX() + 500, bounds.maxY() + 500});
  // With the arrow still selected, the next press would only deselect. Clearing it first leaves
  // the drawing switch as the reason that nothing is added.
  canvas.setSelectedID(std::nullopt);
  canvas.setDrawingEnabled(false);
  gesture({100, 100}, {200, 200});
  EXPECT_EQ(document.annotations().size(), 1u);
}

TEST_F(Canvas, StraightFreehandDecidesItsAxisOnceBeyondTwoViewPoints) {
  host.settings->saveToolStyle(ToolStyleChange::freehandMode(FreehandMode::straightLine),
                               Tool::freehand, nullptr, AppSettings::Posting::silent);
  canvas.setDrawingTool(Tool::freehand);
  // The length of one view point in image units, so the distances below mean the same on screen at
  // whatever scale the image was fitted.
  const double unit = 1 / canvas.viewScale();
  press({300, 300});
  // The pointer is about 1.1 view points from the start, the root of 0.5² + 1².
  drag({300 + 0.5 * unit, 300 + 1 * unit});  // under 2 view points: undecided
  EXPECT_FALSE(canvas.freehandHorizontal());
  drag({300 + 10 * unit, 300 + 1 * unit});
  // The value is optional. It was empty before, and now holds true because 10 across outweighs 1
  // down.
  EXPECT_EQ(canvas.freehandHorizontal(), true);
  drag({300 + 2 * unit, 300 + 30 * unit});  // now mostly vertical: the axis stays
  ASSERT_EQ(canvas.draft()->freehandPoints->size(), 2u);
  // Stroke points are stored relative to the press at (300, 300), while the draft's end is in
  // image coordinates. The 30 view points of vertical travel are discarded, so y is 0 here and 300
  // there.
  EXPECT_POINT_NEAR(canvas.draft()->freehandPoints->at(1), (Point{2 * unit, 0}));
  EXPECT_POINT_NEAR(canvas.draft()->end, (Point{300 + 2 * unit, 300}));
  release({300 + 2 * unit, 300 + 30 * unit});
  EXPECT_EQ(document.annotations().size(), 1u);
}

TEST_F(Canvas, FreehandSamplesAndThinsAtThePointCap) {
  canvas.setDrawingTool(Tool::freehand);
  press({100, 100});
  // Read after the press, because the distance can change during a stroke: the end of this test
  // sees it doubled.
  const double sample = canvas.freehandSampleDistance();
  EXPECT_NEAR(sample, 0.5 / canvas.viewScale(), 1e-12);
  // A quarter of the sample distance from the only point, the one recorded at the press.
  drag({100 + sample / 4, 100});  // closer than the sample distance: not recorded
  EXPECT_EQ(canvas.draft()->freehandPoints->size(), 1u);
  const int cap = FreehandStroke::maximumPointCount;
  // Back and forth between two points 1.5 samples apart: every step records.
  for (int step = 1; step < cap; ++step) drag({100 + (step % 2) * 1.5 * sample, 100});
  // The press gave one point and the loop ran cap − 1 times. Odd steps go 1.5 samples right and
  // even steps come back, so each move exceeds the sample distance.
  ASSERT_EQ(canvas.draft()->freehandPoints->size(), std::size_t(cap));
  // One point too many: the stroke keeps half its points and then adds this one. With a cap of 8
  // that would be 4 + 1 = 5.
  drag({100, 200});
  EXPECT_EQ(canvas.draft()->freehandPoints->size(), std::size_t(cap / 2 + 1));
  // The spacing doubles with the thinning, so the rest of the stroke records more sparsely and
  // takes longer to fill up again.
  EXPECT_DOUBLE_EQ(canvas.freehandSampleDistance(), 2 * sample);
}

// --- Moves and resizes ---

TEST_F(Canvas, MoveThresholdClampingAndUndoName) {
  const Annotation a = add(Tool::rectangle, {300, 300}, {400, 380});
  // One view point in image units, since the move threshold is measured on screen.
  const double unit = 1 / canvas.viewScale();
  press({350, 300});
  // The movement exists from the press on, before the pointer has moved.
  ASSERT_TRUE(canvas.movement());
  drag({350 + 2 * unit, 300});
  // Two view points are still within the threshold, so the annotation has not followed the
  // pointer.
  EXPECT_EQ(canvas.movement()->current, canvas.movement()->original);
  release({350 + 2 * unit, 300});
  EXPECT_EQ(stored(a.id).start, a.start);
  // The release recorded no step, so the latest one is still the add.
  EXPECT_EQ(document.undo().undoActionName(), "Add Rectangle");

  // Far past the canvas edge: the visual bounds stop on it.
  const Rect bounds = document.snapshot().canvasBounds();
  press({350, 300});
  // Shift turns snapping off, which leaves the canvas edge as the only thing that adjusts the
  // position.
  drag({350 + 5000, 300}, Qt::ShiftModifier);
  release({350 + 5000, 300}, Qt::ShiftModifier);
  EXPECT_EQ(document.undo().undoActionName(), "Move Rectangle");
  // The visual bounds reach past the shape's own end point, so when they touch the edge the end
  // lies a little short of it, here by less than 30 units.
  EXPECT_LT(stored(a.id).end.x, bounds.maxX());
  EXPECT_GT(stored(a.id).end.x, bounds.maxX() - 30);
  EXPECT_EQ(stored(a.id).start.y, 300);
}

TEST_F(Canvas, SnappingShowsGuidesAndShiftOrOptionBypassIt) {
  add(Tool::rectangle, {100, 100}, {200, 200});
  // The press at x = 450 is 50 to the right of this rectangle's left edge. Dragging to 150 + 2 *
  // unit therefore puts that edge at 100 + 2 * unit, two view points from the other rectangle's.
  const Annotation moving = add(Tool::rectangle, {400, 400}, {500, 500});
  const double unit = 1 / canvas.viewScale();
  for (const Qt::KeyboardModifiers bypass : {Qt::ShiftModifier, Qt::AltModifier}) {
    press({450, 400});
    // Left edge 2 view points from x = 100.
    drag({150 + 2 * unit, 400 + 60}, bypass);
    EXPECT_TRUE(canvas.alignmentGuides().empty());
    EXPECT_NEAR(canvas.movement()->current.start.x, 100 + 2 * unit, 1e-6);
    // The same position without the modifier now snaps, so the modifiers are read on every move
    // and not once at the press.
    drag({150 + 2 * unit, 400 + 60});
    ASSERT_FALSE(canvas.alignmentGuides().empty());
    EXPECT_EQ(canvas.alignmentGuides().front().axis, AnnotationAlignment::Axis::vertical);
    EXPECT_NEAR(canvas.movement()->current.start.x, 100, 1e-6);
    // Drops the move uncommitted, so the second modifier starts from the same geometry as the
    // first.
    canvas.cancelInteraction();
    EXPECT_EQ(stored(moving.id).start, moving.start);
  }
  // With the setting off, a plain drag must behave as the bypassed ones did: no guide, and the
  // edge stays where the pointer put it.
  host.settings->setAnnotationSnapping(false);
  press({450, 400});
  drag({150 + 2 * unit, 400 + 60});
  EXPECT_TRUE(canvas.alignmentGuides().empty());
  EXPECT_NEAR(canvas.movement()->current.start.x, 100 + 2 * unit, 1e-6);
}

TEST_F(Canvas, AGuideIsDroppedWhereTheCanvasEdgeStopsTheSnap) {
  const CaptureSnapshot snapshot = document.snapshot();
  const Rect bounds = snapshot.canvasBounds();
  const double unit = 1 / canvas.viewScale();
  // A target whose visual right edge lies one view point beyond the canvas:
  // a mover stopped at the edge would snap to it, but the edge holds it.
  Annotation target = add(Tool::rectangle, {bounds.maxX() - 100, 300}, {bounds.maxX() - 50, 400});
  const Annotation visible = snapshot.normalizedAnnotation(target);
  // How far the visual right edge lies beyond the annotation's own end point.
  const double overhang = AnnotationInteraction::visualBounds(
                              visible, snapshot.annotationOutset(visible), snapshot.density)
                              .maxX() -
                          target.end.x;
  // Solves end + overhang = canvas edge + one view point. With an overhang of 3 and a unit of 2,
  // the end goes 1 inside the edge and the visual edge 2 outside it.
  target.end.x = bounds.maxX() + unit - overhang;
  document.updateAnnotation(target, "Place");
  add(Tool::rectangle, {400, 300}, {600, 400});  // tops level with the target's
  press({500, 300});
  // No modifier is held, so snapping is on. The drag is far longer than the canvas, so the mover
  // ends up against its right edge.
  drag({500 + 2000, 300});
  bool vertical = false, horizontal = false;
  for (const AnnotationAlignment::Guide& guide : canvas.alignmentGuides()) {
    (guide.axis == AnnotationAlignment::Axis::vertical ? vertical : horizontal) = true;
  }
  // The vertical guide would mark an alignment that the edge prevented. The horizontal one stays,
  // because both tops are still at y = 300.
  EXPECT_FALSE(vertical);
  EXPECT_TRUE(horizontal);
}

TEST_F(Canvas, HighlightCornerResizeFlipsAndKeepsAMinimum) {
  const Annotation h = add(Tool::highlight, {300, 300}, {400, 340});
  // The highlight has to be selected first: the press on its corner below then starts a resize.
  press({350, 320});
  release({350, 320});
  ASSERT_EQ(canvas.selectedID(), h.id);
  press({400, 340});  // the bottom-right corner
  ASSERT_TRUE(canvas.highlightResize());
  EXPECT_EQ(canvas.highlightResize()->opposite, (Point{300, 300}));
  drag({250, 280});  // past the fixed corner: flipped
  // The pointer is now above and left of the fixed corner, so the pointer gives the start and the
  // fixed corner gives the end. Start stays the top-left of the two.
  EXPECT_EQ(canvas.selectedAnnotation()->start, (Point{250, 280}));
  EXPECT_EQ(canvas.selectedAnnotation()->end, (Point{300, 300}));
  // Only 1 unit from the fixed corner across, though 50 down: one side below the minimum is enough
  // to refuse the size.
  drag({301, 250});  // thinner than 2 units: the last valid size stays
  EXPECT_EQ(canvas.selectedAnnotation()->start, (Point{250, 280}));
  release({301, 250});
  // The release commits the last valid size, not the position where the pointer was let go.
  EXPECT_EQ(stored(h.id).start, (Point{250, 280}));
  EXPECT_EQ(document.undo().undoActionName(), "Resize Highlight");
}

TEST_F(Canvas, HighlightDraftsSnapToRecognisedWordsUnlessOptionIsHeld) {
  // Two words on one line, in unit coordinates of the 1280 × 720 image.
  const Size image = document.snapshot().imageSize();
  // Divides pixel positions by the image size. On 1280 × 720, a word at x = 200 and 80 wide
  // becomes 0.15625 and 0.0625.
  const auto unit = [&](double x, double y, double w, double h) {
    return Rect(x / image.width, y / image.height, w / image.width, h / image.height);
  };
  // Activating the tool submits the image for recognition, which empties the
  // lines; the lines are given afterwards, as a finished recognition would.
  canvas.recognizeHighlightText = [](const QImage&, double, const CancellationToken&) {
    return std::vector<HighlightTextLine>{};
  };
  canvas.setDrawingTool(Tool::highlight);
  canvas.setHighlightTextLines(
      {HighlightTextLine{{unit(200, 300, 80, 20), unit(300, 300, 90, 20)}}});
  // Starts inside the first word, which spans 200 to 280, and ends inside the second, which spans
  // 300 to 390.
  gesture({210, 310}, {380, 312});
  ASSERT_EQ(document.annotations().size(), 1u);
  const Annotation snapped = document.annotations().back();
  ASSERT_TRUE(snapped.highlightRects);
  // The highlight grows to whole words: the drag covered 210 to 380, but the result must reach at
  // least from 200 to 390.
  EXPECT_LE(snapped.start.x, 200);
  EXPECT_GE(snapped.end.x, 390);

  // Otherwise the next press would only deselect the highlight just made.
  canvas.setSelectedID(std::nullopt);
  gesture({210, 400}, {380, 440}, Qt::AltModifier);
  ASSERT_EQ(document.annotations().size(), 2u);
  EXPECT_FALSE(document.annotations().back().highlightRects);
  EXPECT_POINT_NEAR(document.annotations().back().start, (Point{210, 400}));
}

TEST_F(Canvas, AFrameChangeCommitsARunningMove) {
  // Qt holds back resize events for a hidden widget, so the host must be visible for the resize
  // below to reach the canvas at once.
  host.base->show();
  const Annotation a = add(Tool::rectangle, {300, 300}, {400, 400});
  press({350, 300});
  drag({450, 300}, Qt::ShiftModifier);
  // Copied before the resize, because the movement is gone afterwards.
  const Point moved = canvas.movement()->current.start;
  host.base->resize(1100, 700);
  EXPECT_FALSE(canvas.movement());
  EXPECT_POINT_NEAR(stored(a.id).start, moved);
  // Shows that the running move was committed and not cancelled.
  EXPECT_NE(stored(a.id).start, a.start);
}

TEST_F(Canvas, PressingALowerAnnotationBringsItToFrontAsItsOwnStep) {
  const Annotation lower = add(Tool::rectangle, {300, 300}, {500, 500});
  add(Tool::arrow, {700, 100}, {800, 200});
  // Press and release on one point, so there is no move to record. The reordering alone makes the
  // undo step.
  press({400, 300});
  release({400, 300});
  EXPECT_EQ(document.annotations().back().id, lower.id);
  EXPECT_EQ(document.undo().undoActionName(), "Bring Rectangle to Front");
}

TEST_F(Canvas, SelectedAnnotationFollowsTheGesture) {
  const Annotation a = add(Tool::rectangle, {300, 300}, {400, 400});
  press({350, 300});
  drag({450, 300}, Qt::ShiftModifier);
  // The drag went 100 to the right, so the start reads 300 + 100 = 400. This is the working copy;
  // the document keeps the old position until the gesture ends.
  EXPECT_POINT_NEAR(canvas.selectedAnnotation()->start, (Point{400, 300}));
  EXPECT_EQ(stored(a.id).start, a.start);
}

// --- Keys, undo, delete, cancel ---

struct KeyCase {
  int key;
  Qt::KeyboardModifiers modifiers;
  QString text;
  // Expected result of keyDown. False leaves the key for others to handle.
  bool handled;
  const char* effect;  // "nudge", "delete", "cancel", "tool", ""
};

class KeyMap : public Canvas, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyMap, MapsCodeAndModifiers) {
  const KeyCase c = GetParam();
  const Annotation a = add(Tool::rectangle, {300, 300}, {400, 400});
  canvas.setSelectedID(a.id);
  std::optional<Tool> chosen;
  canvas.onTool = [&](Tool tool) { chosen = tool; };
  EXPECT_EQ(key(c.key, c.modifiers, c.text), c.handled);
  const std::string effect = c.effect;
  // exists() comes first because stored() throws once the annotation is deleted.
  EXPECT_EQ(exists(a.id) && stored(a.id).start != a.start, effect == "nudge") << effect;
  EXPECT_EQ(document.annotations().empty(), effect == "delete");
  // Deleting clears the selection as well, so a cancel is recognised by the selection going while
  // the annotation stays.
  EXPECT_EQ(!canvas.selectedID() && effect != "delete", effect == "cancel");
  EXPECT_EQ(chosen.has_value(), effect == "tool");
}

// Arrow keys nudge only without modifiers. Shift is allowed with Delete and Escape, but Control or
// Alt makes the canvas decline a delete, and Control does the same for a digit.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMap,
    ::testing::Values(
        KeyCase{Qt::Key_Right, {}, {}, true, "nudge"}, KeyCase{Qt::Key_Up, {}, {}, true, "nudge"},
        KeyCase{Qt::Key_Right, Qt::ShiftModifier, {}, false, ""},
        KeyCase{Qt::Key_Left, Qt::ControlModifier, {}, false, ""},
        KeyCase{Qt::Key_Left, Qt::AltModifier, {}, false, ""},
        KeyCase{Qt::Key_Left, Qt::MetaModifier, {}, false, ""},
        KeyCase{Qt::Key_Backspace, {}, {}, true, "delete"},
        KeyCase{Qt::Key_Delete, Qt::ShiftModifier, {}, true, "delete"},
        KeyCase{Qt::Key_Backspace, Qt::ControlModifier, {}, false, ""},
        KeyCase{Qt::Key_Delete, Qt::AltModifier, {}, false, ""},
        KeyCase{Qt::Key_Escape, Qt::ShiftModifier, {}, true, "cancel"},
        KeyCase{Qt::Key_4, {}, "4", true, "tool"}, KeyCase{Qt::Key_3, {}, "3", false, ""},
        KeyCase{Qt::Key_4, Qt::ControlModifier, "4", false, ""},
        KeyCase{Qt::Key_Return, {}, "\r", false, ""}, KeyCase{Qt::Key_A, {}, "a", false, ""}));

TEST_F(Canvas, DigitsChooseToolsInDockOrder) {
  std::vector<Tool> chosen;
  canvas.onTool = [&](Tool tool) { chosen.push_back(tool); };
  for (const char* digit : {"1", "2", "4", "5", "6", "7", "8", "9", "0"}) {
    // Qt numbers its digit keys in sequence, so '7' − '0' = 7 added to Key_0 gives Key_7.
    key(Qt::Key_0 + (digit[0] - '0'), {}, QString::fromLatin1(digit));
  }
  // Nine digits go in and seven tools come out, so two of them choose nothing. The order of this
  // list is the order of the key presses.
  EXPECT_EQ(chosen, (std::vector<Tool>{Tool::text, Tool::arrow, Tool::rectangle, Tool::counter,
                                       Tool::spotlight, Tool::redact, Tool::highlight}));
}

TEST_F(Canvas, NudgeStepsOnePercentAndStopsAtTheEdge) {
  const Size size = document.snapshot().canvasSize();
  // One percent of the longer side, used for both directions. A canvas 1280 long would give 12.8
  // units a step.
  const double step = 0.01 * std::max(size.width, size.height);
  const Annotation a = add(Tool::rectangle, {300, 300}, {400, 400});
  canvas.setSelectedID(a.id);
  key(Qt::Key_Right);
  EXPECT_NEAR(stored(a.id).start.x, 300 + step, 1e-9);
  EXPECT_EQ(stored(a.id).start.y, 300);
  EXPECT_EQ(document.undo().undoActionName(), "Move Rectangle");
  key(Qt::Key_Down);
  EXPECT_NEAR(stored(a.id).start.y, 300 + step, 1e-9);
  // Against the top edge an up nudge records nothing.
  const Rect bounds = document.snapshot().canvasBounds();
  const Annotation top =
      add(Tool::rectangle, {500, bounds.minY() + 40}, {600, bounds.minY() + 100});
  canvas.setSelectedID(top.id);
  // The shape starts 40 units below the top edge, so ten presses reach it as long as a step is
  // over 4 units.
  for (int i = 0; i < 10; ++i) key(Qt::Key_Up);
  // Counted only once the shape is at the edge, so the steps of the real moves before it do not
  // matter.
  const std::size_t steps = document.undo().undoStepCount();
  const Point atEdge = stored(top.id).start;
  key(Qt::Key_Up);
  EXPECT_EQ(stored(top.id).start, atEdge);
  EXPECT_EQ(document.undo().undoStepCount(), steps);
}

TEST_F(Canvas, CancelDropsAMoveWhileFinishCommitsIt) {
  const Annotation a = add(Tool::rectangle, {300, 300}, {400, 400});
  press({350, 300});
  drag({500, 300}, Qt::ShiftModifier);
  // Cancelling throws the move away and also clears the selection, whereas finishing below keeps
  // it.
  canvas.cancelInteraction();
  EXPECT_EQ(stored(a.id).start, a.start);
  EXPECT_FALSE(canvas.selectedID());
  EXPECT_FALSE(canvas.movement());

  press({350, 300});
  drag({500, 300}, Qt::ShiftModifier);
  canvas.finishInteraction();
  // The pointer went from 350 to 500, so the start moves from 300 to 450.
  EXPECT_POINT_NEAR(stored(a.id).start, (Point{450, 300}));
  EXPECT_EQ(canvas.selectedID(), a.id);

  // With the rectangle still selected, the press at (700, 500) would deselect it and start no
  // draft.
  canvas.setSelectedID(std::nullopt);
  canvas.setDrawingTool(Tool::rectangle);
  press({700, 500});
  drag({800, 600});
  canvas.finishInteraction();  // a shape being drawn is dropped
  EXPECT_EQ(document.annotations().size(), 1u);
}

TEST_F(Canvas, UndoDuringAMoveCommitsItThenUndoesIt) {
  const Annotation a = add(Tool::rectangle, {300, 300}, {400, 400});
  press({350, 300});
  drag({500, 300}, Qt::ShiftModifier);
  // The move is committed first and then undone. Undoing without the commit would take back the
  // add instead, and redo would have no move to restore.
  canvas.undo();
  EXPECT_EQ(stored(a.id).start, a.start);
  EXPECT_FALSE(canvas.movement());
  canvas.redo();
  EXPECT_POINT_NEAR(stored(a.id).start, (Point{450, 300}));
}

TEST_F(Canvas, DeleteRemovesTheSelectionUnderItsName) {
  const Annotation a = add(Tool::circle, {300, 300}, {400, 400});
  canvas.setSelectedID(a.id);
  canvas.deleteSelection();
  EXPECT_TRUE(document.annotations().empty());
  // The selection must not keep the id of an annotation that is no longer in the document.
  EXPECT_FALSE(canvas.selectedID());
  EXPECT_EQ(document.undo().undoActionName(), "Delete Circle");
}

// --- Selection and style application ---

TEST_F(Canvas, DuplicateSelectsTheCopyAndUndoRedoMoveTheSelection) {
  const Annotation a = add(Tool::rectangle, {300, 300}, {400, 400});
  canvas.setSelectedID(a.id);
  const std::size_t steps = document.undo().undoStepCount();
  canvas.duplicateSelection();
  ASSERT_EQ(document.annotations().size(), 2u);
  const Uuid copy = document.annotations().back().id;
  EXPECT_EQ(canvas.selectedID(), copy);
  // Adding the copy and selecting it form one step, so a single undo reverses both.
  EXPECT_EQ(document.undo().undoStepCount(), steps + 1);
  EXPECT_EQ(document.undo().undoActionName(), "Duplicate Rectangle");
  canvas.undo();
  EXPECT_EQ(document.annotations().size(), 1u);
  // Undo returns the selection to the original, and redo puts it back on the copy.
  EXPECT_EQ(canvas.selectedID(), a.id);
  canvas.redo();
  EXPECT_EQ(document.annotations().size(), 2u);
  EXPECT_EQ(canvas.selectedID(), copy);
}

TEST_F(Canvas, BlankTextCannotBeDuplicated) {
  Annotation text = add(Tool::text, {300, 300}, {400, 340});
  // Only spaces and a line break, which counts as blank although the string is not empty.
  text.text = QStringLiteral("  \n ");
  document.updateAnnotation(text, "Edit");
  canvas.setSelectedID(text.id);
  EXPECT_FALSE(canvas.canDuplicateSelection());
  // The command itself must also refuse, not just the query that tells whether it is available.
  canvas.duplicateSelection();
  EXPECT_EQ(document.annotations().size(), 1u);
}

TEST_F(Canvas, OrderingButtonsAndCommands) {
  const Annotation bottom = add(Tool::rectangle, {100, 100}, {200, 200});
  const Annotation top = add(Tool::circle, {300, 300}, {400, 400});
  canvas.setSelectedID(top.id);
  // The list runs from back to front, so the last annotation added is already in front.
  EXPECT_FALSE(canvas.canBringSelectionToFront());
  EXPECT_TRUE(canvas.canSendSelectionToBack());
  // False sends to the back and true brings to the front.
  canvas.orderSelection(false);
  EXPECT_EQ(document.annotations().front().id, top.id);
  EXPECT_EQ(document.undo().undoActionName(), "Send Circle to Back");
  EXPECT_TRUE(canvas.canBringSelectionToFront());
  EXPECT_FALSE(canvas.canSendSelectionToBack());
  canvas.orderSelection(true);
  EXPECT_EQ(document.undo().undoActionName(), "Bring Circle to Front");
  // The only annotation left is at the front and the back at once, so neither command applies.
  document.deleteAnnotation(bottom.id);
  EXPECT_FALSE(canvas.canBringSelectionToFront());
  EXPECT_FALSE(canvas.canSendSelectionToBack());
}

TEST_F(Canvas, AutomationSelectFailures) {
  const Annotation a = add(Tool::rectangle, {300, 300}, {400, 400});
  // Turns a thrown failure into a value: an empty result means that the selection was accepted.
  const auto failure = [&](const std::optional<Uuid>& id) -> std::optional<AutomationFailure> {
    try {
      canvas.automationSelect(id);
      return std::nullopt;
    } catch (const AutomationFailure& error) {
      return error;
    }
  };
  EXPECT_FALSE(failure(a.id));
  EXPECT_EQ(canvas.selectedID(), a.id);
  EXPECT_EQ(failure(Uuid::random()),
            AutomationFailure::invalid("The selected annotation is unavailable."));
  // A refused id leaves the previous selection in place.
  EXPECT_EQ(canvas.selectedID(), a.id);
  EXPECT_FALSE(failure(std::nullopt));
  EXPECT_FALSE(canvas.selectedID());
  press({350, 300});
  // No release follows, so the move is still running when the next selection is tried.
  drag({400, 300});
  // Even clearing the selection is refused during a gesture, and the running move keeps its
  // annotation selected.
  const std::optional<AutomationFailure> busy = failure(std::nullopt);
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->code, "DOCUMENT_BUSY");
  EXPECT_EQ(busy->message, "Finish the active native interaction before changing selection.");
  EXPECT_FALSE(busy->committed);
  EXPECT_FALSE(busy->retryable);
  EXPECT_EQ(canvas.selectedID(), a.id);
}

TEST_F(Canvas, SelectWithUndoOutsideAGroupAndWithAnUnknownId) {
  const Annotation a = add(Tool::rectangle, {300, 300}, {400, 400});
  const std::size_t steps = document.undo().undoStepCount();
  // An unknown id selects nothing, and since nothing was selected before, no undo step is made.
  canvas.selectWithUndo(Uuid::random());
  EXPECT_FALSE(canvas.selectedID());
  EXPECT_EQ(document.undo().undoStepCount(), steps);
  canvas.selectWithUndo(a.id);
  EXPECT_EQ(canvas.selectedID(), a.id);
  // Outside a group, the call opens one for itself and must close it again, leaving exactly one
  // new step.
  EXPECT_EQ(document.undo().groupingLevel(), 0);
  EXPECT_EQ(document.undo().undoStepCount(), steps + 1);
  // Goes through the undo manager directly, so it is the recorded step itself that restores the
  // selection.
  document.undo().undo();
  EXPECT_FALSE(canvas.selectedID());
  document.undo().redo();
  EXPECT_EQ(canvas.selectedID(), a.id);

  // Inside the caller's group it joins that step.
  document.undo().beginUndoGrouping();
  document.deleteAnnotation(a.id);
  const Annotation b = add(Tool::circle, {500, 300}, {600, 400});
  canvas.selectWithUndo(b.id);
  document.undo().endUndoGrouping();
  // One step for the earlier selection, which the redo brought back, and one for the whole group:
  // the delete, the add and the selection inside it do not count separately.
  EXPECT_EQ(document.undo().undoStepCount(), steps + 2);
}

TEST_F(Canvas, ApplyStyleChangesGroupsAndNames) {
  const Annotation a = add(Tool::rectangle, {300, 300}, {400, 400});
  canvas.setSelectedID(a.id);
  const std::vector<ToolStyleChange> changes{ToolStyleChange::color(Ink::white)};
  canvas.applyStyleChanges(changes);
  // Without an update closure the step is named after the selected annotation's tool, not the
  // active one.
  EXPECT_EQ(document.undo().undoActionName(), "Style Rectangle");
  EXPECT_NE(stored(a.id), a);

  // With an update closure: one step named from the active tool.
  canvas.setDrawingTool(Tool::arrow);
  const std::size_t steps = document.undo().undoStepCount();
  int updates = 0;
  const std::vector<ToolStyleChange> more{ToolStyleChange::shapeSize(200)};
  canvas.applyStyleChanges(more, std::nullopt, [&] {
    ++updates;
    // The closure runs while the group is open, so whatever it registers joins the same step.
    EXPECT_EQ(document.undo().groupingLevel(), 1);
  });
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(document.undo().undoStepCount(), steps + 1);
  EXPECT_EQ(document.undo().undoActionName(), "Style Arrow");

  canvas.applyStyleChanges(more, QStringLiteral("Change Shape"), [] {});
  // A name given by the caller takes the other naming path, and the group must be closed there
  // too.
  EXPECT_EQ(document.undo().groupingLevel(), 0);

  // Nothing selected: the update still runs inside its own named group.
  canvas.setSelectedID(std::nullopt);
  bool ran = false;
  canvas.applyStyleChanges(changes, std::nullopt, [&] {
    ran = true;
    // Does nothing when undone, but gives the group something to record, so that the name read
    // below belongs to a step made here.
    document.undo().registerUndo([] {});
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(document.undo().undoActionName(), "Style Arrow");
}

TEST_F(Canvas, ReconcileDropsASelectionWhoseAnnotationIsGone) {
  const Annotation a = add(Tool::rectangle, {300, 300}, {400, 400});
  canvas.setSelectedID(a.id);
  // Takes back the add through the document's undo manager and not canvas.undo(), so the selection
  // is left for reconcileWithDocument() to put right.
  document.undo().undo();
  canvas.reconcileWithDocument();
  EXPECT_FALSE(canvas.selectedID());
}

}  // namespace
}  // namespace quillmark
