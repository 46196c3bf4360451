// A file export of a 3024 × 1964 screenshot as PNG through export_document
// (fingerprint, render, encode, hold, journal-free receipt, durable write)
// against its floor: the full-size render, its PNG, write and fsync alone.

#include "app/automation/native/AutomationNative.h"
#include "app/automation/native/AutomationOutput.h"
#include "app/automation/tools/ExportTools.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/capture/CaptureService.h"
#include "app/model/CaptureDocument.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/PNGCompression.h"
#include "app/render/RasterExport.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/TestLoop.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace quillmark {
namespace {

// Flat panels with text-like noise, as screenshots compress.
QImage screenImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(QColor(236, 238, 242));
  // A fixed seed, so the floor and the export are given the same pixels in every run.
  std::mt19937 random(11);
  for (int y = 0; y < height; y += 3) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Row 39 starts at x = 39 % 37 = 2 and moves on by 1 to 9 pixels at a time. The shifting start
    // and uneven steps keep the rows from repeating, which would make the PNG unlike a real
    // screenshot's.
    for (int x = y % 37; x < width; x += 1 + int(random() % 9)) {
      line[x] = qRgb(int(random() % 80), int(random() % 80), int(random() % 120));
    }
  }
  return image;
}

// Empties the folder and creates it again. The floor needs both: open makes the file but not its
// folder, and it refuses a name that is already there.
std::filesystem::path freshFolder(const std::string& name) {
  const auto folder = std::filesystem::temp_directory_path() / ("quillmark-bench-" + name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::shared_ptr<CaptureDocument> screenshotDocument() {
  return CaptureDocument::make(
      CaptureDocument::Setup{.image = ImageRef::make(screenImage(3024, 1964))});
}

void BM_RenderPNGWriteFsync(benchmark::State& state) {
  // The snapshot is taken before the loop, so drawing the screenshot and making the document are
  // not timed.
  const CaptureSnapshot snapshot = screenshotDocument()->snapshot();
  const auto folder = freshFolder("export-floor");
  int index = 0;
  for (auto _ : state) {
    auto image = CompositionRenderer::renderImage(snapshot, 0, RenderResolution::full);
    const QByteArray png = *PNGCompression::pngData(*image);
    // O_EXCL makes open fail on an existing file, so each iteration writes a new one: 1.png, 2.png
    // and so on. The library may call this function several times to settle the iteration count,
    // and the numbers then restart at 1, which works because freshFolder has emptied the folder.
    const std::string path = (folder / (std::to_string(++index) + ".png")).string();
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    // Anything but the full length counts as failure, a short write included. A failed open ends
    // here too, since writing to descriptor -1 returns -1.
    if (::write(file, png.constData(), size_t(png.size())) != png.size()) {
      state.SkipWithError("write failed");
    }
    ::fsync(file);
    ::close(file);
  }
}
BENCHMARK(BM_RenderPNGWriteFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the export adds to the floor's PNG: the export encoding of it.
void BM_EncodeRasterOfPNG(benchmark::State& state) {
  const CaptureSnapshot snapshot = screenshotDocument()->snapshot();
  // Rendered and encoded once, outside the loop, so that the time covers encodeRaster alone.
  const QByteArray png =
      *PNGCompression::pngData(*CompositionRenderer::renderImage(snapshot, 0, RenderResolution::full));
  for (auto _ : state) {
    auto encoded = encodeRaster(png, RasterExportFormat::png, RasterExportSizing{},
                                RasterMetadata::remove, 0.9);
    benchmark::DoNotOptimize(encoded);
  }
}
BENCHMARK(BM_EncodeRasterOfPNG)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileExport(benchmark::State& state) {
  TestLoop loop;
  UserDefaults defaults("bench-export");
  AppSettings settings(defaults);
  CaptureService service;
  auto native = std::make_shared<AutomationNative>(service, settings);
  const auto folder = freshFolder("export-tool");
  // Answers the export's question for a folder with the fresh one. The path is captured by value,
  // so the function does not depend on the local variable.
  native->resolveExportDirectory = [folder]() -> Task<std::filesystem::path> {
    std::filesystem::path granted = folder;
    co_return granted;
  };
  const Uuid grant = Uuid::random();
  AutomationWorkspace workspace;
  workspace.configure(AutomationAccess{true, true, true, true, true, true, true, true}, grant);
  workspace.native = native;
  const auto model = screenshotDocument();
  const AutomationWorkspace::Document document(model, Uuid::random(), std::string(64, 'a'), true);
  // The workspace gets its own copy; the local one stays to supply the expected version for each
  // call.
  workspace.documents.insert_or_assign(model->id(), document);
  int key = 0;
  for (auto _ : state) {
    // Declared inside the loop, so both start empty each time and a result from the previous
    // export can't hide a failure of this one.
    std::optional<AutomationToolResult> result;
    std::exception_ptr error;
    AutomationValue::Object arguments{{"document_id", model->id().string()},
                                      {"expected_version", document.version()},
                                      {"destination", "file"},
                                      {"idempotency_key", std::to_string(++key)}};
    // The task writes to these locals by reference, so they must outlive it. It catches its own
    // exception and keeps it for the check after the loop has run.
    startTask([&]() -> Task<> {
      try {
        result = co_await exportDocument(workspace, arguments, grant, CancellationToken());
      } catch (...) {
        error = std::current_exception();
      }
    });
    loop.runUntilIdle();
    // An empty result without an exception means the loop ran idle before the export had finished,
    // which counts as a failure as well.
    if (error || !result) state.SkipWithError("the export failed");
  }
}
BENCHMARK(BM_FileExport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillmark
