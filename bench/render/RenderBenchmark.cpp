// Rendering a large snapshot to an image and exporting it, each beside a
// baseline measured in the same run: one full-canvas QPainter::drawImage of
// the output size for time, and the output image's bytes for memory.

#include "app/model/CaptureSnapshot.h"
#include "app/model/Composition.h"
#include "app/model/ImageRef.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/PNGCompression.h"
#include "platform/coding/Uuid.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <sys/resource.h>

namespace quillmark {
namespace {

QImage screenLikeImage() {
  QImage image(3024, 1964, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(236, 238, 242));
  QPainter painter(&image);
  for (int row = 0; row < 40; ++row) {
    painter.fillRect(40, 60 + row * 46, 1400 + (row * 37) % 1400, 30, QColor(40 + row, 80, 160));
  }
  return image;
}

CaptureSnapshot snapshot(bool framed) {
  CaptureSnapshot result{.id = Uuid::random(), .image = ImageRef::make(screenLikeImage())};
  if (framed) {
    result.composition.presentationMode = ScreenshotPresentationMode::framed;
    result.composition.borderEnabled = true;
    result.composition.borderStyle = ImageBorderStyle::gradient;
    result.composition.borderWidth = 12;
  }
  return result;
}

double maximumResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void BM_DrawImageBaseline(benchmark::State& state) {
  const QImage source = screenLikeImage();
  QImage target(source.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.drawImage(0, 0, source);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_DrawImageBaseline)->Unit(benchmark::kMillisecond);

void renderSnapshot(benchmark::State& state, bool framed) {
  const CaptureSnapshot document = snapshot(framed);
  const double before = maximumResidentMegabytes();
  qsizetype outputBytes = 0;
  for (auto _ : state) {
    auto image = CompositionRenderer::renderImage(document, 1e9, RenderResolution::full);
    if (!image) {
      state.SkipWithError("render failed");
      return;
    }
    outputBytes = image->sizeInBytes();
    benchmark::DoNotOptimize(image->constBits());
  }
  state.counters["output_MB"] = double(outputBytes) / 1048576.0;
  state.counters["peak_growth_MB"] = maximumResidentMegabytes() - before;
}

void BM_RenderFloatingDefault(benchmark::State& state) { renderSnapshot(state, false); }
void BM_RenderFramedBordered(benchmark::State& state) { renderSnapshot(state, true); }
BENCHMARK(BM_RenderFloatingDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFramedBordered)->Unit(benchmark::kMillisecond);

void BM_RenderAndExportPNG(benchmark::State& state) {
  const CaptureSnapshot document = snapshot(false);
  for (auto _ : state) {
    auto image = CompositionRenderer::renderImage(document, 1e9, RenderResolution::full);
    if (!image) {
      state.SkipWithError("render failed");
      return;
    }
    auto png = PNGCompression::pngData(*image);
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_RenderAndExportPNG)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmark
