#pragma once

// The banner gallery's cards and the light its small previews are drawn under.

#include "app/model/ShadowLighting.h"
#include "app/model/TextBannerStyle.h"

namespace quillmark {

class GraphicsContext;
struct Rect;

namespace CompositionRenderer {

// The light of the tool options' and the welcome window's previews.
inline constexpr ShadowLighting defaultShadowLighting = ShadowLighting::defaultLighting;

// One style's sample text drawn as an annotation with the style's look,
// centred in the card and scaled to fit it with its proportions kept.
void drawBannerStyleSample(TextBannerStyle style, GraphicsContext& context, const Rect& card);

// A title banner's box filling the card from its top-left corner, with its
// symbol, the title "Your title" and a two-line description.
void drawTitledBannerSample(TextBannerStyle style, GraphicsContext& context, const Rect& card);

}  // namespace CompositionRenderer
}  // namespace quillmark
