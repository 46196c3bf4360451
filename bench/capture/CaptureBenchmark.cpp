// Screen grabs and the area selection's start, on a private Xvfb of 2560 ×
// 1440 × 24 showing a real desktop screenshot. Baselines: copying the frame
// into memory already touched, and a bare Qt program that grabs the root and
// shows it in a full-screen widget.

#include "app/capture/CaptureService.h"
#include "app/capture/SelectionController.h"
#include "app/capture/SelectionView.h"
#include "bench/PrivateDisplay.h"
#include "platform/tasks/Task.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11PixelConversion.h"
#include "platform/x11/X11ScreenGrabber.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillmark;

constexpr int screenWidth = 2560;
constexpr int screenHeight = 1440;

std::unique_ptr<quillmark::bench::PrivateDisplay> g_display;

bool startServer() {
  g_display = quillmark::bench::PrivateDisplay::start(
      screenWidth, screenHeight, quillmark::bench::PrivateDisplay::WindowManager::none);
  if (!g_display) return false;
  setenv("DISPLAY", g_display->name().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  return true;
}

// The desktop the grabs read: a real screenshot as the root window's
// background, drawn by the server, so no window of ours is in the way.
bool paintRoot() {
  const bool painted = quillmark::bench::paintRoot(
      x11::applicationConnection(),
      QImage(QUILLMARK_SOURCE_DIR "/tests/fixtures/desktop-2560x1440.png"));
  x11::sync(x11::applicationConnection());
  return painted;
}

// Paints the root's picture full screen, as a bare overlay would.
class BareOverlay final : public QWidget {
 public:
  explicit BareOverlay(QPixmap picture)
      : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                             Qt::WindowStaysOnTopHint),
        m_picture(std::move(picture)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(0, 0, screenWidth, screenHeight);
  }
  bool painted = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).drawPixmap(0, 0, m_picture);
    painted = true;
  }

 private:
  QPixmap m_picture;
};

// Notes a view's first paint, which is done when the event returns.
class PaintWatch final : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

template <typename Predicate>
void spinUntil(Predicate done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

void settle() {
  for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
  x11::sync(x11::applicationConnection());
}

void BM_ShmGrabOfTheRoot(benchmark::State& state) {
  x11::ScreenGrabber grabber(x11::applicationConnection());
  if (!grabber.usesSharedMemory()) state.SkipWithError("the server offers no MIT-SHM");
  for (auto _ : state) {
    std::optional<QImage> image = grabber.grab(0, 0, screenWidth, screenHeight);
    if (!image) state.SkipWithError("grab failed");
    benchmark::DoNotOptimize(image->constBits());
  }
  state.SetBytesProcessed(state.iterations() * screenWidth * screenHeight * 4);
}
BENCHMARK(BM_ShmGrabOfTheRoot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyOfTheFrame(benchmark::State& state) {
  const std::size_t bytes = std::size_t(screenWidth) * screenHeight * 4;
  std::vector<std::uint8_t> source(bytes, 0x5a);
  std::vector<std::uint8_t> target(bytes, 0);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_MemcpyOfTheFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AreaSnapshotToFirstOverlayFrame(benchmark::State& state) {
  CaptureService service;
  SelectionController controller;
  for (auto _ : state) {
    bool done = false;
    std::optional<Expected<AreaCaptureSnapshot, CaptureFailure>> snapshot;
    startTask([&]() -> Task<> {
      snapshot.emplace(co_await service.areaSnapshot());
      done = true;
    });
    spinUntil([&] { return done; });
    if (!snapshot || !snapshot->hasValue()) {
      state.SkipWithError("no snapshot");
      break;
    }
    PaintWatch watch;
    if (!controller.begin(**snapshot, [](std::optional<Rect>) {}).hasValue()) {
      state.SkipWithError("begin failed");
      break;
    }
    controller.views().front()->installEventFilter(&watch);
    spinUntil([&] { return watch.painted; });
    x11::sync(x11::applicationConnection());
    state.PauseTiming();
    controller.views().front()->removeEventFilter(&watch);
    controller.cancel();
    settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AreaSnapshotToFirstOverlayFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareQtGrabToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    auto overlay = std::make_unique<BareOverlay>(std::move(picture));
    overlay->show();
    spinUntil([&] { return overlay->painted; });
    x11::sync(x11::applicationConnection());
    state.PauseTiming();
    overlay.reset();
    settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BareQtGrabToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The alpha pass alone, on memory already in the cache.
void BM_MakeOpaqueOfTheFrame(benchmark::State& state) {
  std::vector<std::uint32_t> pixels(std::size_t(2560) * 1440, 0x00123456u);
  for (auto _ : state) {
    x11::makeOpaque(pixels.data(), pixels.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MakeOpaqueOfTheFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!startServer()) {
    std::fprintf(stderr, "capture_benchmark: Xvfb is not available, nothing measured\n");
    return 0;
  }
  int result = 0;
  {
    QApplication application(argc, argv);
    if (!paintRoot()) std::fprintf(stderr, "capture_benchmark: the desktop fixture is missing\n");
    benchmark::Initialize(&argc, argv);
    if (!benchmark::ReportUnrecognizedArguments(argc, argv))
      benchmark::RunSpecifiedBenchmarks();
    else
      result = 1;
    benchmark::Shutdown();
  }
  g_display.reset();
  return result;
}
