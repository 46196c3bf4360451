#include "app/render/BannerDrawing.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

namespace quillmark::CompositionRenderer {

void drawBanner(const BannerBox&, GraphicsContext&) {}

Path bannerBoxPath(TextBannerStyle, const Rect& rect, double) { return Path::rect(rect); }

Path markerStrokesPath(std::span<const Rect>, double) { return Path(); }

}  // namespace quillmark::CompositionRenderer
