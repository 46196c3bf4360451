// Blurs and shadows at the size of a full-resolution laptop screenshot.

#include "platform/graphics/Filters.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace quillmark {
namespace {

constexpr int width = 3024;
constexpr int height = 1964;

QImage screenshotLike() {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  std::uint32_t state = 12345;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      // Flat bands with some noise, as windows and text give.
      state = state * 1664525 + 1013904223;
      const int band = ((x / 97) + (y / 53)) % 4 * 60;
      row[x] = qRgb(band, (band + (state >> 28)) & 0xff, 255 - band);
    }
  }
  return image;
}

void gaussianBlurOfAScreenshot(benchmark::State& state) {
  const QImage image = screenshotLike();
  for (auto _ : state) {
    QImage blurred = gaussianBlur(image, 20, BlurEdges::extend);
    benchmark::DoNotOptimize(blurred.constBits());
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(gaussianBlurOfAScreenshot)->Unit(benchmark::kMillisecond);

void shadowedRoundedRectOfAScreenshot(benchmark::State& state) {
  GraphicsContext context = *GraphicsContext::create(width, height);
  context.translateBy(0, height);
  context.scaleBy(1, -1);
  context.setShadow({0, -16}, 40, Color{0.02, 0.035, 0.07, 0.3});
  context.setFillColor(Color::white);
  const Path shape = Path::roundedRect({64, 64, width - 128.0, height - 128.0}, 24, 24);
  for (auto _ : state) {
    context.fillPath(shape);
    benchmark::DoNotOptimize(context.image().constBits());
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(shadowedRoundedRectOfAScreenshot)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmark
