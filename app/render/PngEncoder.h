#pragma once

// The plain PNG writer behind PNGCompression::pngData: libpng at zlib level 6,
// no metadata, the same bytes for the same pixels.

#include "app/render/RenderError.h"
#include "platform/base/Expected.h"

#include <QByteArray>

class QImage;

namespace quillmark {

// How rows are filtered before they are deflated.
enum class PngRowFilter : int {
  none = 0,      // screen content: flat areas and repeats deflate best unfiltered
  adaptive = 1,  // photographic content: libpng picks one of the five filters per row
};

namespace PngEncoder {

// Screen content repeats pixels along rows and down columns; photographs
// rarely do. A sample of rows spread over the image decides.
PngRowFilter chooseRowFilter(const QImage& image);

// Any format. Fully opaque images are written without alpha, premultiplied
// ones un-premultiplied, 16-bit and float formats at 16 bits per channel,
// grey images as grey. A null image fails with RenderError::encoding.
Expected<QByteArray, RenderError> encode(const QImage& image);
Expected<QByteArray, RenderError> encode(const QImage& image, PngRowFilter filter);

}  // namespace PngEncoder

}  // namespace quillmark
