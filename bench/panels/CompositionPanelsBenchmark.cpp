// The composition sidebar with both galleries expanded (framed, 47 swatches):
// building it, laying it out and painting it once, against painting its
// swatch pictures alone (backdrops and frames from the renderer), which is
// the work the sidebar cannot avoid; a gallery opened for the first time in a
// session; and reading the ten backdrop images, whole (as the canvas draws
// them) and as the tiles' renditions (as the galleries draw them). All with
// the bundle's images.

#include "app/editor/panels/CompositionSidebar.h"
#include "app/editor/panels/CompositionSwatches.h"
#include "app/model/Background.h"
#include "app/model/Enumeration.h"
#include "app/model/ImageRef.h"
#include "app/render/BackdropDrawing.h"
#include "bench/BenchResources.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPixmap>

#include <cstdlib>

namespace quillmark {
namespace {

// The bundle's images for every benchmark here; chosen before the first
// backdrop is drawn, as the set is made once.
bool useBundleImages(benchmark::State& state) {
  const QString tiles = bench::requireResourceFolder(state, QStringLiteral("Tiles"));
  if (tiles.isEmpty()) return false;
  CompositionRenderer::setBackdropImageFolder(bench::bundleResources());
  return true;
}

CompositionSidebarState framedState() {
  QImage image(QSize(1600, 1000), QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(40, 90, 160));
  CaptureSnapshot snapshot{Uuid(), 0, ImageRef::make(std::move(image))};
  snapshot.composition.presentationMode = ScreenshotPresentationMode::framed;
  snapshot.composition.borderEnabled = true;
  return CompositionSidebarState(std::move(snapshot));
}

// Opening the sidebar, its galleries collapsed (0) or expanded (1), the
// first time in the process: the backdrop images are read once per process,
// so each is only a first opening when run alone, e.g.
//   bench_composition_panels --benchmark_filter='FirstOpening/1/'
void BM_GalleryFirstOpening(benchmark::State& state) {
  if (!useBundleImages(state)) return;
  const bool expanded = state.range(0) != 0;
  const CompositionSidebarState shown = framedState();
  QPixmap target(300, 1900);
  for (auto _ : state) {
    CompositionSidebar sidebar(shown, expanded, expanded);
    sidebar.resize(300, 1900);
    sidebar.render(&target);
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(BM_GalleryFirstOpening)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// A fresh set each time: whole (0) or renditions (1).
void BM_DecodeBackdropImages(benchmark::State& state) {
  if (!useBundleImages(state)) return;
  const bool renditions = state.range(0) != 0;
  for (auto _ : state) {
    CompositionRenderer::BackdropImageSet images =
        renditions ? CompositionRenderer::BackdropImageSet(
                         bench::bundleResources(), CompositionRenderer::tileRenditionSize)
                   : CompositionRenderer::BackdropImageSet(bench::bundleResources());
    for (const Background background : allCases<Background>())
      benchmark::DoNotOptimize(images.image(background));
  }
}
BENCHMARK(BM_DecodeBackdropImages)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BuildExpandedSidebar(benchmark::State& state) {
  if (!useBundleImages(state)) return;
  const CompositionSidebarState shown = framedState();
  QPixmap target(300, 1900);
  {
    // The backdrop images are decoded once per process, not per sidebar.
    CompositionSidebar warm(shown, true, true);
    warm.resize(300, 1900);
    warm.render(&target);
  }
  for (auto _ : state) {
    CompositionSidebar sidebar(shown, true, true);
    sidebar.resize(300, 1900);
    sidebar.render(&target);
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(BM_BuildExpandedSidebar)->Unit(benchmark::kMillisecond);

// Construction alone, to tell it from the painting.
void BM_ConstructExpandedSidebar(benchmark::State& state) {
  if (!useBundleImages(state)) return;
  const CompositionSidebarState shown = framedState();
  for (auto _ : state) {
    CompositionSidebar sidebar(shown, true, true);
    benchmark::DoNotOptimize(sidebar.swatches.data());
  }
}
BENCHMARK(BM_ConstructExpandedSidebar)->Unit(benchmark::kMillisecond);

void BM_SwatchPicturesAlone(benchmark::State& state) {
  if (!useBundleImages(state)) return;
  const CompositionSidebarState shown = framedState();
  CompositionSidebar sidebar(shown, true, true);
  sidebar.resize(300, 1900);
  QPixmap warm(300, 1900);
  sidebar.render(&warm);
  std::vector<CompositionSwatch*> swatches;
  for (GradientSwatch* swatch : sidebar.swatches) swatches.push_back(swatch);
  for (ImageBorderSwatch* swatch : sidebar.borderSwatches) swatches.push_back(swatch);
  if (sidebar.borderNoneSwatch) swatches.push_back(sidebar.borderNoneSwatch);
  for (auto _ : state) {
    for (CompositionSwatch* swatch : swatches) {
      benchmark::DoNotOptimize(swatch->renderPicture(swatch->size(), 1));
    }
  }
  state.counters["swatches"] = double(swatches.size());
}
BENCHMARK(BM_SwatchPicturesAlone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmark
