#include "app/editor/import/ImportedImage.h"

#include "app/editor/import/PDFPageBox.h"
#include "app/editor/import/PNGImageRows.h"
#include "app/model/RasterBudget.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/pdf/PDFDocument.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPixelFormat>

#include <algorithm>
#include <cmath>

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
  // to its end however much there is.
  if (reader.format() == "png") {
    if (std::optional<QByteArray> trimmed = PNGImageRows::withoutSurplusData(bytes))
      return decodeRaster(*trimmed);
  }
  QImage image = reader.read();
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

// Opens PDF bytes through the PDF renderer. The page tree is checked first:
// the PDF library's load never returns on some unsound trees (a node among
// its own kids), and the pages it then counts must be the ones the tree
// holds.
std::unique_ptr<PDFDocument> openPDF(const QByteArray& bytes) {
  const std::optional<int> pages = PDFPageBox::pageCount(bytes);
  if (!pages) return nullptr;
  std::unique_ptr<PDFDocument> document = PDFDocument::open(bytes);
  if (!document || document->pageCount() != *pages) return nullptr;
  return document;
}

Expected<ImportedImage, ImageImportFailure> renderPage(
    const PDFDocument& document, const std::shared_ptr<const ImportedPDF>& pdf, int page,
    const CancellationToken& cancellation) {
  if (page < 1 || page > pdf->pageCount() || page > document.pageCount())
    return unexpected(ImageImportFailure{ImageImportError::unreadable});
  const auto inBounds = [](double side) {
    return std::isfinite(side) && side > 0 && side <= ImageDecoding::maximumPDFPageSide;
  };
  // The page's own box comes first: the PDF library puts a default page size
  // in place of an empty one.
  if (const std::optional<QSizeF> declared = PDFPageBox::declaredSize(pdf->data(), page - 1);
      declared && (!inBounds(declared->width()) || !inBounds(declared->height())))
    return unexpected(ImageImportFailure{ImageImportError::tooLarge});
  // The page size already honours the page's rotation.
  const QSizeF points = document.pagePointSize(page - 1);
  if (!inBounds(points.width()) || !inBounds(points.height()))
    return unexpected(ImageImportFailure{ImageImportError::tooLarge});
  const auto width = std::int64_t(std::ceil(ImageDecoding::pdfRenderScale * points.width()));
  const auto height = std::int64_t(std::ceil(ImageDecoding::pdfRenderScale * points.height()));
  if (!RasterBudget::acceptsSource(width, height, 4))
    return unexpected(ImageImportFailure{ImageImportError::tooLarge});
  // The bitmap factory's own limits, checked before anything is allocated.
  if (!GraphicsContext::checkSize(width, height))
    return unexpected(ImageImportFailure{RenderError::allocation});
  QImage drawn = document.render(page - 1, QSize(int(width), int(height)));
  cancellation.throwIfCancelled();
  if (drawn.isNull()) return unexpected(ImageImportFailure{RenderError::allocation});
  // Pages lie on opaque white paper: painting it under the page in place
  // spares a second bitmap of the page's size.
  {
    QPainter painter(&drawn);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    painter.fillRect(drawn.rect(), Qt::white);
  }
  drawn.reinterpretAsFormat(QImage::Format_RGB32);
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
    const QByteArray& bytes, const CancellationToken& cancellation) {
  if (bytes.size() > RasterBudget::maximumEncodedBytes)
    return unexpected(ImageImportFailure{ImageImportError::tooLarge});
  if (ImageDecoding::looksLikePDF(bytes)) {
    // One document per call: documents are not shared between workers.
    if (const std::unique_ptr<PDFDocument> document = openPDF(bytes);
        document && document->pageCount() > 0) {
      auto pdf = std::make_shared<const ImportedPDF>(bytes, document->pageCount());
      return renderPage(*document, pdf, 1, cancellation);
    }
    // A marker without a readable document: perhaps a raster that mentions it.
  }
  return decodeRaster(bytes);
}

Expected<ImportedImage, ImageImportFailure> ImportedImage::fromPDF(
    const std::shared_ptr<const ImportedPDF>& pdf, int page,
    const CancellationToken& cancellation) {
  cancellation.throwIfCancelled();
  if (!pdf) return unexpected(ImageImportFailure{ImageImportError::unreadable});
  const std::unique_ptr<PDFDocument> document = openPDF(pdf->data());
  if (!document) return unexpected(ImageImportFailure{ImageImportError::unreadable});
  return renderPage(*document, pdf, page, cancellation);
}

}  // namespace quillmark
