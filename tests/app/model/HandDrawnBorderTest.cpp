// A border drawn by hand wobbles about its outline and drifts past the plain
// border band: the visual bounds (the selection frame, the redraw and the
// cursor areas) and the hit test hold every pixel the strokes paint.

#include "app/model/Annotation.h"
#include "app/model/AnnotationInteraction.h"
#include "app/model/HandDrawnBorder.h"
#include "platform/coding/Uuid.h"
#include "platform/geometry/QtGeometry.h"
#include "platform/graphics/Path.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <string>

namespace quillmark {
namespace {

struct Shape {
  const char* name;
  Tool tool;
  Point start;
  Point end;
  double width;
  const char* id;
};

Annotation handDrawn(const Shape& shape) {
  Annotation a(shape.tool, shape.start, shape.end);
  a.id = *Uuid::parse(shape.id);
  a.shapeBorderStyle = ShapeBorderStyle::handDrawn;
  a.shapeWidth = shape.width;
  a.shapeColor = Ink{0.9, 0.2, 0.1, 1};
  return a;
}

// The strokes as the shape drawing paints them: both outlines filled with
// the even-odd rule at the corner of the annotation's bounds, without
// smoothing, so that every set pixel is one the strokes cover.
QImage paintedStrokes(const Annotation& a, QSize canvas) {
  QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  const auto artwork = CompositionRenderer::handDrawnArtwork(a);
  const Rect box = a.bounds();
  painter.translate(box.minX(), box.minY());
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  for (const Path* path : {&artwork->primary, &artwork->secondary})
    painter.drawPath(toQt(*path, FillRule::evenOdd));
  return image;
}

const Shape shapes[] = {
    {"a wide rectangle",
     Tool::rectangle,
     {60, 50},
     {460, 290},
     6,
     "0B7E1A52-3C4D-4E5F-8A6B-7C8D9E0F1A2B"},
    {"a thin-bordered rectangle",
     Tool::rectangle,
     {80, 70},
     {300, 200},
     2,
     "5D2C8F11-9A3B-4C7E-8D1F-2B6A9C0E4F73"},
    {"a circle", Tool::circle, {70, 60}, {390, 300}, 8, "A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D"},
};

TEST(HandDrawnBorder, TheVisualBoundsAndTheHitAreaHoldEveryPaintedPixel) {
  for (const Shape& shape : shapes) {
    const Annotation a = handDrawn(shape);
    const QImage painted = paintedStrokes(a, QSize(520, 360));
    const Rect frame = AnnotationInteraction::visualBounds(a, 0, 1);
    int inked = 0;
    int outsideFrame = 0;
    int missed = 0;
    for (int y = 0; y < painted.height(); ++y) {
      for (int x = 0; x < painted.width(); ++x) {
        if (qAlpha(painted.pixel(x, y)) == 0) continue;
        ++inked;
        const Point centre{x + 0.5, y + 0.5};
        if (!frame.contains(centre)) ++outsideFrame;
        // The canvas's own tolerance, 4 points at fit; every third pixel
        // is plenty to find a stroke outside the hit area.
        if (inked % 3 == 0 && !AnnotationInteraction::hitTest(a, centre, 0, 4, 1)) ++missed;
      }
    }
    ASSERT_GT(inked, 500) << shape.name;
    EXPECT_EQ(outsideFrame, 0) << shape.name << ": of " << inked << " painted pixels";
    EXPECT_EQ(missed, 0) << shape.name << ": of " << inked << " painted pixels";
  }
}

TEST(HandDrawnBorder, TheStrokesReachPastThePlainBandButTheMiddleStaysFree) {
  const Annotation a = handDrawn(shapes[0]);
  const Rect band = a.bounds().insetBy(-a.scaledShapeWidth(), -a.scaledShapeWidth());
  const Rect strokes = HandDrawnBorder::strokeBounds(a);
  // The fault this guards against: strokes drawn where the frame is not.
  EXPECT_FALSE(band.contains(strokes));
  EXPECT_TRUE(AnnotationInteraction::visualBounds(a, 0, 1).contains(strokes));
  // An unfilled shape is not hit in its middle, nor far outside it.
  const Rect box = a.bounds();
  EXPECT_FALSE(AnnotationInteraction::hitTest(a, {box.midX(), box.midY()}, 0, 4, 1));
  EXPECT_FALSE(AnnotationInteraction::hitTest(a, {strokes.maxX() + 10, box.midY()}, 0, 4, 1));

  // Solid borders and invisible ones keep the plain band.
  Annotation solid = a;
  solid.shapeBorderStyle = ShapeBorderStyle::solid;
  EXPECT_EQ(AnnotationInteraction::visualBounds(solid, 0, 1), band);
  Annotation clear = a;
  clear.shapeColor.a = 0;
  EXPECT_TRUE(HandDrawnBorder::strokeBounds(clear).isNull());
  EXPECT_EQ(AnnotationInteraction::visualBounds(clear, 0, 1), box);
}

}  // namespace
}  // namespace quillmark
