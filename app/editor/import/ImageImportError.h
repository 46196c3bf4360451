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

}  // namespace quillmark
