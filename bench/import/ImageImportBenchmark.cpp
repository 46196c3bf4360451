// Importing a 6000 × 4000 JPEG and rendering a letter-sized PDF page, each
// beside the bare Qt call it wraps (QImageReader::read, QPdfDocument::render)
// on the same bytes, so the budget checks and the white backing show as the
// ratio between the two.

#include "app/editor/import/ImportedImage.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

namespace quillmark {
namespace {

const QByteArray& largeJPEG() {
  static const QByteArray bytes = [] {
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 6000, 4000);
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(1, QColor(240, 200, 80));
    painter.fillRect(image.rect(), gradient);
    for (int index = 0; index < 200; ++index)
      painter.fillRect((index * 97) % 5800, (index * 61) % 3800, 150, 120,
                       QColor::fromHsv((index * 37) % 360, 180, 220));
    painter.end();
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return encoded;
  }();
  return bytes;
}

// One letter page with some text and shapes, written by Qt's own PDF writer.
const QByteArray& letterPDF() {
  static const QByteArray bytes = [] {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    for (int line = 0; line < 50; ++line)
      painter.drawText(40, 30 + line * 14,
                       QStringLiteral("Line %1 of a page of sample text.").arg(line));
    painter.fillRect(300, 500, 200, 120, QColor(200, 60, 60));
    painter.end();
    return encoded;
  }();
  return bytes;
}

void JPEGImport(benchmark::State& state) {
  const QByteArray& bytes = largeJPEG();
  for (auto _ : state) {
    auto image = ImportedImage::decode(bytes);
    if (!image) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(JPEGImport)->Unit(benchmark::kMillisecond)->UseRealTime();

void JPEGPlainRead(benchmark::State& state) {
  const QByteArray& bytes = largeJPEG();
  for (auto _ : state) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(JPEGPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void PDFPageImport(benchmark::State& state) {
  const QByteArray& bytes = letterPDF();
  for (auto _ : state) {
    auto image = ImportedImage::decode(bytes);
    if (!image) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(PDFPageImport)->Unit(benchmark::kMillisecond)->UseRealTime();

void PDFPlainRender(benchmark::State& state) {
  const QByteArray& bytes = letterPDF();
  for (auto _ : state) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QImage image = document.render(0, QSize(1224, 1584));
    if (image.isNull()) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(PDFPlainRender)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillmark
