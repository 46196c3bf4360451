#pragma once

// The small pictures of the arrow options: the tail icons, the head-style
// icons (ends control, head pop-up), and the curvature icons under the
// Curvature slider. The shared images are built once per process.

#include "app/chrome/ControlImage.h"
#include "app/model/ArrowHeadStyle.h"

#include <QPainterPath>

#include <utility>

class QColor;
class QPainter;
class QRectF;

namespace quillmark {

enum class ArrowOptionIcon : int { fade = 0, solid = 1 };

namespace ArrowOptionIcons {

// 32 × 14 points, template.
const ControlImage& image(ArrowOptionIcon icon);
// Draws one tail icon into `rect` (designed in 36 × 18).
void drawTailIcon(QPainter& painter, const QRectF& rect, bool solid);

// The head style's two paths (body, head) in a 24 × 16 box.
const std::pair<QPainterPath, QPainterPath>& headIconPaths(ArrowHeadStyle style);
void drawHeadIcon(QPainter& painter, ArrowHeadStyle style, const QColor& color,
                  const QRectF& rect);
// 24 × 16 points, template, described by the style's title.
const ControlImage& headIconImage(ArrowHeadStyle style);

// 34 × 17 points for the bend direction −1, 0 or +1; drawn in the secondary
// label colour of the appearance it is drawn in.
ControlImage curvatureIcon(int direction);
void drawCurvatureIcon(QPainter& painter, const QRectF& rect, int direction);

}  // namespace ArrowOptionIcons
}  // namespace quillmark
