#pragma once

// Saved and exported rasters, made from the PNG of a full-resolution render:
// PNG or JPEG, scaled down, optionally padded with white, with the source's
// metadata kept or removed. The input comes back untouched whenever nothing
// would change. The size rules stand alone so the save dialog can show the
// output size before anything is encoded.

#include "app/render/RenderError.h"
#include "platform/base/Expected.h"
#include "platform/geometry/Size.h"

#include <QByteArray>

class QImage;

namespace quillmark {

enum class RasterExportFormat : int {
  png = 0,
  jpeg = 1,
};

enum class RasterMetadata : int {
  keep = 0,
  remove = 1,
};

struct RasterExportSizing {
  // Output pixels per rendered pixel.
  double scale = 1;
  // A white margin around the image.
  bool padding = false;

  bool operator==(const RasterExportSizing&) const = default;

  // 0.1...1; 1 when not finite. Exports never enlarge.
  static double clampedScale(double scale);
  // 0 without padding; else max(round(0.04 × the shorter side), 1), halves away from zero.
  static int paddingPixels(int width, int height, bool padding);
  // Each side max(round(clamped scale × (side + 2 × padding)), 1).
  static Size outputSize(int width, int height, bool padding, double scale);
  Size outputSize(int width, int height) const { return outputSize(width, height, padding, scale); }
};

// JPEG quality: 0.9 when not finite, else clamped to 0.1...1.
double clampedJpegQuality(double quality);

// Failures: encoding for data that is no readable image or an output that
// cannot be written; allocation for a source or output beyond the raster
// budget.
Expected<QByteArray, RenderError> encodeRaster(const QByteArray& png, RasterExportFormat format,
                                               const RasterExportSizing& sizing,
                                               RasterMetadata metadata, double quality);

// The same for pixels already decoded, with no metadata to keep: the size
// estimate's encode, without a PNG to carry them. Same failures.
Expected<QByteArray, RenderError> encodeRasterImage(const QImage& image, RasterExportFormat format,
                                                    const RasterExportSizing& sizing,
                                                    double quality);

}  // namespace quillmark
