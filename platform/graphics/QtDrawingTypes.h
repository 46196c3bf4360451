#pragma once

// Qt's pen styles for our caps and joins, shared by path stroking and the
// drawing context so both stroke alike.

#include "platform/graphics/DrawingTypes.h"

#include <Qt>

namespace quillmark {

Qt::PenCapStyle qtCap(LineCap cap);
// Miter joins map to Qt's SVG miter join, which bevels past the limit as
// Core Graphics does.
Qt::PenJoinStyle qtJoin(LineJoin join);

}  // namespace quillmark
