#include "app/editor/import/ImageImportSource.h"

#include "app/editor/import/ScreenshotFileMetadata.h"
#include "app/model/RasterBudget.h"
#include "platform/files/CheckedRead.h"

#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>

namespace quillmark {

namespace {

const QString kPDFType = QStringLiteral("application/pdf");
const QString kPNGType = QStringLiteral("image/png");
const QString kTIFFType = QStringLiteral("image/tiff");
const QString kFileURLType = QStringLiteral("text/uri-list");

// The extension's type, or none when the extension names no data type.
std::optional<QMimeType> typeForPath(const QString& path) {
  static const QMimeDatabase database;
  const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return std::nullopt;
  return type;
}

bool isPDFType(const QMimeType& type) {
  return type.inherits(kPDFType);
}

bool isImageType(const QMimeType& type) {
  if (type.name().startsWith(QLatin1String("image/"))) return true;
  for (const QString& parent : type.allAncestors())
    if (parent.startsWith(QLatin1String("image/"))) return true;
  return false;
}

std::optional<QUrl> firstImportableFile(const QMimeData& pasteboard) {
  for (const QUrl& url : ImageImportSource::fileURLs(pasteboard))
    if (ImageImportSource::canImport(url)) return url;
  return std::nullopt;
}

Expected<ImportedImage, ImageImportFailure> readFile(const std::filesystem::path& path,
                                                     const CancellationToken& cancellation) {
  auto bytes = readDocumentFile(path, RasterBudget::maximumEncodedBytes);
  if (!bytes) {
    switch (bytes.error().code) {
      case FileErrorCode::tooLarge:
        return unexpected(ImageImportFailure{ImageImportError::tooLarge});
      case FileErrorCode::notRegularFile:
        return unexpected(ImageImportFailure{ImageImportError::unreadable});
      default:
        return unexpected(ImageImportFailure{bytes.error()});
    }
  }
  auto image = ImportedImage::decode(*bytes, cancellation);
  if (!image) return image;
  // A PDF is never a screen capture.
  if (!image->pdfPage) image->isScreenCapture = ScreenshotFileMetadata::isScreenCapture(path);
  return image;
}

}  // namespace

const QStringList& ImageImportSource::imageSourcePasteboardTypes() {
  static const QStringList types = [] {
    QStringList list;
    for (const QByteArray& type : QImageReader::supportedMimeTypes())
      list.append(QString::fromLatin1(type));
    return list;
  }();
  return types;
}

const QStringList& ImageImportSource::readablePasteboardTypes() {
  static const QStringList types = [] {
    QStringList list{kFileURLType, kPDFType, kPNGType, kTIFFType};
    list.append(imageSourcePasteboardTypes());
    return list;
  }();
  return types;
}

bool ImageImportSource::canImport(const QUrl& url) {
  if (!url.isLocalFile()) return false;
  const auto type = typeForPath(url.toLocalFile());
  return type && (isPDFType(*type) || isImageType(*type));
}

std::vector<QUrl> ImageImportSource::fileURLs(const QMimeData& pasteboard) {
  if (!pasteboard.hasUrls()) return {};
  std::vector<QUrl> urls;
  for (const QUrl& url : pasteboard.urls()) {
    if (!url.isValid() || !url.isLocalFile()) return {};
    urls.push_back(url);
  }
  return urls;
}

std::optional<ImageImportSource::ClipboardContent> ImageImportSource::clipboardContent(
    const QMimeData& pasteboard) {
  if (pasteboard.hasFormat(kPDFType)) return ClipboardContent::pdf;
  if (const auto url = firstImportableFile(pasteboard)) {
    const auto type = typeForPath(url->toLocalFile());
    return type && isPDFType(*type) ? ClipboardContent::pdf : ClipboardContent::image;
  }
  if (pasteboard.hasFormat(kPNGType) || pasteboard.hasFormat(kTIFFType))
    return ClipboardContent::image;
  for (const QString& type : imageSourcePasteboardTypes())
    if (pasteboard.hasFormat(type)) return ClipboardContent::image;
  return std::nullopt;
}

bool ImageImportSource::canImportPasteboard(const QMimeData& pasteboard) {
  return clipboardContent(pasteboard).has_value();
}

std::optional<ImageImportSource> ImageImportSource::fromPasteboard(const QMimeData& pasteboard) {
  if (pasteboard.hasFormat(kPDFType)) return data(pasteboard.data(kPDFType));
  if (const auto url = firstImportableFile(pasteboard))
    return file(std::filesystem::path(url->toLocalFile().toStdString()));
  QStringList candidates{kPNGType, kTIFFType};
  candidates.append(imageSourcePasteboardTypes());
  for (const QString& type : candidates) {
    if (!pasteboard.hasFormat(type)) continue;
    QByteArray bytes = pasteboard.data(type);
    if (!bytes.isEmpty()) return data(std::move(bytes));
  }
  return std::nullopt;
}

Expected<ImportedImage, ImageImportFailure> ImageImportSource::loadImage(
    const ImageImportSource& source, const CancellationToken& cancellation) {
  cancellation.throwIfCancelled();
  if (const auto* bytes = std::get_if<Data>(&source.value))
    return ImportedImage::decode(bytes->bytes, cancellation);
  const auto& path = std::get<File>(source.value).path;
  auto image = readFile(path, cancellation);
  if (image) image->displayName = QString::fromStdString(path.filename().string());
  return image;
}

}  // namespace quillmark
