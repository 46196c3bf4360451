/*
 * Turns import failures into the sentences shown to the user. wordingOf() keeps each of the
 * importer's own errors as a subject and a predicate, and the public functions join the two with
 * either the general subject or a quoted file name. File and render errors bring their own
 * message, which is passed on or put behind the file name.
 */
#include "app/editor/import/ImageImportError.h"

#include <QImageReader>
#include <QStringList>

namespace quillmark {

namespace {

// The formats to suggest: only those an image plugin of this machine reads
// (Debian packages no HEIF plugin for Qt 6), and PDF.
QString formatNames() {
  // Built on the first call and kept, so the image plugins are asked once per process.
  static const QString text = [] {
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList names{QStringLiteral("PNG"), QStringLiteral("JPEG")};
    // Either spelling is enough, and both are shown to the user as HEIC.
    if (readable.contains("heic") || readable.contains("heif")) names << QStringLiteral("HEIC");
    if (readable.contains("webp")) names << QStringLiteral("WebP");
    return names.join(QStringLiteral(", "));
  }();
  return text;
}

// Each text with its subject apart, so that a file's name can stand in it.
struct Wording {
  QString subject;
  QString predicate;  // with %1 for the subject
};

Wording wordingOf(ImageImportError error) {
  // There is no default case, which lets compilers warn when a new error has no text. A value
  // outside the enumeration falls through to an empty wording.
  switch (error) {
    case ImageImportError::unreadable:
      // Both markers are filled in one pass: %1 is replaced by itself and so survives for the
      // subject, while %2 takes the formats. With PNG and JPEG only, the result is "%1 could not
      // be opened. Try a PNG, JPEG, or PDF file."
      return {QStringLiteral("This image or PDF page"),
              QStringLiteral("%1 could not be opened. Try a %2, or PDF file.")
                  .arg(QStringLiteral("%1"), formatNames())};
    case ImageImportError::tooLarge:
      return {QStringLiteral("This image"),
              QStringLiteral("%1 is too large to edit. Try a smaller image or PDF page.")};
    case ImageImportError::pdfReaderMissing:
      return {QStringLiteral("This PDF"),
              QStringLiteral("%1 could not be opened: Quillmark’s PDF reader is missing. Try "
                             "reinstalling Quillmark.")};
    case ImageImportError::pdfTimedOut:
      return {QStringLiteral("This PDF page"),
              QStringLiteral("%1 took too long to open and was stopped. Try another PDF file.")};
    case ImageImportError::pdfOverMemory:
      return {QStringLiteral("This PDF page"),
              QStringLiteral("%1 needs more memory than Quillmark allows and was stopped. Try a "
                             "smaller PDF page.")};
    case ImageImportError::pdfReaderEnded:
      return {QStringLiteral("This PDF page"),
              QStringLiteral("%1 could not be opened: the PDF reader stopped while reading it. Try "
                             "another PDF file.")};
    case ImageImportError::pdfReaderAnswer:
      return {QStringLiteral("This PDF page"),
              QStringLiteral("%1 could not be opened: the PDF reader gave back a damaged page. Try "
                             "another PDF file.")};
    case ImageImportError::readTimedOut:
      return {QStringLiteral("This file"),
              QStringLiteral("%1 could not be read in time. Check that the drive or network "
                             "folder it is on responds, then try again.")};
  }
  return {};
}

}  // namespace

QString errorDescription(ImageImportError error) {
  const Wording wording = wordingOf(error);
  return wording.predicate.arg(wording.subject);
}

QString failureDescription(const ImageImportFailure& failure) {
  if (const auto* own = std::get_if<ImageImportError>(&failure)) return errorDescription(*own);
  if (const auto* file = std::get_if<FileError>(&failure))
    return QString::fromStdString(file->message);
  // The other two alternatives are ruled out above, so std::get finds its type. A fourth
  // alternative in the variant would make it throw here unless it is handled first.
  const auto view = errorDescription(std::get<RenderError>(failure));
  // The length is passed along, so the text need not end in a null character.
  return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// The importer's own errors take the name as their subject, as in “a.png” is too large to edit.
// Other failures get a lead-in with the name, followed by their own message.
QString fileFailureDescription(const QString& fileName, const ImageImportFailure& failure) {
  const QString name = QStringLiteral("“%1”").arg(fileName);
  if (const auto* own = std::get_if<ImageImportError>(&failure))
    return wordingOf(*own).predicate.arg(name);
  // Filling both markers in one call matters for odd names: with chained calls, a file called
  // %2.png would have its own %2 replaced by the message.
  return QStringLiteral("%1 could not be opened: %2").arg(name, failureDescription(failure));
}

}  // namespace quillmark
