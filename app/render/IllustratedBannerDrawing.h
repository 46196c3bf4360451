#pragma once

// The two printed-illustration banners: the comic burst and the retro
// letterpress backdrops, and the halftone or grain texture both print with.

#include "platform/graphics/Color.h"

namespace quillmark {

class GraphicsContext;
class Path;
struct Rect;

namespace CompositionRenderer {

struct BannerBox;

// The illustrated branch of drawBanner for comicBurst and retroLetterpress;
// `background` is the resolved background colour.
void drawIllustratedBanner(const BannerBox& banner, const Color& background,
                           GraphicsContext& context);

// The jagged starburst of the comic burst, scaled into rect.
Path starburstPath(const Rect& rect);

enum class BannerTexture : int {
  halftone = 0,
  letterpressGrain = 1,
};

// Fills a path with the tiled texture in the colour; leaves the graphics state
// as it found it.
void drawBannerTexture(const Path& path, BannerTexture texture, const Color& color, double size,
                       GraphicsContext& context);

}  // namespace CompositionRenderer
}  // namespace quillmark
