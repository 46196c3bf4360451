#pragma once

// Capture on the X server the application is connected to: monitors from
// RandR, grabs of the root window (MIT-SHM), window contents through
// Composite, windows from the window manager's EWMH lists. X has no
// screen-recording permission: capture is allowed when the display answers
// and a grab works. The user default simulatedDenialKey makes every check and
// read fail as a refused permission would, so the permission guide stays
// reachable.

#include "app/capture/CaptureBackend.h"

#include <memory>
#include <string_view>

namespace quillmark {

class X11CaptureBackend final : public CaptureBackend {
 public:
  static constexpr std::string_view simulatedDenialKey = "simulateScreenCaptureDenied";

  X11CaptureBackend();
  ~X11CaptureBackend() override;

  bool permissionCheck() override;
  void permissionRequest() override;
  Task<Expected<ShareableContent, CaptureFailure>> loadContent() override;
  Task<Expected<QImage, CaptureFailure>> captureDisplay(DisplayCaptureRequest request,
                                                        CancellationToken cancellation) override;
  Task<Expected<QImage, CaptureFailure>> captureWindow(WindowCaptureRequest request,
                                                       CancellationToken cancellation) override;
  std::vector<WindowListEntry> windowList() override;
  std::optional<std::int32_t> frontmostApplicationPID() override;
  std::optional<double> launchDate(std::int32_t processID) override;

 private:
  class Implementation;
  std::unique_ptr<Implementation> m_implementation;
};

}  // namespace quillmark
