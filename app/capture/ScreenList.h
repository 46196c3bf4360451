#pragma once

// The screens as the application sees them: frames in global desktop points
// (origin at the bottom-left corner of the primary screen, y up). One list is
// current for the process, chosen at start-up; tests install fixed ones.

#include "platform/geometry/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

struct ScreenDescription {
  // The display identifier; absent for a screen the window system cannot name.
  std::optional<std::uint32_t> number;
  Rect frame;
  // The part of the frame that panels and docks leave free.
  Rect visibleFrame;
  // Pixels per point.
  double density = 1;

  bool operator==(const ScreenDescription&) const = default;
};

class ScreenList {
 public:
  virtual ~ScreenList() = default;
  // The primary screen first.
  virtual std::vector<ScreenDescription> screens() const = 0;

  static const ScreenList& current();
  // Null restores the window system's list.
  static void install(std::shared_ptr<const ScreenList> list);
};

// A list that says what it was given.
class FixedScreenList final : public ScreenList {
 public:
  explicit FixedScreenList(std::vector<ScreenDescription> screens)
      : m_screens(std::move(screens)) {}
  std::vector<ScreenDescription> screens() const override { return m_screens; }
  void setScreens(std::vector<ScreenDescription> screens) { m_screens = std::move(screens); }

 private:
  std::vector<ScreenDescription> m_screens;
};

// The X server's monitors (RandR), with each monitor's density from a
// provider: by default the pixel ratio Qt gives the screen of that name.
class X11ScreenList final : public ScreenList {
 public:
  using DensityProvider = std::function<double(const std::string& monitorName)>;

  X11ScreenList();
  explicit X11ScreenList(DensityProvider densityProvider);
  std::vector<ScreenDescription> screens() const override;

 private:
  DensityProvider m_densityProvider;
};

}  // namespace quillmark
