#include "app/model/Annotation.h"
#include "app/model/ArrowPath.h"
#include "app/model/TextLayout.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextLayoutEngine.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace quillmark {
namespace {

constexpr int annotationCount = 1000;

void registerFonts() {
  static const bool registered = [] {
    FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
    return true;
  }();
  (void)registered;
}

// A document's worth of text annotations, with `distinct` different texts
// among them (the rest repeat them, as labels of a tutorial do).
std::vector<Annotation> textAnnotations(int distinct) {
  const char* fonts[] = {"Helvetica", "Impact", "Georgia", "Kalam-Regular"};
  std::vector<Annotation> annotations;
  annotations.reserve(annotationCount);
  for (int i = 0; i < annotationCount; ++i) {
    const int variant = i % distinct;
    Annotation a(Tool::text, {10.0 + variant % 40, 10.0 + variant % 25},
                 {330.0 + variant % 90, 200});
    a.text =
        QStringLiteral("Step %1: click the button labelled \"Continue\" to go on").arg(variant);
    a.fontName = QString::fromLatin1(fonts[variant % 4]);
    a.fontSize = 14 + variant % 12;
    a.underline = variant % 7 == 0;
    annotations.push_back(std::move(a));
  }
  return annotations;
}

void measureAll(const std::vector<Annotation>& annotations) {
  for (const Annotation& a : annotations) {
    benchmark::DoNotOptimize(CompositionRenderer::measuredTextSize(a));
    benchmark::DoNotOptimize(CompositionRenderer::textLayoutRect(a));
  }
}

// Every pass starts with empty layout caches.
void measureTextCold(benchmark::State& state) {
  registerFonts();
  const std::vector<Annotation> annotations = textAnnotations(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    TextLayoutEngine::clearCaches();
    state.ResumeTiming();
    measureAll(annotations);
  }
  state.SetItemsProcessed(state.iterations() * annotationCount);
}
BENCHMARK(measureTextCold)->Arg(1000)->Arg(100)->Unit(benchmark::kMillisecond);

// Passes after the first find what the caches kept: with 1,000 distinct texts
// more than the caches hold, with 100 all of them.
void measureTextWarm(benchmark::State& state) {
  registerFonts();
  const std::vector<Annotation> annotations = textAnnotations(static_cast<int>(state.range(0)));
  measureAll(annotations);
  for (auto _ : state) measureAll(annotations);
  state.SetItemsProcessed(state.iterations() * annotationCount);
}
BENCHMARK(measureTextWarm)->Arg(1000)->Arg(100)->Unit(benchmark::kMillisecond);

// 1,000 arrows over every preset, path style and head.
void buildArrowPaths(benchmark::State& state) {
  std::vector<Annotation> arrows;
  arrows.reserve(annotationCount);
  for (int i = 0; i < annotationCount; ++i) {
    Annotation a(Tool::arrow, {50.0 + i % 37, 80.0 + i % 23}, {420.0 - i % 53, 300.0 + i % 41});
    a.arrowPreset = static_cast<ArrowPreset>(i % 4);
    a.arrowPathStyle = static_cast<ArrowPathStyle>((i / 4) % 4);
    a.arrowHead = static_cast<ArrowHeadStyle>((i / 16) % 5);
    a.fadeTail = (i / 80) % 2 == 0;
    a.arrowWidth = 8 + i % 30;
    arrows.push_back(std::move(a));
  }
  for (auto _ : state) {
    for (const Annotation& a : arrows) benchmark::DoNotOptimize(CompositionRenderer::arrowPath(a));
  }
  state.SetItemsProcessed(state.iterations() * annotationCount);
}
BENCHMARK(buildArrowPaths)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmark
