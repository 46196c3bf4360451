/*
 * Drives the selection controller the way a mouse and keyboard would and checks what its
 * completion callback receives. begin() takes a snapshot of the screens and opens one window for
 * each; startDrag(), updateDrag() and endDrag() then take points in desktop coordinates shared by
 * all screens. A selection ends with a rectangle or with nullopt, and its callback runs once. The
 * rest covers a layout that changed before opening, a second begin() while one is open, and views
 * that outlive their controller.
 */
#include "app/capture/SelectionController.h"

#include "app/capture/SelectionHUD.h"
#include "app/capture/SelectionView.h"
#include "app/capture/SelectionWindow.h"
#include "tests/app/capture/CaptureFakes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

namespace quillmark {
namespace {

using test::filled;
using test::screen;

// Builds one gray frame per screen, sized in pixels: 400 × 300 points at density 2 become 800 ×
// 600. Each description needs a number, because it is dereferenced here.
AreaCaptureSnapshot snapshotOf(const std::vector<ScreenDescription>& screens) {
  AreaCaptureSnapshot snapshot;
  for (const ScreenDescription& description : screens) {
    snapshot.frames.push_back(
        {{*description.number, description.frame, description.density},
         filled(static_cast<int>(description.frame.width() * description.density),
                static_cast<int>(description.frame.height() * description.density), Qt::gray)});
  }
  return snapshot;
}

struct ControllerFixture : ::testing::Test {
  // A 1× screen of 400 × 300 points and a 2× one right of it.
  std::vector<ScreenDescription> layout{screen(1, Rect(0, 0, 400, 300), 1),
                                        screen(2, Rect(400, 0, 400, 300), 2)};
  // Initialised from layout, so layout has to be declared first.
  test::InstalledScreens screens{layout};
  SelectionController controller;
  Point mouse{100, 100};
  // Collects every callback, so tests can check how often it ran as well as the value.
  std::vector<std::optional<Rect>> results;

  ControllerFixture() {
    // Reads the member at call time, so a test can move the pointer before open().
    controller.mouseLocation = [this] { return mouse; };
  }
  void open() {
    auto begun = controller.begin(
        snapshotOf(layout), [this](std::optional<Rect> result) { results.push_back(result); });
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(begun.hasValue());
  }
  // Leaves the drag in progress; the test calls endDrag() itself when it wants a result.
  void drag(Point from, Point to) {
    controller.startDrag(from);
    controller.updateDrag(to);
  }
};

TEST_F(ControllerFixture, OpensOneWindowPerScreenWithTheHintUnderThePointer) {
  open();
  ASSERT_EQ(controller.windows().size(), 2u);
  const auto views = controller.views();
  EXPECT_EQ(views[0]->size(), QSize(400, 300));
  EXPECT_TRUE(views[0]->showsHUD());
  EXPECT_FALSE(views[1]->showsHUD());
  EXPECT_TRUE(views[0]->hint()->isVisibleTo(views[0]));
  EXPECT_FALSE(views[1]->hint()->isVisibleTo(views[1]));
  EXPECT_EQ(controller.windows()[0]->windowTitle(), "Capture Screen Area");
  EXPECT_EQ(views[1]->background().size(), QSize(800, 600));
}

TEST_F(ControllerFixture, WithThePointerOnNoScreenNoViewShowsTheHint) {
  mouse = {-500, -500};
  open();
  for (SelectionView* view : controller.views()) {
    EXPECT_FALSE(view->showsHUD());
    EXPECT_FALSE(view->hint()->isVisibleTo(view));
  }
}

TEST_F(ControllerFixture, ADragAcrossScreensIsOneRectangleAtTheLargestDensity) {
  open();
  // The far corner rounds out from (450.5, 150.5) to (451, 151), which gives 101 × 51 points. The
  // second view starts at x = 400 and sees the same rectangle from -50. Both count pixels at the
  // larger density of 2, hence 202 × 102.
  drag({350, 100}, {450.5, 150.5});
  const auto views = controller.views();
  EXPECT_EQ(views[0]->selection(), Rect(350, 100, 101, 51));
  EXPECT_EQ(views[1]->selection(), Rect(-50, 100, 101, 51));
  EXPECT_EQ(views[0]->outputPixels(), Size(202, 102));
  // The mouse member still says (100, 100) on the first screen, so during a drag the dragged point
  // decides which view shows the read-outs.
  EXPECT_FALSE(views[0]->showsHUD());
  EXPECT_TRUE(views[1]->showsHUD());
  controller.endDrag({450.5, 150.5});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], Rect(350, 100, 101, 51));
  EXPECT_TRUE(controller.windows().empty());
}

