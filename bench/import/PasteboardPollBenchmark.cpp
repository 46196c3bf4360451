// One poll of the pasteboard that finds no change: what every editor on
// screen pays twice a second. Beside it, the classification a change costs.

#include "app/editor/import/ImportPasteboard.h"
#include "app/editor/PasteboardTracking.h"
#include "platform/tasks/Clock.h"

#include <benchmark/benchmark.h>

#include <QMimeData>

namespace quillmark {
namespace {

std::unique_ptr<QMimeData> someContents() {
  auto data = std::make_unique<QMimeData>();
  data->setText(QStringLiteral("copied text"));
  data->setHtml(QStringLiteral("<b>copied</b> text"));
  return data;
}

void PollWithoutChange(benchmark::State& state) {
  MemoryImportPasteboard pasteboard;
  pasteboard.setContents(someContents());
  PasteboardTracking tracking(pasteboard, Clock::current());
  tracking.refresh(true);
  for (auto _ : state) tracking.refresh(false);
  if (tracking.classifications() != 1) state.SkipWithError("a poll reclassified");
}
BENCHMARK(PollWithoutChange);

void PollAfterChange(benchmark::State& state) {
  MemoryImportPasteboard pasteboard;
  pasteboard.setContents(someContents());
  PasteboardTracking tracking(pasteboard, Clock::current());
  for (auto _ : state) tracking.refresh(true);
}
BENCHMARK(PollAfterChange);

}  // namespace
}  // namespace quillmark
