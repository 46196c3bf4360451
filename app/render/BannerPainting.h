#pragma once

// What the banner drawing files share: the values drawBanner derives once per
// call and the few paint steps every family of looks repeats.

#include "app/model/Ink.h"
#include "app/render/BannerDrawing.h"
#include "platform/geometry/Rect.h"
#include "platform/graphics/Path.h"

#include <optional>

namespace quillmark {

class GraphicsContext;
struct Gradient;

namespace CompositionRenderer {

struct BannerPaint {
  const BannerBox& banner;
  GraphicsContext& context;
  // The box outline of the style.
  Path outline;
  Rect rect;
  // The text size every proportional measure is a multiple of.
  double size = 0;
  // The base line width, never below 0.75.
  double baseLineWidth = 0.75;
  Ink background;
  bool customBackground = false;
  // Present only when the style lets the user colour its border.
  std::optional<Ink> customBorder;
  // The custom border, else the style's default title colour.
  Ink accent;
  // How many device pixels one user unit spans, at least 0.001.
  double deviceScale = 1;

  // A computed stroke width that is not positive falls back to the base width.
  double strokeWidth(double width) const;
};

void fillBannerPath(GraphicsContext& context, const Path& path, const Ink& ink);
void strokeBannerPath(GraphicsContext& context, const Path& path, const Ink& ink, double width);
// The gradient over `clip` (winding rule), from the top left to the bottom
// right of `rect`, extended both ways. The graphics state is restored.
void drawDiagonalGradient(GraphicsContext& context, const Path& clip, const Gradient& gradient,
                          const Rect& rect);

// gradientBorder, gradientFill, holographic, neon and glass: the layers that
// replace or follow the flat fill of the standard sequence.
void paintBannerEffect(const BannerPaint& paint);

void paintTitleCard(const BannerPaint& paint);
void paintLockCard(const BannerPaint& paint);
void paintMarkerNote(const BannerPaint& paint);

}  // namespace CompositionRenderer
}  // namespace quillmark