TEST_F(ControllerFixture, RoundsOutToWholePointsAndRefusesTooLittle) {
  struct Row {
    Point from, to;
    std::optional<Rect> result;
  };
  // The size is judged after rounding out. From 10.2 to 11.7 becomes 10 to 12, 2 points wide, and
  // passes; from 10.2 to 10.9 becomes 10 to 11, only 1 point, and gives nothing.
  const Row rows[] = {
      {{10.4, 10.4}, {20.6, 30.2}, Rect(10, 10, 11, 21)},
      {{10.2, 10}, {11.7, 110}, Rect(10, 10, 2, 100)},
      {{10.2, 10}, {10.9, 110}, std::nullopt},
      {{10, 50}, {200, 50}, std::nullopt},
  };
  for (const Row& row : rows) {
    results.clear();
    open();
    drag(row.from, row.to);
    controller.endDrag(row.to);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], row.result);
  }
}

TEST_F(ControllerFixture, AZeroHeightDragShowsUnrounded) {
  open();
  drag({10.5, 50.25}, {200.5, 50.25});
  // Rounding out would turn this line into a rectangle 1 point high. With no height the raw values
  // stay: 200.5 - 10.5 = 190.
  EXPECT_TRUE(controller.views()[0]->selection().fieldsEqual(Rect(10.5, 50.25, 190, 0)));
}

TEST_F(ControllerFixture, EscapeClosesEveryWindowAndCompletesOnce) {
  open();
  SelectionView* view = controller.views()[0];
  QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(view, &other);
  // Another key must be taken without ending the selection; an ignored key event would travel on
  // to the parent widget.
  EXPECT_TRUE(other.isAccepted());
  EXPECT_TRUE(results.empty());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(view, &escape);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], std::nullopt);
  EXPECT_TRUE(controller.windows().empty());
  // Cancelling after the end must not run the callback again.
  controller.cancel();
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(ControllerFixture, AMouseUpWithoutMouseDownCompletesWithNothing) {
  open();
  controller.endDrag({50, 50});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], std::nullopt);
}

TEST_F(ControllerFixture, BeginWhileOpenFinishesTheOldSelectionFirst) {
  open();
  // These pointers are read after the second begin(), so finishing a selection has to hide its
  // windows without deleting them on the spot.
  const std::vector<SelectionWindow*> old = controller.windows();
  std::vector<std::optional<Rect>> second;
  ASSERT_TRUE(
      controller
          .begin(snapshotOf(layout), [&](std::optional<Rect> result) { second.push_back(result); })
          .hasValue());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], std::nullopt);
  for (SelectionWindow* window : old) EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(controller.windows().size(), 2u);
  drag({10, 10}, {50, 50});
  controller.endDrag({50, 50});
  EXPECT_EQ(results.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0], Rect(10, 10, 40, 40));
}

TEST_F(ControllerFixture, AChangedLayoutOpensNothingAndKeepsNothing) {
  const AreaCaptureSnapshot snapshot = snapshotOf(layout);
  // The snapshot still describes two screens while only one is installed, so begin() has to refuse
  // it.
  screens.set({layout[0]});
  bool called = false;
  auto begun = controller.begin(snapshot, [&](std::optional<Rect>) { called = true; });
  ASSERT_FALSE(begun.hasValue());
  EXPECT_EQ(begun.error(), CaptureFailure(CaptureError::display));
  EXPECT_FALSE(controller.isOpen());
  // The failure came back as the return value. Cancelling now shows that the refused callback was
  // not kept.
  controller.cancel();
  EXPECT_FALSE(called);
}

TEST(SelectionControllerLifetime, ViewsIgnoreEventsOnceTheControllerIsGone) {
  test::InstalledScreens screens({screen(1, Rect(0, 0, 200, 100))});
  // A QPointer turns null when its widget is deleted, so the ASSERT after the block proves that
  // the view outlived the controller.
  QPointer<SelectionView> view;
  {
    SelectionController controller;
    controller.mouseLocation = [] { return Point{10, 10}; };
    ASSERT_TRUE(
        controller.begin(snapshotOf({screen(1, Rect(0, 0, 200, 100))}), [](auto) {}).hasValue());
    view = controller.views()[0];
  }
  ASSERT_TRUE(view);
  // The press and Escape reach a view with no controller behind it. Getting through both without a
  // crash is the whole check.
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(view, &escape);
  SUCCEED();
}

}  // namespace
}  // namespace quillmark
