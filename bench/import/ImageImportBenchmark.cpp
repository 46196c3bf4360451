// Importing a 6000 × 4000 JPEG and rendering a letter-sized PDF page, each
// beside the bare Qt call it wraps (QImageReader::read, QPdfDocument::render)
// on the same bytes, so the budget checks and the white backing show as the
// ratio between the two. A long manual (1,611 pages, written by Ghostscript
// when the benchmark starts, and the same written anew by qpdf with object
// streams, as pdfTeX writes its manuals) shows what the import adds to the
// library's own open and first page, to a page drawn on an open document,
// and to a page change after a pause longer than the worker's idle time.

#include "app/editor/import/ImportedImage.h"
#include "app/editor/import/PNGImageRows.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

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

// 1,611 letter pages of text set in a standard font, as a typical manual's
// page tree and object count; Ghostscript writes it once per run, and qpdf
// writes it anew with its objects in compressed object streams.
QByteArray writeLongPDF(bool objectStreams) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("manual.pdf"));
  const QString program = QStringLiteral(
      "/Helvetica findfont 10 scalefont setfont "
      "1 1 1611 { /page exch def 72 720 moveto (Chapter ) show page 20 string cvs show "
      "1 1 50 { 72 exch 12 mul 700 exch sub moveto "
      "(A line of sample text on a page of a long manual.) show } for showpage } for");
  QProcess gs;
  gs.start(QStringLiteral("gs"),
           {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
            QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=pdfwrite"),
            QStringLiteral("-sOutputFile=") + path, QStringLiteral("-c"), program});
  gs.waitForFinished(300'000);
  QString result = path;
  if (objectStreams) {
    result = folder.filePath(QStringLiteral("packed.pdf"));
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--object-streams=generate"), path, result});
    qpdf.waitForFinished(300'000);
  }
  QFile file(result);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The manual as Ghostscript writes it (argument 0) or with object streams
// (1); with 2, a manual of 1,611 pages of one's own named by
// QUILLMARK_BENCH_LONG_PDF (none: skipped), for a figure by hand.
const QByteArray& longPDF(std::int64_t variant) {
  static const QByteArray plain = writeLongPDF(false);
  static const QByteArray packed = writeLongPDF(true);
  static const QByteArray named = [] {
    QFile file(qEnvironmentVariable("QUILLMARK_BENCH_LONG_PDF"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  return variant == 2 ? named : variant ? packed : plain;
}

void labelled(benchmark::State& state) {
  const char* labels[] = {"Ghostscript", "object streams", "named manual"};
  state.SetLabel(labels[state.range(0)]);
  if (longPDF(state.range(0)).isEmpty()) state.SkipWithError("no such manual");
}

// The import's scale for a letter page.
const QSize letterAtImportScale(1224, 1584);

void LongPDFImport(benchmark::State& state) {
  const QByteArray& bytes = longPDF(state.range(0));
  labelled(state);
  for (auto _ : state) {
    auto image = ImportedImage::decode(bytes);
    if (!image || image->pdfPage->source->pageCount() != 1611) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(LongPDFImport)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void LongPDFPlainOpenAndFirstPage(benchmark::State& state) {
  const QByteArray& bytes = longPDF(state.range(0));
  labelled(state);
  for (auto _ : state) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QImage image = document.render(0, letterAtImportScale);
    if (document.pageCount() != 1611 || image.isNull()) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(LongPDFPlainOpenAndFirstPage)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A page change in a document already shown, across the manual.
void LongPDFPageChange(benchmark::State& state) {
  const QByteArray& bytes = longPDF(state.range(0));
  labelled(state);
  const auto first = ImportedImage::decode(bytes);
  if (!first) {
    state.SkipWithError("import failed");
    return;
  }
  int page = 1;
  for (auto _ : state) {
    page = page % 1611 + 97;
    auto image = ImportedImage::fromPDF(first->pdfPage->source, page > 1611 ? 1 : page);
    if (!image) state.SkipWithError("page change failed");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(LongPDFPageChange)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page change 31 seconds after the last one, past the half of the
// worker's idle time after which a worker is no longer counted on; two
// changes, one minute of waiting.
void LongPDFPageChangeAfterPause(benchmark::State& state) {
  const QByteArray& bytes = longPDF(state.range(0));
  labelled(state);
  const auto first = ImportedImage::decode(bytes);
  if (!first) {
    state.SkipWithError("import failed");
    return;
  }
  int page = 1;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::seconds(31));
    state.ResumeTiming();
    page = page % 1611 + 97;
    auto image = ImportedImage::fromPDF(first->pdfPage->source, page > 1611 ? 1 : page);
    if (!image) state.SkipWithError("page change failed");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(LongPDFPageChangeAfterPause)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void LongPDFPlainPageDraw(benchmark::State& state) {
  const QByteArray& bytes = longPDF(state.range(0));
  labelled(state);
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  int page = 1;
  for (auto _ : state) {
    page = page % 1611 + 97;
    QImage image = document.render(page > 1611 ? 0 : page - 1, letterAtImportScale);
    if (image.isNull()) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(LongPDFPlainPageDraw)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Screenshots as PNG: the desktop at 2560 × 1440 (QUILLMARK_BENCH_SCREENSHOT,
// by default the shared fixture, else drawn here) and the same doubled to
// 5120 × 2880, encoded when the benchmark starts. The import beside Qt's own
// decode, and beside the reading the import did before (the image data
// inflated once to find a surplus, then decoded).
QImage drawnDesktop() {
  QImage image(2560, 1440, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(image.rect(), QColor(40, 44, 52));
  for (int index = 0; index < 60; ++index) {
    const QRect window((index * 131) % 2200, (index * 71) % 1200, 360, 240);
    painter.fillRect(window, QColor::fromHsv((index * 37) % 360, 40, 235));
    painter.setPen(Qt::black);
    for (int line = 0; line < 14; ++line)
      painter.drawText(window.adjusted(8, 8 + line * 16, -8, 0),
                       QStringLiteral("Some text of a window"));
  }
  return image;
}

QByteArray encodedPNG(const QImage& image) {
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(image);
  return encoded;
}

const QByteArray& screenshotPNG(int scale) {
  static const QByteArray desktop = [] {
    const QByteArray named = qgetenv("QUILLMARK_BENCH_SCREENSHOT");
    QFile file(named.isEmpty() ? QStringLiteral("/work/shared/fixtures/desktop-2560x1440.png")
                               : QString::fromLocal8Bit(named));
    if (file.open(QIODevice::ReadOnly)) return file.readAll();
    return encodedPNG(drawnDesktop());
  }();
  static const QByteArray doubled = [] {
    const QImage image = QImage::fromData(desktop, "png");
    return encodedPNG(
        image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  }();
  return scale == 1 ? desktop : doubled;
}

void ScreenshotPNGImport(benchmark::State& state) {
  const QByteArray& bytes = screenshotPNG(int(state.range(0)));
  for (auto _ : state) {
    auto image = ImportedImage::decode(bytes);
    if (!image) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(ScreenshotPNGImport)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScreenshotPNGPlainRead(benchmark::State& state) {
  const QByteArray& bytes = screenshotPNG(int(state.range(0)));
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
BENCHMARK(ScreenshotPNGPlainRead)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reading before: the rows inflated to find a surplus, then Qt's decode.
void ScreenshotPNGSurplusCheckThenRead(benchmark::State& state) {
  const QByteArray& bytes = screenshotPNG(int(state.range(0)));
  for (auto _ : state) {
    const std::optional<QByteArray> trimmed = PNGImageRows::withoutSurplusData(bytes);
    QBuffer buffer;
    buffer.setData(trimmed ? *trimmed : bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(ScreenshotPNGSurplusCheckThenRead)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quillmark
