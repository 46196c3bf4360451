// Drawing a hundred annotations of mixed tools, fifty banners and a tiled
// watermark on a large screenshot, beside one full-canvas image draw of the
// same size as the yardstick.

#include "app/model/Annotation.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/Enumeration.h"
#include "app/model/ImageRef.h"
#include "app/model/PresetChangeLists.h"
#include "app/model/ShadowLighting.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/TextLayout.h"
#include "app/model/Tool.h"
#include "app/model/ToolStyleChange.h"
#include "app/model/WatermarkStyle.h"
#include "app/render/AnnotationBounds.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/BannerSymbolDrawing.h"
#include "app/render/WatermarkDrawing.h"
#include "bench/BenchResources.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/text/FontRegistry.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace quillmark {
namespace {

constexpr int canvasWidth = 3024;
constexpr int canvasHeight = 1964;

std::vector<Annotation> mixedAnnotations() {
  std::vector<Annotation> list;
  for (int i = 0; i < 100; ++i) {
    const double x = 80 + (i % 10) * 290;
    const double y = 80 + (i / 10) * 185;
    switch (i % 6) {
      case 0: {
        Annotation a(Tool::arrow, Point{x, y + 120}, Point{x + 220, y});
        a.arrowPathStyle = i % 12 == 0 ? ArrowPathStyle::curved : ArrowPathStyle::standard;
        a.arrowShadow = true;
        list.push_back(a);
        break;
      }
      case 1: {
        Annotation a(Tool::rectangle, Point{x, y}, Point{x + 220, y + 130});
        a.shapeShadow = 1;
        list.push_back(a);
        break;
      }
      case 2: {
        Annotation a(Tool::circle, Point{x, y}, Point{x + 130, y + 130});
        a.shapeGlow = 0.6;
        list.push_back(a);
        break;
      }
      case 3: {
        Annotation a(Tool::counter, Point{x + 60, y + 60}, Point{x + 60, y + 60});
        a.number = i;
        list.push_back(a);
        break;
      }
      case 4: {
        Annotation a(Tool::highlight, Point{x, y}, Point{x + 240, y + 40});
        a.highlightStyle = i % 8 == 4 ? HighlightStyle::handmade : HighlightStyle::clean;
        list.push_back(a);
        break;
      }
      default: {
        Annotation a(Tool::freehand, Point{x, y + 60}, Point{x + 200, y + 60});
        std::vector<Point> points;
        for (int k = 0; k <= 40; ++k) points.push_back(Point{k * 5.0, (k % 8 - 4) * 8.0});
        a.freehandPoints = points;
        list.push_back(a);
        break;
      }
    }
  }
  return list;
}

// The same hundred in the styles a new annotation of each tool is given,
// in place of the shadows and glow the mix above sets.
std::vector<Annotation> hundredInNewStyles() {
  std::vector<Annotation> list = mixedAnnotations();
  for (Annotation& annotation : list) {
    Annotation styled(annotation.tool, annotation.start, annotation.end);
    styled.apply(ToolStyleChange::defaultChanges(annotation.tool));
    styled.number = annotation.number;
    styled.freehandPoints = annotation.freehandPoints;
    annotation = styled;
  }
  return list;
}

// Fonts and banner symbols from the built bundle, as the application has
// them; false (and the benchmark failed) when either folder is missing.
bool useBundleResources(benchmark::State& state) {
  const QString fonts = bench::requireResourceFolder(state, QStringLiteral("Fonts"));
  const QString symbols = bench::requireResourceFolder(state, QStringLiteral("Symbols"));
  if (fonts.isEmpty() || symbols.isEmpty()) return false;
  static const bool registered = [&] {
    FontRegistry::registerBundledFonts(fonts);
    CompositionRenderer::setBannerSymbolFolder(symbols);
    return true;
  }();
  return registered;
}

// The gallery's styles in turn, with titles where a style has one.
std::vector<Annotation> bannerAnnotations() {
  const auto styles = allCases<TextBannerStyle>();
  std::vector<Annotation> list;
  for (int i = 0; i < 50; ++i) {
    const TextBannerStyle style = styles[1 + i % (styles.size() - 1)];
    const double x = 80 + (i % 10) * 290;
    const double y = 80 + (i / 10) * 370;
    Annotation a(Tool::text, Point{x, y}, Point{x + 230, y + 1});
    a.text = QStringLiteral("Banner number %1").arg(i);
    a.fontSize = 24;
    a.apply(styleChanges(style));
    a.textBanner = style;
    if (hasTitle(style)) a.bannerTitle = QStringLiteral("Title");
    a.end.y = y + std::ceil(CompositionRenderer::measuredTextSize(a).height) + 2;
    list.push_back(a);
  }
  return list;
}

QImage screenshot() {
  QImage image(canvasWidth, canvasHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(236, 239, 244));
  return image;
}

double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Each iteration draws the annotations on a fresh copy of the screenshot,
// as the overlay does: those whose paint lies apart at the same time. The
// processor time of every thread over the time passed says what the cores
// spend, spinning included, beside what the drawing takes.
void drawEach(benchmark::State& state, const std::vector<Annotation>& annotations) {
  const QImage image = screenshot();
  const CaptureSnapshot snapshot{.id = Uuid::random(), .image = ImageRef::make(image)};
  std::vector<Rect> areas;
  for (const Annotation& annotation : annotations) {
    areas.push_back(CompositionRenderer::paintedBounds(annotation, snapshot, 1));
  }
  const double processStart = processSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    GraphicsContext context(image);
    context.translateBy(0, canvasHeight);
    context.scaleBy(1, -1);
    context.drawApart(areas, [&](int index, GraphicsContext& target) {
      CompositionRenderer::drawAnnotation(annotations[std::size_t(index)], AnnotationPieces::all,
                                          target, 0, ShadowLighting::defaultLighting);
    });
    benchmark::DoNotOptimize(context.image().constBits());
  }
  const double passed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["cpu_per_wall"] = (processSeconds() - processStart) / passed;
}

