#include "app/render/ImageBorderDrawing.h"

#include "app/model/BackgroundBorderDesign.h"

namespace quillmark::CompositionRenderer {

// The frame styles are added separately; until then no frame is painted
// (the frame's room is still left around the image).
void drawImageBorder(ImageBorderStyle, GraphicsContext&,
                     const std::optional<BackgroundBorderDesign>&, const Rect&, double, double) {}

}  // namespace quillmark::CompositionRenderer
