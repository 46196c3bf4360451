#pragma once

// Drawing a costly layer of the interactive canvas through the shared raster
// cache: the layer is rendered once into a device-pixel bitmap keyed by its
// parameters, the device transform and its sub-pixel phase, and composited
// without interpolation, so it matches direct drawing pixel for pixel.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

class GraphicsContext;
struct Rect;
enum class BlendMode : int;

namespace CompositionRenderer {

// True when the cache dealt with the layer (drew it, or found it wholly
// outside the clip); false when the caller must draw it directly: always so
// unless the thread's preview-artwork entry is true (exports never cache).
// Without `baseKey` the thread's preview-annotation key is used; without
// either the layer is not cached. `content` draws the layer in the user
// space of `context`, over `rect`.
bool drawCachedLayer(std::string_view name, BlendMode blendMode,
                     const std::optional<std::string>& baseKey, GraphicsContext& context,
                     const std::function<void(GraphicsContext&)>& content, const Rect& rect);

}  // namespace CompositionRenderer
}  // namespace quillmark
