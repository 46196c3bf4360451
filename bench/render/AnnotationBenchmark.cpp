// Drawing a hundred annotations of mixed tools on a large screenshot, beside
// one full-canvas image draw of the same size as the yardstick.

#include "app/model/Annotation.h"
#include "app/model/ShadowLighting.h"
#include "app/render/AnnotationDrawing.h"
#include "platform/graphics/GraphicsContext.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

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

QImage screenshot() {
  QImage image(canvasWidth, canvasHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(236, 239, 244));
  return image;
}

void BM_DrawHundredMixedAnnotations(benchmark::State& state) {
  const std::vector<Annotation> annotations = mixedAnnotations();
  const QImage image = screenshot();
  for (auto _ : state) {
    GraphicsContext context(image);
    context.translateBy(0, canvasHeight);
    context.scaleBy(1, -1);
    for (const Annotation& annotation : annotations) {
      CompositionRenderer::drawAnnotation(annotation, AnnotationPieces::all, context, 0,
                                          ShadowLighting::defaultLighting);
    }
    benchmark::DoNotOptimize(context.image().constBits());
  }
}
BENCHMARK(BM_DrawHundredMixedAnnotations)->Unit(benchmark::kMillisecond);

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
