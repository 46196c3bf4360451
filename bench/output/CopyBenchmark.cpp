// Copy of an editor's document: a second Copy of an unchanged document takes
// the export pipeline's cached PNG, against one PNG encode of the image.
#include "app/editor/output/ClipboardExport.h"
#include "app/editor/output/Pasteboard.h"
#include "app/editor/output/ScreenshotFolderAccess.h"
#include "app/model/CaptureDocument.h"
#include "app/model/Composition.h"
#include "app/model/ImageRef.h"
#include "app/render/ExportPipeline.h"
#include "app/render/PNGCompression.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"

#include <benchmark/benchmark.h>

#include <QImage>

namespace quillmark {
namespace {

QImage desktop() {
  QImage image(QStringLiteral(QUILLMARK_SOURCE_DIR "/tests/fixtures/desktop-2560x1440.png"));
  if (image.isNull()) {
    image = QImage(2560, 1440, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkCyan);
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void BM_SecondCopyOfAnUnchangedDocument(benchmark::State& state) {
  TestLoop loop;
  UserDefaults defaults("bench-copy");
  AppSettings settings(defaults);
  CaptureDocument::Setup setup{ImageRef::make(desktop())};
  setup.composition = Composition::defaults();
  std::shared_ptr<CaptureDocument> document = CaptureDocument::make(std::move(setup));
  ExportPipeline pipeline;
  MemoryPasteboard clipboard;
  ScreenshotFolderAccess folder(defaults);
  ClipboardExport::Hooks hooks;
  hooks.document = [document] { return document; };
  ClipboardExport exporter(pipeline, settings, clipboard, folder, hooks);
  const auto copy = [&] {
    bool copied = false;
    startTask(
        [&]() -> Task<> { copied = (co_await exporter.exportToClipboard(false, {})).copied; });
    loop.runUntilIdle();
    return copied;
  };
  if (!copy()) state.SkipWithError("the first copy failed");
  for (auto _ : state) benchmark::DoNotOptimize(copy());
  state.counters["renders"] = pipeline.renderCount();
}
BENCHMARK(BM_SecondCopyOfAnUnchangedDocument)->Unit(benchmark::kMillisecond);

void BM_OnePNGEncodeOfTheImage(benchmark::State& state) {
  const QImage image = desktop();
  for (auto _ : state) benchmark::DoNotOptimize(PNGCompression::pngData(image));
}
BENCHMARK(BM_OnePNGEncodeOfTheImage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmark
