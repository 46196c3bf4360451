// inspect_document and acquire_image against the work they cannot avoid: the
// preview's render and PNG, and the supplied image's decode, hash and PNG.

#include "app/automation/tools/AcquisitionTools.h"
#include "app/automation/tools/DocumentInspection.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/model/CaptureDocument.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/PNGCompression.h"
#include "bench/BenchTasks.h"
#include "platform/coding/Base64.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/TestLoop.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>

#include <optional>
#include <random>

namespace quillmark {
namespace {

// Screenshot-like content: flat panels with text-like noise.
QImage screenImage(int width, int height) {
  // Format_ARGB32 keeps a pixel in 32 bits, which the cast of a scan line to QRgb below relies on.
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(QColor(238, 240, 245));
  // The seed is fixed, so equal sizes give equal pixels: a benchmark and its floor work on the
  // same image, in this run and the next.
  std::mt19937 random(11);
  for (int y = 0; y < height; y += 3) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Steps are 1 to 9 pixels and the start shifts with the row, so the marks don't line up in
    // columns. Row 39, for example, starts at x = 2, and a draw of 13 then moves on by 1 + 4 = 5
    // to x = 7.
    for (int x = y % 37; x < width; x += 1 + int(random() % 9)) {
      line[x] = qRgb(int(random() % 80), int(random() % 80), int(random() % 120));
    }
  }
  return image;
}

using bench::run;

// Switches on the eight access flags for the grant and adds the acquisition tools. The reference
// returned is the workspace passed in, so the caller keeps owning it; later tool calls must pass
// the same grant.
AutomationWorkspace& connected(AutomationWorkspace& workspace, const Uuid& grant) {
  workspace.configure(AutomationAccess{true, true, true, true, true, true, true, true}, grant);
  installAcquisitionTools(workspace);
  return workspace;
}

void BM_InspectDocument(benchmark::State& state) {
  TestLoop loop;
  const Uuid grant = Uuid::random();
  AutomationWorkspace workspace;
  connected(workspace, grant);
  // Built once before the loop and handed straight to the inspection, without an entry in
  // workspace.documents. Drawing the 6000 × 4000 image therefore stays out of the measured time.
  const AutomationWorkspace::Document document(
      CaptureDocument::make(
          CaptureDocument::Setup{.image = ImageRef::make(screenImage(6000, 4000))}),
      Uuid::random(), std::string(64, 'a'), true);
  for (auto _ : state) {
    AutomationToolResult result =
        run(loop, DocumentInspection::inspect(workspace, document, {}, CancellationToken()));
    benchmark::DoNotOptimize(result);
  }
}
// Wall time rather than this thread's CPU time, so that waits and work done on other threads count
// too.
BENCHMARK(BM_InspectDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the preview's render and PNG alone.
void BM_RenderPreviewAndPNG(benchmark::State& state) {
  const auto model = CaptureDocument::make(
      CaptureDocument::Setup{.image = ImageRef::make(screenImage(6000, 4000))});
  // Taken once, ahead of the loop, so that only the render and the encoding are timed. The image
  // has the size and pixels of the one in BM_InspectDocument, which makes the two times
  // comparable.
  const CaptureSnapshot snapshot = model->snapshot();
  for (auto _ : state) {
    auto image = CompositionRenderer::renderImage(snapshot, 1600, RenderResolution::limited);
    auto png = PNGCompression::pngData(*image);
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_RenderPreviewAndPNG)->Unit(benchmark::kMillisecond)->UseRealTime();

QByteArray suppliedPNG() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A buffer has no file name from which Qt could tell the format, so it is named here.
  screenImage(3024, 1964).save(&buffer, "PNG");
  return bytes;
}

void BM_AcquireSuppliedPNG(benchmark::State& state) {
  TestLoop loop;
  const Uuid grant = Uuid::random();
  AutomationWorkspace workspace;
  connected(workspace, grant);
  const std::string text = encodeBase64(suppliedPNG()).toStdString();
  int key = 0;
  for (auto _ : state) {
    // The key goes up with each call ("1", "2", "3"), so that no call can pass for a repeat of an
    // earlier one and be answered from its receipt.
    AutomationToolResult result =
        run(loop, acquireImage(workspace,
                               {{"image_base64", text}, {"idempotency_key", std::to_string(++key)}},
                               grant, CancellationToken()));
    benchmark::DoNotOptimize(result);
    // Emptied off the clock, so that each iteration starts with no documents or receipts left by
    // the one before.
    state.PauseTiming();
    workspace.documents.clear();
    workspace.receipts.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AcquireSuppliedPNG)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: decoding the bytes and hashing the source, whose hash is taken
// over its one PNG encoding.
void BM_DecodeAndHash(benchmark::State& state) {
  const QByteArray png = suppliedPNG();
  for (auto _ : state) {
    auto imported = ImportedImage::decode(png);
    const std::string hash = sourceImageHash(imported->image);
    benchmark::DoNotOptimize(hash);
  }
}
BENCHMARK(BM_DecodeAndHash)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor the aim names: decoding, hashing and one PNG more.
void BM_DecodeHashAndPNG(benchmark::State& state) {
  const QByteArray png = suppliedPNG();
  for (auto _ : state) {
    auto imported = ImportedImage::decode(png);
    const std::string hash = sourceImageHash(imported->image);
    // The one step that BM_DecodeAndHash lacks, so the difference between the two benchmarks is
    // the price of this encoding.
    auto again = PNGCompression::pngData(imported->image);
    benchmark::DoNotOptimize(hash);
    benchmark::DoNotOptimize(again);
  }
}
BENCHMARK(BM_DecodeHashAndPNG)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillmark
