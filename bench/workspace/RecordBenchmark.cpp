// The workspace record of a document with many annotations and a full
// retained history (each of its actions holds the whole list before and after
// it): the record's size and the time of the journal's save that a commit
// makes, at 100, 500 and 1,024 one-rectangle annotations.

#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/WorkspaceRecords.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <string>

namespace quillmark {
namespace {

Annotation rectangleAt(int index) {
  const double x = 4 + (index % 40) * 24;
  const double y = 4 + (index / 40) * 16;
  return Annotation(Tool::rectangle, {x, y}, {x + 20, y + 12});
}

// `count` annotations, the last 25 (or all) added one by one as the user would, so
// that the retained history is full.
AutomationStoredDocument recordWith(int count) {
  QImage image(1000, 700, QImage::Format_ARGB32);
  image.fill(QColor(240, 240, 244));
  const int separate = std::min(count, 25);
  std::vector<Annotation> first;
  for (int index = 0; index < count - separate; ++index) first.push_back(rectangleAt(index));
  const auto document = CaptureDocument::make(
      CaptureDocument::Setup{.image = ImageRef::make(std::move(image)), .annotations = first});
  for (int index = count - separate; index < count; ++index)
    document->addAnnotation(rectangleAt(index));
  AutomationStoredDocument record;
  record.schema = AutomationStoredDocument::currentSchema;
  record.grantID = Uuid::random();
  record.incarnation = Uuid::random();
  record.owned = true;
  record.sourceHash = std::string(64, 'a');
  record.archive = document->archive();
  return record;
}

std::filesystem::path freshFolder(const std::string& name) {
  const auto folder = std::filesystem::temp_directory_path() / ("quillmark-bench-" + name);
  std::filesystem::remove_all(folder);
  return folder;
}

// One save of the record as a commit makes it (the previous record read for
// its sequence, the new one encoded, written and flushed); the counters give
// the record's bytes as written and as the document's archive would make it.
void BM_CommitRecordSave(benchmark::State& state) {
  const int count = int(state.range(0));
  AutomationStoredDocument record = recordWith(count);
  const auto folder = freshFolder("record-" + std::to_string(count));
  AutomationJournal::Store store(folder, {});
  const std::filesystem::path file = folder / JournalFiles::documentFileName(record.archive.id);
  std::int64_t sequence = 0;
  bool failed = false;
  for (auto _ : state) {
    record.sequence = ++sequence;
    try {
      store.saveDocument(record, std::nullopt);
    } catch (const std::exception& error) {
      failed = true;
      state.SkipWithError(error.what());
      break;
    }
  }
  state.counters["annotations"] = count;
  state.counters["archiveBytes"] = double(recordJson(record).size());
  std::error_code error;
  state.counters["writtenBytes"] = failed ? 0.0 : double(std::filesystem::file_size(file, error));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CommitRecordSave)
    ->Arg(17)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quillmark
