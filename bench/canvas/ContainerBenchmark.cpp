// The canvas container at 4× over a 3024 × 1964 capture in 1220 × 1010
// points: repainting the viewport, unchanged and after a pan step, beside one
// viewport-sized QPainter::drawImage; one geometry-preview job beside a
// full-quality draw of the base; recognising the desktop fixture through the
// recognition queue beside one direct Tesseract call.

#include "app/canvas/CanvasContainer.h"
#include "app/canvas/ImageBaseView.h"
#include "app/chrome/RaisedControl.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/ImageRef.h"
#include "app/recognition/HighlightTextRecognition.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ocr/TextRecognition.h"

#include <QApplication>
#include <QCoroTask>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace quillmark {
namespace {

const QSize containerSize(1220, 1010);

const QImage& desktop() {
  static const QImage image =
      QImage(QStringLiteral(QUILLMARK_SOURCE_DIR "/tests/fixtures/desktop-2560x1440.png"))
          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return image;
}

struct Fixture {
  Fixture() {
    defaults = std::make_unique<UserDefaults>("container-bench");
    settings = std::make_unique<AppSettings>(*defaults);
    CaptureDocument::Setup setup{ImageRef::make(
        desktop().scaled(3024, 1964, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))};
    setup.density = 2;
    setup.composition = Composition::defaults();
    document = CaptureDocument::make(std::move(setup));
    container = std::make_unique<CanvasContainer>(document, *settings);
    container->resize(containerSize);
    container->show();
    QApplication::processEvents();
    container->setZoom(4);
    target = QImage(containerSize, QImage::Format_ARGB32_Premultiplied);
  }
  void repaint() {
    target.fill(Qt::transparent);
    container->render(&target);
  }
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<AppSettings> settings;
  std::shared_ptr<CaptureDocument> document;
  std::unique_ptr<CanvasContainer> container;
  QImage target;
};

// Kept for the whole run and never destroyed: its widgets cannot outlive the
// application object, which main destroys before the statics.
Fixture& fixture() {
  static Fixture* const f = new Fixture;
  return *f;
}

void DrawImageOfViewportSize(benchmark::State& state) {
  QImage source = desktop().scaled(containerSize);
  QImage target(containerSize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.drawImage(QPoint(0, 0), source);
  }
}
BENCHMARK(DrawImageOfViewportSize)->Unit(benchmark::kMillisecond);

void ViewportRepaintAt4x(benchmark::State& state) {
  Fixture& f = fixture();
  f.repaint();
  for (auto _ : state) f.repaint();
}
BENCHMARK(ViewportRepaintAt4x)->Unit(benchmark::kMillisecond);

// The same with the kit's raised panels, controls and chips drawn directly
// instead of from their cached bitmaps: the cost the cache takes away.
void ViewportRepaintAt4xDirectControls(benchmark::State& state) {
  Fixture& f = fixture();
  RaisedControlCache::setEnabled(false);
  f.repaint();
  for (auto _ : state) f.repaint();
  RaisedControlCache::setEnabled(true);
}
BENCHMARK(ViewportRepaintAt4xDirectControls)->Unit(benchmark::kMillisecond);

// What each part of the repaint takes: the backdrop and controls, the
// image layer, the canvas.
void RepaintPartsAt4x(benchmark::State& state) {
  Fixture& f = fixture();
  QWidget* parts[] = {f.container.get(), &f.container->base(), &f.container->overlay()};
  QWidget* part = parts[state.range(0)];
  const QPoint offset =
      part == f.container.get() ? QPoint() : part->mapFrom(f.container.get(), QPoint(0, 0));
  for (auto _ : state) {
    f.target.fill(Qt::transparent);
    part->render(
        &f.target, QPoint(), QRegion(QRect(offset, containerSize)),
        part == f.container.get() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
  }
}
BENCHMARK(RepaintPartsAt4x)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void PanStepRepaintAt4x(benchmark::State& state) {
  Fixture& f = fixture();
  QScrollBar* bar = f.container->scrollView().horizontalScrollBar();
  int step = 0;
  for (auto _ : state) {
    bar->setValue(bar->value() + ((step++ % 2) ? -40 : 40));
    f.repaint();
  }
}
BENCHMARK(PanStepRepaintAt4x)->Unit(benchmark::kMillisecond);

ImageBaseView::GeometryPreviewRequest previewRequest() {
  Fixture& f = fixture();
  const QRectF bounds(QPointF(0, 0), QSizeF(containerSize));
  return {f.document->snapshot(),       bounds,       22,
          std::min(1024.0 / 1220, 1.0), QSizeF(1, 1), Uuid::random()};
}

// At 1 and 2 device pixels a point; the reduced preview has at most 1024
// pixels along the longer side whatever the backing.
void FullQualityBaseDraw(benchmark::State& state) {
  const auto request = previewRequest();
  const int dpr = int(state.range(0));
  for (auto _ : state) {
    QImage image(containerSize * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    GraphicsContext context(std::move(image));
    context.translateBy(0, containerSize.height() * dpr);
    context.scaleBy(dpr, -dpr);
    ImageBaseView::drawComposition(context, request.snapshot, request.bounds, request.margin,
                                   std::nullopt);
    benchmark::DoNotOptimize(context.image().constBits());
  }
}
BENCHMARK(FullQualityBaseDraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A later job of an epoch: the interior is already made.
void GeometryPreviewJob(benchmark::State& state) {
  const auto request = previewRequest();
  const auto interior = ImageBaseView::computeInterior(request, CancellationToken());
  for (auto _ : state) {
    auto result =
        ImageBaseView::renderPreview(request, interior, std::nullopt, CancellationToken());
    benchmark::DoNotOptimize(result.image);
  }
}
BENCHMARK(GeometryPreviewJob)->Unit(benchmark::kMillisecond);

// As the view runs it: previewGeometry prepares the reduced crop source
// (longer side 2048) and the job draws from it.
void GeometryPreviewJobWithCropSource(benchmark::State& state) {
  const auto request = previewRequest();
  const auto interior = ImageBaseView::computeInterior(request, CancellationToken());
  const auto source =
      ImageBaseView::reducedCropSource(request.snapshot.image.image(), CancellationToken());
  for (auto _ : state) {
    auto result = ImageBaseView::renderPreview(request, interior, source, CancellationToken());
    benchmark::DoNotOptimize(result.image);
  }
}
BENCHMARK(GeometryPreviewJobWithCropSource)->Unit(benchmark::kMillisecond);

// The first job of an epoch, which also renders the interior.
void GeometryPreviewFirstJob(benchmark::State& state) {
  const auto request = previewRequest();
  for (auto _ : state) {
    auto result =
        ImageBaseView::renderPreview(request, std::nullopt, std::nullopt, CancellationToken());
    benchmark::DoNotOptimize(result.image);
  }
}
BENCHMARK(GeometryPreviewFirstJob)->Unit(benchmark::kMillisecond);

void DirectTesseractCall(benchmark::State& state) {
  recognizeTextLines(desktop(), 1, CancellationToken());  // loads the model
  for (auto _ : state) {
    benchmark::DoNotOptimize(recognizeTextLines(desktop(), 1, CancellationToken()));
  }
}
BENCHMARK(DirectTesseractCall)->Unit(benchmark::kMillisecond)->Iterations(3);

Task<std::vector<HighlightTextLine>> throughQueue() {
  co_return co_await HighlightRecognitionQueue::shared().run(
      desktop(), 1, &HighlightTextRecognition::recognize, CancellationToken());
}

void RecognitionThroughQueue(benchmark::State& state) {
  QCoro::waitFor(throughQueue());  // loads the model on the queue's thread
  for (auto _ : state) benchmark::DoNotOptimize(QCoro::waitFor(throughQueue()));
}
BENCHMARK(RecognitionThroughQueue)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quillmark
