#pragma once

// The painting of the composition's backdrop designs: a plain gradient of the
// design's colour stops, a bundle image scaled to fill, soft glows with rays,
// rings, ribbons and bands, or an angled gradient with washes, veils,
// curtains or a streak over a faint grain. Pure functions of their
// arguments, safe on any thread.

#include "platform/geometry/Rect.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

namespace quillmark {

class GraphicsContext;
struct CaptureSnapshot;
enum class Background : int;

namespace CompositionRenderer {

// The ten designs' images of one folder ("Midnight.png", "Orbit.png", …),
// each loaded on first use, once, and kept; a missing or undecodable one
// stays absent. Safe to use from several threads.
class BackdropImageSet {
 public:
  explicit BackdropImageSet(QString folder);
  // Renditions that fit in `largest`, for pictures drawn small: the build's
  // own from the folder's Tiles subfolder, or else the full images decoded
  // at that size.
  BackdropImageSet(QString folder, QSize largest);
  ~BackdropImageSet();
  BackdropImageSet(const BackdropImageSet&) = delete;
  BackdropImageSet& operator=(const BackdropImageSet&) = delete;

  // The bundle's images, for the whole run.
  static BackdropImageSet& bundle();
  // The bundle's renditions at tileRenditionSize, for gallery tiles.
  static BackdropImageSet& bundleTiles();

  // The design's image, cut as the design asks; none for the designs
  // without one or when it could not be loaded.
  const QImage* image(Background background);
  const QString& folder() const { return m_folder; }
  // What the images fit in, for a set of renditions.
  const std::optional<QSize>& largest() const { return m_largest; }

 private:
  struct Slot {
    std::once_flag once;
    std::optional<QImage> image;
  };
  using Slots = std::array<Slot, 26>;

  QString m_folder;
  std::optional<QSize> m_largest;
  std::unique_ptr<Slots> m_slots;
};

// The size the build renders each backdrop image down to for the gallery
// tiles (Tiles/<name>.png beside the images): a fifteenth of the artworks'
// edge, more than a tile (about 60 × 32 points) needs at three pixels a point.
inline constexpr QSize tileRenditionSize{256, 160};

// Paints `background` into `rect`, in the local frame of a flipped context
// (origin at the rectangle's top left, y downwards), with the bundle's
// images, or with their renditions where it is drawn no larger than those.
// Leaves the graphics state as it found it.
void drawBackdrop(Background background, GraphicsContext& context, const Rect& rect);
// The same with the images of `images`.
void drawBackdrop(Background background, GraphicsContext& context, const Rect& rect,
                  BackdropImageSet& images);
// The same with those of `images`, or of `renditions` where it is drawn no
// larger than their size.
void drawBackdrop(Background background, GraphicsContext& context, const Rect& rect,
                  BackdropImageSet& images, BackdropImageSet& renditions);

// The snapshot's backdrop painted into `rect`, clipped to the snapshot's
// outline path.
void fillOutlineWithBackdrop(GraphicsContext& context, const CaptureSnapshot& snapshot,
                             const Rect& rect);

// The design's bundle image ("Midnight", "Orbit", …), loaded once; none for
// the designs without one or when it is missing or undecodable.
const QImage* backdropImage(Background background);

// The image `name`.png of `folder` (the bundle's when not given), cut to
// `crop` (a rectangle of the image's unit square) when given; none when it is
// missing, over the source budget or undecodable. A crop that cannot be cut
// leaves the image whole.
std::optional<QImage> loadBackdropImage(const QString& folder, const QString& name,
                                        const std::optional<Rect>& crop);
// The same decoded to fit in `largest` (a smaller image is taken as it is),
// its aspect ratio kept.
std::optional<QImage> loadBackdropImage(const QString& folder, const QString& name,
                                        const std::optional<Rect>& crop, QSize largest);
std::optional<QImage> loadBackdropImage(const QString& name, const std::optional<Rect>& crop);
// `image` drawn once, upright in the flipped context, scaled to cover the
// rectangle (0, 0, width, height) with its aspect ratio kept and the overflow
// cut evenly from both sides (the caller clips).
void drawCoveringImage(GraphicsContext& context, const QImage& image, double width, double height);

// Where the bundle images are looked for: the application's Resources folder.
QString backdropImageFolder();
// Another folder for the bundle's images (tools that draw outside the
// bundle). Set it before the first backdrop is drawn: the bundle's set is
// made once.
void setBackdropImageFolder(const QString& folder);

// The procedural painters. The context must already be clipped to the
// rectangle and translated to its origin; nothing is drawn for a side ≤ 0.
void drawGlowBackdrop(Background background, GraphicsContext& context, double width, double height);
void drawAngledBackdrop(Background background, GraphicsContext& context, double width,
                        double height);

// The two 64 × 64 grain textures, made once.
const QImage& fineGrainTile();
const QImage& streakGrainTile();

}  // namespace CompositionRenderer
}  // namespace quillmark
