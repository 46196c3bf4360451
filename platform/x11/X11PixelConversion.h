#pragma once

// X's 32-bit ZPixmap of a depth-24 visual stores each pixel as B, G, R and an
// undefined pad byte; as little-endian words that is 0x??RRGGBB, so opaque
// premultiplied ARGB32 is the word with its top byte set.

#include <cstddef>
#include <cstdint>

class QImage;

namespace quillmark::x11 {

// Sets the pad byte of `count` pixels to opaque, in place.
void makeOpaque(std::uint32_t* pixels, std::size_t count);

// A copy of `height` rows of `width` BGRX pixels as premultiplied ARGB32;
// null when the memory cannot be had.
QImage premultipliedImage(const std::uint8_t* pixels, int width, int height,
                          std::size_t bytesPerRow);

}  // namespace quillmark::x11
