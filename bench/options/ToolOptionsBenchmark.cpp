// The tool options inspector with ten slider rows: a configure that keeps the
// rows (the editor refreshes after every canvas change, mostly with an
// unchanged style) against one that rebuilds them, and one step of a slider
// drag through the change path against the same rebuild.

#include "app/editor/options/EditorToolOptionsView.h"
#include "app/model/ArrowAppearance.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace quillmark {
namespace {

void tenRows(EditorToolOptionsView& options) {
  for (int i = 0; i < 10; ++i) {
    options.addSizeSliderRow(QStringLiteral("Border Width"), false, true,
                             options.displayed().shapeWidth, 1, 96);
  }
}

struct Inspector {
  Inspector() {
    view.resize(300, 900);
    view.rowsOverride = tenRows;
    view.onChange = [](Tool, const ToolStyleChange&) {};
    view.configure(Tool::rectangle, annotation, true, std::nullopt, Size{1600, 900}, 2);
    view.show();
    QCoreApplication::processEvents();
  }
  EditorToolOptionsView view;
  Annotation annotation{Tool::rectangle, {100, 100}, {300, 250}};
};

// The editor's refresh after a move: same style, new position.
void BM_ConfigureKeepingTheRows(benchmark::State& state) {
  Inspector inspector;
  double offset = 0;
  for (auto _ : state) {
    offset = offset == 0 ? 5 : 0;
    Annotation moved = inspector.annotation;
    moved.start = {100 + offset, 100};
    moved.end = {300 + offset, 250};
    inspector.view.configure(Tool::rectangle, moved, true, std::nullopt, Size{1600, 900}, 2);
  }
  if (inspector.view.rebuildCount() != 1) state.SkipWithError("the rows were rebuilt");
}
BENCHMARK(BM_ConfigureKeepingTheRows);

// A style changed outside the inspector (undo, a menu command): a rebuild,
// with the removed rows deleted as the event loop would.
void BM_ConfigureRebuildingTheRows(benchmark::State& state) {
  Inspector inspector;
  bool blue = false;
  for (auto _ : state) {
    blue = !blue;
    Annotation restyled = inspector.annotation;
    restyled.shapeColor = blue ? Ink{0, 0, 1, 1} : Ink{1, 0, 0, 1};
    inspector.view.configure(Tool::rectangle, restyled, true, std::nullopt, Size{1600, 900}, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(BM_ConfigureRebuildingTheRows);

// One step of a border-width drag: the change reaches the copy, the editor's
// callback and the controls on screen.
void BM_DragStepThroughTheChangePath(benchmark::State& state) {
  Inspector inspector;
  double width = 10;
  for (auto _ : state) {
    width = width == 10 ? 11 : 10;
    inspector.view.applyStyleChange(ToolStyleChange::width(width));
  }
}
BENCHMARK(BM_DragStepThroughTheChangePath);

// The arrow inspector built and painted, its eight choice previews drawn by
// the renderer, against drawing those eight previews alone.
Annotation benchArrow() {
  Annotation arrow(Tool::arrow, {100, 300}, {400, 150});
  arrow.apply(appearance(ArrowPreset::basic));
  return arrow;
}

void BM_ArrowInspectorBuiltWithPreviews(benchmark::State& state) {
  EditorToolOptionsView view;
  view.resize(290, 1300);
  view.show();
  QImage target(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(2);
  bool red = false;
  for (auto _ : state) {
    red = !red;
    Annotation arrow = benchArrow();
    arrow.color = red ? Ink{1, 0, 0, 1} : Ink{0, 0, 1, 1};
    view.configure(Tool::arrow, arrow, true, std::nullopt, Size{1600, 900}, 2);
    // Every posted event, as the event loop would: a queue left to grow
    // makes each new post slower.
    QCoreApplication::sendPostedEvents();
    target.fill(Qt::transparent);
    view.render(&target);
  }
}
BENCHMARK(BM_ArrowInspectorBuiltWithPreviews)->Unit(benchmark::kMillisecond);

// The same rebuild without painting: what the rows cost on their own.
void BM_ArrowInspectorBuiltUnpainted(benchmark::State& state) {
  EditorToolOptionsView view;
  view.resize(290, 1300);
  view.show();
  bool red = false;
  for (auto _ : state) {
    red = !red;
    Annotation arrow = benchArrow();
    arrow.color = red ? Ink{1, 0, 0, 1} : Ink{0, 0, 1, 1};
    view.configure(Tool::arrow, arrow, true, std::nullopt, Size{1600, 900}, 2);
    // Every posted event, as the event loop would: a queue left to grow
    // makes each new post slower.
    QCoreApplication::sendPostedEvents();
  }
}
BENCHMARK(BM_ArrowInspectorBuiltUnpainted)->Unit(benchmark::kMillisecond);

void BM_ArrowChoicePreviewsAlone(benchmark::State& state) {
  EditorToolOptionsView view;
  QImage target(QSize(128, 72), QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(2);
  view.configure(Tool::arrow, benchArrow(), true, std::nullopt, Size{1600, 900}, 2);
  for (auto _ : state) {
    for (int raw = 0; raw < 4; ++raw) {
      for (const bool style : {true, false}) {
        const ControlImage preview =
            style ? view.arrowChoicePreview(ArrowPreset(raw), ArrowPathStyle::standard)
                  : view.arrowChoicePreview(ArrowPreset::basic, ArrowPathStyle(raw));
        target.fill(Qt::transparent);
        QPainter painter(&target);
        preview.draw(painter, QRectF(0, 0, 64, 36));
      }
    }
  }
}
BENCHMARK(BM_ArrowChoicePreviewsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmark

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
