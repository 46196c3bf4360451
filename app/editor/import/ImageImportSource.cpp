/*
 * Decides whether a URL or pasteboard holds an importable image or PDF, and loads the chosen
 * source. The deciding functions go by MIME types and file extensions alone; contents are first
 * looked at in ImportedImage::decode. clipboardContent and fromPasteboard walk the same order of
 * preference, so a change to one must be made in the other. loadImage then decodes pasteboard
 * bytes directly, while a local file goes through readFile, which puts the read and the decode
 * under one deadline.
 */
#include "app/editor/import/ImageImportSource.h"

#include "app/editor/import/ImportFileRead.h"
#include "app/editor/import/ScreenshotFileMetadata.h"
#include "app/model/RasterBudget.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/tasks/Background.h"

#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>

namespace quillmark::ImageImportSource {

namespace {

const QString kPDFType = QStringLiteral("application/pdf");
const QString kPNGType = QStringLiteral("image/png");
const QString kTIFFType = QStringLiteral("image/tiff");

// The extension's type, or none when the extension names no data type.
std::optional<QMimeType> typeForPath(const QString& path) {
  static const QMimeDatabase database;
  // MatchExtension goes by the name alone and does not open the file, so asking about a file on a
  // slow mount does not wait for it.
  const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  // The default type is application/octet-stream, Qt's answer for an extension it does not know.
  if (!type.isValid() || type.isDefault()) return std::nullopt;
  return type;
}

bool isPDFType(const QMimeType& type) {
  return type.inherits(kPDFType);
}

bool isImageType(const QMimeType& type) {
  if (type.name().startsWith(QLatin1String("image/"))) return true;
  // Catches a type registered under another prefix that derives from an image type.
  for (const QString& parent : type.allAncestors())
    if (parent.startsWith(QLatin1String("image/"))) return true;
  return false;
}

std::optional<QUrl> firstImportableFile(const QMimeData& pasteboard);

Expected<ImportedImage, ImageImportFailure> readFile(const std::filesystem::path& path,
                                                     const CancellationToken& cancellation) {
  // One bound for the whole import, the read included: a slow source uses
  // up the time a PDF's worker then has.
  const auto deadline = ImportFileRead::Clock::now() + PDFDocument::timeLimit();
  auto bytes =
      ImportFileRead::read(path, RasterBudget::maximumEncodedBytes, deadline, cancellation);
  if (!bytes) {
    // Must come before the switch: a time-out carries the code readFailed, which the default
    // branch would pass on as an ordinary file error.
    if (ImportFileRead::isTimedOut(bytes.error()))
      return unexpected(ImageImportFailure{ImageImportError::readTimedOut});
    switch (bytes.error().code) {
      case FileErrorCode::tooLarge:
        return unexpected(ImageImportFailure{ImageImportError::tooLarge});
      case FileErrorCode::notRegularFile:
        return unexpected(ImageImportFailure{ImageImportError::unreadable});
      default:
        return unexpected(ImageImportFailure{bytes.error()});
    }
  }
  auto image = ImportedImage::decode(*bytes, cancellation, deadline);
  if (!image) return image;
  // A PDF is never a screen capture.
  if (!image->pdfPage) image->isScreenCapture = ScreenshotFileMetadata::isScreenCapture(path);
  return image;
}

std::optional<QUrl> firstImportableFile(const QMimeData& pasteboard) {
  for (const QUrl& url : fileURLs(pasteboard))
    if (canImport(url)) return url;
  return std::nullopt;
}

}  // namespace

const QStringList& imageSourcePasteboardTypes() {
  static const QStringList types = [] {
    QStringList list;
    for (const QByteArray& type : QImageReader::supportedMimeTypes())
      list.append(QString::fromLatin1(type));
    return list;
  }();
  return types;
}

bool canImport(const QUrl& url) {
  if (!url.isLocalFile()) return false;
  const auto type = typeForPath(url.toLocalFile());
  return type && (isPDFType(*type) || isImageType(*type));
}

std::vector<QUrl> fileURLs(const QMimeData& pasteboard) {
  if (!pasteboard.hasUrls()) return {};
  std::vector<QUrl> urls;
  for (const QUrl& url : pasteboard.urls()) {
    // One remote or invalid URL empties the whole answer: two local files and a web link give no
    // files, not two.
    if (!url.isValid() || !url.isLocalFile()) return {};
    urls.push_back(url);
  }
  return urls;
}

ClipboardContent clipboardContent(const QMimeData& pasteboard) {
  // Content offered both as PDF and as a bitmap counts as a PDF.
  if (pasteboard.hasFormat(kPDFType)) return ClipboardContent::pdf;
  if (const auto url = firstImportableFile(pasteboard)) {
    const auto type = typeForPath(url->toLocalFile());
    return type && isPDFType(*type) ? ClipboardContent::pdf : ClipboardContent::image;
  }
  if (pasteboard.hasFormat(kPNGType) || pasteboard.hasFormat(kTIFFType))
    return ClipboardContent::image;
  for (const QString& type : imageSourcePasteboardTypes())
    if (pasteboard.hasFormat(type)) return ClipboardContent::image;
  return ClipboardContent::none;
}

bool canImportPasteboard(const QMimeData& pasteboard) {
  return clipboardContent(pasteboard) != ClipboardContent::none;
}

std::optional<ImageImportSourceValue> fromPasteboard(const QMimeData& pasteboard) {
  if (pasteboard.hasFormat(kPDFType))
    return ImageImportSourceValue::bytes(pasteboard.data(kPDFType), kPDFType);
  if (const auto url = firstImportableFile(pasteboard)) return ImageImportSourceValue{*url};
  // PNG and TIFF are tried before the readers' own order. A type that appears again in the
  // appended list is reached a second time only if its data came back empty.
  QStringList candidates{kPNGType, kTIFFType};
  candidates.append(imageSourcePasteboardTypes());
  for (const QString& type : candidates) {
    if (!pasteboard.hasFormat(type)) continue;
    QByteArray bytes = pasteboard.data(type);
    if (!bytes.isEmpty()) return ImageImportSourceValue::bytes(std::move(bytes), type);
  }
  return std::nullopt;
}

Expected<ImportedImage, ImageImportFailure> loadImage(const ImageImportSourceValue& source,
                                                      const CancellationToken& cancellation) {
  cancellation.throwIfCancelled();
  // No deadline is passed here, so decode starts its own time limit if the bytes turn out to be a
  // PDF.
  if (const auto* bytes = std::get_if<PasteboardBytes>(&source.origin))
    return ImportedImage::decode(bytes->data, cancellation);
  const QUrl& url = std::get<QUrl>(source.origin);
  // canImport is not consulted on this path, so a non-local URL has to be refused here; the
  // extension is not checked, the content decides.
  if (!url.isLocalFile()) return unexpected(ImageImportFailure{ImageImportError::unreadable});
  const std::filesystem::path path(url.toLocalFile().toStdString());
  auto image = readFile(path, cancellation);
  if (image) image->displayName = QString::fromStdString(path.filename().string());
  return image;
}

// Both parameters are taken by value: they live in the coroutine's frame across the suspension,
// where a reference to a caller's temporary would dangle.
Task<Expected<ImportedImage, ImageImportFailure>> loadInBackground(ImageImportSourceValue source,
                                                                   CancellationToken cancellation) {
  const auto load = [](ImageImportSourceValue value, CancellationToken token) {
    return loadImage(value, token);
  };
  co_return co_await runInBackground(load, source, cancellation);
}

}  // namespace quillmark::ImageImportSource
