// Staging and committing an assistant's edit of a large document, each
// against the work it cannot avoid: the preview's render and PNG encoding for
// a staging, the journal's save of the document record for a commit.

#include "app/automation/tools/DocumentTools.h"
#include "app/automation/tools/EditTools.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/PNGCompression.h"
#include "bench/BenchTasks.h"
#include "platform/tasks/TestLoop.h"
#include "shared/automation/AutomationContract.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <filesystem>
#include <random>
#include <string>

namespace quillmark {
namespace {

// operations() spaces its shapes for this count: the last one ends at 0.02 + 0.045 × 19 + 0.04 =
// 0.915. With 22 shapes the last would end at 1.005, past 1.
constexpr int kOperations = 20;

// Draws a 6000 × 4000 image, 96 million bytes at four per pixel, with scattered dark marks on
// every fourth row so that it does not compress like a flat colour. The seed is fixed, so each
// call gives the same pixels, but each call also draws them anew: keep it out of timed code.
std::shared_ptr<CaptureDocument> largeDocument() {
  QImage image(6000, 4000, QImage::Format_ARGB32);
  image.fill(QColor(238, 240, 244));
  std::mt19937 random(11);
  for (int y = 0; y < image.height(); y += 4) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = y % 37; x < image.width(); x += 1 + int(random() % 11)) {
      line[x] = qRgb(int(random() % 90), int(random() % 90), int(random() % 130));
    }
  }
  return CaptureDocument::make(CaptureDocument::Setup{.image = ImageRef::make(std::move(image))});
}

// Arrows at even indexes and rectangles at odd ones, ten of each, side by side in one row. Each is
// 0.04 wide and the next starts 0.045 further on, so their spans do not overlap: the first runs
// from 0.02 to 0.06, the second from 0.065 to 0.105.
AutomationValue::Array operations() {
  AutomationValue::Array added;
  for (int index = 0; index < kOperations; ++index) {
    const double x = 0.02 + 0.045 * index;
    added.push_back(AutomationValue::Object{{"op", "add"},
                                            {"tool", index % 2 ? "rectangle" : "arrow"},
                                            {"start", AutomationValue::Array{x, 0.2}},
                                            {"end", AutomationValue::Array{x + 0.04, 0.35}}});
  }
  return added;
}

// One text of the contract's most characters, in words and lines as an
// assistant would write a long note.
AutomationValue::Array longTextOperation() {
  std::string text;
  const std::string words[] = {"annotation", "of", "the", "window", "shows", "a", "value"};
  // Cycles through the seven words and ends a line after every thirteenth, first at index 12, then
  // at 25. The loop stops once the length reaches the limit, so the last word may overshoot it.
  for (int index = 0; std::ssize(text) < AutomationContract::maximumTextLength; ++index) {
    text += words[index % 7];
    text += index % 13 == 12 ? '\n' : ' ';
  }
  // Cuts the overshoot, at most ten characters, to land exactly on the limit. The words are plain
  // ASCII, so a cut at a byte can't split a character.
  text.resize(std::size_t(AutomationContract::maximumTextLength));
  return AutomationValue::Array{AutomationValue::Object{{"op", "add"},
                                                        {"tool", "text"},
                                                        {"start", AutomationValue::Array{0.1, 0.1}},
                                                        {"end", AutomationValue::Array{0.6, 0.2}},
                                                        {"text", text}}};
}

// One flat colour, without the marks of largeDocument(), so that the picture itself adds little to
// encode and the long text weighs more in the time.
std::shared_ptr<CaptureDocument> screenshotDocument() {
  QImage image(2560, 1440, QImage::Format_ARGB32);
  image.fill(QColor(238, 240, 244));
  return CaptureDocument::make(CaptureDocument::Setup{.image = ImageRef::make(std::move(image))});
}

using bench::run;

// A workspace with full access and the document tools, and the loop its tasks run on. Without a
// journal it skips the restore; with one, the restore runs to its end before the tools are
// installed or a document is held.
struct Bench {
  explicit Bench(std::shared_ptr<AutomationJournal> journal = nullptr)
      : workspace(std::move(journal)) {
    workspace.configure(AutomationAccess{true, true, true, true, true, true, true, true}, grant);
    // Asks the member, since the parameter was moved from in the initializer above and is now
    // null.
    if (workspace.journal)
      run(loop, [this]() -> Task<bool> {
        co_await workspace.restoreFromJournal();
        co_return true;
      }());
    installDocumentTools(workspace);
  }

  // Puts the document in the workspace, replacing an entry of the same id. The reference returned
  // points into workspace.documents and is dead once that map is cleared.
  AutomationWorkspace::Document& hold(std::shared_ptr<CaptureDocument> model) {
    // Read before the model is moved into the entry below, after which the pointer would be null.
    const Uuid id = model->id();
    workspace.documents.insert_or_assign(
        id, AutomationWorkspace::Document(std::move(model), Uuid::random(), std::string(64, 'a'),
                                          true));
    return workspace.documents.at(id);
  }

  // Runs one staging to its end against the document's current version. The default operations are
  // built anew at each call that omits them, so a timed call includes that small cost.
  AutomationToolResult stage(const AutomationWorkspace::Document& document, const std::string& key,
                             AutomationValue::Array staged = operations()) {
    AutomationValue::Object arguments{{"document_id", document.model->id().string()},
                                      {"expected_version", document.version()},
                                      {"idempotency_key", key},
                                      {"operations", std::move(staged)}};
    return run(loop, prepareEdit(workspace, std::move(arguments), grant, std::nullopt, {}));
  }

  // Members are built in this order and destroyed in reverse, so the workspace goes before the
  // loop that ran its tasks.
  TestLoop loop;
  Uuid grant = Uuid::random();
  AutomationWorkspace workspace;
};

// Deletes what an earlier run left, so that a journal opened there has nothing old to restore. It
// only returns the path and does not create the folder; a folder that isn't there yet is no error.
std::filesystem::path freshFolder(const std::string& name) {
  const auto folder = std::filesystem::temp_directory_path() / ("quillmark-bench-" + name);
  std::filesystem::remove_all(folder);
  return folder;
}

void BM_StageTwentyOperations(benchmark::State& state) {
  Bench bench;
  AutomationWorkspace::Document& document = bench.hold(largeDocument());
  int count = 0;
  for (auto _ : state) {
    const AutomationToolResult result = bench.stage(document, std::to_string(++count));
    benchmark::DoNotOptimize(result.images.size());
    // The stage and its receipt are dropped untimed, while the document stays: each iteration
    // stages the same edit on it under a new key.
    state.PauseTiming();
    bench.workspace.stages.clear();
    bench.workspace.receipts.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StageTwentyOperations)->Unit(benchmark::kMillisecond)->UseRealTime();

// One text of the most characters an assistant may send, on a screen-sized
// capture.
void BM_StageLongestText(benchmark::State& state) {
  Bench bench;
  AutomationWorkspace::Document& document = bench.hold(screenshotDocument());
  int count = 0;
  for (auto _ : state) {
    const AutomationToolResult result =
        bench.stage(document, std::to_string(++count), longTextOperation());
    // A refusal would return early and look like a very fast staging, so it is reported as an
    // error. SkipWithError does not leave the body; the lines below still run before the loop
    // ends.
    if (!result.result["stage_id"]) state.SkipWithError("the stage was refused");
    benchmark::DoNotOptimize(result.images.size());
    state.PauseTiming();
    bench.workspace.stages.clear();
    bench.workspace.receipts.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StageLongestText)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: render and encode the staged result's preview, nothing else.
void BM_PreviewRenderAndPng(benchmark::State& state) {
  Bench bench;
  AutomationWorkspace::Document& document = bench.hold(largeDocument());
  bench.stage(document, "once");
  // The workspace was new and has staged once, so begin() is that one stage. Its candidate already
  // carries the twenty shapes, which the bare document does not.
  const CaptureSnapshot snapshot =
      bench.workspace.stages.begin()->second.candidate.model->snapshot();
  for (auto _ : state) {
    auto image = CompositionRenderer::renderImage(snapshot, 1600, RenderResolution::limited);
    auto png = PNGCompression::pngData(image.value());
    benchmark::DoNotOptimize(png.value().size());
  }
}
BENCHMARK(BM_PreviewRenderAndPng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CommitTwentyOperations(benchmark::State& state) {
  Bench bench(std::make_shared<AutomationJournal>(freshFolder("commit")));
  int count = 0;
  for (auto _ : state) {
    // Drawing the document and staging its edit are kept off the clock; only commitEdit is timed.
    // A commit changes the document and uses up its stage, so each iteration needs new ones.
    state.PauseTiming();
    AutomationWorkspace::Document& document = bench.hold(largeDocument());
    const std::string key = std::to_string(++count);
    // The prefixes keep the two calls of an iteration apart: the first stages under "s1" and
    // commits under "c1".
    const AutomationToolResult staged = bench.stage(document, "s" + key);
    const AutomationValue::Object arguments{{"stage_id", *staged.result["stage_id"]->string()},
                                            {"idempotency_key", "c" + key}};
    state.ResumeTiming();
    run(bench.loop, commitEdit(bench.workspace, arguments, bench.grant, {}));
    state.PauseTiming();
    bench.workspace.documents.clear();
    bench.workspace.receipts.clear();
    // The clock must run again before the body ends, as the next iteration begins by pausing it.
    state.ResumeTiming();
  }
}
// Each iteration sets up a large document and its stage untimed; a few suffice.
BENCHMARK(BM_CommitTwentyOperations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// The floor: save the record such a commit writes, nothing else.
void BM_JournalSaveOfTheCommit(benchmark::State& state) {
  const auto journal = std::make_shared<AutomationJournal>(freshFolder("save"));
  // This workspace has no journal, so the staging below writes nothing to the one being measured.
  Bench bench;
  AutomationWorkspace::Document& document = bench.hold(largeDocument());
  bench.stage(document, "once");
  const AutomationWorkspace::Stage& stage = bench.workspace.stages.begin()->second;
  AutomationStoredDocument record;
  record.grantID = bench.grant;
  record.incarnation = document.incarnation;
  record.owned = true;
  record.sourceHash = document.sourceHash;
  // The edit is applied and archived once, before the loop, which leaves only the save to be
  // timed.
  record.archive = document.model->archiveApplying(stage.prepared.annotations,
                                                   stage.prepared.composition, "Assistant Edit");
  std::int64_t sequence = 0;
  for (auto _ : state) {
    // Each save carries a higher sequence than the last, starting at 1, for the same document.
    record.sequence = ++sequence;
    // The closure holds the references the coroutine uses and lives until this whole expression
    // ends, so run must finish the task before it returns.
    run(bench.loop, [&]() -> Task<bool> {
      co_await journal->saveDocument(record, std::nullopt);
      co_return true;
    }());
  }
}
BENCHMARK(BM_JournalSaveOfTheCommit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillmark
