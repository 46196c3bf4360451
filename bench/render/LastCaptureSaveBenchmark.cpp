// What one last-capture save costs for a large document: the archive, the
// PNG of its image and the private atomic write, as the store's writer does
// them.

#include "app/model/Annotation.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/ImageRef.h"
#include "app/model/LastCaptureArchive.h"
#include "app/model/Tool.h"
#include "app/render/PNGCompression.h"
#include "platform/files/AtomicWrite.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <vector>

namespace quillmark {
namespace {

QImage screenLikeImage() {
  QImage image(3024, 1964, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(236, 238, 242));
  QPainter painter(&image);
  for (int row = 0; row < 40; ++row) {
    painter.fillRect(40, 60 + row * 46, 1400 + (row * 37) % 1400, 30, QColor(40 + row, 80, 160));
  }
  painter.drawText(QRectF(100, 100, 2000, 1800), "Quillmark benchmark document");
  return image;
}

std::vector<Annotation> fiftyAnnotations() {
  std::vector<Annotation> annotations;
  const Tool tools[] = {Tool::arrow,     Tool::rectangle, Tool::circle,    Tool::text,
                        Tool::counter,   Tool::highlight, Tool::spotlight, Tool::redact,
                        Tool::freehand};
  for (int index = 0; index < 50; ++index) {
    const double x = 60 + index * 55;
    annotations.emplace_back(tools[index % 9], Point{x, 120.0 + index * 30},
                             Point{x + 220, 260.0 + index * 30});
  }
  return annotations;
}

void BM_LastCaptureSave(benchmark::State& state) {
  CaptureDocument::Setup setup{.image = ImageRef::make(screenLikeImage())};
  setup.annotations = fiftyAnnotations();
  const auto document = CaptureDocument::make(std::move(setup));
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quillmark-bench";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "LastCapture.plist";
  std::int64_t bytes = 0;
  for (auto _ : state) {
    LastCaptureArchive archive = document->archive();
    auto png = PNGCompression::pngData(document->snapshot().image.image());
    if (!png) {
      state.SkipWithError("PNG encoding failed");
      return;
    }
    archive.imageData = *png;
    const QByteArray data = archive.propertyListData();
    if (!writeFileAtomically(file, data)) {
      state.SkipWithError("write failed");
      return;
    }
    bytes = data.size();
  }
  state.counters["file_bytes"] = double(bytes);
  std::filesystem::remove(file);
}
BENCHMARK(BM_LastCaptureSave)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace quillmark
