#include "app/model/Annotation.h"
#include "app/model/AnnotationAlignment.h"
#include "app/model/AnnotationInteraction.h"
#include "app/model/TextLayout.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace quillmark {
namespace {

namespace Alignment = AnnotationAlignment;
using Alignment::Axis;
using Alignment::Guide;
using Alignment::Kind;
using Alignment::Target;

Target box(double x, double y, double w, double h, std::vector<double> baselines = {}) {
  return Target{Rect(x, y, w, h), std::move(baselines)};
}

Alignment::Result snap(const Target& moving, const std::vector<Target>& others, double scale = 1) {
  return Alignment::snap(moving, others, scale, 4, 240);
}

TEST(AnnotationAlignmentTest, SnapsTheNearestLineWithinTheThreshold) {
  const Target moving = box(0, 0, 100, 50);
  const Alignment::Result result = snap(moving, {box(150, 3, 100, 50)});
  EXPECT_EQ(result.offset, (Point{0, 3}));
  ASSERT_EQ(result.guides.size(), 1u);
  EXPECT_EQ(result.guides[0], (Guide{Axis::horizontal, Kind::edge, 3, -8, 258}));

  EXPECT_TRUE(snap(moving, {box(150, 5, 100, 50)}).guides.empty());
  // At scale 2 a distance of 2.5 image points is 5 view points.
  EXPECT_EQ(snap(moving, {box(150, 2.5, 100, 50)}, 2).offset, (Point{0, 0}));
  EXPECT_EQ(snap(moving, {box(150, 1.5, 100, 50)}, 2).offset, (Point{0, 1.5}));
  // 300 view points away: out of reach although exactly aligned.
  EXPECT_TRUE(snap(moving, {box(400, 0, 100, 50)}).guides.empty());
}

TEST(AnnotationAlignmentTest, AxesSnapIndependently) {
  const Target moving = box(0, 0, 100, 50);
  const Alignment::Result both = snap(moving, {box(102, 51, 40, 40)});
  // maxX meets minX (pair 4) and maxY meets minY.
  EXPECT_EQ(both.offset, (Point{2, 1}));
  ASSERT_EQ(both.guides.size(), 2u);
  EXPECT_EQ(both.guides[0].axis, Axis::vertical);
  EXPECT_EQ(both.guides[0].position, 102);
  EXPECT_EQ(both.guides[0].lower, -8 + 1);
  EXPECT_EQ(both.guides[0].upper, 91 + 8);
  EXPECT_EQ(both.guides[1].axis, Axis::horizontal);

  const Alignment::Result centred = snap(moving, {box(-48, 200, 200, 10)});
  EXPECT_EQ(centred.offset, (Point{2, 0}));
  ASSERT_EQ(centred.guides.size(), 1u);
  EXPECT_EQ(centred.guides[0].kind, Kind::center);
  EXPECT_EQ(centred.guides[0].position, 52);
}

TEST(AnnotationAlignmentTest, TiesGoToTheCloserNeighbourThenTheLowerPair) {
  const Target moving = box(0, 0, 100, 50);
  // Equal y offsets of 2; the second neighbour is nearer.
  const Alignment::Result nearer = snap(moving, {box(200, 2, 100, 50), box(120, 2, 100, 50)});
  ASSERT_EQ(nearer.guides.size(), 1u);
  EXPECT_EQ(nearer.guides[0].upper, 220 + 8);
  // Equal gaps: min-to-min beats max-to-max beats centre-to-centre.
  struct Row {
    Target neighbour;
    Kind kind;
    double position;
  };
  const Row rows[] = {
      {box(150, 2, 100, 50), Kind::edge, 2},      // all three pairs give 2: min wins
      {box(150, -6, 100, 58), Kind::edge, 52},    // max and mid give 2, min gives -6: max wins
      {box(150, -8, 100, 70), Kind::center, 27},  // only mid gives 2
  };
  for (const Row& row : rows) {
    const Alignment::Result result = snap(moving, {row.neighbour});
    ASSERT_EQ(result.guides.size(), 1u);
    EXPECT_EQ(result.guides[0].kind, row.kind);
    EXPECT_EQ(result.guides[0].position, row.position);
  }
}

TEST(AnnotationAlignmentTest, BaselinesWinTiesOverEdges) {
  const Target moving = box(0, 0, 100, 30, {20});
  const Alignment::Result result = snap(moving, {box(150, 2, 100, 40, {22, 40})});
  EXPECT_EQ(result.offset, (Point{0, 2}));
  ASSERT_EQ(result.guides.size(), 1u);
  EXPECT_EQ(result.guides[0].kind, Kind::baseline);
  EXPECT_EQ(result.guides[0].position, 22);
  // A smaller edge offset still beats a baseline.
  EXPECT_EQ(snap(moving, {box(150, 1, 100, 40, {23})}).guides[0].kind, Kind::edge);
}

TEST(AnnotationAlignmentTest, NothingToSnapTo) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Target moving = box(0, 0, 100, 50);
  const std::vector<Target> aligned = {box(150, 0, 100, 50)};
  EXPECT_EQ(snap(moving, {}), Alignment::Result{});
  EXPECT_EQ(snap(moving, aligned, 0), Alignment::Result{});
  EXPECT_EQ(snap(moving, aligned, nan), Alignment::Result{});
  EXPECT_EQ(snap(box(0, 0, 0, 50), aligned), Alignment::Result{});
  EXPECT_EQ(snap(Target{}, aligned), Alignment::Result{});
  EXPECT_EQ(snap(moving, {box(150, 0, 0, 50), Target{}}), Alignment::Result{});
}

TEST(AnnotationAlignmentTest, TargetsOfAnnotations) {
  Annotation text(Tool::text, {100, 100}, {400, 200});
  text.text = QStringLiteral("First line\nSecond line");
  text.fontSize = 20;
  const Target plain = Target::of(text, 0, 1);
  EXPECT_EQ(plain.bounds, CompositionRenderer::textLayoutRect(text));
  EXPECT_EQ(plain.baselines, CompositionRenderer::textLineRects(text));
  ASSERT_EQ(plain.baselines.size(), 2u);
  EXPECT_LT(plain.baselines[0], plain.baselines[1]);

  const Target moved = plain.offsetBy(5, 7);
  EXPECT_EQ(moved.bounds, plain.bounds.offsetBy(5, 7));
  EXPECT_EQ(moved.baselines[1], plain.baselines[1] + 7);

  Annotation turned = text;
  turned.textRotation = 10;
  ASSERT_NE(turned.resolvedTextRotation(), 0);
  const Target rotated = Target::of(turned, 0, 1);
  EXPECT_TRUE(rotated.baselines.empty());
  EXPECT_GT(rotated.bounds.height(), plain.bounds.height());

  Annotation rectangle(Tool::rectangle, {10, 10}, {50, 50});
  EXPECT_EQ(Target::of(rectangle, 3, 1).bounds,
            AnnotationInteraction::visualBounds(rectangle, 3, 1));
  EXPECT_TRUE(Target::of(rectangle, 3, 1).baselines.empty());
}

}  // namespace
}  // namespace quillmark
