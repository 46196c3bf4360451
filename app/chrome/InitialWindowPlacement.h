#pragma once

// Where a new window opens, and keeping a window inside a screen's visible
// area. Frames are in desktop points with the origin at the bottom left of
// the primary screen and y growing upwards; toDesktop and fromDesktop
// convert from and to Qt's top-left global coordinates
// (y_bl = primaryHeight − (y + h)).

#include <QMargins>
#include <QRect>
#include <QRectF>
#include <QSizeF>

class QScreen;

namespace quillmark::InitialWindowPlacement {

// Set (true) on a window that keeps its own frame inside its screen's work
// area; the application's fitting of its other windows leaves it alone.
inline constexpr char fitsOwnFrameProperty[] = "fitsOwnFrame";

// The primary screen's height in pixels; 0 without a screen.
double primaryHeight();
// The screen under the pointer, else the primary screen (none without one).
QScreen* preferredScreen();
// A screen's visible frame in desktop points.
QRectF visibleFrame(const QScreen& screen);

// A frame of the wanted size inside the visible frame: centred vertically,
// and horizontally on the middle or, with `trailing`, five sixths across;
// pushed back inside the right edge, then the left.
QRectF frame(bool trailing, QSizeF wanted, const QRectF& visible);
// The frame moved and resized into the visible frame, keeping its top edge
// where it can; the visible frame wins over the minimum size.
QRectF constrain(const QRectF& frame, QSizeF minimum, const QRectF& visible);

// The client rectangle (Qt's top-left global coordinates) whose frame, the
// client grown by the window manager's decorations, lies inside the work
// area: moved in, keeping its top and left edges where it can, and shrunk
// where it is larger. A side that can be resized shrinks below its minimum
// when the work area asks it to; a side of fixed size keeps it, its frame's
// top or left edge kept on the screen.
QRect fitClient(const QRect& client, const QMargins& decorations, const QRect& workArea,
                QSize minimum, QSize maximum);

QRectF toDesktop(const QRectF& topLeftRect, double primaryHeight);
QRectF fromDesktop(const QRectF& desktopRect, double primaryHeight);

}  // namespace quillmark::InitialWindowPlacement
