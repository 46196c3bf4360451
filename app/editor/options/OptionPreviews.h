#pragma once

// Previews on option controls are drawn by the renderer into a bitmap at the
// painter's pixel density, then shown in the control's image rectangle.

#include <QRectF>
#include <QSizeF>

#include <functional>

class QPainter;

namespace quillmark {

class GraphicsContext;

// Runs `draw` on a bitmap whose user space is `design` points with y
// growing downwards, and draws the bitmap into `target`. False when no
// bitmap could be made.
bool drawRenderedPreview(QPainter& painter, const QRectF& target, QSizeF design,
                         const std::function<void(GraphicsContext&)>& draw);

}  // namespace quillmark
