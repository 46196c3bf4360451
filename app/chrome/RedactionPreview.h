#pragma once

// The 54 × 24-point thumbnails of the redaction treatments (solid, labeled,
// pattern) on the redaction tool's option buttons.

#include "app/chrome/ControlImage.h"
#include "app/model/RedactionTreatment.h"

class QPainter;
class QRectF;

namespace quillmark::RedactionPreview {

// Drawn anew each time it is shown.
ControlImage image(RedactionTreatment treatment);
// Into a 54 × 24 rect: a black rounded tile, with "REDACTED" or a hatching.
void draw(QPainter& painter, RedactionTreatment treatment, const QRectF& rect);

}  // namespace quillmark::RedactionPreview
