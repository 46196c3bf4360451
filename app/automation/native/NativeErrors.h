#pragma once

// Failures of the application's services that the bridge passes through
// unchanged, thrown as exceptions beside AutomationFailure so the caller can
// tell them apart and keep their detail.

#include "app/capture/CaptureError.h"
#include "app/editor/import/ImageImportError.h"

#include <stdexcept>
#include <string>

namespace quillmark {

// The capture service failed for another reason than permission.
struct CaptureServiceError : std::runtime_error {
  explicit CaptureServiceError(CaptureFailure failure)
      : std::runtime_error(failure.description()), failure(std::move(failure)) {}
  CaptureFailure failure;
};

// An import source could not be loaded (unreadable, too large, file error).
struct ImageImportLoadError : std::runtime_error {
  explicit ImageImportLoadError(ImageImportFailure failure)
      : std::runtime_error(failureDescription(failure).toStdString()),
        failure(std::move(failure)) {}
  ImageImportFailure failure;
};

// A folder grant could not be made or read (the folder's status, not its
// staleness, which is reported as an AutomationFailure).
struct FolderGrantError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The login item could not be registered or unregistered.
struct LoginItemError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace quillmark
