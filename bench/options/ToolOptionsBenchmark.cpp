// The tool options inspector with ten slider rows: a configure that keeps the
// rows (the editor refreshes after every canvas change, mostly with an
// unchanged style) against one that rebuilds them, and one step of a slider
// drag through the change path against the same rebuild.

#include "app/editor/options/EditorToolOptionsView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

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
