// The editor window's painted chrome at a 2× scale: the header material
// across the 78-point band and the workspace backdrop under it, for a
// 1220 × 1010-point window. Warm draws blit cached bitmaps; the baseline is
// one drawImage of a window-sized bitmap into the same target; cold draws
// render the materials afresh each time (the first paint after a resize).

#include "app/chrome/EditorMaterials.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

namespace {

using quillmark::MaterialImageCache;
using quillmark::EditorDarkMaterial::Surface;

constexpr double kWidth = 1220;
constexpr double kHeight = 1010;
constexpr double kBand = 78;

QImage target() {
  QImage image(static_cast<int>(kWidth * 2), static_cast<int>(kHeight * 2),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(Qt::white);
  return image;
}

void drawChrome(QPainter& painter, bool dark) {
  const QRectF band(0, 0, kWidth, kBand);
  const QRectF workspace(0, kBand, kWidth, kHeight - kBand);
  if (dark) {
    quillmark::EditorDarkMaterial::drawSurface(painter, Surface::header, band);
    quillmark::EditorDarkMaterial::drawWorkspace(painter, workspace);
  } else {
    quillmark::EditorLightMaterial::drawSurface(painter, Surface::header, band);
    quillmark::EditorLightMaterial::drawWorkspace(painter, workspace);
  }
}

void BM_ChromeWarm(benchmark::State& state) {
  const bool dark = state.range(0) == 1;
  QImage image = target();
  QPainter painter(&image);
  drawChrome(painter, dark);  // fills the cache
  for (auto _ : state) {
    drawChrome(painter, dark);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_ChromeWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_WindowSizedDrawImage(benchmark::State& state) {
  QImage image = target();
  QImage source = target();
  source.fill(QColor(40, 80, 160));
  QPainter painter(&image);
  for (auto _ : state) {
    painter.drawImage(QRectF(0, 0, kWidth, kHeight), source);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_WindowSizedDrawImage)->Unit(benchmark::kMicrosecond);

void BM_ChromeCold(benchmark::State& state) {
  const bool dark = state.range(0) == 1;
  QImage image = target();
  QPainter painter(&image);
  for (auto _ : state) {
    state.PauseTiming();
    MaterialImageCache::clear();
    state.ResumeTiming();
    drawChrome(painter, dark);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_ChromeCold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
