// What the canvas and its overlay draw, checked at chosen pixels, and the
// cursor of every region.

#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/CanvasPainting.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/Composition.h"
#include "app/settings/AppSettings.h"
#include "platform/graphics/GraphicsContext.h"
#include "tests/app/canvas/CanvasTestHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace quillmark {
namespace {

// A plain white image without a frame, so drawn chrome stands out.
QImage whiteImage() {
  QImage image(800, 500, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

// The two layers are kept apart so a test can tell which one drew a pixel, such as an accent
// handle in the overlay or an outline in the canvas.
struct Drawn {
  QImage canvas;
  QImage overlay;
};

// The canvas's and the overlay's drawing at device ratio 1.
Drawn draw(AnnotationCanvas& canvas) {
  const QSize size = canvas.size();
  GraphicsContext context = viewContext(size, QPointF(0, 0), 1);
  canvas.drawCanvas(context);
  GraphicsContext overlay = viewContext(size, QPointF(0, 0), 1);
  // The overlay hands its texts back in this list instead of drawing them into the context, so
  // they are painted onto the image afterwards. Without that step labels and digits would be
  // absent from the pixels the tests read.
  std::vector<CanvasText> texts;
  canvas.drawInteractionOverlay(overlay, texts);
  QImage overlayImage = overlay.image();
  QPainter painter(&overlayImage);
  drawTexts(painter, texts);
  painter.end();
  return {context.image(), overlayImage};
}

// Tells the accent blue from the white image by its red channel: white has enough blue but a red
// of 255. The alpha limit drops transparent pixels and the faintest antialiased edges.
bool isAccent(QRgb pixel) {
  const QColor color = QColor::fromRgba(pixel);
  return qAlpha(pixel) > 100 && color.blue() > 150 && color.red() < 120;
}

// White, black and greys have equal red and green and fail, as does a fully transparent pixel. Any
// visible pixel with more red than green passes, however faint, so this suits the light tints of
// the overlay.
bool isPurpleTint(QRgb pixel) {
  return qAlpha(pixel) > 0 && qRed(pixel) > qGreen(pixel);
}

// The area is clamped to the image, so it may reach past the edges; an area wholly outside counts
// 0. QRect's bottom and right are the last row and column inside it, hence the inclusive
// comparisons.
int countWhere(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test) {
  int count = 0;
  for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y) {
    for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
      if (test(image.pixel(x, y))) ++count;
    }
  }
  return count;
}

// Runs each test at a magnification m taken from the parameter. Overlay measures are expected to
// shrink by m, so 36 points become 18 view units at m = 2. The host must stay declared before the
// two references, which are initialised from it.
class CanvasDrawing : public ::testing::TestWithParam<double> {
 protected:
  CanvasTestHost host{QSize(900, 600), whiteImage(), 1, false};
  AnnotationCanvas& canvas = *host.canvas;
  CaptureDocument& document = *host.document;

  void SetUp() override {
    const double m = GetParam();
    // At 1 the canvas keeps the viewport it starts with; other values install a provider that
    // reports the magnification and a 900 by 600 area.
    if (m != 1) canvas.setViewportProvider([m] { return CanvasViewport{m, QSizeF(900, 600)}; });
  }
  // Returns a copy of what was stored. A test that changes the copy, say its text or number, has
  // to pass it to updateAnnotation before the document sees the change.
  Annotation add(Tool tool, Point start, Point end) {
    Annotation annotation = host.settings->defaultAnnotation(tool, start.x, start.y);
    annotation.end = end;
    document.addAnnotation(annotation);
    return annotation;
  }
};

TEST_P(CanvasDrawing, SelectionOutlineIsDashedAccentOutsideTheBounds) {
  const Annotation a = add(Tool::rectangle, {200, 200}, {400, 300});
  canvas.setSelectedID(a.id);
  const QRectF frame = *canvas.selectionFrame();
  const Drawn drawn = draw(canvas);
  // The top edge of the frame: dashes of 4 accent units, gaps of 3 white.
  const int y = int(std::round(frame.top()));
  // Three rows around the rounded top edge allow for a line that falls between pixels, and 8
  // pixels are left out at each end to keep clear of the corners.
  const QRect edge(int(frame.left()) + 8, y - 1, int(frame.width()) - 16, 3);
  const int accent = countWhere(drawn.canvas, edge, isAccent);
  // Dashes of 4 in every 7 units cover about 57% of a row, well above the third asked for here.
  // The upper limit equals all the pixels of the strip, so it is reached only if the three rows
  // are solid accent.
  EXPECT_GT(accent, edge.width() / 3);
  EXPECT_LT(accent, edge.width() * 3);
  // No corner dots for a rectangle.
  const QPointF corner = canvas.viewPoint({200, 200});
  // Looks 3 pixels to the right of the corner, the distance at which a corner dot would show its
  // accent rim.
  EXPECT_EQ(drawn.canvas.pixelColor(int(corner.x()), int(corner.y())).alpha() > 0 &&
                isAccent(drawn.canvas.pixel(int(corner.x()) + 3, int(corner.y()))),
            false);
}

TEST_P(CanvasDrawing, SelectedHighlightShowsFourWhiteCornerDots) {
  const Annotation h = add(Tool::highlight, {200, 200}, {400, 260});
  canvas.setSelectedID(h.id);
  const Drawn drawn = draw(canvas);
  for (const Point corner : {Point{200, 200}, Point{400, 200}, Point{400, 260}, Point{200, 260}}) {
    const QPointF center = canvas.viewPoint(corner);
    // Rounding down picks the pixel that contains the centre, where rounding to nearest could step
    // into the next one.
    const QColor middle =
        drawn.canvas.pixelColor(int(std::floor(center.x())), int(std::floor(center.y())));
    EXPECT_GT(middle.alpha(), 200);
    EXPECT_GT(middle.green(), 200) << "white centre";
    // The rim, 3 view units from the centre, is accent.
    const QRect rim(int(center.x()) + 2, int(center.y()) - 1, 3, 3);
    EXPECT_GT(countWhere(drawn.canvas, rim, isAccent), 0);
  }
}

TEST_P(CanvasDrawing, SelectedTextGetsTheOverlayHandlesAndNoCanvasOutline) {
  Annotation text = add(Tool::text, {200, 200}, {400, 240});
  text.text = QStringLiteral("Hello");
  // The text was set on the local copy only; this stores it under the same annotation.
  document.updateAnnotation(text, "Edit");
  canvas.setSelectedID(text.id);
  const std::vector<QPointF> handles = canvas.textHandles();
  // Stops the test here if the count is wrong, since the handles are indexed below.
  ASSERT_EQ(handles.size(), 6u);
  const Drawn drawn = draw(canvas);
  for (const QPointF& handle : handles) {
    EXPECT_TRUE(isAccent(drawn.overlay.pixel(int(handle.x()), int(handle.y()))));
  }
  // The emphasized label above the box is purple.
  const double m = GetParam();
  double top = handles[0].y();
  for (const QPointF& handle : handles) top = std::min(top, handle.y());
  // The label's top is 36 / m above the highest handle, and the probe sits 3 / m below that: 33
  // units above the handles at m = 1, 16.5 at m = 2. Horizontally it is midway between the first
  // two handles.
  const QPointF labelPoint((handles[0].x() + handles[1].x()) / 2, top - 36 / m + 3 / m);
  EXPECT_TRUE(isPurpleTint(drawn.overlay.pixel(labelPoint.toPoint())));
  // The canvas draws no dashed rectangle around it.
  const QRectF frame = *canvas.selectionFrame();
  // The frame is widened by a pixel on each side so that a line drawn exactly on its border would
  // be counted too.
  EXPECT_EQ(
      countWhere(drawn.canvas, frame.toAlignedRect().adjusted(-1, -1, 1, 1) - QMargins(0, 0, 0, 0),
                 isAccent),
      0);
}

TEST_P(CanvasDrawing, TheTextLabelStaysFourPointsInsideTheVisibleArea) {
  const double m = GetParam();
  Annotation text = add(Tool::text, {2, 2}, {60, 30});
  text.text = QStringLiteral("Hi");
  document.updateAnnotation(text, "Edit");
  canvas.setSelectedID(text.id);
  const Drawn drawn = draw(canvas);
  const std::vector<QPointF> handles = canvas.textHandles();
  double cx = 0, top = handles[0].y();
  // The mean of the first four handles gives the middle of the box; the last two are left out.
  for (int index = 0; index < 4; ++index) cx += handles[index].x() / 4;
  for (const QPointF& handle : handles) top = std::min(top, handle.y());
  // The label is 256 / m wide and centred on the box, hence the 128 / m. The right limit leaves
  // its width plus a margin of 4 / m: 900 - 260 = 640 at m = 1, and 770 at m = 2.
  const double x = std::max(4 / m, std::min(900 - 260 / m, cx - 128 / m));
  const double y = std::max(4 / m, top - 36 / m);
  EXPECT_DOUBLE_EQ(x, 4 / m) << "pushed in from the left edge";
  // Checked only at 1, where the label needs 36 units above the handles and a margin of 4. At 2 it
  // needs half of both, so the push from the top is not taken for granted.
  if (m == 1) {
    EXPECT_DOUBLE_EQ(y, 4) << "pushed down from the top edge";
  }
  // The label's corner radius is 8 points: look just inside its straight edges.
  EXPECT_TRUE(isPurpleTint(drawn.overlay.pixel(int(x + 10 / m), int(y + 1))));
  EXPECT_TRUE(isPurpleTint(drawn.overlay.pixel(int(x + 1), int(y + 10 / m))));
  EXPECT_EQ(qAlpha(drawn.overlay.pixel(int(x) - 2, int(y + 10 / m))), 0);
  EXPECT_EQ(qAlpha(drawn.overlay.pixel(int(x + 10 / m), int(y) - 2)), 0);
}

TEST_P(CanvasDrawing, GuidesArePinkOverWhite) {
  add(Tool::rectangle, {100, 100}, {200, 200});
  add(Tool::rectangle, {400, 300}, {500, 400});
  // The length of one view unit in image coordinates, so the offset from alignment below is the
  // same on screen at any scale.
  const double unit = 1 / canvas.viewScale();
  canvas.mouseDown({canvas.viewPoint({450, 300}), {}, 1});
  // The grab point moves from x = 450 to 150 plus 2 view units, which would put the left edge 2
  // units right of the first rectangle's edge at 100. That is near enough to snap. The button is
  // not released, because the guides are wanted in mid-drag.
  canvas.mouseDragged({canvas.viewPoint({150 + 2 * unit, 330}), {}, 1});
  ASSERT_FALSE(canvas.alignmentGuides().empty());
  const Drawn drawn = draw(canvas);
  const double x = canvas.viewPoint({100, 0}).x();
  int pink = 0;
  for (int y = 0; y < drawn.canvas.height(); ++y) {
    const QColor color = drawn.canvas.pixelColor(int(std::floor(x)), y);
    if (color.alpha() > 150 && color.red() > 200 && color.green() < 150) ++pink;
  }
  // More than 20 rows in a single column call for a line, not a few stray pixels.
  EXPECT_GT(pink, 20);
}

TEST_P(CanvasDrawing, PlacementPreviewFollowsThePointerAndStaysInside) {
  const double m = GetParam();
  canvas.setDrawingTool(Tool::rectangle);
  const QPointF pointer = canvas.viewPoint({300, 250});
  canvas.updateHover(pointer);
  ASSERT_TRUE(canvas.hoverPoint());
  QRectF preview = *canvas.placementPreviewRect();
  // The offset and the size are divided by m: 12 and 110 at m = 1, 6 and 55 at m = 2.
  EXPECT_DOUBLE_EQ(preview.left(), pointer.x() + 12 / m);
  EXPECT_DOUBLE_EQ(preview.width(), 110 / m);
  const Drawn drawn = draw(canvas);
  EXPECT_TRUE(isPurpleTint(drawn.overlay.pixel(preview.center().toPoint())));

  // Near the bottom-right corner it is pushed back 5 points inside.
  canvas.setDrawingTool(Tool::counter);
  canvas.updateHover(canvas.viewPoint({795, 495}));
  preview = *canvas.placementPreviewRect();
  // Measured against the 900 by 600 canvas, not the image. QRectF's right and bottom are the true
  // edges, without the one-pixel difference of QRect, so at m = 2 they are exactly 897.5 and
  // 597.5.
  EXPECT_DOUBLE_EQ(preview.right(), 900 - 5 / m);
  EXPECT_DOUBLE_EQ(preview.bottom(), 600 - 5 / m);

  // Over an annotation, or outside the picture, there is none.
  add(Tool::rectangle, {500, 100}, {600, 200});
  canvas.updateHover(canvas.viewPoint({550, 150}));
  EXPECT_FALSE(canvas.placementPreviewRect());
  // This point is given in view coordinates directly, unlike the others, to land in the margin
  // beside the image.
  canvas.updateHover(QPointF(2, 2));
  EXPECT_FALSE(canvas.placementPreviewRect());
}

TEST_P(CanvasDrawing, CounterPreviewShowsTheNextNumber) {
  canvas.setDrawingTool(Tool::counter);
  Annotation counter = add(Tool::counter, {700, 400}, {700, 400});
  // The preview counts on from the number stored in the document, so 3 is written back before
  // hovering and 4 is expected.
  counter.number = 3;
  document.updateAnnotation(counter, "Set");
  canvas.updateHover(canvas.viewPoint({200, 200}));
  const QRectF preview = *canvas.placementPreviewRect();
  const Drawn drawn = draw(canvas);
  // The digit "4" darkens the middle of the ring more than the tint alone.
  const double quarter = preview.width() / 4;
  // Insetting by a quarter on each side leaves the middle half, away from the ring. The alpha
  // limit of 60 is what separates the digit from the background tint.
  const int inked = countWhere(
      drawn.overlay, preview.adjusted(quarter, quarter, -quarter, -quarter).toAlignedRect(),
      [](QRgb pixel) { return qAlpha(pixel) > 60; });
  EXPECT_GT(inked, 10);
}

TEST_P(CanvasDrawing, FrozenCanvasShowsNoPreviewOrHandles) {
  Annotation text = add(Tool::text, {200, 200}, {400, 240});
  canvas.setSelectedID(text.id);
  canvas.setExternallyFrozen(true);
  EXPECT_TRUE(canvas.textHandles().empty());
  // Cleared before hovering, so that the freeze and not a selection accounts for the missing
  // preview.
  canvas.setSelectedID(std::nullopt);
  canvas.updateHover(canvas.viewPoint({300, 300}));
  EXPECT_FALSE(canvas.placementPreviewRect());
}

INSTANTIATE_TEST_SUITE_P(Magnifications, CanvasDrawing, ::testing::Values(1.0, 2.0));

// --- What is redrawn ---

TEST(CanvasRedraw, HoverRepaintsOnlyTheOverlayAndADragStepOnlyItsArea) {
  CanvasTestHost host{QSize(900, 600), whiteImage(), 1, false};
  AnnotationCanvas& canvas = *host.canvas;
  Annotation a = host.settings->defaultAnnotation(Tool::rectangle, 100, 100);
  a.end = {160, 150};
  host.document->addAnnotation(a);
  host.base->show();
  QApplication::processEvents();
  // Showing the window may paint it at a moment the test does not control. Marking everything and
  // repainting at once gives a known state before the count is taken.
  canvas.markForDisplay();
  host.base->repaint();
  ASSERT_TRUE(canvas.staleRegion().isEmpty());
  const int renders = canvas.renderCount();

  canvas.setDrawingTool(Tool::rectangle);
  canvas.updateHover(canvas.viewPoint({500, 300}));
  ASSERT_TRUE(canvas.placementPreviewRect());
  host.base->repaint();
  EXPECT_EQ(canvas.renderCount(), renders) << "the annotations were drawn again";

  canvas.mouseDown({canvas.viewPoint({130, 100}), {}, 1});
  host.base->repaint();  // the selection outline
  ASSERT_TRUE(canvas.staleRegion().isEmpty());
  // The stale region is read before any repaint, which would empty it.
  canvas.mouseDragged({canvas.viewPoint({150, 120}), Qt::ShiftModifier, 1});
  const QRect marked = canvas.staleRegion().boundingRect();
  EXPECT_FALSE(marked.isEmpty());
  // A tenth of 900 by 600 is 54,000 square units, so marking the whole canvas, at 540,000, fails
  // clearly.
  EXPECT_LT(marked.width() * marked.height(), canvas.width() * canvas.height() / 10);
  // The rectangle was grabbed on its top edge and moved by 20 both ways, so its new top edge runs
  // through the pointer and must be in the marked area.
  EXPECT_TRUE(marked.contains(canvas.viewPoint({150, 120}).toPoint()));
}

// --- Cursors ---

class CanvasCursors : public ::testing::Test {
 protected:
  CanvasTestHost host{QSize(900, 600), whiteImage(), 1, false};
  AnnotationCanvas& canvas = *host.canvas;
  CaptureDocument& document = *host.document;
};

TEST_F(CanvasCursors, EveryRegion) {
  Annotation rect = host.settings->defaultAnnotation(Tool::rectangle, 100, 100);
  rect.end = {200, 200};
  document.addAnnotation(rect);
  Annotation text = host.settings->defaultAnnotation(Tool::text, 400, 300);
  text.end = {500, 330};
  text.text = QStringLiteral("Text");
  document.addAnnotation(text);
  const QPointF empty = canvas.viewPoint({700, 100});
  // The middle of the rectangle's left edge, so the point lies on its outline.
  const QPointF onRect = canvas.viewPoint({100, 150});

  canvas.setDrawingTool(Tool::arrow);
  EXPECT_EQ(canvas.cursorAt(empty).shape(), Qt::CrossCursor);
  EXPECT_EQ(canvas.cursorAt(onRect).shape(), Qt::OpenHandCursor);
  canvas.setDrawingTool(Tool::highlight);
  EXPECT_EQ(canvas.cursorAt(empty).shape(), Qt::BitmapCursor);
  // The size is compared in device-independent units, which keeps the check valid on screens with
  // a higher pixel ratio.
  EXPECT_EQ(canvas.cursorAt(empty).pixmap().deviceIndependentSize().toSize(), QSize(24, 36));

  canvas.setSelectedID(text.id);
  // A selection takes precedence over the drawing tool: the same empty spot gave the highlight
  // cursor a moment ago.
  EXPECT_EQ(canvas.cursorAt(empty).shape(), Qt::ArrowCursor);
  const std::vector<QPointF> handles = canvas.textHandles();
  ASSERT_EQ(handles.size(), 6u);
  EXPECT_EQ(canvas.cursorAt(handles[0]).shape(), Qt::CrossCursor);
  EXPECT_EQ(canvas.cursorAt(handles[4]).shape(), Qt::SizeHorCursor);
  // The middle of the text box, which spans 400 to 500 by 300 to 330.
  EXPECT_EQ(canvas.cursorAt(canvas.viewPoint({450, 315})).shape(), Qt::IBeamCursor);

  // Deselected first, since a selection alone would already give the arrow over empty image.
  canvas.setSelectedID(std::nullopt);
  canvas.setDrawingEnabled(false);
  EXPECT_EQ(canvas.cursorAt(empty).shape(), Qt::ArrowCursor);
  canvas.setDrawingEnabled(true);
  canvas.setExternallyFrozen(true);
  // The spot that showed the open hand before, with drawing enabled again, so only the freeze can
  // explain the arrow.
  EXPECT_EQ(canvas.cursorAt(onRect).shape(), Qt::ArrowCursor);
}

TEST_F(CanvasCursors, CropPanningLeavesOnlyTheHandOverTheImage) {
  Composition composition = document.composition();
  composition.crop = 0.3;
  document.setComposition(composition);
  Annotation rect = host.settings->defaultAnnotation(Tool::rectangle, 100, 100);
  rect.end = {200, 200};
  document.addAnnotation(rect);
  canvas.setCropPanningEnabled(true);
  ASSERT_TRUE(canvas.canPanCrop());
  // The centre of the rectangle, where the hand stands for panning.
  EXPECT_EQ(canvas.cursorAt(canvas.viewPoint({150, 150})).shape(), Qt::OpenHandCursor);
  int began = 0, ended = 0;
  canvas.onCropDragBegan = [&](QPointF) { ++began; };
  canvas.onCropDragEnded = [&] { ++ended; };
  // Pressed and released at one point without a motion between: the pan still begins and ends
  // exactly once, and nothing is selected.
  canvas.mouseDown({canvas.viewPoint({300, 300}), {}, 1});
  EXPECT_TRUE(canvas.draggingCrop());
  EXPECT_FALSE(canvas.selectedID());
  canvas.mouseUp({canvas.viewPoint({300, 300}), {}, 1});
  EXPECT_EQ(began, 1);
  EXPECT_EQ(ended, 1);
  // Still only the rectangle added above, so the press did not draw a new annotation.
  EXPECT_TRUE(document.annotations().size() == 1);
}

}  // namespace
}  // namespace quillmark
