#include "app/model/Annotation.h"
#include "app/model/AnnotationInteraction.h"
#include "app/model/ArrowPath.h"
#include "app/model/TextBoxes.h"
#include "app/model/TextLayout.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/geometry/QtGeometry.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace quillmark {
namespace {

namespace Interaction = AnnotationInteraction;

constexpr double q = 5;
constexpr double t = 4;
constexpr double density = 1;

bool hits(const Annotation& annotation, Point point, double tolerance = t) {
  return Interaction::hitTest(annotation, point, q, tolerance, density);
}

Annotation rectangle(bool filled = false) {
  Annotation a(Tool::rectangle, {100, 100}, {300, 200});
  a.shapeWidth = 4;
  a.strokeScale = 1;
  a.shapeFilled = filled;
  return a;
}

struct PointRow {
  const char* label;
  Point point;
  bool hit;
};

void expectRows(const Annotation& annotation, const std::vector<PointRow>& rows) {
  for (const PointRow& row : rows) {
    EXPECT_EQ(hits(annotation, row.point), row.hit) << row.label;
  }
}

TEST(AnnotationInteractionTest, UnfilledRectangleIsHitOnItsBorderOnly) {
  // The border is drawn outward from the edge; the pointer reaches t beyond it
  // and t inside the edge.
  expectRows(rectangle(), {
                              {"middle", {200, 150}, false},
                              {"on the edge", {100, 150}, true},
                              {"within the border", {97, 150}, true},
                              {"within t outside the border", {93, 150}, true},
                              {"beyond t outside the border", {91, 150}, false},
                              {"within t inside the edge", {103.5, 150}, true},
                              {"beyond t inside the edge", {105, 150}, false},
                              {"far away", {600, 600}, false},
                          });
  expectRows(rectangle(true), {{"middle", {200, 150}, true}, {"outside", {91, 150}, false}});

  Annotation invisible = rectangle();
  invisible.shapeColor.a = 0;
  expectRows(invisible, {{"on the edge", {100, 150}, false}, {"middle", {200, 150}, false}});
  invisible.shapeFilled = true;
  EXPECT_TRUE(hits(invisible, {200, 150}));
}

TEST(AnnotationInteractionTest, CircleFollowsItsEllipse) {
  Annotation circle(Tool::circle, {100, 100}, {300, 300});
  circle.shapeWidth = 2;
  circle.strokeScale = 1;
  expectRows(circle, {
                         {"centre", {200, 200}, false},
                         {"on the ellipse", {100, 200}, true},
                         {"bounding box corner", {102, 102}, false},
                     });
}

TEST(AnnotationInteractionTest, ToleranceBelowZeroCountsAsZeroForStrokes) {
  EXPECT_TRUE(hits(rectangle(), {100, 150}, -10));
  EXPECT_FALSE(hits(rectangle(), {93, 150}, -10));
}

TEST(AnnotationInteractionTest, ArrowIsHitByShaftAndHead) {
  Annotation arrow(Tool::arrow, {100, 100}, {400, 100});
  arrow.arrowCurvature = 0;
  arrow.arrowHead = ArrowHeadStyle::filled;
  arrow.strokeScale = 1;
  const CompositionRenderer::ArrowPaths paths = CompositionRenderer::arrowPath(arrow);
  ASSERT_FALSE(paths.body.isEmpty());
  ASSERT_FALSE(paths.head.isEmpty());
  const Rect shaft = fromQt(paths.body.boundingRect());
  const Rect head = fromQt(paths.head.boundingRect());

  const Point onShaft{shaft.minX() + 40, 100};
  ASSERT_TRUE(paths.body.contains(toQt(onShaft)));
  EXPECT_TRUE(hits(arrow, onShaft));

  // A point of the head's outline that lies off the shaft.
  const Point onHead = fromQt(paths.head.pointAtPercent(0.3));
  ASSERT_FALSE(paths.body.contains(toQt(onHead)));
  EXPECT_TRUE(hits(arrow, onHead, 0.5));

  // Beside the shaft: within the tolerance plus the border width, not beyond.
  const double border = arrow.resolvedArrowBorderWidth() * arrow.resolvedStrokeScale();
  EXPECT_TRUE(hits(arrow, {onShaft.x, shaft.minY() - t - border + 0.5}));
  EXPECT_FALSE(hits(arrow, {onShaft.x, shaft.minY() - t - border - 0.5}));
  EXPECT_FALSE(hits(arrow, {head.maxX() + t + border + 1, 100}));

  // Without a stroke scale the border allowance is q times the border over 5.
  Annotation unscaled = arrow;
  unscaled.strokeScale.reset();
  const double allowance = q * unscaled.resolvedArrowBorderWidth() / 5;
  EXPECT_TRUE(hits(unscaled, {onShaft.x, shaft.minY() - t - allowance + 0.5}));
  EXPECT_FALSE(hits(unscaled, {onShaft.x, shaft.minY() - t - allowance - 0.5}));
}

TEST(AnnotationInteractionTest, RotatedTextIsHitInsideItsTurnedBox) {
  Annotation text(Tool::text, {100, 100}, {400, 140});
  text.text = QStringLiteral("A fairly long line of text");
  text.fontSize = 20;
  const Rect box = CompositionRenderer::textBoxRect(text, density);
  ASSERT_FALSE(box.isNull());
  ASSERT_GT(box.width(), 2 * box.height());
  const Point along{box.midX() + box.width() * 0.4, box.midY()};
  const Point across{box.midX(), box.midY() + box.width() * 0.4};
  EXPECT_TRUE(hits(text, {box.midX(), box.midY()}));
  EXPECT_TRUE(hits(text, along));
  EXPECT_FALSE(hits(text, across));
  EXPECT_TRUE(hits(text, {box.minX() - t + 0.5, box.midY()}));
  EXPECT_FALSE(hits(text, {box.minX() - t - 0.5, box.midY()}));

  Annotation turned = text;
  turned.textRotation = 90;
  ASSERT_EQ(turned.resolvedTextRotation(), 90);
  // The box turns about the centre of the laid-out text, not of the box.
  const Point pivot{CompositionRenderer::textLayoutRect(turned).midX(),
                    CompositionRenderer::textLayoutRect(turned).midY()};
  const AffineTransform turn = CompositionRenderer::textRotationTransform(turned);
  EXPECT_TRUE(hits(turned, pivot));
  EXPECT_TRUE(hits(turned, along.applying(turn)));
  EXPECT_FALSE(hits(turned, along));
}

TEST(AnnotationInteractionTest, OtherToolsUseTheirOutlines) {
  Annotation counter(Tool::counter, {100, 100}, {100, 100});
  counter.counterSize = 30;
  const double radius = 15 + counter.effectiveCounterBorderWidth();
  EXPECT_TRUE(hits(counter, {100 + radius + t - 0.5, 100}));
  EXPECT_FALSE(hits(counter, {100 + radius + t + 0.5, 100}));

  Annotation spotlight(Tool::spotlight, {100, 100}, {300, 300});
  spotlight.shapeFilled = false;
  spotlight.shapeWidth = 2;
  EXPECT_FALSE(hits(spotlight, {200, 200}));
  // Half of 2 (t + q) + width reaches 10 from the ellipse.
  EXPECT_TRUE(hits(spotlight, {109.5, 200}));
  EXPECT_FALSE(hits(spotlight, {111, 200}));
  spotlight.shapeFilled = true;
  EXPECT_TRUE(hits(spotlight, {200, 200}));

  Annotation redaction(Tool::redact, {100, 100}, {200, 150});
  EXPECT_TRUE(hits(redaction, {150, 125}));
  EXPECT_TRUE(hits(redaction, {95.5, 125}));
  EXPECT_FALSE(hits(redaction, {94.5, 125}));

  Annotation highlight(Tool::highlight, {100, 100}, {300, 120});
  EXPECT_TRUE(hits(highlight, {200, 110}));
  EXPECT_FALSE(hits(highlight, {200, 140}));
}

TEST(AnnotationInteractionTest, FreehandIsHitAlongItsStrokeAndAtALoneDot) {
  Annotation stroke(Tool::freehand, {100, 100}, {100, 100});
  stroke.freehandPoints = std::vector<Point>{{0, 0}, {100, 0}, {200, 0}};
  stroke.freehandSmoothing = 0;
  stroke.refreshFreehandProcessing();
  const double half = stroke.clampedScaledShapeWidth() / 2;
  EXPECT_TRUE(hits(stroke, {250, 100 + half + t - 0.5}));
  EXPECT_FALSE(hits(stroke, {250, 100 + half + t + 0.5}));

  Annotation dot(Tool::freehand, {50, 50}, {50, 50});
  dot.freehandPoints = std::vector<Point>{{0, 0}};
  dot.refreshFreehandProcessing();
  const double dotHalf = dot.clampedScaledShapeWidth() / 2;
  EXPECT_TRUE(hits(dot, {50 + t + dotHalf - 0.1, 50}));
  EXPECT_FALSE(hits(dot, {50 + t + dotHalf + 0.1, 50}));
}

TEST(AnnotationInteractionTest, TopmostAnnotationIsTheLastOneHit) {
  const std::vector<Annotation> annotations = {rectangle(true), rectangle(true), rectangle()};
  EXPECT_EQ(Interaction::topmostAnnotation(annotations, {200, 150}, q, t, density), 1u);
  EXPECT_EQ(Interaction::topmostAnnotation(annotations, {100, 150}, q, t, density), 2u);
  EXPECT_EQ(Interaction::topmostAnnotation(annotations, {700, 700}, q, t, density), std::nullopt);
  EXPECT_EQ(Interaction::topmostAnnotation({}, {200, 150}, q, t, density), std::nullopt);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(Interaction::topmostAnnotation(annotations, {nan, 150}, q, t, density), std::nullopt);
}

TEST(AnnotationInteractionTest, VisualBoundsPerTool) {
  Annotation invisible = rectangle();
  invisible.shapeColor.a = 0;
  Annotation spotlight(Tool::spotlight, {100, 100}, {200, 200});
  spotlight.shapeWidth = 6;
  Annotation redaction(Tool::redact, {100, 100}, {200, 150});
  redaction.redactionPadding = 4;
  const Annotation highlight(Tool::highlight, {100, 100}, {300, 120});
  struct Row {
    const char* label;
    Annotation annotation;
    double outset;
    Rect expected;
  };
  const Row rows[] = {
      {"rectangle", rectangle(), 10, {96, 96, 208, 108}},
      {"transparent rectangle", invisible, 10, {100, 100, 200, 100}},
      {"spotlight", spotlight, 2, {95, 95, 110, 110}},
      {"redaction", redaction, 10, {95, 95, 110, 60}},
      {"highlight", highlight, 10, {100, 100, 200, 20}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Interaction::visualBounds(row.annotation, row.outset, density), row.expected)
        << row.label;
  }

  Annotation arrow(Tool::arrow, {100, 100}, {400, 100});
  const CompositionRenderer::ArrowPaths paths = CompositionRenderer::arrowPath(arrow);
  const Rect united =
      fromQt(paths.body.boundingRect()).unionWith(fromQt(paths.head.boundingRect()));
  EXPECT_EQ(Interaction::visualBounds(arrow, 3, density), united.insetBy(-3, -3));
  EXPECT_EQ(Interaction::visualBounds(arrow, -3, density), united);
  Annotation tiny(Tool::arrow, {100, 100}, {100.5, 100});
  EXPECT_TRUE(Interaction::visualBounds(tiny, 3, density).isNull());
}

TEST(AnnotationInteractionTest, MovesStayOnTheCanvas) {
  const Rect canvas(0, 0, 1000, 800);
  const Annotation a = rectangle();  // visual bounds (96, 96, 208, 108)
  struct Row {
    const char* label;
    Point offset;
    Point start;
  };
  const Row rows[] = {
      {"free", {50, -20}, {150, 80}},
      {"past the left edge", {-500, 0}, {4, 100}},
      {"past the bottom right", {2000, 2000}, {796, 696}},
      {"not a number", {std::numeric_limits<double>::quiet_NaN(), 10}, {100, 110}},
  };
  for (const Row& row : rows) {
    const Annotation moved = Interaction::moved(a, row.offset, 0, canvas, density);
    EXPECT_EQ(moved.start, row.start) << row.label;
    EXPECT_EQ(moved.end.x - moved.start.x, 200) << row.label;
    EXPECT_EQ(moved.id, a.id);
  }

  // A zero move leaves an annotation that lies outside untouched.
  Annotation outside = rectangle();
  outside.start = {-500, -500};
  outside.end = {-300, -400};
  EXPECT_EQ(Interaction::moved(outside, {0, 0}, 0, canvas, density), outside);
  // Bounds wider than the canvas: the inverted range keeps them as central as the offset allows.
  const Rect narrow(150, 0, 100, 800);
  EXPECT_EQ(Interaction::moved(a, {-100, 0}, 0, narrow, density).start.x, 46);
  EXPECT_EQ(Interaction::moved(a, {100, 0}, 0, narrow, density).start.x, 154);
}

}  // namespace
}  // namespace quillmark
