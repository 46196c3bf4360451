#include "app/editor/import/ImageImportError.h"

#include <QImageReader>
#include <QStringList>

namespace quillmark {

namespace {

// The formats to suggest: only those an image plugin of this machine reads
// (Debian packages no HEIF plugin for Qt 6), and PDF.
QString unreadableDescription() {
  static const QString text = [] {
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList names{QStringLiteral("PNG"), QStringLiteral("JPEG")};
    if (readable.contains("heic") || readable.contains("heif")) names << QStringLiteral("HEIC");
    if (readable.contains("webp")) names << QStringLiteral("WebP");
    return QStringLiteral("This image or PDF page could not be opened. Try a %1, or PDF file.")
        .arg(names.join(QStringLiteral(", ")));
  }();
  return text;
}

}  // namespace

QString errorDescription(ImageImportError error) {
  switch (error) {
    case ImageImportError::unreadable:
      return unreadableDescription();
    case ImageImportError::tooLarge:
      return QStringLiteral("This image is too large to edit. Try a smaller image or PDF page.");
  }
  return {};
}

QString failureDescription(const ImageImportFailure& failure) {
  if (const auto* own = std::get_if<ImageImportError>(&failure)) return errorDescription(*own);
  if (const auto* file = std::get_if<FileError>(&failure))
    return QString::fromStdString(file->message);
  const auto view = errorDescription(std::get<RenderError>(failure));
  return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

}  // namespace quillmark
