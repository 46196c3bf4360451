/*
 * Sorts what a clipboard or drag holds into PDF, image or nothing, and turns the first importable
 * thing into a source value. Both public questions go through the same three steps: files, then
 * PDF bytes, then image bytes. No state is kept, so each call looks at the data, and at files on
 * disk, afresh.
 */
#include "app/editor/ImageImportSource.h"

#include "app/editor/chrome/EditorDropTarget.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>

namespace quillmark::ImageImportSource {

namespace {

const QString pdfType = QStringLiteral("application/pdf");

ClipboardContent contentOfFile(const QUrl& url) {
  if (!url.isLocalFile()) return ClipboardContent::none;
  const QFileInfo file(url.toLocalFile());
  // Folders and paths that no longer exist end here.
  if (!file.isFile()) return ClipboardContent::none;
  const QString type = QMimeDatabase().mimeTypeForFile(file).name();
  if (type == pdfType) return ClipboardContent::pdf;
  // The answer depends on the image formats Qt can read in this installation.
  if (QImageReader::supportedMimeTypes().contains(type.toLatin1())) return ClipboardContent::image;
  return ClipboardContent::none;
}

// Skips files of other kinds: a text file followed by a PNG gives the PNG.
std::optional<QUrl> firstImportableFile(const QMimeData& data) {
  if (!data.hasUrls()) return std::nullopt;
  for (const QUrl& url : data.urls()) {
    if (contentOfFile(url) != ClipboardContent::none) return url;
  }
  return std::nullopt;
}

// The first image type the data offers, in the order of the readable types.
std::optional<QString> firstImageType(const QMimeData& data) {
  for (const QString& type : readablePasteboardTypes()) {
    // File lists and PDF have their own steps in the callers; letting them through would report
    // them as images.
    if (type == QLatin1String("text/uri-list") || type == pdfType) continue;
    if (data.hasFormat(type)) return type;
  }
  return std::nullopt;
}

}  // namespace

ClipboardContent clipboardContent(const QMimeData& data) {
  // Keep this order the same as in fromPasteboard, or the kind reported would differ from what is
  // imported.
  if (const auto url = firstImportableFile(data)) return contentOfFile(*url);
  if (data.hasFormat(pdfType)) return ClipboardContent::pdf;
  if (firstImageType(data)) return ClipboardContent::image;
  return ClipboardContent::none;
}

bool canImportPasteboard(const QMimeData& data) {
  return clipboardContent(data) != ClipboardContent::none;
}

std::optional<ImageImportSourceValue> fromPasteboard(const QMimeData& data) {
  // A file is passed on as its URL; only clipboard bytes are read out here.
  if (const auto url = firstImportableFile(data)) return ImageImportSourceValue{*url};
  if (data.hasFormat(pdfType))
    return ImageImportSourceValue{PasteboardBytes{data.data(pdfType), pdfType}};
  if (const auto type = firstImageType(data))
    return ImageImportSourceValue{PasteboardBytes{data.data(*type), *type}};
  return std::nullopt;
}

}  // namespace quillmark::ImageImportSource
