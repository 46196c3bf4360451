#pragma once

// What the window system offers to capture right now: its displays, its
// on-screen windows (front to back) and the applications that own them.

#include "platform/geometry/Rect.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

struct ShareableContent {
  struct Display {
    std::uint32_t displayID = 0;
    bool operator==(const Display&) const = default;
  };
  struct Application {
    std::int32_t processID = 0;
    std::string applicationName;
    bool operator==(const Application&) const = default;
  };
  struct Window {
    std::uint32_t windowID = 0;
    // Global points, origin at the top-left of the primary screen, y down.
    Rect frame;
    std::optional<std::string> title;
    bool onScreen = false;
    std::optional<std::int32_t> ownerPID;
    // Pixels per point of the window's content.
    double pointPixelScale = 1;
    bool operator==(const Window&) const = default;
  };

  std::vector<Display> displays;
  std::vector<Window> windows;
  std::vector<Application> applications;

  const Display* display(std::uint32_t displayID) const;
  const Window* window(std::uint32_t windowID) const;
  const Application* application(std::int32_t processID) const;

  bool operator==(const ShareableContent&) const = default;
};

}  // namespace quillmark
