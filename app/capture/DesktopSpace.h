#pragma once

// Between Qt's global coordinates (logical pixels, origin top-left of the
// virtual desktop, y down) and the desktop points of capture (origin at the
// bottom-left corner of the primary screen, y up). Converted once, here.

#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"

class QPointF;
class QRectF;

namespace quillmark::DesktopSpace {

// The primary screen's geometry in Qt's space that the conversions refer to.
QRectF primaryGeometry();

Point fromQt(const QPointF& point, const QRectF& primary);
Rect fromQt(const QRectF& rect, const QRectF& primary);
QRectF toQt(const Rect& rect, const QRectF& primary);

// With the current primary screen.
Point fromQt(const QPointF& point);
QRectF toQt(const Rect& rect);

}  // namespace quillmark::DesktopSpace
