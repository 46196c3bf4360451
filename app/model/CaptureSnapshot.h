#pragma once

#include "app/model/Annotation.h"
#include "app/model/BackgroundBorderDesign.h"
#include "app/model/Composition.h"
#include "app/model/ImageRef.h"
#include "platform/coding/Uuid.h"
#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"
#include "platform/geometry/Size.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

// What a document shows at one revision, copied out so that renders, exports
// and assistant previews never touch the live document. Nothing in it changes
// after it is made; the image is shared, never copied.
//
// The composed canvas extends the image by the content inset on every side and
// by the widescreen width on the left and right. Annotation coordinates are
// image points with the image's top-left corner at (0, 0); canvasBounds()
// gives the canvas in those coordinates. Safe to read from any thread.
struct CaptureSnapshot {
  Uuid id;
  std::int64_t revision = 0;
  ImageRef image;
  // Pixels per point of the image.
  double density = 1;
  // First drawn first.
  std::vector<Annotation> annotations;
  Composition composition;
  bool isScreenCapture = false;

  bool operator==(const CaptureSnapshot&) const = default;

  // The image's pixel size divided by the density.
  Size imageSize() const;
  Background effectiveBackground() const;
  // The composition's style for a framed image with the border enabled;
  // otherwise none.
  std::optional<ImageBorderStyle> effectiveBorderStyle() const;
  // The backdrop's frame recipe when its style is the composition's.
  std::optional<BackgroundBorderDesign> borderDesign() const;
  // The image border's width in points, whether or not a border is drawn.
  double borderWidth() const;
  // borderWidth() when a border is drawn, else 0.
  double framedBorderWidth() const;
  // Padding plus the drawn border.
  double contentInset() const;
  // Added on each of the left and right side.
  double widescreenExtraWidth() const;
  Size canvasSize() const;
  // The image's top-left corner on the canvas.
  Point imageOrigin() const;
  Rect imageFrame() const;
  // The canvas in image coordinates.
  Rect canvasBounds() const;

  // Sizes stored as percentages of the image become points for this image,
  // widths are clamped, and a text box grows to hold text that became larger.
  Annotation normalizedAnnotation(const Annotation& annotation) const;
  std::vector<Annotation> normalizedAnnotations() const;
  // The extra room, in points, that the annotation needs around its outline.
  double annotationOutset(const Annotation& annotation) const;
  // Five pixels, in points.
  double standardOutset() const;

  // "<ID>-<revision>-true": one key per document revision for render caches.
  std::string cacheKey() const;
};

}  // namespace quillmark
