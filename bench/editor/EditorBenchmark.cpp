// Opening an editor on a 2880 × 1800 capture through the shell, to the first
// painted canvas frame, against a bare widget painting the same image once;
// one step of a window drag, against the same move of a bare window.

#include "app/canvas/CanvasContainer.h"
#include "app/canvas/ImageBaseView.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/Background.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <benchmark/benchmark.h>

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

// Opens an editor on `image` through the shell and returns once its canvas
// has painted its first frame.
void openToFirstFrame(AppController& controller, const QImage& image) {
  PaintWatch watch;
  const auto present = controller.presentEditor;
  controller.presentEditor = [&watch](EditorWindowController& editor) {
    editor.container().base().installEventFilter(&watch);
    editor.present();
  };
  CaptureDocument::Setup setup{ImageRef::make(image)};
  setup.density = 2;
  controller.openEditor(CaptureDocument::make(std::move(setup)));
  waitFor(watch.painted);
  QCoreApplication::processEvents();
  controller.presentEditor = present;
}

void closeEditor(AppController& controller) {
  controller.editor()->window()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void OpenEditorToFirstFrame(benchmark::State& state) {
  UserDefaults defaults("bench-editor");
  AppSettings settings(defaults);
  const QImage image = capture();
  for (auto _ : state) {
    AppController controller(&settings, nullptr, std::make_unique<test::NullHotKeyService>());
    openToFirstFrame(controller, image);
    state.PauseTiming();
    closeEditor(controller);
    state.ResumeTiming();
  }
}
BENCHMARK(OpenEditorToFirstFrame)->Unit(benchmark::kMillisecond);

// What the editor's image base view shows on opening: its snapshot and size.
struct OpenedBase {
  CaptureSnapshot snapshot;
  QSize size;
  double margin = 22;
  // Of the editor's window.
  QSize windowSize;
};

const OpenedBase& openedBase() {
  static const OpenedBase base = [] {
    UserDefaults defaults("bench-editor");
    AppSettings settings(defaults);
    AppController controller(&settings, nullptr, std::make_unique<test::NullHotKeyService>());
    openToFirstFrame(controller, capture());
    const ImageBaseView& view = controller.editor()->container().base();
    OpenedBase opened{*view.snapshot(), view.size(), view.previewMargin(), view.window()->size()};
    closeEditor(controller);
    return opened;
  }();
  return base;
}

// The share of the first frame spent by the image base view alone: a
// top-level base view of the editor's canvas size, shown on the editor's
// snapshot, to its first paint.
void BaseViewFirstFrame(benchmark::State& state) {
  const OpenedBase& opened = openedBase();
  for (auto _ : state) {
    // A new capture each time, as when the editor opens: nothing made for
    // an earlier image serves.
    CaptureSnapshot snapshot = opened.snapshot;
    snapshot.image = ImageRef::make(capture());
    ImageBaseView view;
    view.setPreviewMargin(opened.margin);
    view.setSnapshot(snapshot);
    view.resize(opened.size);
    PaintWatch watch;
    view.installEventFilter(&watch);
    view.show();
    waitFor(watch.painted);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BaseViewFirstFrame)->Unit(benchmark::kMillisecond);

// A shown base view redrawn for a composition change that keeps the image and
// its frame: the backdrop switched between two designs.
void BaseViewBackdropChange(benchmark::State& state) {
  const OpenedBase& opened = openedBase();
  ImageBaseView view;
  view.setPreviewMargin(opened.margin);
  view.setSnapshot(opened.snapshot);
  view.resize(opened.size);
  PaintWatch watch;
  view.installEventFilter(&watch);
  view.show();
  waitFor(watch.painted);
  CaptureSnapshot snapshot = opened.snapshot;
  const Background backgrounds[] = {Background::ocean, Background::sunset};
  int turn = 0;
  for (auto _ : state) {
    snapshot.composition.background = backgrounds[turn++ % 2];
    watch.painted = false;
    view.setSnapshot(snapshot);
    waitFor(watch.painted);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BaseViewBackdropChange)->Unit(benchmark::kMillisecond);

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

// The floor: a window that paints the image once, of the editor's canvas size
// (argument 0) or of its window's (argument 1).
void BareWidgetFirstFrame(benchmark::State& state) {
  const QImage image = capture();
  const QSize size = state.range(0) == 0 ? openedBase().size : openedBase().windowSize;
  for (auto _ : state) {
    BareImageWidget widget(image);
    widget.resize(size);
    widget.show();
    waitFor(widget.painted);
  }
}
BENCHMARK(BareWidgetFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One step of a window drag: the move reaches the editor as its window's
// delegate, which writes the placement.
void EditorWindowMove(benchmark::State& state) {
  UserDefaults defaults("bench-editor-move");
  AppSettings settings(defaults);
  CaptureDocument::Setup setup{ImageRef::make(capture())};
  setup.density = 2;
  EditorWindowController editor(CaptureDocument::make(std::move(setup)), settings);
  editor.present();
  QCoreApplication::processEvents();
  QWidget& window = *editor.window();
  int step = 0;
  for (auto _ : state) {
    window.move(window.pos() + QPoint(++step % 2 ? 1 : -1, 0));
    QCoreApplication::processEvents();
  }
}
BENCHMARK(EditorWindowMove)->Unit(benchmark::kMicrosecond);

void BareWindowMove(benchmark::State& state) {
  QWidget window;
  window.resize(1220, 1010);
  window.show();
  QCoreApplication::processEvents();
  int step = 0;
  for (auto _ : state) {
    window.move(window.pos() + QPoint(++step % 2 ? 1 : -1, 0));
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BareWindowMove)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillmark
