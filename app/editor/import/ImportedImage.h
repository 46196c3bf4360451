#pragma once

// One imported picture: a decoded raster image, or one rendered page of a PDF.
// Decoding and rendering are free of windows and documents and safe on any
// thread; they check the budgets from the header or page box before any
// pixels are allocated.

#include "app/editor/import/ImageImportError.h"
#include "app/model/ImportedPDFPage.h"
#include "platform/base/Expected.h"
#include "platform/tasks/CancellationToken.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace quillmark {

struct ImportedImage {
  // A raster image's oriented full-size decode, or a rendered PDF page.
  QImage image;
  // Pixels per point: 2 for a PDF page; a raster image's resolution ÷ 72,
  // clamped to 1...4.
  double density = 1;
  // For a PDF: the shared source and the page shown.
  std::optional<ImportedPDFPage> pdfPage;
  // The file's name for a file import; absent for pasteboard bytes and pages.
  std::optional<QString> displayName;
  // Only a raster image file marked as a screen capture.
  bool isScreenCapture = false;

  // Bytes to an image: a PDF (detected by its marker, with at least one page)
  // gives its first page; anything else is decoded as a raster image. Throws
  // CancellationError when `cancellation` is cancelled after a page is drawn.
  // A PDF's open and first page end by `deadline` (the import's bound, which
  // may have begun with the file's read), by default the PDF time limit from
  // now.
  static Expected<ImportedImage, ImageImportFailure> decode(
      const QByteArray& bytes, const CancellationToken& cancellation = {},
      std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

  // Renders page `page` (from 1) of a PDF imported before. Throws
  // CancellationError when cancelled at the start or after drawing.
  static Expected<ImportedImage, ImageImportFailure> fromPDF(
      const std::shared_ptr<const ImportedPDF>& pdf, int page,
      const CancellationToken& cancellation = {});
};

namespace ImageDecoding {

// Pixels of a PDF page at the import scale: ceil(2 × points) per side.
inline constexpr double pdfRenderScale = 2.0;
// Largest side of a page box, in points.
inline constexpr double maximumPDFPageSide = 16'384;
// The PDF marker must lie wholly within this many leading bytes.
inline constexpr qsizetype pdfSniffingWindow = 1'024;

bool looksLikePDF(const QByteArray& bytes);

// Density of a raster with `dotsPerInch` (absent: 72): dpi ÷ 72 clamped to
// 1...4, 1 for a non-finite value.
double rasterDensity(std::optional<double> dotsPerInch);

}  // namespace ImageDecoding

}  // namespace quillmark
