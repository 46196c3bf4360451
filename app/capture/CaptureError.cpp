/*
 * Turns a capture failure into the sentence the user reads. CaptureFailure::description visits the
 * variant and passes the two error enumerations to their errorDescription overloads, while
 * platform errors and cancellation get their text here. The visitor needs a call operator for each
 * alternative, so a new failure type does not compile until it has a text.
 */
#include "app/capture/CaptureError.h"

namespace quillmark {

std::string_view errorDescription(CaptureError error) {
  switch (error) {
    case CaptureError::permission:
      return "The display refused the screen capture. Quillmark needs an X11 session or XWayland "
             "windows: log in with an X11 session, then try capturing again.";
    case CaptureError::display:
      return "The display arrangement changed. Please capture again.";
    case CaptureError::empty:
      return "Select an area of at least 2 × 2 points.";
    case CaptureError::window:
      return "No active window is available to capture. Bring the window you want to the front, "
             "then choose Capture Active Window again.";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return {};
}

std::string CaptureFailure::description() const {
  struct Describe {
    std::string operator()(CaptureError error) const {
      return std::string(errorDescription(error));
    }
    std::string operator()(RenderError error) const { return std::string(errorDescription(error)); }
    std::string operator()(const PlatformCaptureError& error) const {
      // Without a message, the domain and code are shown, as in "SCStreamErrorDomain error -3801."
      return error.message.empty() ? error.domain + " error " + std::to_string(error.code) + "."
                                   : error.message;
    }
    std::string operator()(CaptureCancelled) const { return "The capture was cancelled."; }
  };
  return std::visit(Describe{}, value);
}

}  // namespace quillmark
