#pragma once

#include <cstdint>
#include <variant>

namespace quillmark {

// What the user asked to capture.
struct CaptureMode {
  // That window (the window system's identifier).
  struct ActiveWindow {
    std::uint32_t windowID = 0;
    bool operator==(const ActiveWindow&) const = default;
  };
  // A rectangle the user selects.
  struct Area {
    bool operator==(const Area&) const = default;
  };
  // The screen under the mouse.
  struct FullScreen {
    bool operator==(const FullScreen&) const = default;
  };

  std::variant<ActiveWindow, Area, FullScreen> value;

  static CaptureMode activeWindow(std::uint32_t windowID) { return {ActiveWindow{windowID}}; }
  static CaptureMode area() { return {Area{}}; }
  static CaptureMode fullScreen() { return {FullScreen{}}; }

  bool operator==(const CaptureMode&) const = default;
};

}  // namespace quillmark