void BM_DrawHundredMixedAnnotations(benchmark::State& state) {
  drawEach(state, mixedAnnotations());
}
BENCHMARK(BM_DrawHundredMixedAnnotations)->Unit(benchmark::kMillisecond);

void BM_DrawHundredAnnotationsInNewStyles(benchmark::State& state) {
  drawEach(state, hundredInNewStyles());
}
BENCHMARK(BM_DrawHundredAnnotationsInNewStyles)->Unit(benchmark::kMillisecond);

// The same hundred, one tool at a time (the argument is the tool's place in
// the mix), to see where the time of the whole goes.
void BM_DrawMixedAnnotationsOfOneKind(benchmark::State& state) {
  std::vector<Annotation> annotations;
  const std::vector<Annotation> all = mixedAnnotations();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (int(i % 6) == state.range(0)) annotations.push_back(all[i]);
  }
  drawEach(state, annotations);
  state.SetLabel(std::string(title(annotations.front().tool)));
}
BENCHMARK(BM_DrawMixedAnnotationsOfOneKind)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_DrawFiftyBanners(benchmark::State& state) {
  if (!useBundleResources(state)) return;
  drawEach(state, bannerAnnotations());
}
BENCHMARK(BM_DrawFiftyBanners)->Unit(benchmark::kMillisecond);

void BM_DrawTiledWatermark(benchmark::State& state) {
  if (!useBundleResources(state)) return;
  const QImage image = screenshot();
  WatermarkStyle style;
  style.type = WatermarkType::tiled;
  for (auto _ : state) {
    GraphicsContext context(image);
    context.translateBy(0, canvasHeight);
    context.scaleBy(1, -1);
    CompositionRenderer::drawWatermark(QStringLiteral("Quillmark"), style, true, context,
                                       canvasWidth, canvasHeight, 1, 1);
    benchmark::DoNotOptimize(context.image().constBits());
  }
}
BENCHMARK(BM_DrawTiledWatermark)->Unit(benchmark::kMillisecond);

void BM_FullCanvasDrawImage(benchmark::State& state) {
  const QImage source = screenshot();
  QImage target(canvasWidth, canvasHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    target.fill(Qt::transparent);
    QPainter painter(&target);
    painter.drawImage(QRectF(0, 0, canvasWidth, canvasHeight), source);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_FullCanvasDrawImage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmark
