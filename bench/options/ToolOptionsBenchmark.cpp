// The tool options inspector with ten slider rows: a configure that keeps the
// rows (the editor refreshes after every canvas change, mostly with an
// unchanged style) against one that rebuilds them, and one step of a slider
// drag through the change path against the same rebuild. Then the banner
// gallery opened until every card is painted, against painting its cards
// alone, and the freehand inspector built with its brush samples cached
// against drawing them.

#include "app/editor/options/BannerGallery.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/PopoverHost.h"
#include "app/editor/options/ToolOptionBannerButton.h"
#include "app/model/ArrowAppearance.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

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

// The arrow inspector built and painted, its eight choice previews drawn by
// the renderer, against drawing those eight previews alone.
Annotation benchArrow() {
  Annotation arrow(Tool::arrow, {100, 300}, {400, 150});
  arrow.apply(appearance(ArrowPreset::basic));
  return arrow;
}

void BM_ArrowInspectorBuiltWithPreviews(benchmark::State& state) {
  EditorToolOptionsView view;
  view.resize(290, 1300);
  view.show();
  QImage target(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(2);
  bool red = false;
  for (auto _ : state) {
    red = !red;
    Annotation arrow = benchArrow();
    arrow.color = red ? Ink{1, 0, 0, 1} : Ink{0, 0, 1, 1};
    view.configure(Tool::arrow, arrow, true, std::nullopt, Size{1600, 900}, 2);
    // Every posted event, as the event loop would: a queue left to grow
    // makes each new post slower.
    QCoreApplication::sendPostedEvents();
    target.fill(Qt::transparent);
    view.render(&target);
  }
}
BENCHMARK(BM_ArrowInspectorBuiltWithPreviews)->Unit(benchmark::kMillisecond);

// The same rebuild without painting: what the rows cost on their own.
void BM_ArrowInspectorBuiltUnpainted(benchmark::State& state) {
  EditorToolOptionsView view;
  view.resize(290, 1300);
  view.show();
  bool red = false;
  for (auto _ : state) {
    red = !red;
    Annotation arrow = benchArrow();
    arrow.color = red ? Ink{1, 0, 0, 1} : Ink{0, 0, 1, 1};
    view.configure(Tool::arrow, arrow, true, std::nullopt, Size{1600, 900}, 2);
    // Every posted event, as the event loop would: a queue left to grow
    // makes each new post slower.
    QCoreApplication::sendPostedEvents();
  }
}
BENCHMARK(BM_ArrowInspectorBuiltUnpainted)->Unit(benchmark::kMillisecond);

void BM_ArrowChoicePreviewsAlone(benchmark::State& state) {
  EditorToolOptionsView view;
  QImage target(QSize(128, 72), QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(2);
  view.configure(Tool::arrow, benchArrow(), true, std::nullopt, Size{1600, 900}, 2);
  for (auto _ : state) {
    for (int raw = 0; raw < 4; ++raw) {
      for (const bool style : {true, false}) {
        const ControlImage preview =
            style ? view.arrowChoicePreview(ArrowPreset(raw), ArrowPathStyle::standard)
                  : view.arrowChoicePreview(ArrowPreset::basic, ArrowPathStyle(raw));
        target.fill(Qt::transparent);
        QPainter painter(&target);
        preview.draw(painter, QRectF(0, 0, 64, 36));
      }
    }
  }
}
BENCHMARK(BM_ArrowChoicePreviewsAlone)->Unit(benchmark::kMillisecond);

// Every banner card that received a paint event since the last clear.
class CardPaints final : public QObject {
 public:
  CardPaints() { QCoreApplication::instance()->installEventFilter(this); }
  std::set<QObject*> painted;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && dynamic_cast<ToolOptionBannerButton*>(watched)) {
      painted.insert(watched);
    }
    return false;
  }
};

