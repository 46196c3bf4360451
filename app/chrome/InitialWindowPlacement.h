#pragma once

// Where a new window opens, and keeping a window inside a screen's visible
// area. Frames are in desktop points with the origin at the bottom left of
// the primary screen and y growing upwards; toDesktop and fromDesktop
// convert from and to Qt's top-left global coordinates
// (y_bl = primaryHeight − (y + h)).

#include <QRectF>
#include <QSizeF>

class QScreen;

namespace quillmark::InitialWindowPlacement {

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

QRectF toDesktop(const QRectF& topLeftRect, double primaryHeight);
QRectF fromDesktop(const QRectF& desktopRect, double primaryHeight);

}  // namespace quillmark::InitialWindowPlacement
