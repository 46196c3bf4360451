#include "app/editor/import/ImageImportError.h"

namespace quillmark {

QString errorDescription(ImageImportError error) {
  switch (error) {
    case ImageImportError::unreadable:
      return QStringLiteral(
          "This image or PDF page could not be opened. Try a PNG, JPEG, HEIC, WebP, or PDF file.");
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
