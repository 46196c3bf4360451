// A quit with one editor open, from the Quit command to the end of the
// event loop and of the controller, against what it cannot avoid: one flush
// of the last-capture store holding the same document. Both use the store
// the application makes (its PNG encoder, a private folder), a 2560 × 1440
// capture of the desktop fixture with twenty annotations, and a store that
// has already written the document once, as it has by the time a user quits.

#include "app/model/Annotation.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/model/LastCaptureStore.h"
#include "app/model/Tool.h"
#include "app/render/PNGCompression.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "bench/PrivateDisplay.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/Task.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const QImage& capture() {
  static const QImage image =
      QImage(QStringLiteral(QUILLMARK_SOURCE_DIR "/tests/fixtures/desktop-2560x1440.png"))
          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return image;
}

std::shared_ptr<CaptureDocument> annotatedCapture(const AppSettings& settings) {
  CaptureDocument::Setup setup{ImageRef::make(capture())};
  setup.composition = settings.compositionDefaults();
  setup.isScreenCapture = true;
  for (int index = 0; index < 20; ++index) {
    const double x = 200 + (index % 5) * 420, y = 200 + (index / 5) * 260;
    setup.annotations.emplace_back(index < 10 ? Tool::arrow : Tool::rectangle, Point{x, y},
                                   Point{x + 200, y + 140});
  }
  return CaptureDocument::make(std::move(setup));
}

std::shared_ptr<LastCaptureStore> makeStore(const fs::path& folder) {
  fs::remove_all(folder);
  return LastCaptureStore::make(
      folder / "LastCapture.plist", [](const QImage& image) -> Expected<QByteArray, std::string> {
        auto data = PNGCompression::pngData(image);
        if (!data) return unexpected(std::string("The image could not be encoded as PNG."));
        return *data;
      });
}

// Runs the event loop until the store's flush has answered; false on a
// failed save.
bool flush(LastCaptureStore& store) {
  QEventLoop loop;
  bool saved = false;
  bool done = false;
  startTask([&]() -> Task<> {
    saved = bool(co_await store.flush());
    done = true;
    loop.quit();
  });
  if (!done) loop.exec();
  return saved;
}

void spin(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Medians and quartiles of what the iterations timed, as counters.
void report(benchmark::State& state, const char* name, std::vector<double> samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) { return samples[std::size_t(q * double(samples.size() - 1))]; };
  state.counters[std::string(name) + "_median_ms"] = at(0.5);
  state.counters[std::string(name) + "_p25_ms"] = at(0.25);
  state.counters[std::string(name) + "_p75_ms"] = at(0.75);
}

fs::path storeFolder() {
  return fs::path(std::getenv("XDG_DATA_HOME")) / "bench-quit";
}

// Each iteration times a flush alone, the quit, and a flush alone again on
// the same state, and compares the quit with the mean of the two flushes
// around it: a write's time depends on the writes just before it, and the
// disk is shared, so the baseline brackets the quit.
void QuitWithOneEditor(benchmark::State& state) {
  UserDefaults defaults("bench-quit");
  AppSettings settings(defaults);
  std::vector<double> quit, loop, flushes, ratios;
  for (auto _ : state) {
    const auto store = makeStore(storeFolder());
    auto controller = std::make_unique<AppController>(&settings, store,
                                                      std::make_unique<test::NullHotKeyService>());
    controller->openEditor(annotatedCapture(settings));
    // The editor is shown and drawn, and its capture written once, so the
    // store holds the image's PNG as it does when a user quits.
    spin(300);
    if (!flush(*store)) {
      state.SkipWithError("the last capture could not be written");
      return;
    }
    const Clock::time_point flushStart = Clock::now();
    if (!flush(*store)) {
      state.SkipWithError("the last capture could not be written");
      return;
    }
    const double flushed = milliseconds(Clock::now() - flushStart);
    Clock::time_point asked;
    QTimer::singleShot(0, controller.get(), [&] {
      asked = Clock::now();
      controller->quit();
    });
    QApplication::exec();
    const Clock::time_point ended = Clock::now();
    controller.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const Clock::time_point gone = Clock::now();
    const Clock::time_point againStart = Clock::now();
    if (!flush(*store)) {
      state.SkipWithError("the last capture could not be written");
      return;
    }
    const double flushedAgain = milliseconds(Clock::now() - againStart);
    state.SetIterationTime(std::chrono::duration<double>(gone - asked).count());
    quit.push_back(milliseconds(gone - asked));
    loop.push_back(milliseconds(ended - asked));
    flushes.push_back((flushed + flushedAgain) / 2);
    ratios.push_back(quit.back() / std::max(1e-6, flushes.back()));
  }
  report(state, "quit", quit);
  report(state, "loop_end", loop);
  report(state, "flush", flushes);
  std::sort(ratios.begin(), ratios.end());
  if (!ratios.empty()) state.counters["ratio_median"] = ratios[ratios.size() / 2];
  std::sort(quit.begin(), quit.end());
  std::sort(flushes.begin(), flushes.end());
  if (!quit.empty()) {
    std::printf(
        "QuitWithOneEditor: quit %.1f ms (p25–p75 %.1f–%.1f), flushes around it %.1f ms "
        "(%.1f–%.1f): %.2f× of medians, %.2f× median of pairs (aim ≤ 1.2×)\n",
        quit[quit.size() / 2], quit[quit.size() / 4], quit[quit.size() * 3 / 4],
        flushes[flushes.size() / 2], flushes[flushes.size() / 4], flushes[flushes.size() * 3 / 4],
        quit[quit.size() / 2] / std::max(1e-6, flushes[flushes.size() / 2]),
        ratios[ratios.size() / 2]);
  }
}
BENCHMARK(QuitWithOneEditor)->Unit(benchmark::kMillisecond)->Iterations(25)->UseManualTime();

}  // namespace
}  // namespace quillmark

int main(int argc, char** argv) {
  // The controller reads and writes the user's folders: these are private.
  char pattern[] = "/tmp/quillmark-bench-quit-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const std::filesystem::path root = pattern;
  for (const std::string& entry : quillmark::bench::privateUserFolders(root)) {
    const std::size_t equals = entry.find('=');
    setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int result = 0;
  {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
      result = 1;
    else
      benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return result;
}
