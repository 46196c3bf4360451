#include "app/render/FloatingShadow.h"

#include "app/model/CaptureSnapshot.h"
#include "app/render/CompositionGeometry.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <algorithm>
#include <cmath>

namespace quillmark::CompositionRenderer {
namespace {

constexpr Color shadowTint{0.02, 0.035, 0.07, 1};

// Shadow offsets are taken in device space: the user-space vector goes
// through the linear part of the current transform.
Size deviceOffset(const AffineTransform& transform, double dx, double dy) {
  return {transform.a * dx + transform.c * dy, transform.b * dx + transform.d * dy};
}

}  // namespace

void drawFloatingShadow(const CaptureSnapshot& snapshot, GraphicsContext& context) {
  const Composition& composition = snapshot.composition;
  if (composition.presentationMode != ScreenshotPresentationMode::floating) return;
  const double amount = composition.effectiveFloatingShadow() / 100;
  const double strength = std::min(amount, 1.0);
  const double boost = std::max(amount, 1.0);
  const double padding = composition.effectivePadding();
  const Rect frame = snapshot.imageFrame();
  const double scale = std::min({padding / 32, std::min(frame.width(), frame.height()) / 400, 1.0});
  if (!(strength > 0) || padding < 0 || !(scale > 0)) return;
  const double spread = (0.35 + 0.65 * strength) * scale;
  const double radius = imageCornerRadius(snapshot, frame);
  const Size canvas = snapshot.canvasSize();

  context.saveGState();
  context.setBlendMode(BlendMode::multiply);
  context.clip(outlinePath(snapshot));
  Path outside = Path::rect(Rect(0, 0, canvas.width, canvas.height));
  outside.addRoundedRect(frame, radius, radius);
  context.clip(outside, FillRule::evenOdd);

  const AffineTransform transform = context.currentTransform();
  const double deviceScale = std::hypot(transform.a, transform.b);
  struct Layer {
    double inset;
    double dx;
    double dy;
    double blur;
    double alpha;
  };
  const Layer layers[] = {
      {0, 0, scale, (0.7 + 0.3 * strength) * 2 * scale * deviceScale,
       boost * std::pow(strength, 0.65) * 0.22},
      {2 * spread, 3 * spread, 6 * spread, 10 * spread * deviceScale,
       boost * std::pow(strength, 0.85) * 0.3},
      {6 * spread, 4 * spread, 16 * spread, 26 * spread * deviceScale, boost * strength * 0.12},
  };
  context.setFillColor(Color::black);
  for (const Layer& layer : layers) {
    context.setShadow(deviceOffset(transform, layer.dx, layer.dy), layer.blur,
                      shadowTint.withAlpha(layer.alpha));
    const Rect inset = frame.insetBy(layer.inset, layer.inset);
    if (inset.isNull()) continue;
    const double insetRadius = std::max(radius - layer.inset, 0.0);
    context.fillPath(Path::roundedRect(inset, insetRadius, insetRadius));
  }
  context.restoreGState();
}

}  // namespace quillmark::CompositionRenderer
