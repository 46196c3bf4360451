#pragma once

// The area-selection overlay: one window per screen over the frozen images of
// an AreaCaptureSnapshot, the drag that the views report turned into a
// rectangle in global desktop points, and the selected rectangle (whole
// points, at least 2 × 2) or nothing handed to the caller. The application
// owns one controller for the whole run. Main thread only.

#include "app/capture/AreaCaptureSnapshot.h"
#include "app/capture/CaptureError.h"
#include "platform/base/Expected.h"
#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillmark {

class SelectionWindow;
class SelectionView;

class SelectionController {
 public:
  using Completion = std::function<void(std::optional<Rect>)>;

  SelectionController();
  ~SelectionController();
  SelectionController(const SelectionController&) = delete;
  SelectionController& operator=(const SelectionController&) = delete;

  // Where the pointer is now, in global desktop points; replaceable for tests.
  std::function<Point()> mouseLocation;

  // Opens the overlay. A selection still open is finished with nothing first,
  // so every completion is called exactly once. Fails with display, opening
  // nothing and keeping nothing, when the snapshot is no longer current.
  Expected<void, CaptureFailure> begin(const AreaCaptureSnapshot& snapshot, Completion completion);
  void startDrag(Point point);
  void updateDrag(Point point);
  void endDrag(Point point);
  void cancel();
  void finish(std::optional<Rect> result);

  bool isOpen() const { return !m_windows.empty() || m_completion != nullptr; }
  const std::vector<SelectionWindow*>& windows() const { return m_windows; }
  std::vector<SelectionView*> views() const;
  std::optional<Point> anchor() const { return m_anchor; }
  const std::vector<AreaCaptureSnapshot::Display>& displays() const { return m_displays; }

 private:
  std::vector<SelectionWindow*> m_windows;
  std::vector<Rect> m_windowFrames;
  std::optional<Point> m_anchor;
  std::vector<AreaCaptureSnapshot::Display> m_displays;
  Completion m_completion;
  // What the views hold weakly.
  std::shared_ptr<SelectionController*> m_link;
};

}  // namespace quillmark
