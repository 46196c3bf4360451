#pragma once

// The light of a spotlight annotation and the dimming of the image outside
// lit spotlights. The light images are made once per colour and strength and
// kept in process-wide caches that are safe on any thread.

#include <QImage>

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace quillmark {

class GraphicsContext;
struct Annotation;
struct CaptureSnapshot;

namespace CompositionRenderer {

// The procedural images a spotlight's light is painted from.
struct SpotlightLight {
  std::string key;
  // 256 × 256 body of the light.
  QImage tint;
  // 512 × 512 halo around the disc; absent when the glow is 0.
  std::optional<QImage> bloom;
  // 256 × 256 highlight inside the disc.
  QImage wash;
};

// The light of `spotlight`, from the cache or made now; none when it cannot be made.
std::shared_ptr<const SpotlightLight> spotlightLight(const Annotation& spotlight);

// The 256 × 256 square of `image` at (x, y) (rows from the top), copied at
// `alpha`; none when the square does not lie inside the image.
std::optional<QImage> croppedLightImage(const QImage& image, int x, int y, double alpha);

// The tinted disc, its glow and its two rims, in image points on a flipped context.
void drawSpotlight(const Annotation& spotlight, GraphicsContext& context);

// `context` has its origin at the image's top-left corner (image points).
void drawSpotlightDimming(std::span<const Annotation> spotlights, const CaptureSnapshot& snapshot,
                          GraphicsContext& context);

// How many lights and appearances the caches hold; for tests.
struct SpotlightCacheCounts {
  int lights = 0;
  int appearances = 0;
  int lightBuilds = 0;
  int appearanceBuilds = 0;
};
SpotlightCacheCounts spotlightCacheCounts();

}  // namespace CompositionRenderer
}  // namespace quillmark
