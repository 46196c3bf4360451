#pragma once

// Every display frozen as an image before the area selection opens; it knows
// whether the display arrangement is still the one it was taken on and cuts
// the selected rectangle out of its images. Rectangles are in global desktop
// points (origin bottom-left of the primary screen, y up); a display's image
// has its origin at the display's top-left corner, in pixels.

#include "app/capture/CaptureError.h"
#include "platform/base/Expected.h"
#include "platform/geometry/Rect.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace quillmark {

class ScreenList;

// An image and the pixels per point at which it was made.
struct CapturedImage {
  QImage image;
  double scale = 1;
};

struct AreaCaptureSnapshot {
  struct Display {
    std::uint32_t id = 0;
    Rect frame;
    // Pixels per point.
    double density = 1;

    bool operator==(const Display&) const = default;

    // The screens now, in the screen list's order; a screen without a
    // display identifier is left out.
    static std::vector<Display> current();
    static std::vector<Display> current(const ScreenList& screens);
  };

  struct Frame {
    Display display;
    // The whole display, ceil(width × density) × ceil(height × density) pixels.
    QImage image;
  };

  std::vector<Frame> frames;

  // The frames' displays, in order, equal the current ones.
  bool isCurrent() const;
  bool isCurrent(const ScreenList& screens) const;

  // One image of `rect`, at the largest density among the displays it
  // touches; what lies on no display stays transparent. Failures: empty (null,
  // infinite, under 2 points either way), display (touches no display, or a
  // cut yields nothing), allocation (too large).
  Expected<CapturedImage, CaptureFailure> crop(const Rect& rect) const;
};

// An image cut from one display and the part of the desktop it shows.
struct CapturedPiece {
  QImage image;
  Rect piece;
};

// The pieces drawn once each where they lie in `rect`, at `scale` pixels per
// point, into a new bitmap of width × height pixels (y up, as the desktop);
// a piece of a lower density is stretched. Fails with allocation.
Expected<QImage, CaptureFailure> composePieces(const std::vector<CapturedPiece>& pieces,
                                               std::int64_t width, std::int64_t height,
                                               const Rect& rect, double scale);

// Whether two rectangles share area: a display that only touches a rectangle
// along an edge adds nothing to it.
bool sharesArea(const Rect& a, const Rect& b);

}  // namespace quillmark
