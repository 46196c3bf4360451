#include "app/model/FreehandSmoothing.h"
#include "app/model/FreehandStroke.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace quillmark {
namespace {

// A stroke at the point limit: a wobbly loop, so the processing runs every
// test up to the ellipse blend.
std::vector<Point> closedStroke() {
  std::vector<Point> points;
  const int count = FreehandStroke::maximumPointCount;
  for (int i = 0; i < count; ++i) {
    const double t = 2 * std::numbers::pi * (1.02 * i / (count - 1));
    const double wobble = 1 + 0.02 * std::sin(t * 23);
    points.push_back({400 + 300 * wobble * std::cos(t), 300 + 180 * wobble * std::sin(t)});
  }
  return points;
}

// An open wandering stroke at the point limit, which ends after the closed test.
std::vector<Point> openStroke() {
  std::vector<Point> points;
  for (int i = 0; i < FreehandStroke::maximumPointCount; ++i) {
    const double t = i * 0.01;
    points.push_back({t * 40, std::sin(t * 1.7) * 120 + std::sin(t * 5.3) * 30});
  }
  return points;
}

void processClosedStroke(benchmark::State& state) {
  const std::vector<Point> stroke = closedStroke();
  if (!FreehandSmoothing::process(stroke, 0.8).ellipse) {
    state.SkipWithError("the stroke was not recognised as an ellipse");
    return;
  }
  for (auto _ : state) {
    FreehandProcessing result = FreehandSmoothing::process(stroke, 0.8);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(stroke.size()));
}
BENCHMARK(processClosedStroke);

void processOpenStroke(benchmark::State& state) {
  const std::vector<Point> stroke = openStroke();
  for (auto _ : state) {
    FreehandProcessing result = FreehandSmoothing::process(stroke, 0.8);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(stroke.size()));
}
BENCHMARK(processOpenStroke);

}  // namespace
}  // namespace quillmark