// A click on the text inspector's "More…" cell: the gallery built, laid out
// and shown in its popover, then events run until each of its cards has been
// painted on screen. Closing it is left out.
void BM_BannerGalleryOpenedUntilEveryCardIsPainted(benchmark::State& state) {
  EditorToolOptionsView view;
  view.resize(290, 1300);
  view.configure(Tool::text, Annotation(Tool::text, {10, 10}, {200, 60}), true, Uuid::random(),
                 Size{1600, 900}, 2);
  view.show();
  QCoreApplication::processEvents();
  QWidget* more = view.optionsRoot().findChild<QWidget*>(QStringLiteral("bannerGalleryButton"));
  if (!more) {
    state.SkipWithError("no gallery button");
    return;
  }
  CardPaints paints;
  std::size_t cardCount = 0;
  for (auto _ : state) {
    paints.painted.clear();
    view.bannerGalleryClicked(*more);
    BannerGalleryViewController* gallery = view.bannerGallery();
    if (!gallery || !view.bannerPopover().isShown()) {
      state.SkipWithError("the gallery did not open");
      break;
    }
    const std::vector<ToolOptionBannerButton*> cards = gallery->cards();
    cardCount = cards.size();
    const auto allPainted = [&] {
      for (ToolOptionBannerButton* card : cards) {
        if (!paints.painted.count(card)) return false;
      }
      return true;
    };
    QElapsedTimer waited;
    waited.start();
    while (!allPainted()) {
      QCoreApplication::processEvents();
      if (waited.elapsed() > 5000) {
        state.SkipWithError("cards left unpainted");
        break;
      }
    }
    state.PauseTiming();
    view.bannerPopover().close();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["cards"] = double(cardCount);
}
BENCHMARK(BM_BannerGalleryOpenedUntilEveryCardIsPainted)->Unit(benchmark::kMillisecond);

// The same cards, each painted on its own into a bitmap of its size.
void BM_BannerGalleryCardsPaintedAlone(benchmark::State& state) {
  std::vector<std::unique_ptr<ToolOptionBannerButton>> cards;
  for (const TextBannerStyle style : textBannerGalleryOrder()) {
    cards.emplace_back(ToolOptionBannerButton::makeCard(style, style == TextBannerStyle::none,
                                                        false, true, 102, 44));
  }
  CardPaints paints;
  QImage target(QSize(102, 80), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    for (const auto& card : cards) {
      target.fill(Qt::transparent);
      card->render(&target);
    }
  }
  if (paints.painted.size() != cards.size()) state.SkipWithError("cards left unpainted");
  state.counters["cards"] = double(cards.size());
}
BENCHMARK(BM_BannerGalleryCardsPaintedAlone)->Unit(benchmark::kMillisecond);

// The freehand inspector rebuilt (a style changed outside it), its brush
// samples served from the cache, against the same build drawing every
// sample, as the first build after start-up does.
void freehandInspectorBuilt(benchmark::State& state, bool warm) {
  EditorToolOptionsView view;
  view.resize(290, 1300);
  view.show();
  QCoreApplication::processEvents();
  Annotation stroke(Tool::freehand, {100, 100}, {300, 200});
  const int builds = view.rebuildCount();
  const int drawsBefore = EditorToolOptionsView::freehandBrushSampleDraws();
  bool red = false;
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      EditorToolOptionsView::forgetFreehandBrushSamples();
      state.ResumeTiming();
    }
    red = !red;
    stroke.color = red ? Ink{1, 0, 0, 1} : Ink{0, 0, 1, 1};
    view.configure(Tool::freehand, stroke, true, std::nullopt, Size{1600, 900}, 2);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  if (view.rebuildCount() - builds != int(state.iterations())) {
    state.SkipWithError("a configure kept the rows");
  }
  const int draws = EditorToolOptionsView::freehandBrushSampleDraws() - drawsBefore;
  // Warm: at most the first build's samples; cold: every build's.
  if (warm ? draws > 16 : draws < int(state.iterations())) {
    state.SkipWithError("the samples were not served as intended");
  }
  state.counters["samples drawn"] =
      benchmark::Counter(double(draws), benchmark::Counter::kAvgIterations);
}

void BM_FreehandInspectorBuiltWithWarmSamples(benchmark::State& state) {
  freehandInspectorBuilt(state, true);
}
BENCHMARK(BM_FreehandInspectorBuiltWithWarmSamples)->Unit(benchmark::kMillisecond);

void BM_FreehandInspectorBuiltWithColdSamples(benchmark::State& state) {
  freehandInspectorBuilt(state, false);
}
BENCHMARK(BM_FreehandInspectorBuiltWithColdSamples)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmark
