// The canvas's pointer work and redraw on documents of 1,000, 5,000 and
// 20,000 annotations: building the cursor rectangles once the pointer enters,
// the hit test of a press on empty image, the whole view marked and drawn
// again (from the kept drawing of the unchanged document), the first drawing
// of a document opened, and a rectangle drawn (press, six pointer steps,
// release, each drawn as the window would) and undone. The cursors, the hit
// test and the opening take time in proportion to the number of annotations;
// the rectangle and its undo much less than their drawing.

#include "app/canvas/AnnotationCanvas.h"
#include "app/model/CaptureDocument.h"
#include "tests/app/canvas/CanvasTestHost.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace quillmark {
namespace {

const QSize canvasSize(1220, 1010);

// Small rectangles, arrows and counters in a grid over a 1512 × 982 point
// image, so every annotation has its own cursor rectangle.
std::vector<Annotation> gridAnnotations(int count) {
  std::vector<Annotation> list;
  list.reserve(count);
  const int columns = 200;
  for (int i = 0; i < count; ++i) {
    const double x = 4 + (i % columns) * 7.5;
    const double y = 4 + ((i / columns) % 130) * 7.5;
    switch (i % 3) {
      case 0:
        list.push_back(Annotation(Tool::rectangle, Point{x, y}, Point{x + 5, y + 5}));
        break;
      case 1:
        list.push_back(Annotation(Tool::arrow, Point{x, y + 5}, Point{x + 5, y}));
        break;
      default: {
        Annotation counter(Tool::counter, Point{x + 2, y + 2}, Point{x + 2, y + 2});
        counter.number = i;
        list.push_back(counter);
        break;
      }
    }
  }
  return list;
}

struct Fixture {
  explicit Fixture(int count) : host(canvasSize, image(), 2) {
    host.document->setAnnotations(gridAnnotations(count), QStringLiteral("Bench"));
    host.canvas->setDrawingEnabled(false);
    target.fill(Qt::transparent);
  }
  static QImage image() {
    QImage image(3024, 1964, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 239, 244));
    return image;
  }
  CanvasTestHost host;
  QImage target{canvasSize, QImage::Format_ARGB32_Premultiplied};
};

// One fixture per size for the whole run, never destroyed: its widgets
// cannot outlive the application object, which main destroys before statics.
Fixture& fixture(int count) {
  static std::map<int, Fixture*> fixtures;
  Fixture*& fixture = fixtures[count];
  if (!fixture) fixture = new Fixture(count);
  return *fixture;
}

// The pointer enters the canvas: the cursor rectangles are built again and
// the cursor under the pointer is looked up.
void PointerEntryCursors(benchmark::State& state) {
  AnnotationCanvas& canvas = *fixture(int(state.range(0))).host.canvas;
  for (auto _ : state) {
    canvas.invalidateCursorRects();
    benchmark::DoNotOptimize(canvas.cursorAt(QPointF(600, 500)).shape());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(PointerEntryCursors)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// A press on the image where no annotation lies: every annotation is tested
// and nothing is selected (drawing is off, so nothing is drawn either).
void PressHitTest(benchmark::State& state) {
  AnnotationCanvas& canvas = *fixture(int(state.range(0))).host.canvas;
  const QPointF empty = canvas.viewPoint(Point{1505, 975});
  for (auto _ : state) {
    canvas.mouseDown({empty, {}, 1});
    canvas.cancelInteraction();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(PressHitTest)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void LargeDocumentRedraw(benchmark::State& state) {
  Fixture& f = fixture(int(state.range(0)));
  AnnotationCanvas& canvas = *f.host.canvas;
  for (auto _ : state) {
    canvas.markForDisplay();
    canvas.render(&f.target, QPoint(0, 0), QRegion(canvas.rect()), QWidget::DrawChildren);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(LargeDocumentRedraw)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The document opened in a new canvas and drawn for the first time.
void LargeDocumentOpen(benchmark::State& state) {
  const std::vector<Annotation> annotations = gridAnnotations(int(state.range(0)));
  QImage target(canvasSize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    auto host = std::make_unique<CanvasTestHost>(canvasSize, Fixture::image(), 2);
    host->document->setAnnotations(annotations, QStringLiteral("Bench"));
    state.ResumeTiming();
    host->canvas->render(&target, QPoint(0, 0), QRegion(host->canvas->rect()),
                         QWidget::DrawChildren);
    state.PauseTiming();
    host.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(LargeDocumentOpen)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// A rectangle dragged up over the annotations in six steps and released, each
// step drawn where it marked the canvas as the window would, from a canvas
// that shows the document.
void strokeRectangle(Fixture& f) {
  AnnotationCanvas& canvas = *f.host.canvas;
  const auto paint = [&] {
    const QRegion region = canvas.staleRegion().intersected(canvas.rect());
    if (!region.isEmpty()) {
      canvas.render(&f.target, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
    }
  };
  // From below the grid up over it (the grid's rows reach 754 points down
  // at 20,000).
  const Point from{200, 960};
  const Point to{700, 500};
  canvas.mouseDown({canvas.viewPoint(from), {}, 1});
  paint();
  for (int step = 1; step <= 6; ++step) {
    const Point point{from.x + (to.x - from.x) * step / 6, from.y + (to.y - from.y) * step / 6};
    canvas.mouseDragged({canvas.viewPoint(point), {}, 1});
    paint();
  }
  canvas.mouseUp({canvas.viewPoint(to), {}, 1});
  canvas.markForDisplay();
  paint();
}

void undoStroke(Fixture& f) {
  AnnotationCanvas& canvas = *f.host.canvas;
  canvas.undo();
  canvas.markForDisplay();
  canvas.render(&f.target, QPoint(0, 0), QRegion(canvas.rect()), QWidget::DrawChildren);
}

// Drawing on, the rectangle tool chosen and nothing selected, so that a
// press on empty image starts a rectangle, and the canvas drawn.
void prepareStroke(Fixture& f) {
  AnnotationCanvas& canvas = *f.host.canvas;
  canvas.setDrawingEnabled(true);
  canvas.setSelectedID(std::nullopt);
  canvas.setDrawingTool(Tool::rectangle);
  canvas.render(&f.target, QPoint(0, 0), QRegion(canvas.rect()), QWidget::DrawChildren);
}

void LargeDocumentRectangleStroke(benchmark::State& state) {
  Fixture& f = fixture(int(state.range(0)));
  prepareStroke(f);
  for (auto _ : state) {
    strokeRectangle(f);
    state.PauseTiming();
    undoStroke(f);
    f.host.canvas->setSelectedID(std::nullopt);
    f.host.canvas->render(&f.target, QPoint(0, 0), QRegion(f.host.canvas->rect()),
                          QWidget::DrawChildren);
    state.ResumeTiming();
  }
  f.host.canvas->setDrawingEnabled(false);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(LargeDocumentRectangleStroke)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void LargeDocumentUndo(benchmark::State& state) {
  Fixture& f = fixture(int(state.range(0)));
  prepareStroke(f);
  for (auto _ : state) {
    state.PauseTiming();
    strokeRectangle(f);
    state.ResumeTiming();
    undoStroke(f);
    state.PauseTiming();
    f.host.canvas->setSelectedID(std::nullopt);
    f.host.canvas->render(&f.target, QPoint(0, 0), QRegion(f.host.canvas->rect()),
                          QWidget::DrawChildren);
    state.ResumeTiming();
  }
  f.host.canvas->setDrawingEnabled(false);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(LargeDocumentUndo)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
}  // namespace quillmark
