#include "app/render/CompositionGeometry.h"

#include "app/model/CaptureSnapshot.h"
#include "platform/graphics/Path.h"

#include <algorithm>

namespace quillmark::CompositionRenderer {

double imageCornerRadius(const CaptureSnapshot& snapshot, const Rect& rect) {
  const Composition& composition = snapshot.composition;
  const bool framed = composition.presentationMode == ScreenshotPresentationMode::framed;
  if (framed && !snapshot.effectiveBorderStyle()) return 0;
  const double divisor = framed && !composition.innerCornerRadius ? 8 : 2;
  return std::min(
      {rect.height() / divisor, rect.width() / divisor, composition.effectiveInnerCornerRadius()});
}

Path outlinePath(const CaptureSnapshot& snapshot) {
  if (snapshot.effectiveBackground() == Background::transparent) {
    const Rect frame = snapshot.imageFrame();
    const double frameWidth = snapshot.framedBorderWidth();
    const double corner = imageCornerRadius(snapshot, frame);
    const double radius = corner > 0 ? corner + frameWidth : 0;
    return Path::roundedRect(frame.insetBy(-frameWidth, -frameWidth), radius, radius);
  }
  const Size canvas = snapshot.canvasSize();
  const double radius =
      std::min({canvas.height / 2, canvas.width / 2, snapshot.composition.effectiveCornerRadius()});
  return Path::roundedRect(Rect(0, 0, canvas.width, canvas.height), radius, radius);
}

Path imagePath(const CaptureSnapshot& snapshot, const std::optional<Rect>& rect) {
  const Rect area = rect.value_or(snapshot.imageFrame());
  const double radius = imageCornerRadius(snapshot, area);
  return Path::roundedRect(area, radius, radius);
}

}  // namespace quillmark::CompositionRenderer
