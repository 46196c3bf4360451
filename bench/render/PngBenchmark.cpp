// PNG encoding of a 2560 x 1440 desktop screenshot: our encoder (with the
// filter it chooses, and with adaptive filtering forced) against Qt's default
// PNG writer, and the size reduction of the screenshot file and of our output.

#include "app/render/PNGCompression.h"
#include "app/render/PngEncoder.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

namespace {

using namespace quillmark;

const QByteArray& fixtureBytes() {
  static const QByteArray bytes = [] {
    QFile file(QStringLiteral(QUILLMARK_SOURCE_DIR "/tests/fixtures/desktop-2560x1440.png"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  return bytes;
}

const QImage& desktop() {
  static const QImage image = QImage::fromData(fixtureBytes(), "PNG");
  return image;
}

void reportSize(benchmark::State& state, qsizetype size) {
  state.counters["bytes"] = benchmark::Counter(double(size));
  state.counters["pixels/s"] = benchmark::Counter(double(desktop().width()) * desktop().height(),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

bool requireFixture(benchmark::State& state) {
  if (!desktop().isNull()) return true;
  state.SkipWithError("tests/fixtures/desktop-2560x1440.png is missing");
  return false;
}

void encodeOurs(benchmark::State& state) {
  if (!requireFixture(state)) return;
  qsizetype size = 0;
  for (auto _ : state) {
    Expected<QByteArray, RenderError> png = PngEncoder::encode(desktop());
    size = png ? png->size() : 0;
    benchmark::DoNotOptimize(png);
  }
  reportSize(state, size);
}
BENCHMARK(encodeOurs)->Name("PNG/encode/ours")->Unit(benchmark::kMillisecond);

void encodeOursAdaptive(benchmark::State& state) {
  if (!requireFixture(state)) return;
  qsizetype size = 0;
  for (auto _ : state) {
    Expected<QByteArray, RenderError> png = PngEncoder::encode(desktop(), PngRowFilter::adaptive);
    size = png ? png->size() : 0;
    benchmark::DoNotOptimize(png);
  }
  reportSize(state, size);
}
BENCHMARK(encodeOursAdaptive)->Name("PNG/encode/ours_adaptive")->Unit(benchmark::kMillisecond);

void encodeQtWriter(benchmark::State& state) {
  if (!requireFixture(state)) return;
  qsizetype size = 0;
  for (auto _ : state) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(desktop())) {
      state.SkipWithError("QImageWriter failed");
      return;
    }
    size = png.size();
    benchmark::DoNotOptimize(png);
  }
  reportSize(state, size);
}
BENCHMARK(encodeQtWriter)->Name("PNG/encode/qt_writer")->Unit(benchmark::kMillisecond);

void compressedOurs(benchmark::State& state) {
  if (!requireFixture(state)) return;
  qsizetype size = 0;
  for (auto _ : state) {
    Expected<QByteArray, RenderError> png = PNGCompression::compressedPNGData(desktop());
    size = png ? png->size() : 0;
    benchmark::DoNotOptimize(png);
  }
  reportSize(state, size);
}
BENCHMARK(compressedOurs)->Name("PNG/compressedPNGData")->Unit(benchmark::kMillisecond);

void reduceInput(benchmark::State& state, const QByteArray& input) {
  qsizetype size = 0;
  for (auto _ : state) {
    const QByteArray reduced = PNGCompression::recompressPNG(input);
    size = reduced.size();
    benchmark::DoNotOptimize(reduced);
  }
  state.counters["input_bytes"] = benchmark::Counter(double(input.size()));
  reportSize(state, size);
}

void reduceFixtureFile(benchmark::State& state) {
  if (!requireFixture(state)) return;
  reduceInput(state, fixtureBytes());
}
BENCHMARK(reduceFixtureFile)->Name("PNG/recompress/fixture_file")->Unit(benchmark::kMillisecond);

void reduceOurEncoding(benchmark::State& state) {
  if (!requireFixture(state)) return;
  static const Expected<QByteArray, RenderError> ours = PngEncoder::encode(desktop());
  if (!ours) {
    state.SkipWithError("encoding failed");
    return;
  }
  reduceInput(state, *ours);
}
BENCHMARK(reduceOurEncoding)->Name("PNG/recompress/our_encoding")->Unit(benchmark::kMillisecond);

}  // namespace
