// The editor's output against the encoders it is built on: Save As PNG of a
// 3024 × 1964 capture against one PNG encode and write of the rendered image;
// one estimate step against one JPEG write of its thumbnail; a drag
// preparation against a render and PNG alone, and the TIFF it adds.
#include "app/editor/output/EditorExportOptions.h"
#include "app/editor/output/ImageDrag.h"
#include "app/editor/output/SavedImageFile.h"
#include "app/editor/output/TemporaryExportStore.h"
#include "app/model/CaptureDocument.h"
#include "app/model/Composition.h"
#include "app/model/ImageRef.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/ExportArtifact.h"
#include "app/render/ExportPipeline.h"
#include "app/render/PNGCompression.h"
#include "platform/tasks/TestLoop.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <filesystem>
#include <fstream>

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// A 3024 × 1964 capture with some structure to compress.
CaptureSnapshot capture() {
  QImage image(QStringLiteral(QUILLMARK_SOURCE_DIR "/tests/fixtures/desktop-2560x1440.png"));
  QImage shot(3024, 1964, QImage::Format_ARGB32_Premultiplied);
  shot.fill(QColor(236, 240, 246));
  if (!image.isNull()) {
    QPainter painter(&shot);
    painter.drawImage(QRect(0, 0, 3024, 1964), image);
  }
  CaptureDocument::Setup setup{ImageRef::make(shot)};
  setup.composition = Composition::defaults();
  setup.isScreenCapture = true;
  return CaptureDocument::make(std::move(setup))->snapshot();
}

fs::path scratchFolder() {
  const fs::path folder = fs::path(QDir::tempPath().toStdString()) / "quillmark-output-bench";
  fs::create_directories(folder);
  return folder;
}

// A fresh pipeline each time: nothing is cached between iterations.
ExportArtifact render(TestLoop& loop, const CaptureSnapshot& snapshot) {
  ExportPipeline pipeline;
  ExportArtifact artifact;
  startTask([&]() -> Task<> {
    ExportPipeline::RenderResult result = co_await pipeline.artifact(snapshot);
    if (result) artifact = std::move(result.value());
  });
  loop.runUntilIdle();
  return artifact;
}

void BM_SaveAsPNG(benchmark::State& state) {
  TestLoop loop;
  const CaptureSnapshot snapshot = capture();
  const fs::path file = scratchFolder() / "Saved.png";
  for (auto _ : state) {
    const ExportArtifact artifact = render(loop, snapshot);
    if (artifact.png.isEmpty()) state.SkipWithError("the render failed");
    const Expected<void, QString> written =
        writeSavedImage(artifact.png, file, SavedImageChoices{}, true);
    if (!written) state.SkipWithError("the write failed");
  }
}
BENCHMARK(BM_SaveAsPNG)->Unit(benchmark::kMillisecond);

void BM_OnePNGEncodeAndWriteOfTheRenderedImage(benchmark::State& state) {
  TestLoop loop;
  const QImage rendered = QImage::fromData(render(loop, capture()).png);
  const fs::path file = scratchFolder() / "Encoded.png";
  for (auto _ : state) {
    const Expected<QByteArray, RenderError> png = PNGCompression::pngData(rendered);
    if (!png) state.SkipWithError("the encode failed");
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(png.value().constData(), png.value().size());
  }
  state.counters["pixels"] = double(rendered.width()) * rendered.height();
}
BENCHMARK(BM_OnePNGEncodeAndWriteOfTheRenderedImage)->Unit(benchmark::kMillisecond);

QImage thumbnail(const CaptureSnapshot& snapshot) {
  return CompositionRenderer::renderImage(snapshot, EditorExportOptions::thumbnailLimit,
                                          RenderResolution::limited)
      .value();
}

void BM_EstimateStepJPEG(benchmark::State& state) {
  const CaptureSnapshot snapshot = capture();
  const QImage small = thumbnail(snapshot);
  const Size canvas = snapshot.canvasSize();
  const QSize full(int(std::ceil(canvas.width * snapshot.density)),
                   int(std::ceil(canvas.height * snapshot.density)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(EditorExportOptions::encodePreview(small, RasterExportFormat::jpeg,
                                                                0.9, false, 1, full, {}));
  }
}
BENCHMARK(BM_EstimateStepJPEG)->Unit(benchmark::kMillisecond);

void BM_OneJPEGWriteOfTheThumbnail(benchmark::State& state) {
  const QImage small = thumbnail(capture());
  for (auto _ : state) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    benchmark::DoNotOptimize(writer.write(small));
  }
  state.counters["pixels"] = double(small.width()) * small.height();
}
BENCHMARK(BM_OneJPEGWriteOfTheThumbnail)->Unit(benchmark::kMillisecond);

void BM_DragPreparation(benchmark::State& state) {
  TestLoop loop;
  const CaptureSnapshot snapshot = capture();
  const QImage preview = thumbnail(snapshot);
  for (auto _ : state) {
    ExportPipeline pipeline;
    PreparedDrag prepared;
    startTask([&]() -> Task<> {
      prepared = co_await ImageDragRenderer::prepare(snapshot, preview, pipeline, {});
    });
    loop.runUntilIdle();
    if (!prepared) state.SkipWithError("the preparation failed");
    prepared.reset();  // releases the file
    loop.runUntilIdle();
  }
}
BENCHMARK(BM_DragPreparation)->Unit(benchmark::kMillisecond);

void BM_RenderAndPNGAlone(benchmark::State& state) {
  TestLoop loop;
  const CaptureSnapshot snapshot = capture();
  for (auto _ : state) benchmark::DoNotOptimize(render(loop, snapshot));
}
BENCHMARK(BM_RenderAndPNGAlone)->Unit(benchmark::kMillisecond);

void BM_TIFFOfTheRenderedPNG(benchmark::State& state) {
  TestLoop loop;
  const QByteArray png = render(loop, capture()).png;
  for (auto _ : state) {
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    benchmark::DoNotOptimize(writer.write(QImage::fromData(png, "PNG")));
  }
}
BENCHMARK(BM_TIFFOfTheRenderedPNG)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmark
