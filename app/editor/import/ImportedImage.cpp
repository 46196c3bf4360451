#include "app/editor/import/ImportedImage.h"

#include "app/editor/import/PNGImageRows.h"
#include "app/model/RasterBudget.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/pdf/PDFDocument.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixelFormat>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace quillmark {

namespace {

constexpr double kPointsPerInch = 72;
constexpr double kMetresPerInch = 0.0254;

// Qt's own allocation guard, set to the same source budget that the header
// check applies, so an image whose header understates what its decoder
// allocates is still stopped. The limit is process-wide and set once.
void applyAllocationLimit() {
  static const bool applied = [] {
    QImageReader::setAllocationLimit(int(RasterBudget::maximumSourceBytes / (1024 * 1024)));
    return true;
  }();
  (void)applied;
}

// What QImage reports for an image whose file states no resolution: the
// decoders leave the default in place then.
int defaultDotsPerMeter() {
  static const int value = QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX();
  return value;
}

std::int64_t bytesPerPixel(QImage::Format format) {
  if (format == QImage::Format_Grayscale16) return 8;
  if (format == QImage::Format_Invalid) return 4;
  return QImage::toPixelFormat(format).bitsPerPixel() > 32 ? 8 : 4;
}

Expected<ImportedImage, ImageImportFailure> decodeRaster(const QByteArray& bytes) {
  applyAllocationLimit();
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  if (!reader.canRead()) return unexpected(ImageImportFailure{ImageImportError::unreadable});
  // The size and depth come from the header, before any pixel is decoded.
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty())
    return unexpected(ImageImportFailure{ImageImportError::unreadable});
  if (!RasterBudget::acceptsSource(size.width(), size.height(),
                                   bytesPerPixel(reader.imageFormat())))
    return unexpected(ImageImportFailure{ImageImportError::tooLarge});
  // Read without the data beyond the rows, which the decoder would inflate
  // to its end however much there is: a screenshot's kind of PNG in one
  // pass that stops at the last row, any other rewritten without it.
  std::optional<QImage> rows;
  if (reader.format() == "png") {
    rows = PNGImageRows::decodeRows(bytes);
    if (!rows) {
      if (std::optional<QByteArray> trimmed = PNGImageRows::withoutSurplusData(bytes))
        return decodeRaster(*trimmed);
    }
  }
  QImage image = rows ? std::move(*rows) : reader.read();
  if (image.isNull()) {
    // Qt's allocation guard refuses what the header check let through.
    return unexpected(ImageImportFailure{ImageImportError::unreadable});
  }
  std::optional<double> dotsPerInch;
  if (image.dotsPerMeterX() > 0 && image.dotsPerMeterX() != defaultDotsPerMeter())
    dotsPerInch = std::round(image.dotsPerMeterX() * kMetresPerInch);
  ImportedImage result;
  result.density = ImageDecoding::rasterDensity(dotsPerInch);
  result.image = std::move(image);
  return result;
}

// What the user is told of a worker that did not serve a file.
ImageImportError importErrorOf(PDFFailure failure) {
  switch (failure) {
    case PDFFailure::none:
    case PDFFailure::unreadable:
      break;
    case PDFFailure::notInstalled:
      return ImageImportError::pdfReaderMissing;
    case PDFFailure::timedOut:
      return ImageImportError::pdfTimedOut;
    case PDFFailure::overMemory:
      return ImageImportError::pdfOverMemory;
    case PDFFailure::ended:
      return ImageImportError::pdfReaderEnded;
    case PDFFailure::badAnswer:
      return ImageImportError::pdfReaderAnswer;
  }
  return ImageImportError::unreadable;
}

ImageImportFailure failureOf(const PDFDocument& document) {
  return ImageImportFailure{importErrorOf(document.failure())};
}

// The document of the PDF shown last, kept so that a page change draws at
// once rather than starting a worker that reads the whole file again. One
// is kept at a time.
std::mutex keptMutex;
std::weak_ptr<const ImportedPDF> keptPDF;
std::shared_ptr<const PDFDocument> keptDocument;

void keep(const std::shared_ptr<const ImportedPDF>& pdf,
          std::shared_ptr<const PDFDocument> document) {
  std::shared_ptr<const PDFDocument> replaced;
  std::lock_guard lock(keptMutex);
  keptPDF = pdf;
  replaced = std::exchange(keptDocument, std::move(document));
}

// The kept document replaces its worker itself when that one has ended
// while idle, so that a page change after a pause draws without reading
// the whole file again.
std::shared_ptr<const PDFDocument> documentOf(const std::shared_ptr<const ImportedPDF>& pdf,
                                              PDFFailure& failure) {
  {
    std::lock_guard lock(keptMutex);
    if (keptDocument && keptPDF.lock() == pdf && !keptDocument->failed()) return keptDocument;
  }
  std::shared_ptr<const PDFDocument> document = PDFDocument::open(pdf->data(), &failure);
  if (document) keep(pdf, document);
  return document;
}

// `deadline`: the import's one bound for its first page; none for a page
// change, whose requests have their own.
Expected<ImportedImage, ImageImportFailure> renderPage(
    const PDFDocument& document, const std::shared_ptr<const ImportedPDF>& pdf, int page,
    const CancellationToken& cancellation,
    std::optional<PDFDocument::Clock::time_point> deadline = std::nullopt) {
  if (page < 1 || page > pdf->pageCount() || page > document.pageCount())
    return unexpected(ImageImportFailure{ImageImportError::unreadable});
  // Nothing when the worker ran past its time or ended.
  const std::optional<PDFDocument::PageSize> size = document.pageSize(page - 1, deadline);
  if (!size) return unexpected(failureOf(document));
  const auto inBounds = [](double side) {
    return std::isfinite(side) && side > 0 && side <= ImageDecoding::maximumPDFPageSide;
  };
  // The page's own box comes first: the PDF library puts a default page size
  // in place of an empty one.
  if (size->declared && (!inBounds(size->declared->width()) || !inBounds(size->declared->height())))
    return unexpected(ImageImportFailure{ImageImportError::tooLarge});
  // The page size already honours the page's rotation.
  const QSizeF points = size->points;
  if (!inBounds(points.width()) || !inBounds(points.height()))
    return unexpected(ImageImportFailure{ImageImportError::tooLarge});
  const auto width = std::int64_t(std::ceil(ImageDecoding::pdfRenderScale * points.width()));
  const auto height = std::int64_t(std::ceil(ImageDecoding::pdfRenderScale * points.height()));
  if (!RasterBudget::acceptsSource(width, height, 4))
    return unexpected(ImageImportFailure{ImageImportError::tooLarge});
  // The bitmap factory's own limits, checked before anything is allocated.
  if (!GraphicsContext::checkSize(width, height))
    return unexpected(ImageImportFailure{RenderError::allocation});
  QImage drawn = document.render(page - 1, QSize(int(width), int(height)), deadline);
  cancellation.throwIfCancelled();
  if (drawn.isNull()) {
    if (document.failed()) return unexpected(failureOf(document));
    // The library could not make the page's bitmap.
    return unexpected(ImageImportFailure{RenderError::allocation});
  }
  ImportedImage result;
  result.image = std::move(drawn);
  result.density = ImageDecoding::pdfRenderScale;
  result.pdfPage = ImportedPDFPage{pdf, page};
  return result;
}

}  // namespace

namespace ImageDecoding {

bool looksLikePDF(const QByteArray& bytes) {
  return bytes.left(pdfSniffingWindow).contains("%PDF-");
}

double rasterDensity(std::optional<double> dotsPerInch) {
  const double density = dotsPerInch.value_or(kPointsPerInch) / kPointsPerInch;
  if (!std::isfinite(density)) return 1;
  return std::clamp(density, 1.0, 4.0);
}

}  // namespace ImageDecoding

Expected<ImportedImage, ImageImportFailure> ImportedImage::decode(
    const QByteArray& bytes, const CancellationToken& cancellation,
    std::optional<std::chrono::steady_clock::time_point> bound) {
  if (bytes.size() > RasterBudget::maximumEncodedBytes)
    return unexpected(ImageImportFailure{ImageImportError::tooLarge});
  if (ImageDecoding::looksLikePDF(bytes)) {
    // The open and the first page share one bound.
    const auto deadline = bound.value_or(PDFDocument::Clock::now() + PDFDocument::timeLimit());
    PDFFailure failure = PDFFailure::none;
    if (std::shared_ptr<const PDFDocument> document =
            PDFDocument::open(bytes, &failure, deadline)) {
      auto pdf = std::make_shared<const ImportedPDF>(bytes, document->pageCount());
      keep(pdf, document);
      return renderPage(*document, pdf, 1, cancellation, deadline);
    }
    // A file that held, crashed or took over the worker is no raster either.
    if (failure == PDFFailure::timedOut || failure == PDFFailure::overMemory ||
        failure == PDFFailure::ended || failure == PDFFailure::badAnswer)
      return unexpected(ImageImportFailure{importErrorOf(failure)});
    // A marker without a readable document: perhaps a raster that mentions
    // it. Otherwise the worker's own failure is what the user is told.
    auto raster = decodeRaster(bytes);
    if (raster || failure == PDFFailure::unreadable) return raster;
    return unexpected(ImageImportFailure{importErrorOf(failure)});
  }
  return decodeRaster(bytes);
}

Expected<ImportedImage, ImageImportFailure> ImportedImage::fromPDF(
    const std::shared_ptr<const ImportedPDF>& pdf, int page,
    const CancellationToken& cancellation) {
  cancellation.throwIfCancelled();
  if (!pdf) return unexpected(ImageImportFailure{ImageImportError::unreadable});
  PDFFailure failure = PDFFailure::unreadable;
  const std::shared_ptr<const PDFDocument> document = documentOf(pdf, failure);
  if (!document) return unexpected(ImageImportFailure{importErrorOf(failure)});
  return renderPage(*document, pdf, page, cancellation);
}

}  // namespace quillmark
