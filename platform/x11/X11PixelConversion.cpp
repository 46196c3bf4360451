/*
 * Copies raw X pixels into a QImage and makes them opaque on the way.
 */
#include "platform/x11/X11PixelConversion.h"

#include <QImage>

#include <cstring>

namespace quillmark::x11 {

void makeOpaque(std::uint32_t* pixels, std::size_t count) {
  for (std::size_t index = 0; index < count; ++index) pixels[index] |= 0xff000000u;
}

QImage premultipliedImage(const std::uint8_t* pixels, int width, int height,
                          std::size_t bytesPerRow) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  for (int row = 0; row < height; ++row) {
    auto* target = reinterpret_cast<std::uint32_t*>(image.scanLine(row));
    // Source and image may pad their rows differently: at width 3 and bytesPerRow 16, 12 bytes are
    // copied and 4 skipped.
    std::memcpy(target, pixels + row * bytesPerRow, static_cast<std::size_t>(width) * 4);
    makeOpaque(target, static_cast<std::size_t>(width));
  }
  return image;
}

}  // namespace quillmark::x11
