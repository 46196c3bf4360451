#include "app/render/IllustratedBannerDrawing.h"

#include "app/render/BannerDrawing.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

namespace quillmark::CompositionRenderer {

void drawIllustratedBanner(const BannerBox&, const Color&, GraphicsContext&) {}

Path starburstPath(const Rect& rect) { return Path::rect(rect); }

void drawBannerTexture(const Path&, BannerTexture, const Color&, double, GraphicsContext&) {}

}  // namespace quillmark::CompositionRenderer
