// Opening an editor on a 2880 × 1800 capture through the shell, to the first
// painted canvas frame, against a bare widget painting the same image once.

#include "app/canvas/CanvasContainer.h"
#include "app/canvas/ImageBaseView.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdlib>
#include <filesystem>

namespace quillmark {
namespace {

// The desktop fixture scaled to the capture size of a 1440 × 900 display at
// density 2.
const QImage& capture() {
  static const QImage image = [] {
    const std::filesystem::path path =
        std::filesystem::path(QUILLMARK_SOURCE_DIR) / "tests/fixtures/desktop-2560x1440.png";
    return QImage(QString::fromStdString(path.string()))
        .scaled(2880, 1800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }();
  return image;
}

// Notes the first paint of a widget: the event is seen just before the
// widget paints, and the flag read only after the event loop handled it.
class PaintWatch : public QObject {
 public:
  bool painted = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

void waitFor(const bool& flag) {
  while (!flag) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void OpenEditorToFirstFrame(benchmark::State& state) {
  UserDefaults defaults("bench-editor");
  AppSettings settings(defaults);
  const QImage image = capture();
  for (auto _ : state) {
    AppController controller(&settings, nullptr, std::make_unique<test::NullHotKeyService>());
    PaintWatch watch;
    controller.presentEditor = [&watch](EditorWindowController& editor) {
      editor.container().base().installEventFilter(&watch);
      editor.present();
    };
    CaptureDocument::Setup setup{ImageRef::make(image)};
    setup.density = 2;
    controller.openEditor(CaptureDocument::make(std::move(setup)));
    waitFor(watch.painted);
    QCoreApplication::processEvents();
    state.PauseTiming();
    controller.editor()->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(OpenEditorToFirstFrame)->Unit(benchmark::kMillisecond);

// The share of the above spent building the editor before it is shown.
void ConstructEditor(benchmark::State& state) {
  UserDefaults defaults("bench-editor");
  AppSettings settings(defaults);
  const QImage image = capture();
  for (auto _ : state) {
    CaptureDocument::Setup setup{ImageRef::make(image)};
    setup.density = 2;
    EditorWindowController editor(CaptureDocument::make(std::move(setup)), settings);
    benchmark::DoNotOptimize(editor.window());
  }
}
BENCHMARK(ConstructEditor)->Unit(benchmark::kMillisecond);

class BareImageWidget : public QWidget {
 public:
  explicit BareImageWidget(const QImage& image) : m_image(image) {}
  bool painted = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size = QSizeF(m_image.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF(0, 0), size), m_image);
    painted = true;
  }

 private:
  const QImage& m_image;
};

// The floor: a window of the editor's canvas size that paints the image once.
void BareWidgetFirstFrame(benchmark::State& state) {
  const QImage image = capture();
  for (auto _ : state) {
    BareImageWidget widget(image);
    widget.resize(828, 1010);
    widget.show();
    waitFor(widget.painted);
  }
}
BENCHMARK(BareWidgetFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmark

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
