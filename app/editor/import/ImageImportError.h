#pragma once

#include "app/render/RenderError.h"
#include "platform/files/FileError.h"

#include <QString>

#include <variant>

namespace quillmark {

// Why an image or PDF page could not be imported.
enum class ImageImportError : int {
  unreadable = 0,
  tooLarge = 1,
  // The PDF worker is not beside the program.
  pdfReaderMissing = 2,
  // The PDF worker ran past its time bound on the file.
  pdfTimedOut = 3,
  // The PDF worker ran past its memory bound on the file.
  pdfOverMemory = 4,
  // The PDF worker ended before it answered.
  pdfReaderEnded = 5,
  // The PDF worker answered what no sound worker sends (a page count past
  // the bound, pixels in an unsealed or mis-sized memory file).
  pdfReaderAnswer = 6,
  // The file's read had not ended within the import's time bound (a mount
  // that does not answer, or answers too slowly).
  readTimedOut = 7,
};

// The text shown to the user.
QString errorDescription(ImageImportError error);

// What an import reports instead of an image: its own refusal, or the
// platform's failure passed through unchanged (reading the file, allocating
// the page's bitmap). Cancellation is not among them: it is thrown as
// CancellationError, so callers can tell it apart and show nothing.
using ImageImportFailure = std::variant<ImageImportError, FileError, RenderError>;

// The user-facing message of any import failure.
QString failureDescription(const ImageImportFailure& failure);

// The message for the file named `fileName`: its name in place of "this
// image", so that "could not be opened" is said once.
QString fileFailureDescription(const QString& fileName, const ImageImportFailure& failure);

}  // namespace quillmark
