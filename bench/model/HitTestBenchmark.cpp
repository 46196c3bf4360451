#include "app/model/Annotation.h"
#include "app/model/AnnotationAlignment.h"
#include "app/model/AnnotationInteraction.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace quillmark {
namespace {

constexpr Tool tools[] = {Tool::text,   Tool::arrow,     Tool::rectangle,
                          Tool::circle, Tool::counter,   Tool::spotlight,
                          Tool::redact, Tool::highlight, Tool::freehand};

// Annotations of every tool scattered over a 4000 by 3000 image, none of them
// near the bottom-right corner.
std::vector<Annotation> scattered(int count) {
  std::vector<Annotation> annotations;
  annotations.reserve(count);
  for (int i = 0; i < count; ++i) {
    const Tool tool = tools[i % std::size(tools)];
    const double x = 40 + std::fmod(i * 211.0, 3400);
    const double y = 40 + std::fmod(i * 97.0, 2500);
    Annotation a(tool, {x, y}, {x + 120 + i % 7 * 10, y + 60 + i % 5 * 8});
    switch (tool) {
      case Tool::text:
        a.text = QStringLiteral("Label %1").arg(i);
        break;
      case Tool::freehand:
        a.freehandPoints = std::vector<Point>{{0, 0}, {30, 12}, {60, 5}, {90, 30}, {120, 18}};
        a.refreshFreehandProcessing();
        break;
      case Tool::highlight:
        a.highlightRects = std::vector<Rect>{{0, 0, 1, 0.45}, {0, 0.55, 0.6, 0.45}};
        break;
      default:
        break;
    }
    annotations.push_back(std::move(a));
  }
  return annotations;
}

// The second argument keeps one tool only (its raw value), 0 keeps all.
void hitTestMiss(benchmark::State& state) {
  std::vector<Annotation> annotations = scattered(static_cast<int>(state.range(0)));
  if (state.range(1) != 0) {
    std::erase_if(annotations,
                  [&](const Annotation& a) { return static_cast<int>(a.tool) != state.range(1); });
  }
  const Point corner{3990, 2990};
  // Lay out the texts once, as the canvas has when the pointer moves.
  AnnotationInteraction::topmostAnnotation(annotations, corner, 5, 4, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        AnnotationInteraction::topmostAnnotation(annotations, corner, 5, 4, 1));
  }
}
BENCHMARK(hitTestMiss)
    ->ArgsProduct({{1000}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}})
    ->Unit(benchmark::kMicrosecond);

void hitTestFirstAnnotation(benchmark::State& state) {
  const std::vector<Annotation> annotations = scattered(static_cast<int>(state.range(0)));
  const Point point{annotations.front().start.x + 2, annotations.front().start.y + 2};
  AnnotationInteraction::topmostAnnotation(annotations, point, 5, 4, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(AnnotationInteraction::topmostAnnotation(annotations, point, 5, 4, 1));
  }
}
BENCHMARK(hitTestFirstAnnotation)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Rectangles and circles whose borders are drawn by hand, more of them than
// the strokes' cache holds.
std::vector<Annotation> handDrawnShapes(int count) {
  std::vector<Annotation> annotations;
  for (int i = 0; i < count; ++i) {
    const double x = 40 + std::fmod(i * 211.0, 3400);
    const double y = 40 + std::fmod(i * 97.0, 2500);
    Annotation a(i % 2 ? Tool::circle : Tool::rectangle, {x, y},
                 {x + 120 + i % 7 * 10, y + 60 + i % 5 * 8});
    a.shapeBorderStyle = ShapeBorderStyle::handDrawn;
    annotations.push_back(std::move(a));
  }
  return annotations;
}

// A press where no shape is, as on the open canvas.
void hitTestMissHandDrawn(benchmark::State& state) {
  const std::vector<Annotation> annotations = handDrawnShapes(static_cast<int>(state.range(0)));
  const Point corner{3990, 2990};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        AnnotationInteraction::topmostAnnotation(annotations, corner, 5, 4, 1));
  }
}
BENCHMARK(hitTestMissHandDrawn)->Arg(40)->Arg(200)->Unit(benchmark::kMicrosecond);

// The visual bounds of every shape, as the cursor areas are laid out.
void visualBoundsHandDrawn(benchmark::State& state) {
  const std::vector<Annotation> annotations = handDrawnShapes(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const Annotation& a : annotations)
      benchmark::DoNotOptimize(AnnotationInteraction::visualBounds(a, 5, 1));
  }
}
BENCHMARK(visualBoundsHandDrawn)->Arg(40)->Arg(200)->Unit(benchmark::kMicrosecond);

void snapAmongOthers(benchmark::State& state) {
  const std::vector<Annotation> annotations = scattered(static_cast<int>(state.range(0)) + 1);
  std::vector<AnnotationAlignment::Target> others;
  for (std::size_t i = 1; i < annotations.size(); ++i) {
    others.push_back(AnnotationAlignment::Target::of(annotations[i], 5, 1));
  }
  const AnnotationAlignment::Target moving = AnnotationAlignment::Target::of(annotations[0], 5, 1);
  double dx = 0;
  for (auto _ : state) {
    dx = dx > 400 ? 0 : dx + 3.7;
    benchmark::DoNotOptimize(
        AnnotationAlignment::snap(moving.offsetBy(dx, dx / 2), others, 0.5, 4, 240));
  }
}
BENCHMARK(snapAmongOthers)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillmark
