#pragma once

// PNG bytes of images: the plain encoding, and a smaller one for copies and
// the export cache, made by re-deflating all image data into one IDAT chunk.

#include "app/render/RenderError.h"
#include "platform/base/Expected.h"
#include "platform/tasks/CancellationToken.h"

#include <QByteArray>

class QImage;

namespace quillmark::PNGCompression {

// Larger encodings are not worth the time a re-deflate takes.
inline constexpr qsizetype maximumRecompressedSize = 1048576;

// The platform encoder's PNG of `image` (PngEncoder::encode): deterministic,
// no metadata.
Expected<QByteArray, RenderError> pngData(const QImage& image);

// pngData, re-deflated by recompressPNG when it is at most
// maximumRecompressedSize bytes. Throws CancellationError when `cancellation`
// is cancelled.
Expected<QByteArray, RenderError> compressedPNGData(const QImage& image,
                                                    const CancellationToken& cancellation = {});

// `data` with its IDAT chunks replaced by one chunk holding the image data
// deflated again at zlib level 5, when that is strictly smaller; otherwise
// `data` itself, also for anything that is not a well-formed PNG. Throws
// CancellationError when `cancellation` is cancelled.
QByteArray recompressPNG(const QByteArray& data, const CancellationToken& cancellation = {});

}  // namespace quillmark::PNGCompression
