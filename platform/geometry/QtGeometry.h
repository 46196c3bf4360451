#pragma once

// Conversions between the geometry values and Qt's, used only where Qt draws.

#include "platform/geometry/Forward.h"

class QPointF;
class QSizeF;
class QRectF;
class QTransform;

namespace quillmark {

QPointF toQt(Point point);
QSizeF toQt(Size size);
// The null rectangle becomes an empty QRectF (Qt has no null rectangle, and an
// infinite origin would poison painting); negative sizes are standardised
// because Qt treats them as invalid.
QRectF toQt(const Rect& rect);
// Same matrix layout: a = m11, b = m12, c = m21, d = m22, tx = dx, ty = dy.
QTransform toQt(const AffineTransform& transform);

Point fromQt(const QPointF& point);
Size fromQt(const QSizeF& size);
Rect fromQt(const QRectF& rect);
// Only the affine part is kept; a projective QTransform loses its perspective terms.
AffineTransform fromQt(const QTransform& transform);

}  // namespace quillmark
