// The annotation canvas in a real window, driven by xdotool as a user would:
// drawing, selecting, snap-dragging, deleting and undoing. With
// QUILLMARK_SCREENSHOT_DIR set it also saves screenshots of the canvas with
// a selection, guides and the placement hint, light and dark.

#include "app/model/AnnotationAlignment.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/settings/AppSettings.h"
#include "platform/appearance/AppearanceManager.h"
#include "tests/app/canvas/CanvasTestHost.h"
#include "tests/e2e/XdotoolDriving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QScreen>

#include <chrono>
#include <cmath>

namespace quillmark {
namespace {

using Clock = std::chrono::steady_clock;

using test::pump;
using test::xdotool;

// Drives a single canvas with injected pointer and key input, then reads the outcome back from the
// document model. The fixture opens a fresh window for its test, turns image coordinates into
// global screen positions and hands them to xdotool, while tools are set directly on the canvas.
// The steps of the test depend on each other: the arrow drawn first is what the rectangle later
// snaps to, and the undos at the end take back the deletion and then the move. Screenshots are
// taken between the checks and do not affect them.
class CanvasEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    host = std::make_unique<CanvasTestHost>(QSize(1000, 640));
    host->showAsWindow();
    // Running out of these ten seconds is not a failure: the activation and focus calls below run
    // either way.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!host->base->isActiveWindow() && Clock::now() < deadline) pump();
    host->base->activateWindow();
    // xdotool sends keys to whatever holds the input focus, so without this Delete and ctrl+z
    // would not reach the canvas.
    host->canvas->setFocus();
    pump(std::chrono::milliseconds(300));
  }

  // The canvas maps the image point into its own view and Qt maps that to the screen. Rounding to
  // whole pixels can put the pointer up to half a pixel off on each axis.
  QPoint screen(Point image) const {
    return host->canvas->mapToGlobal(host->canvas->viewPoint(image)).toPoint();
  }
  // A fatal assertion in a helper leaves only the helper, so after a failed move the test is
  // marked as failed but its caller carries on.
  void moveTo(Point image) {
    const QPoint p = screen(image);
    ASSERT_TRUE(xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())}));
  }
  // Presses at the first point, moves through the others with the button held and releases at the
  // last. The list must hold at least one point; with exactly one the loop is skipped, which makes
  // a plain click.
  void dragAlong(std::initializer_list<Point> points) {
    auto point = points.begin();
    moveTo(*point);
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    for (++point; point != points.end(); ++point) moveTo(*point);
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
  }
  void click(Point image) { dragAlong({image}); }
  void key(const char* name) { ASSERT_TRUE(xdotool({"key", name})); }

  void screenshot(const QString& name) {
    const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    // Gives pending repaints time to reach the screen, since the grab reads what is shown there.
    pump(std::chrono::milliseconds(250));
    const QPixmap shot = host->base->screen()->grabWindow(host->base->winId());
    shot.save(QString::fromUtf8(folder) + "/" + name + ".png");
    // A three-times enlargement around the selection, where the chrome is.
    if (const std::optional<QRectF> frame = host->canvas->selectionFrame()) {
      // Leaves 60 pixels around the frame on each side: a frame of 200 × 100 gives a cut-out of
      // 320 × 220, saved at 960 × 660.
      const QRect around = frame->toAlignedRect().adjusted(-60, -60, 60, 60);
      shot.copy(around)
          .scaled(around.size() * 3, Qt::KeepAspectRatio, Qt::FastTransformation)
          .save(QString::fromUtf8(folder) + "/" + name + "-detail.png");
    }
  }

  const std::vector<Annotation>& annotations() const { return host->document->annotations(); }

  std::unique_ptr<CanvasTestHost> host;
};

