#pragma once

// What the capture service asks of the window system: the shareable content,
// one display's or one window's image, the window list, the frontmost
// application and launch dates of processes. The X11 backend serves the
// application; tests give fakes.

#include "app/capture/CaptureError.h"
#include "app/capture/ShareableContent.h"
#include "platform/base/Expected.h"
#include "platform/geometry/Rect.h"
#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillmark {

// One display's image.
struct DisplayCaptureRequest {
  std::uint32_t displayID = 0;
  // In points from the display's top-left corner.
  Rect sourceRect;
  // The image's size in pixels.
  std::int64_t width = 0;
  std::int64_t height = 0;
  // Windows of these processes are not in the image.
  std::vector<std::int32_t> excludedProcesses;

  bool operator==(const DisplayCaptureRequest&) const = default;
};

// One window alone, independent of what covers it.
struct WindowCaptureRequest {
  std::uint32_t windowID = 0;
  // The image's size in pixels.
  std::int64_t width = 0;
  std::int64_t height = 0;

  bool operator==(const WindowCaptureRequest&) const = default;
};

// One entry of the window list that picks the frontmost window; each field is
// absent when the window system gave no usable value.
struct WindowListEntry {
  std::optional<std::int64_t> ownerPID;
  std::optional<std::int64_t> layer;
  std::optional<bool> onScreen;
  std::optional<double> alpha;
  // Global points.
  std::optional<Rect> bounds;
  std::optional<std::int64_t> number;

  bool operator==(const WindowListEntry&) const = default;
};

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;

  // Whether capturing is allowed now; never asks the user.
  virtual bool permissionCheck() = 0;
  // Asks the system for permission where it has such a request.
  virtual void permissionRequest() = 0;

  virtual Task<Expected<ShareableContent, CaptureFailure>> loadContent() = 0;
  virtual Task<Expected<QImage, CaptureFailure>> captureDisplay(DisplayCaptureRequest request,
                                                                CancellationToken cancellation) = 0;
  virtual Task<Expected<QImage, CaptureFailure>> captureWindow(WindowCaptureRequest request,
                                                               CancellationToken cancellation) = 0;

  // On-screen windows, front to back, desktop elements left out.
  virtual std::vector<WindowListEntry> windowList() = 0;
  virtual std::optional<std::int32_t> frontmostApplicationPID() = 0;
  // Seconds since 1970 at which a running process started; nothing when it does not run.
  virtual std::optional<double> launchDate(std::int32_t processID) = 0;
};

}  // namespace quillmark
