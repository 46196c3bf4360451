#pragma once

// A drawing context with the semantics of a Core Graphics bitmap context,
// over QPainter on premultiplied sRGB ARGB32 pixels.
//
// Spaces: device space is the bitmap in pixels with its origin at the bottom
// left and y growing upwards; the current transform maps user space to
// device space and starts as the identity, so a renderer's own flips
// (translate by the height, scale y by -1) carry over unchanged. Images are
// drawn upright in user space (their first row at the rectangle's maxY).
//
// Drawing follows Core Graphics: clips are antialiased coverage (a device
// rectangle on whole pixels stays a fast rectangle); shadows are in device
// space, cast by each drawing (or by a transparency layer as a whole) from
// its unclipped shape and composited under it through the clip and blend
// mode; transparency layers composite with the alpha, blend mode and shadow
// in force when they began. The current path is kept in device space as it
// is built, and is not part of the saved state.

#include "platform/base/Expected.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"
#include "platform/geometry/Size.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/DrawingTypes.h"
#include "platform/graphics/Shadow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QImage;
class QPainterPath;

namespace quillmark {

struct Surface;

class Path;
struct Gradient;

enum class BitmapError : int {
  // A side below 1 or above the limit.
  invalidSize = 0,
  // More pixels than the budget allows.
  tooManyPixels = 1,
  // The memory could not be had.
  allocationFailed = 2,
};

struct BitmapLimits {
  int maximumSide = 32768;
  std::int64_t maximumPixels = 48'000'000;

  bool operator==(const BitmapLimits&) const = default;
};

class GraphicsContext {
 public:
  // A transparent bitmap of width × height pixels, or why there is none.
  // The sizes are checked in 64-bit arithmetic before anything is allocated.
  static Expected<GraphicsContext, BitmapError> create(int width, int height,
                                                       const BitmapLimits& limits = {});
  static Expected<void, BitmapError> checkSize(std::int64_t width, std::int64_t height,
                                               const BitmapLimits& limits = {});

  // Draws into `image`, converted to premultiplied ARGB32 when it is in
  // another format. A null image gives a context that draws nothing.
  explicit GraphicsContext(QImage image);
  GraphicsContext(GraphicsContext&&) noexcept;
  GraphicsContext& operator=(GraphicsContext&&) noexcept;
  ~GraphicsContext();

  int width() const;
  int height() const;
  // The bitmap as drawn so far; open transparency layers are not in it yet.
  const QImage& image() const;
  // A copy that later drawing leaves alone (shared until the context draws again).
  QImage makeImage() const;

  // Graphics state: transform, clip, colours, line style, alpha, blend
  // mode, shadow, interpolation quality and antialiasing. A restore without
  // a save (or past the start of the open transparency layer) does nothing.
  void saveGState();
  void restoreGState();

  // Each prepends to the current transform, as Core Graphics does: the new
  // operation applies to user coordinates first.
  void translateBy(double tx, double ty);
  void scaleBy(double sx, double sy);
  void rotateBy(double radians);
  void concatenate(const AffineTransform& transform);
  AffineTransform currentTransform() const;
  // Where user coordinates land in device space and back. Sizes are vectors
  // (no translation); rectangles give the bounding box of the mapped corners.
  Point convertToDeviceSpace(Point point) const;
  Size convertToDeviceSpace(Size size) const;
  Rect convertToDeviceSpace(const Rect& rect) const;
  Point convertToUserSpace(Point point) const;
  Size convertToUserSpace(Size size) const;
  Rect convertToUserSpace(const Rect& rect) const;

  void setFillColor(const Color& color);
  void setStrokeColor(const Color& color);
  Color fillColor() const;
  Color strokeColor() const;
  // Widths and dash lengths in user space at the time of stroking. A width
  // of 0 strokes one device pixel wide; a negative one strokes nothing.
  void setLineWidth(double width);
  void setLineCap(LineCap cap);
  void setLineJoin(LineJoin join);
  // The ratio of miter length to line width beyond which a join is bevelled (default 10).
  void setMiterLimit(double limit);
  // An empty list turns dashing off.
  void setLineDash(double phase, std::span<const double> lengths);
  double lineWidth() const;
  LineCap lineCap() const;
  LineJoin lineJoin() const;
  double miterLimit() const;
  double lineDashPhase() const;
  std::vector<double> lineDashLengths() const;

  // Multiplies everything drawn, clamped to 0...1.
  void setAlpha(double alpha);
  double alpha() const;
  void setBlendMode(BlendMode mode);
  BlendMode blendMode() const;
  // A shadow with Core Graphics' default colour, black at alpha 1/3.
  void setShadow(Size offset, double blur);
  // No colour (or a colour of alpha 0) turns shadows off.
  void setShadow(Size offset, double blur, std::optional<Color> color);
  void clearShadow();
  std::optional<Shadow> shadow() const;
  // How far, in pixels, a shadow of `blur` reaches beyond the bounds of the
  // shape that casts it, once moved by its offset: nothing of it lies
  // farther out.
  static double shadowReach(double blur);
  void setInterpolationQuality(InterpolationQuality quality);
  InterpolationQuality interpolationQuality() const;
  void setShouldAntialias(bool antialias);
  bool shouldAntialias() const;

  // The current path, built in user space and kept in device space.
  void beginPath();
  void moveTo(Point point);
  void addLineTo(Point point);
  void addQuadCurveTo(Point control, Point end);
  void addCurveTo(Point control1, Point control2, Point end);
  void addArc(Point center, double radius, double startAngle, double endAngle,
              ArcDirection direction);
  void addArc(Point tangent1End, Point tangent2End, double radius);
  void addRect(const Rect& rect);
  void addEllipse(const Rect& rect);
  void addPath(const Path& path);
  void closePath();
  bool isPathEmpty() const;
  // In user space; null when the path is empty.
  Rect pathBoundingBox() const;
  std::optional<Point> currentPointOfPath() const;
  // The current path in user space.
  Path path() const;
  // Each of these consumes the current path.
  void fillPath(FillRule rule = FillRule::winding);
  void strokePath();
  void drawPath(PathDrawingMode mode);
  void clip(FillRule rule = FillRule::winding);
  // Replaces the current path by the outline a stroke with the current line
  // style would paint.
  void replacePathWithStrokedPath();

  // Direct drawing of user-space geometry; the current path is left alone.
  void fillPath(const Path& path, FillRule rule = FillRule::winding);
  void strokePath(const Path& path);
  void clip(const Path& path, FillRule rule = FillRule::winding);
  // Qt paths in user space, as text frames give their glyph outlines (y up,
  // so glyphs stand upright in y-up user space).
  void fillPath(const QPainterPath& path, FillRule rule = FillRule::winding);
  void strokePath(const QPainterPath& path);
  void fill(const Rect& rect);
  void fill(std::span<const Rect> rects);
  void stroke(const Rect& rect);
  void fillEllipse(const Rect& rect);
  void strokeEllipse(const Rect& rect);
  // Pairs of points, each pair one segment.
  void strokeLineSegments(std::span<const Point> points);
  // Makes the rectangle transparent, whatever the blend mode, alpha and shadow.
  void clear(const Rect& rect);

  void clipToRect(const Rect& rect);
  void clipToRects(std::span<const Rect> rects);
  // Intersects the clip with the coverage of `mask` drawn upright into
  // `rect`: an image with an alpha channel gives its alpha, one without gives
  // its grey level (white paints, black does not). Outside `rect` nothing paints.
  void clipToMask(const Rect& rect, const QImage& mask);
  // The clip's bounds in user space; null when nothing can be drawn.
  Rect clipBoundingBox() const;

  // Drawing until the matching end goes into a fresh transparent layer over
  // the clip (and over `rect` in user space, when given); alpha, blend mode
  // and shadow start afresh inside it. Beginning saves the graphics state and
  // ending restores it.
  void beginTransparencyLayer();
  void beginTransparencyLayer(const Rect& rect);
  void endTransparencyLayer();

  // A layer drawn ahead: what `content` draws between
  // beginTransparencyLayer(rect) and endTransparencyLayer(), kept rather
  // than composited. drawLayer puts it in, as often as wanted, each time as
  // ending the layer then would have (in the state then, its shadow cast).
  // It belongs to the pixels of this context and those standing as it does.
  struct DrawnLayer {
    std::shared_ptr<const Surface> pixels;
  };
  DrawnLayer drawLayerAhead(const Rect& rect, const std::function<void(GraphicsContext&)>& content);
  void drawLayer(const DrawnLayer& layer);

  // `count` layers over `rect`, each as if drawn in turn between
  // beginTransparencyLayer(rect) and endTransparencyLayer(), `setUp` (when
  // given) first setting how it goes in: its alpha, blend mode, shadow.
  // `content` draws layer `index` into the context it is handed, which
  // stands as this one does inside such a layer. The layers may be drawn
  // at the same time on several cores, each in a context of its own, so
  // `content` must leave alone anything another layer's drawing uses.
  using LayerDrawing = std::function<void(int index, GraphicsContext& context)>;
  void drawLayers(int count, const Rect& rect, const LayerDrawing& content,
                  const LayerDrawing& setUp = {});

  // Drawings `draw(index)` for each of `areas` in turn, each touching
  // nothing beyond its area (user space; a null area for one that may touch
  // anything). Those apart from every earlier one not yet drawn may be drawn
  // at the same time on several cores, each in a context of its own over
  // this one's pixels and clipped to its area, so `draw` must leave alone
  // anything another drawing uses.
  void drawApart(std::span<const Rect> areas, const LayerDrawing& draw);

  // Gradients paint the whole clip, limited by what the extension leaves out.
  void drawLinearGradient(const Gradient& gradient, Point start, Point end,
                          GradientExtension extension);
  void drawRadialGradient(const Gradient& gradient, Point startCenter, double startRadius,
                          Point endCenter, double endRadius, GradientExtension extension);

  // The image scaled into `rect`, upright in user space.
  void drawImage(const Rect& rect, const QImage& image);
  // The image repeated over the whole clip, one copy in `tile` and the others beside it.
  void drawTiledImage(const Rect& tile, const QImage& image);

 private:
  struct Impl;
  explicit GraphicsContext(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace quillmark
