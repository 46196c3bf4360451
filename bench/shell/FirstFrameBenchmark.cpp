// Where the time between a full-screen capture and the editor's first full
// frame goes, in the application's own process on a private Xvfb of
// 2560 × 1440 with openbox: the capture of the desktop fixture opened
// through the shell as the capture command opens it, each step of building
// the editor (the editor's build-step hook), the shell's wiring, the show
// (which maps the window), and the first paint of the window until the
// event loop is free again (the canvas's own share of it apart), and the
// time spent in the paint handlers by widget class. Opened from nothing on
// screen, and as a second editor while one is shown.
// QUILLMARK_BENCH_SCREEN ("1920x1080") sets another screen size, and with
// QUILLMARK_SCREENSHOT_DIR the screen is saved as the first frame shows.

#include "app/canvas/CanvasContainer.h"
#include "app/canvas/ImageBaseView.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "bench/PrivateDisplay.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

namespace quillmark {
namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

QSize g_screen(2560, 1440);
QString g_screenshots;

// The desktop fixture at the screen's size, as a full-screen capture.
const QImage& capture() {
  static const QImage image =
      QImage(QStringLiteral(QUILLMARK_SOURCE_DIR "/tests/fixtures/desktop-2560x1440.png"))
          .scaled(g_screen, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return image;
}

void spin(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The moments of one opening, in order.
struct Opening {
  std::vector<std::pair<std::string, Clock::time_point>> marks;
  void mark(std::string name) { marks.emplace_back(std::move(name), Clock::now()); }
};
Opening* g_opening = nullptr;
std::map<std::string, std::vector<double>> g_paintsByClass;
class PaintWatch;
PaintWatch* g_watch = nullptr;

// The paints of the new editor's window: the first one, the canvas's and
// the next after it, and the end of the pass that painted them.
class PaintWatch : public QObject {
 public:
  QWidget* window = nullptr;
  QWidget* canvas = nullptr;
  // Set once the window was asked to show: paints before are the editor's
  // own render of its hidden window.
  bool shown = false;
  bool framed = false;
  // Where to save the screen as the first frame shows, if anywhere.
  QString screenshot;
  // Each paint's widget class and how long its handler took.
  std::vector<std::pair<std::string, Clock::duration>> paints;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !window || framed) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window) return false;
    if (!shown) return false;
    if (!m_painting) {
      m_painting = true;
      g_opening->mark("first paint begins");
      // Runs once the pass that paints (and flushes) the window is over.
      QTimer::singleShot(0, this, [this] {
        g_opening->mark("first frame");
        if (!screenshot.isEmpty())
          QGuiApplication::primaryScreen()->grabWindow(0).save(screenshot);
        framed = true;
      });
    }
    if (m_afterCanvas) {
      m_afterCanvas = false;
      g_opening->mark("canvas painted");
    }
    if (widget == canvas && !m_canvasSeen) {
      m_canvasSeen = m_afterCanvas = true;
      g_opening->mark("chrome painted before the canvas");
    }
    return false;
  }

 private:
  bool m_painting = false;
  bool m_canvasSeen = false;
  bool m_afterCanvas = false;
};

// The widget's own class, also where it declares no meta-object of its own.
std::string className(const QWidget& widget) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(widget).name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name ? name : widget.metaObject()->className();
  std::free(name);
  return result;
}

// Times each paint handler of the watched window, its children's apart.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (event->type() != QEvent::Paint || !g_watch || !g_watch->window || g_watch->framed)
      return QApplication::notify(receiver, event);
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || widget->window() != g_watch->window) return QApplication::notify(receiver, event);
    const Clock::time_point start = Clock::now();
    const bool result = QApplication::notify(receiver, event);
    g_watch->paints.emplace_back(className(*widget), Clock::now() - start);
    return result;
  }
};

std::shared_ptr<CaptureDocument> fullScreenCapture(const AppSettings& settings) {
  CaptureDocument::Setup setup{ImageRef::make(capture())};
  setup.composition = settings.compositionDefaults();
  setup.isScreenCapture = true;
  return CaptureDocument::make(std::move(setup));
}

// Opens the capture as the capture command does and waits for its first
// frame; the durations of its steps by name.
std::vector<std::pair<std::string, double>> openToFirstFrame(AppController& controller,
                                                             const AppSettings& settings,
                                                             const QString& screenshot = {}) {
  Opening opening;
  g_opening = &opening;
  PaintWatch watch;
  g_watch = &watch;
  watch.screenshot = screenshot;
  qApp->installEventFilter(&watch);
  EditorWindowController::buildStepEnded = [](const char* step) { g_opening->mark(step); };
  const auto present = controller.presentEditor;
  controller.presentEditor = [&](EditorWindowController& editor) {
    g_opening->mark("shell wiring");
    watch.window = editor.window();
    watch.canvas = &editor.container().base();
    editor.present();
    g_opening->mark("show (window mapped)");
    watch.shown = true;
  };
  const std::shared_ptr<CaptureDocument> document = fullScreenCapture(settings);
  opening.mark("start");
  controller.openEditor(document);
  QElapsedTimer waited;
  waited.start();
  while (!watch.framed && waited.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  controller.presentEditor = present;
  EditorWindowController::buildStepEnded = nullptr;
  qApp->removeEventFilter(&watch);
  g_opening = nullptr;
  g_watch = nullptr;

  std::vector<std::pair<std::string, double>> steps;
  // The paints by class, the render of the hidden window and the first
  // frame together, each the time in its widget's own paint handler.
  std::map<std::string, double> byClass;
  for (const auto& [name, duration] : watch.paints) byClass[name] += milliseconds(duration);
  for (const auto& [name, value] : byClass) g_paintsByClass[name].push_back(value);
  for (std::size_t index = 1; index < opening.marks.size(); ++index) {
    steps.emplace_back(opening.marks[index].first,
                       milliseconds(opening.marks[index].second - opening.marks[index - 1].second));
  }
  if (watch.framed) {
    const auto& marks = opening.marks;
    steps.emplace_back("total", milliseconds(marks.back().second - marks.front().second));
    const auto shown = std::find_if(marks.begin(), marks.end(),
                                    [](const auto& mark) { return mark.first.rfind("show", 0) == 0; });
    if (shown != marks.end())
      steps.emplace_back("mapped to first frame", milliseconds(marks.back().second - shown->second));
  }
  return steps;
}

void closeEditor(AppController& controller) {
  if (controller.editor()) controller.editor()->window()->close();
  spin(300);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Medians by step, in the order the steps came, as counters and a table.
void report(benchmark::State& state, const char* title,
            const std::vector<std::vector<std::pair<std::string, double>>>& runs) {
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> byStep;
  for (const auto& run : runs) {
    for (const auto& [step, value] : run) {
      if (!byStep.count(step)) order.push_back(step);
      byStep[step].push_back(value);
    }
  }
  std::printf("\n%s (medians of %zu openings; p25–p75)\n", title, runs.size());
  for (const std::string& step : order) {
    std::vector<double>& values = byStep[step];
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[std::size_t(q * double(values.size() - 1))]; };
    std::printf("  %-36s %7.1f ms (%.1f–%.1f)\n", step.c_str(), at(0.5), at(0.25), at(0.75));
    std::string name = step;
    std::replace(name.begin(), name.end(), ' ', '_');
    state.counters[name + "_ms"] = at(0.5);
  }
}

void FullScreenCaptureToFirstFrame(benchmark::State& state) {
  UserDefaults defaults("bench-first-frame");
  AppSettings settings(defaults);
  const bool second = state.range(0) == 1;
  std::vector<std::vector<std::pair<std::string, double>>> runs;
  for (auto _ : state) {
    AppController controller(&settings, nullptr, std::make_unique<test::NullHotKeyService>());
    // The first opening in a process loads what every later one finds.
    openToFirstFrame(controller, settings);
    spin(500);
    if (!second) closeEditor(controller);
    for (int opening = 0; opening < 8; ++opening) {
      QString screenshot;
      if (opening == 0 && !g_screenshots.isEmpty()) {
        screenshot = QStringLiteral("%1/first-frame-%2x%3-%4.png")
                         .arg(g_screenshots)
                         .arg(g_screen.width())
                         .arg(g_screen.height())
                         .arg(second ? QStringLiteral("second") : QStringLiteral("desktop"));
      }
      runs.push_back(openToFirstFrame(controller, settings, screenshot));
      spin(500);
      if (!second) closeEditor(controller);
    }
    closeEditor(controller);
  }
  report(state, second ? "A second editor while one is shown" : "An editor from the desktop",
         runs);
  // The classes whose paints took longest in the first frames, by median.
  std::vector<std::pair<double, std::string>> classes;
  for (auto& [name, values] : g_paintsByClass) {
    std::sort(values.begin(), values.end());
    classes.emplace_back(values[values.size() / 2], name);
  }
  std::sort(classes.rbegin(), classes.rend());
  std::printf("  paint handlers by widget class, render before showing and first frame (medians):\n");
  for (std::size_t index = 0; index < std::min<std::size_t>(classes.size(), 10); ++index)
    std::printf("    %-44s %7.1f ms\n", classes[index].second.c_str(), classes[index].first);
  g_paintsByClass.clear();
}
BENCHMARK(FullScreenCaptureToFirstFrame)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmark

int main(int argc, char** argv) {
  using namespace quillmark;
  // The controller reads and writes the user's folders: these are private.
  char pattern[] = "/tmp/quillmark-bench-first-frame-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const std::filesystem::path root = pattern;
  for (const std::string& entry : bench::privateUserFolders(root)) {
    const std::size_t equals = entry.find('=');
    setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
  }
  if (const char* size = std::getenv("QUILLMARK_BENCH_SCREEN")) {
    int width = 0, height = 0;
    if (std::sscanf(size, "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
      g_screen = QSize(width, height);
  }
  if (const char* folder = std::getenv("QUILLMARK_SCREENSHOT_DIR"))
    g_screenshots = QString::fromLocal8Bit(folder);
  int result = 0;
  {
    std::unique_ptr<bench::PrivateDisplay> display = bench::PrivateDisplay::start(
        g_screen.width(), g_screen.height(), bench::PrivateDisplay::WindowManager::openbox);
    if (!display) {
      std::fprintf(stderr, "bench_shell_first_frame: Xvfb or openbox is missing, nothing measured\n");
      return 0;
    }
    setenv("DISPLAY", display->name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    TimedApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The desktop shows around the editor, as in the screenshots.
    if (auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>())
      bench::paintRoot(x11->connection(), capture());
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