TEST_F(CanvasEndToEnd, DrawSelectSnapDeleteAndUndo) {
  AnnotationCanvas& canvas = *host->canvas;

  canvas.setDrawingTool(Tool::arrow);
  dragAlong({{150, 150}, {250, 200}, {400, 260}});
  ASSERT_EQ(annotations().size(), 1u);
  EXPECT_EQ(annotations()[0].tool, Tool::arrow);
  EXPECT_EQ(canvas.selectedID(), annotations()[0].id);

  // With a selection, a press on empty canvas only deselects.
  canvas.setDrawingTool(Tool::rectangle);
  // This point lies clear of the arrow, and later also of the rectangle (600 to 800 across) and
  // the freehand stroke (200 to 420 across), so it serves for every deselecting click.
  click({700, 500});
  EXPECT_EQ(annotations().size(), 1u);
  EXPECT_FALSE(canvas.selectedID());
  dragAlong({{600, 120}, {700, 180}, {800, 240}});
  ASSERT_EQ(annotations().size(), 2u);
  // A copy, because the snap distance and the last undo check need the rectangle as it was before
  // the move.
  const Annotation rectangle = annotations()[1];
  EXPECT_EQ(rectangle.tool, Tool::rectangle);

  click({700, 500});  // deselect
  canvas.setDrawingTool(Tool::freehand);
  dragAlong({{200, 450}, {240, 480}, {300, 470}, {360, 520}, {420, 500}});
  ASSERT_EQ(annotations().size(), 3u);
  EXPECT_EQ(annotations()[2].tool, Tool::freehand);
  EXPECT_GT(annotations()[2].freehandPoints->size(), 3u);

  // Select the rectangle and drag it so its left edge comes within a screen
  // point of the arrow's: it snaps exactly level with it.
  click({700, 500});
  canvas.setDrawingTool(Tool::arrow);
  // About (640, 120), which lies on the rectangle's top edge.
  const Point grab{rectangle.start.x + 40, rectangle.start.y};
  click(grab);
  ASSERT_EQ(canvas.selectedID(), rectangle.id);
  // Measures the bounds that alignment works with, outset included, rather than the raw start
  // point. Each call takes a new snapshot, so the result fits the document as it is then.
  const auto left = [&](const Annotation& annotation) {
    const CaptureSnapshot snapshot = host->document->snapshot();
    const Annotation visible = snapshot.normalizedAnnotation(annotation);
    return AnnotationAlignment::alignmentBounds(visible, snapshot.annotationOutset(visible),
                                                snapshot.density)
        .minX();
  };
  const double unit = 1 / canvas.viewScale();
  // With left edges at 150 and 600 and a view scale of 1, dx is 150 - 600 + 0.8 = -449.2.
  // Unsnapped, the rectangle would stop 0.8 of a screen point to the right of the arrow's edge.
  const double dx = left(annotations()[0]) - left(rectangle) + 0.8 * unit;
  const Point drop{grab.x + dx, grab.y + 200};
  moveTo(grab);
  ASSERT_TRUE(xdotool({"mousedown", "1"}));
  moveTo({grab.x + dx / 2, grab.y + 100});
  moveTo(drop);
  // Checked while the button is still down, since guides belong to the drag in progress.
  EXPECT_FALSE(canvas.alignmentGuides().empty());
  screenshot(QStringLiteral("canvas-guides-light"));
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  // The rectangle was second of three; by the end of the drag it is expected to be last in the
  // list.
  const Annotation moved = annotations().back();
  ASSERT_EQ(moved.id, rectangle.id);
  EXPECT_NEAR(left(moved), left(annotations()[0]), 1e-6);
  screenshot(QStringLiteral("canvas-selection-light"));

  key("Delete");
  EXPECT_EQ(annotations().size(), 2u);
  EXPECT_FALSE(canvas.selectedID());
  key("ctrl+z");
  ASSERT_EQ(annotations().size(), 3u);
  EXPECT_EQ(annotations().back().start, moved.start);
  key("ctrl+z");  // the move
  // One undo must take back the whole drag, although it arrived as several pointer moves.
  EXPECT_EQ(annotations().back().start, rectangle.start);

  // The placement hint follows the pointer over empty canvas.
  canvas.setSelectedID(std::nullopt);
  canvas.setDrawingTool(Tool::rectangle);
  moveTo({900, 420});
  moveTo({905, 425});
  EXPECT_TRUE(canvas.placementPreviewRect());
  screenshot(QStringLiteral("canvas-placement-light"));
  canvas.setDrawingTool(Tool::arrow);
  moveTo({500, 600});
  moveTo({505, 605});
  screenshot(QStringLiteral("canvas-hint-light"));

  if (!qgetenv("QUILLMARK_SCREENSHOT_DIR").isEmpty()) {
    // The rest of the chrome: a highlight's corners, a text's handles and
    // label, the counter and spotlight previews.
    Annotation highlight = host->settings->defaultAnnotation(Tool::highlight, 560, 420);
    highlight.end = {760, 450};
    host->document->addAnnotation(highlight);
    canvas.setSelectedID(highlight.id);
    screenshot(QStringLiteral("canvas-highlight-light"));
    Annotation text = host->settings->defaultAnnotation(Tool::text, 560, 300);
    text.text = QStringLiteral("Release notes");
    text.end = {760, 340};
    host->document->addAnnotation(text);
    canvas.setSelectedID(text.id);
    screenshot(QStringLiteral("canvas-text-light"));
    canvas.setSelectedID(std::nullopt);
    canvas.setDrawingTool(Tool::counter);
    moveTo({1000, 600});
    moveTo({1002, 602});
    screenshot(QStringLiteral("canvas-counter-light"));
    canvas.setDrawingTool(Tool::spotlight);
    moveTo({1000, 600});
    moveTo({1002, 602});
    screenshot(QStringLiteral("canvas-spotlight-light"));
    canvas.setDrawingTool(Tool::arrow);
    AppearanceManager::shared().setApplicationAppearance(Appearance::dark);
    canvas.markForDisplay();
    moveTo({500, 600});
    moveTo({505, 605});
    screenshot(QStringLiteral("canvas-hint-dark"));
    canvas.setSelectedID(annotations().front().id);
    screenshot(QStringLiteral("canvas-selection-dark"));
    canvas.setSelectedID(annotations().back().id);
    screenshot(QStringLiteral("canvas-text-dark"));
    // The appearance is shared by the whole process, so a dark setting left here would carry over
    // into later tests.
    AppearanceManager::shared().setApplicationAppearance(std::nullopt);
  }
}

}  // namespace
}  // namespace quillmark
