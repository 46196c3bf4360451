#pragma once

// The two printed-illustration banners: the comic burst and the retro
// letterpress backdrops, and the halftone or grain texture both print with.

#include "platform/graphics/Color.h"

#include <optional>
#include <string>

namespace quillmark {

class GraphicsContext;
class Path;
struct Rect;

namespace CompositionRenderer {

struct BannerBox;

// The illustrated branch of drawBanner for comicBurst and retroLetterpress;
// `background` is the resolved background colour. Any other style draws
// nothing. Leaves the graphics state as it found it.
void drawIllustratedBanner(const BannerBox& banner, const Color& background,
                           GraphicsContext& context);

// The jagged starburst of the comic burst, stretched into rect (y down).
Path starburstPath(const Rect& rect);
// The three teardrop action marks around the burst, in the same mapping.
Path actionMarksPath(const Rect& rect);

enum class BannerTexture : int {
  halftone = 0,
  letterpressGrain = 1,
};

// The patterns of one 128 × 128 tile, built once per process. Shapes cut by a
// tile edge are repeated beyond it, so they continue across tiles.
const Path& halftoneDotsPath();
// Already the stroke outline of the grain, to be filled.
const Path& letterpressGrainPath();

// Fills a path with the tiled texture in the colour; one tile covers 1.28 ×
// size (halftone) or 0.32 × size (grain). Leaves the graphics state as it
// found it.
void drawBannerTexture(const Path& path, BannerTexture texture, const Color& color, double size,
                       GraphicsContext& context);

// Pixels a side of the tile drawn at a device scale (pixels per user unit
// after the texture's own scale): 64 × ceil(4 × scale), held to 64...1024.
// None for a scale that is not finite.
std::optional<int> bannerTextureTileSize(double deviceScale);
// The key of a tile in RasterImageCache::bannerTextures().
std::string bannerTextureKey(BannerTexture texture, int tileSize, const Color& color);

}  // namespace CompositionRenderer
}  // namespace quillmark
