// The downscaled preview of a redacted 6000 × 4000 image that the canvas
// shows while the full-size copy is not needed, beside one full-canvas
// QPainter::drawImage of the same size measured in the same run.

#include "app/model/Annotation.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/ImageRef.h"
#include "app/render/RedactedImages.h"
#include "platform/coding/Uuid.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <vector>

namespace quillmark {
namespace {

constexpr int imageWidth = 6000;
constexpr int imageHeight = 4000;
// What the canvas asks for (see requestRedactionPreview).
constexpr double previewSide = 2048;

QImage photoLikeImage() {
  QImage image(imageWidth, imageHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(236, 238, 242));
  QPainter painter(&image);
  for (int row = 0; row < 80; ++row) {
    painter.fillRect(60, 40 + row * 48, 2000 + (row * 53) % 3800, 32, QColor(40 + row, 80, 160));
  }
  return image;
}

std::vector<Annotation> redactions() {
  std::vector<Annotation> list;
  for (int i = 0; i < 12; ++i) {
    const double x = 200 + (i % 4) * 1400;
    const double y = 300 + (i / 4) * 1200;
    Annotation a(Tool::redact, Point{x, y}, Point{x + 900, y + 160});
    a.redactionTreatment = i % 2 == 0 ? RedactionTreatment::solid : RedactionTreatment::pattern;
    list.push_back(a);
  }
  return list;
}

void BM_RedactionPreview(benchmark::State& state) {
  const QImage source = photoLikeImage();
  CaptureSnapshot snapshot{.id = Uuid::random(), .image = ImageRef::make(source)};
  snapshot.annotations = redactions();
  for (auto _ : state) {
    // A fresh serial each time, so the preview cache never answers.
    snapshot.image = ImageRef::make(source);
    auto preview =
        CompositionRenderer::redactionPreview(snapshot, snapshot.annotations, previewSide);
    if (!preview || !*preview) {
      state.SkipWithError("no preview");
      return;
    }
    benchmark::DoNotOptimize((*preview)->constBits());
  }
}
BENCHMARK(BM_RedactionPreview)->Unit(benchmark::kMillisecond);

void BM_FullImageDrawImage(benchmark::State& state) {
  const QImage source = photoLikeImage();
  QImage target(imageWidth, imageHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.drawImage(0, 0, source);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_FullImageDrawImage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmark
