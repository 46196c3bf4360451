// The canvas's redraws on a 3024 × 1964 snapshot with a hundred mixed
// annotations in a 1220 × 1010 canvas: a full redraw, a drag step's partial
// redraw and a hover step (overlay only), beside one QPainter::drawImage of
// the widget's size as the yardstick.

#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/CanvasPainting.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/render/OverlayPass.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/graphics/GraphicsContext.h"
#include "tests/app/canvas/CanvasTestHost.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace quillmark {
namespace {

const QSize canvasSize(1220, 1010);

QImage snapshotImage() {
  return desktopFixture().scaled(3024, 1964, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Image points of a 3024 × 1964 image at density 2: 1512 × 982.
std::vector<Annotation> mixedAnnotations() {
  std::vector<Annotation> list;
  for (int i = 0; i < 100; ++i) {
    const double x = 40 + (i % 10) * 145;
    const double y = 40 + (i / 10) * 92;
    switch (i % 6) {
      case 0: {
        Annotation a(Tool::arrow, Point{x, y + 60}, Point{x + 110, y});
        a.arrowShadow = true;
        list.push_back(a);
        break;
      }
      case 1:
        list.push_back(Annotation(Tool::rectangle, Point{x, y}, Point{x + 110, y + 65}));
        break;
      case 2:
        list.push_back(Annotation(Tool::circle, Point{x, y}, Point{x + 65, y + 65}));
        break;
      case 3: {
        Annotation a(Tool::counter, Point{x + 30, y + 30}, Point{x + 30, y + 30});
        a.number = i;
        list.push_back(a);
        break;
      }
      case 4:
        list.push_back(Annotation(Tool::highlight, Point{x, y}, Point{x + 120, y + 20}));
        break;
      default: {
        Annotation a(Tool::freehand, Point{x, y + 30}, Point{x + 100, y + 30});
        std::vector<Point> points;
        for (int k = 0; k <= 40; ++k) points.push_back(Point{k * 2.5, (k % 8 - 4) * 4.0});
        a.freehandPoints = points;
        a.refreshFreehandProcessing();
        list.push_back(a);
        break;
      }
    }
  }
  return list;
}

struct Fixture {
  Fixture() : host(canvasSize, snapshotImage(), 2) {
    for (const Annotation& annotation : mixedAnnotations())
      host.document->addAnnotation(annotation);
    target.fill(Qt::transparent);
  }
  void render(const QRegion& region) {
    host.canvas->render(&target, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
  }
  CanvasTestHost host;
  QImage target{canvasSize, QImage::Format_ARGB32_Premultiplied};
};

// Kept for the whole run and never destroyed: its widgets cannot outlive the
// application object, which main destroys before the statics.
Fixture& fixture() {
  static Fixture* const shared = new Fixture;
  return *shared;
}

void DrawImageOfWidgetSize(benchmark::State& state) {
  const QImage source = snapshotImage();
  QImage target(canvasSize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(canvasSize)), source);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(DrawImageOfWidgetSize)->Unit(benchmark::kMillisecond);

void FullRedraw(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    f.host.canvas->markForDisplay();
    f.render(QRegion(f.host.canvas->rect()));
  }
}
BENCHMARK(FullRedraw)->Unit(benchmark::kMillisecond);

// The renderer's part of a full redraw: the same snapshot drawn straight
// into a context of the canvas's size, without the canvas around it.
void RendererDrawAlone(benchmark::State& state) {
  Fixture& f = fixture();
  const CaptureSnapshot snapshot = f.host.document->snapshot();
  const CanvasGeometry geometry = f.host.canvas->geometry();
  for (auto _ : state) {
    GraphicsContext context = viewContext(canvasSize, QPointF(0, 0), 1);
    context.concatenate(geometry.transform());
    CompositionRenderer::OverlayPassOptions options;
    options.interactive = true;
    CompositionRenderer::draw(snapshot, context, options);
    benchmark::DoNotOptimize(context.image().constBits());
  }
}
BENCHMARK(RendererDrawAlone)->Unit(benchmark::kMillisecond);

// One step of a move (snapping bypassed, so no guides force a full redraw):
// the drag and the redraw of the area it marked.
void DragStepPartialRedraw(benchmark::State& state) {
  Fixture& f = fixture();
  AnnotationCanvas& canvas = *f.host.canvas;
  const Annotation& moving = f.host.document->annotations()[45];
  const Point grab{moving.start.x + 2, moving.start.y + 2};
  canvas.mouseDown({canvas.viewPoint(grab), {}, 1});
  f.render(QRegion(canvas.rect()));
  int step = 0;
  for (auto _ : state) {
    const double dx = 10 + (step++ % 2) * 4;
    canvas.mouseDragged({canvas.viewPoint({grab.x + dx, grab.y + dx}), Qt::ShiftModifier, 1});
    f.render(canvas.staleRegion());
  }
  canvas.cancelInteraction();
}
BENCHMARK(DragStepPartialRedraw)->Unit(benchmark::kMillisecond);

// One pointer move over empty canvas: the preview moves and only the area
// of the old and the new preview is painted again, from the kept rendering.
void HoverStep(benchmark::State& state) {
  Fixture& f = fixture();
  AnnotationCanvas& canvas = *f.host.canvas;
  canvas.setSelectedID(std::nullopt);
  canvas.setDrawingTool(Tool::rectangle);
  f.render(QRegion(canvas.rect()));
  int step = 0;
  const Point empty{1490, 960};
  for (auto _ : state) {
    const QPointF pointer = canvas.viewPoint({empty.x - (step++ % 2) * 3, empty.y});
    const std::optional<QRectF> before = canvas.placementPreviewRect();
    canvas.updateHover(pointer);
    QRectF changed = canvas.placementPreviewRect().value_or(QRectF());
    if (before) changed = changed.united(*before);
    f.render(QRegion(changed.adjusted(-4, -4, 4, 4).toAlignedRect()));
  }
  if (!canvas.placementPreviewRect()) state.SkipWithError("no placement preview");
}
BENCHMARK(HoverStep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmark
