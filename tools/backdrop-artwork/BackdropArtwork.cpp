// Paints the ten backdrop images that ship in the bundle, and the reference
// sheets to judge them by. Run by hand, never by the build:
//
//   backdrop-artwork paint <folder> [scale]        the ten PNGs, 3840 × 2400 × scale
//   backdrop-artwork sheet <images> <file.png>     all 26 designs, small
//   backdrop-artwork framed <images> <screenshot> <folder>
//                                                   each image design framing a screenshot
//
// Each picture is a few soft glows over a gradient of its design's colour
// stops, with ribbons and strands of light painted on a quarter-size layer,
// blurred and laid over it, and a sprinkle of fine specks. Full-field grain
// is left out: the noise would not deflate, and each file must stay small.

#include "app/model/Background.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/Composition.h"
#include "app/model/Enumeration.h"
#include "app/model/ImageRef.h"
#include "app/render/BackdropDrawing.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/PNGCompression.h"
#include "app/render/PngEncoder.h"
#include "platform/graphics/Filters.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmark {
namespace {

using CompositionRenderer::BackdropImageSet;

// Turns a command into image files. Painting walks a table of named painter functions, gives each
// a fresh canvas, then smooths, encodes, recompresses and writes the result. A painter lays a
// gradient and glows on the canvas, draws ribbons on smaller layers that are blurred and merged
// back, and mostly ends with strands, specks and a darkened rim; the order matters because each
// step blends with what lies beneath. Positions are fractions of the picture, while blurs and line
// widths are pixels of its full size. The two sheet commands paint nothing themselves: they load
// finished images through the renderer.
constexpr double fullWidth = 3840;
constexpr double fullHeight = 2400;

// Takes 0xRRGGBB and maps each byte to 0–1: 0x182844 gives 24/255, 40/255 and 68/255. Alpha is a
// separate argument, and bits above the lowest 24 are ignored.
Color hex(std::uint32_t rgb, double alpha = 1) {
  return {double((rgb >> 16) & 0xff) / 255.0, double((rgb >> 8) & 0xff) / 255.0,
          double(rgb & 0xff) / 255.0, alpha};
}

// For stops at chosen positions; `even` is the shorthand when only the colours matter.
Gradient stops(std::initializer_list<GradientStop> list) {
  return Gradient{std::vector<GradientStop>(list)};
}

Gradient even(std::initializer_list<Color> colors) {
  const std::vector<Color> list(colors);
  return Gradient::evenlySpaced(list);
}

// A cubic Bézier point: t = 0 gives p0 and t = 1 gives p3, while p1 and p2 only pull the curve. At
// t = 0.5 the weights are 1/8, 3/8, 3/8, 1/8, so heights 0.85, 0.45, 0.95, 0.25 give 0.6625.
Point cubic(Point p0, Point p1, Point p2, Point p3, double t) {
  const double u = 1 - t;
  return {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
          u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
}

// A curve through the picture, in its unit square.
struct Spine {
  // The painters below start at x = -0.1 and end at 1.1, so the tapered ends of a ribbon fall
  // outside the picture.
  Point p0, p1, p2, p3;
};

// A ribbon along a spine: its half width swells and narrows `twists` times,
// as a strip of silk turning over.
struct Ribbon {
  Spine spine;
  double halfWidth;  // of the picture's height
  // One twist is half a turn: with phase 0 the ribbon is broad at the start, thinnest halfway and
  // broad again at the end. The painters fill these fields by position, so their order must stay.
  double twists = 1;
  // A shift in twists; adding 1 changes nothing, as the width depends on the absolute cosine.
  double phase = 0;
  double thinnest = 0.25;  // of the half width, where it turns edge-on
};

// Paints in pixels of the full picture, y downwards, whatever its own size.
class Canvas {
 public:
  // The context's y axis points up, so the origin moves to the top edge and y is negated. The move
  // comes first because it is in device pixels. With factor 0.25 the context is 960 × 600, and y =
  // 2400 lands on device row 0.
  Canvas(double width, double height, double factor)
      : m_width(width),
        m_height(height),
        m_context(std::move(*GraphicsContext::create(int(std::ceil(width * factor)),
                                                     int(std::ceil(height * factor))))) {
    m_context.translateBy(0, std::ceil(height * factor));
    m_context.scaleBy(factor, -factor);
  }

  GraphicsContext& context() { return m_context; }
  double width() const { return m_width; }
  double height() const { return m_height; }
  // Fractions outside 0 to 1 are fine and give points beyond the edge; (0.5, 0.5) is (1920, 1200)
  // on the full picture.
  Point at(Point unit) const { return {unit.x * m_width, unit.y * m_height}; }

  // Paints everything inside the current clip, since the end colours extend past both points. A
  // caller that wants a shape must clip first, as `ribbon` does.
  void linear(const Gradient& gradient, Point from, Point to) {
    m_context.drawLinearGradient(gradient, at(from), at(to), GradientExtension::both);
  }

  // An elliptical glow of radii (rx, ry) of the picture's sides.
  void glow(Point center, Size radii, Color color, double peak,
            BlendMode mode = BlendMode::screen) {
    // The light drops quickly near the centre and then trails off: a peak of 0.55 is 0.385 at a
    // quarter of the radius, about 0.14 at 0.6 and nothing at the rim.
    const Gradient gradient = stops({{0, color.withAlpha(peak)},
                                     {0.25, color.withAlpha(0.7 * peak)},
                                     {0.6, color.withAlpha(0.25 * peak)},
                                     {1, color.withAlpha(0)}});
    m_context.saveGState();
    m_context.setBlendMode(mode);
    const Point c = at(center);
    m_context.translateBy(c.x, c.y);
    // Stretches a circle of radius 1 into the ellipse. It follows the translation, or the centre
    // would be scaled as well.
    m_context.scaleBy(radii.width * m_width, radii.height * m_height);
    m_context.drawRadialGradient(gradient, {0, 0}, 0, {0, 0}, 1, GradientExtension::none);
    m_context.restoreGState();
  }

  // A thin elliptical glow turned by `angle` radians: a streak of light.
  void streak(Point center, double length, double thickness, double angle, Color color,
              double peak) {
    const Gradient gradient = stops(
        {{0, color.withAlpha(peak)}, {0.3, color.withAlpha(0.5 * peak)}, {1, color.withAlpha(0)}});
    m_context.saveGState();
    m_context.setBlendMode(BlendMode::screen);
    const Point c = at(center);
    m_context.translateBy(c.x, c.y);
    m_context.rotateBy(angle);
    // Scaling comes last, so the circle is stretched first and the finished ellipse is then turned
    // without skewing. `length` and `thickness` are radii: 0.32 reaches about 1229 pixels to each
    // side. As y runs downwards, a negative angle lifts the right end.
    m_context.scaleBy(length * m_width, thickness * m_height);
    m_context.drawRadialGradient(gradient, {0, 0}, 0, {0, 0}, 1, GradientExtension::none);
    m_context.restoreGState();
  }

  // Walks the spine in 240 steps, offsets each point to both sides along the normal, and joins the
  // two rows of points into one closed outline.
  Path ribbonPath(const Ribbon& ribbon) const {
    constexpr int samples = 240;
    std::vector<Point> left, right;
    for (int i = 0; i <= samples; ++i) {
      const double t = double(i) / samples;
      const Spine& s = ribbon.spine;
      const Point p = at(cubic(s.p0, s.p1, s.p2, s.p3, t));
      // The direction comes from points just ahead and just behind; clamping makes it one-sided at
      // the two ends. It is measured in pixels, after `at`, because the picture is not square and
      // a normal taken in unit coordinates would be tilted.
      const Point q = at(cubic(s.p0, s.p1, s.p2, s.p3, std::min(t + 0.002, 1.0)));
      const Point o = at(cubic(s.p0, s.p1, s.p2, s.p3, std::max(t - 0.002, 0.0)));
      double nx = -(q.y - o.y);
      double ny = q.x - o.x;
      const double length = std::hypot(nx, ny);
      // Where the two neighbours coincide the normal stays zero and the outline touches the spine,
      // instead of dividing by zero.
      if (length > 0) {
        nx /= length;
        ny /= length;
      }
      // 1 where the ribbon lies flat, 0 where it is edge-on. With 1.6 twists and phase 0.1 it is
      // edge-on at t = 0.25 and t = 0.875.
      const double turn = std::abs(std::cos(std::numbers::pi * (t * ribbon.twists + ribbon.phase)));
      // The last factor tapers the ribbon towards its ends, to about an eighth of its width there.
      // A half width of 0.14 is 336 pixels at most, and 84 where a `thinnest` of 0.25 applies,
      // before that taper.
      const double half = ribbon.halfWidth * m_height *
                          (ribbon.thinnest + (1 - ribbon.thinnest) * turn) *
                          std::sin(std::numbers::pi * (0.04 + 0.92 * t));
      left.push_back({p.x + nx * half, p.y + ny * half});
      right.push_back({p.x - nx * half, p.y - ny * half});
    }
    Path path;
    path.moveTo(left.front());
    for (std::size_t i = 1; i < left.size(); ++i) path.addLineTo(left[i]);
    // Runs back along the other side so the outline does not cross itself between the rows. The
    // test comes before the decrement, so index 0 is still used and the unsigned counter is never
    // read after wrapping.
    for (std::size_t i = right.size(); i-- > 0;) path.addLineTo(right[i]);
    path.closeSubpath();
    return path;
  }

  // A ribbon filled with a gradient that runs along its spine.
  void ribbon(const Ribbon& ribbon, const Gradient& gradient, BlendMode mode = BlendMode::normal) {
    m_context.saveGState();
    m_context.setBlendMode(mode);
    // The clip confines the gradient, which would otherwise cover the canvas, and restoring the
    // state lifts it for the next ribbon. The colours run along the straight line from p0 to p3,
    // so bends in the spine do not shift them.
    m_context.clip(ribbonPath(ribbon));
    linear(gradient, ribbon.spine.p0, ribbon.spine.p3);
    m_context.restoreGState();
  }

  // Fine lines following a spine, spread across `spread` of the height,
  // each `alpha` strong: the sheen of silk or the rays of an aurora.
  void strands(const Spine& spine, int count, double spread, Color color, double alpha,
               double lineWidth, BlendMode mode = BlendMode::screen, double wave = 0.6) {
    m_context.saveGState();
    m_context.setBlendMode(mode);
    m_context.setLineWidth(lineWidth);
    m_context.setLineCap(LineCap::round);
    // Every antialiased line costs its length in the file: a third as many,
    // each half as strong again.
    count = std::max(count / 3, 3);
    alpha *= 1.5;
    for (int k = 0; k < count; ++k) {
      // Runs from -0.5 for the first strand through 0 in the middle to 0.5 for the last.
      const double f = count > 1 ? double(k) / (count - 1) - 0.5 : 0;
      const double bend = spread * f;
      const double sway = spread * wave * std::sin(f * 5.1);
      Path path;
      constexpr int samples = 160;
      for (int i = 0; i <= samples; ++i) {
        const double t = double(i) / samples;
        Point p = cubic(spine.p0, spine.p1, spine.p2, spine.p3, t);
        // Strands sit at 30% of their offset at the ends and open out fully halfway: with a spread
        // of 0.16 the outermost is 58 pixels off the spine at the ends and 192 in the middle. The
        // sway adds one wave along the length, opposite on the two sides and zero for a central
        // strand.
        p.y += bend * (0.3 + 0.7 * std::sin(std::numbers::pi * t)) + sway * std::sin(6.28 * t);
        const Point q = at(p);
        if (i == 0) {
          path.moveTo(q);
        } else {
          path.addLineTo(q);
        }
      }
      // The central strand gets the full alpha and the outermost 35% of it, so the bundle has no
      // hard border.
      const double strength = alpha * (0.35 + 0.65 * (1 - 2 * std::abs(f)));
      m_context.setStrokeColor(color.withAlpha(strength));
      m_context.strokePath(path);
    }
    m_context.restoreGState();
  }

  // Small soft specks, denser where `density` says.
  void specks(int count, std::uint32_t seed, Color color, double maximumAlpha, double largest,
              const std::function<double(Point)>& density) {
    // A fixed seed repeats the same specks on each run with the same standard library; another
    // library may turn the same generator output into different numbers.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    m_context.saveGState();
    m_context.setBlendMode(BlendMode::screen);
    for (int n = 0; n < count; ++n) {
      const Point p{unit(random), unit(random)};
      const double chance = unit(random);
      // Cubing favours small specks: a draw of 0.5 gives about 0.34 of the largest size, and only
      // draws near 1 come close to it.
      const double size = largest * (0.25 + 0.75 * std::pow(unit(random), 3));
      const double alpha = maximumAlpha * (0.2 + 0.8 * unit(random));
      // Skipped only after all five random numbers are drawn, so a changed density drops or adds
      // specks without moving the others.
      if (chance > density(p)) continue;
      const Point c = at(p);
      m_context.setFillColor(color.withAlpha(alpha));
      m_context.fillEllipse(Rect(c.x - size / 2, c.y - size / 2, size, size));
      // About one speck in six is this large, as the draw must exceed roughly 0.84; these get a
      // faint glow reaching four times their diameter.
      if (size > largest * 0.7) {
        glowAt(c, size * 4, color, alpha * 0.35);
      }
    }
    m_context.restoreGState();
  }

  // Takes pixels, not fractions, and sets no blend mode, so it draws with whatever the caller has
  // set.
  void glowAt(Point c, double radius, Color color, double peak) {
    const Gradient gradient = stops({{0, color.withAlpha(peak)}, {1, color.withAlpha(0)}});
    m_context.drawRadialGradient(gradient, c, 0, c, radius, GradientExtension::none);
  }

  // Darker towards the corners.
  void vignette(double strength, Color color = Color::black) {
    m_context.saveGState();
    const Point c = at({0.5, 0.5});
    m_context.translateBy(c.x, c.y);
    // The ellipse reaches past the edges: the middle of a side is at 0.67 of its radius and a
    // corner at 0.94. With a strength of 0.45 a corner is darkened by about 0.39, a side's middle
    // by about 0.12, and the inner 55% stays untouched.
    m_context.scaleBy(m_width * 0.75, m_height * 0.75);
    m_context.drawRadialGradient(
        stops(
            {{0, color.withAlpha(0)}, {0.55, color.withAlpha(0)}, {1, color.withAlpha(strength)}}),
        {0, 0}, 0, {0, 0}, 1, GradientExtension::afterEnd);
    m_context.restoreGState();
  }

  // `layer` blurred by `sigma` pixels of the full picture and laid over.
  void lay(Canvas& layer, double sigma, BlendMode mode, double alpha = 1) {
    // Layer pixels per full-picture pixel, so `sigma` means the same at any layer size: 34 on a
    // quarter-size layer is a blur of 8.5 of its own pixels.
    const double factor = layer.context().width() / m_width;
    const QImage soft =
        gaussianBlur(layer.context().image(), sigma * factor, BlurEdges::transparent);
    m_context.saveGState();
    m_context.setBlendMode(mode);
    m_context.setAlpha(alpha);
    m_context.setInterpolationQuality(InterpolationQuality::high);
    // Undoes the canvas's downward y axis for this one call, as the image would otherwise be drawn
    // upside down.
    m_context.translateBy(0, m_height);
    m_context.scaleBy(1, -1);
    m_context.drawImage(Rect(0, 0, m_width, m_height), soft);
    m_context.restoreGState();
  }

  // A clear layer of the same picture at a quarter of its size.
  Canvas softLayer() const { return Canvas(m_width, m_height, 0.25 * factor()); }
  // Measured from the real context, so a soft layer follows the output scale: 0.25 for a full-size
  // picture, 0.125 at scale 0.5.
  double factor() const { return m_context.width() / m_width; }

 private:
  // The full picture's size, even on a soft layer whose context has far fewer pixels. That is why
  // the same coordinates work on both.
  double m_width;
  double m_height;
  GraphicsContext m_context;
};

// The random draw stays below 1, so this density keeps every speck.
double everywhere(Point) {
  return 1;
}

// ---------------------------------------------------------------------------
// The ten pictures

void paintMidnight(Canvas& canvas) {
  canvas.linear(even({hex(0x182844), hex(0x101A2D), hex(0x060C18), hex(0x03070E)}), {0, 0}, {0, 1});
  canvas.glow({0.82, 0.12}, {0.75, 0.62}, hex(0x2B4C8A), 0.55);
  canvas.glow({0.08, 0.95}, {0.6, 0.45}, hex(0x2C2468), 0.4);
  Canvas soft = canvas.softLayer();
  const Ribbon sweep{{{-0.1, 0.85}, {0.3, 0.45}, {0.6, 0.95}, {1.1, 0.25}}, 0.14, 1.6, 0.1};
  soft.ribbon(sweep, even({hex(0x14305F, 0.5), hex(0x2F5FA8, 0.75), hex(0x6C8FE0, 0.8),
                           hex(0x3A5DB0, 0.6), hex(0x20407A, 0.4)}));
  const Ribbon under{{{-0.1, 1.05}, {0.35, 0.7}, {0.6, 1.1}, {1.1, 0.55}}, 0.08, 1.2, 0.6};
  soft.ribbon(under, even({hex(0x1A2A66, 0.5), hex(0x3E3F9E, 0.65), hex(0x1B3B7A, 0.4)}));
  canvas.lay(soft, 34, BlendMode::screen, 0.8);
  // The lit edge of the silk.
  Canvas edge = canvas.softLayer();
  // Shares the sweep's twists and phase and lies 0.05 of the height above it, so the bright rim
  // swells and narrows together with the ribbon. Change the two together.
  const Ribbon rim{{{-0.1, 0.8}, {0.3, 0.4}, {0.6, 0.9}, {1.1, 0.2}}, 0.018, 1.6, 0.1, 0.4};
  edge.ribbon(rim, even({hex(0x9DBBFF, 0.2), hex(0xC8D8FF, 0.8), hex(0x9DBBFF, 0.5)}));
  canvas.lay(edge, 6, BlendMode::screen, 0.7);
  canvas.strands(sweep.spine, 46, 0.16, hex(0x9DBBFF), 0.07, 1.6);
  canvas.strands({{-0.1, 0.88}, {0.32, 0.5}, {0.55, 0.9}, {1.1, 0.22}}, 14, 0.04, hex(0xD6E2FF),
                 0.12, 1.2);
  // Keeps nine in ten specks at the top edge and one in ten at the bottom.
  canvas.specks(900, 5, hex(0xDCE6FF), 0.75, 4.5, [](Point p) { return 0.9 - 0.8 * p.y; });
  // Comes last so that it darkens the strands and specks too.
  canvas.vignette(0.45);
}

void paintOrbit(Canvas& canvas) {
  // The design's stops run dark, deep blue and dark again; the bright blue of
  // the third comes from the glows instead of a band across the picture.
  canvas.linear(even({hex(0x081A40), hex(0x0B2451), hex(0x06183A), hex(0x031326)}), {0, 0}, {0, 1});
  canvas.glow({1.0, 0.48}, {0.6, 0.85}, hex(0x0065ED), 0.55);
  canvas.glow({-0.05, 0.05}, {0.7, 0.7}, hex(0x542AD2), 0.45);
  // Each ring a faint wide halo round a bright thin line, on one layer.
  Canvas rings = canvas.softLayer();
  // In pixels, because the rings are stroked on the context directly. Layer and canvas share these
  // coordinates, so either could convert the point.
  const Point centre = canvas.at({0.9, 0.5});
  GraphicsContext& g = rings.context();
  for (int ring = 0; ring < 4; ++ring) {
    // Horizontal radii grow from 1152 to 3456 pixels, so the outer rings run off the picture.
    const double rx = canvas.width() * (0.3 + 0.2 * ring);
    const double ry = rx * 0.36;
    for (const bool halo : {true, false}) {
      // Saved for each stroke; otherwise the translation and rotation would add up from one ring
      // to the next.
      g.saveGState();
      g.translateBy(centre.x, centre.y);
      g.rotateBy(-0.32);
      g.setBlendMode(BlendMode::screen);
      g.setLineWidth(halo ? 30 - 3 * ring : 6 - 0.6 * ring);
      // Each ring outwards is 13% of the first one's strength fainter: the thin lines go from 0.95
      // down to about 0.58.
      const double alpha = (halo ? 0.3 : 0.95) * (1 - ring * 0.13);
      g.setStrokeColor((ring % 2 ? hex(0x4CABFF) : hex(0x97DCFF)).withAlpha(alpha));
      g.strokeEllipse(Rect(-rx, -ry, 2 * rx, 2 * ry));
      g.restoreGState();
    }
  }
  canvas.lay(rings, 6, BlendMode::screen, 0.9);
  // The planet the rings go round.
  canvas.glow({0.9, 0.5}, {0.16, 0.26}, hex(0x8FD8FF), 0.85);
  // 0.05 of the width and 0.08 of the height are both 192 pixels, so the white core is round.
  canvas.glow({0.9, 0.5}, {0.05, 0.08}, hex(0xFFFFFF), 0.9);
  canvas.specks(350, 12, hex(0xCFEAFF), 0.8, 4, everywhere);
}

void paintSunset(Canvas& canvas) {
  canvas.linear(even({hex(0xC5BBCF), hex(0xECC9BF), hex(0xFFE1B3), hex(0xC8C1DD)}), {0, 0}, {0, 1});
  Canvas blobs = canvas.softLayer();
  // Normal blending lets the colours tint a pale ground; screen can only lighten and would wash
  // them out. Later blobs partly cover earlier ones.
  blobs.glow({0.2, 0.25}, {0.45, 0.5}, hex(0xFFC4B0), 0.9, BlendMode::normal);
  blobs.glow({0.78, 0.3}, {0.5, 0.55}, hex(0xC3B4F2), 0.85, BlendMode::normal);
  blobs.glow({0.55, 0.8}, {0.55, 0.45}, hex(0xFFE6B8), 0.9, BlendMode::normal);
  blobs.glow({0.05, 0.9}, {0.4, 0.4}, hex(0xE9A9C6), 0.7, BlendMode::normal);
  canvas.lay(blobs, 90, BlendMode::normal, 0.85);
  Canvas silk = canvas.softLayer();
  const Ribbon first{{{-0.1, 0.7}, {0.3, 0.35}, {0.6, 0.85}, {1.1, 0.35}}, 0.12, 1.4, 0.2};
  const Ribbon second{{{-0.1, 0.45}, {0.35, 0.15}, {0.65, 0.6}, {1.1, 0.12}}, 0.07, 1.1, 0.7};
  silk.ribbon(first, even({Color::white.withAlpha(0.1), Color::white.withAlpha(0.7),
                           hex(0xFFF4E6, 0.5), Color::white.withAlpha(0.15)}));
  silk.ribbon(second, even({hex(0xF9E7FF, 0.2), hex(0xFFFFFF, 0.6), hex(0xFBE3D6, 0.2)}));
  canvas.lay(silk, 14, BlendMode::screen, 0.9);
  canvas.strands(first.spine, 40, 0.14, Color::white, 0.1, 1.8);
  canvas.strands(second.spine, 24, 0.08, hex(0xFFF6EC), 0.09, 1.4);
  canvas.specks(500, 3, Color::white, 0.55, 4, [](Point p) { return 0.4 + 0.4 * p.x; });
}

void paintGilded(Canvas& canvas) {
  canvas.linear(even({hex(0x0B1728), hex(0x050D19), hex(0x203047), hex(0x0A1424)}), {0, 0}, {0, 1});
  canvas.glow({0.7, 0.35}, {0.7, 0.6}, hex(0x2A3D5C), 0.6);
  Canvas halo = canvas.softLayer();
  const Ribbon main{{{-0.1, 0.85}, {0.35, 0.45}, {0.6, 0.95}, {1.1, 0.3}}, 0.12, 1.7, 0.15};
  const Ribbon second{{{-0.1, 1.0}, {0.4, 0.72}, {0.7, 1.05}, {1.1, 0.6}}, 0.06, 1.3, 0.55};
  // The main ribbon is painted twice: here as a wide glow, blurred by 70, and then almost sharp on
  // top. The glow goes down first so that it does not veil the metal.
  halo.ribbon(main, even({hex(0x8C6526), hex(0xD7A84C), hex(0xFFE2A0), hex(0xB88A3A)}));
  canvas.lay(halo, 70, BlendMode::screen, 0.45);
  Canvas gold = canvas.softLayer();
  gold.ribbon(main, even({hex(0x5E4217), hex(0xB8862F), hex(0xF3D27E), hex(0xFFF0BB), hex(0xD7A84C),
                          hex(0x7A5520)}));
  gold.ribbon(second, even({hex(0x6B4B1C, 0.9), hex(0xD7A84C), hex(0xFFF0BB), hex(0x8C6526)}));
  canvas.lay(gold, 3, BlendMode::normal, 0.95);
  canvas.strands(main.spine, 50, 0.17, hex(0xFFF0BB), 0.12, 1.6, BlendMode::screen, 0.4);
  canvas.strands(second.spine, 22, 0.08, hex(0xFFE3A3), 0.1, 1.3, BlendMode::screen, 0.4);
  canvas.specks(700, 21, hex(0xFFE7A8), 0.7, 4.5, [](Point p) {
    return 0.15 + 0.6 * std::exp(-8 * std::pow(p.y - 0.8 + 0.5 * p.x, 2));
  });
  canvas.vignette(0.5);
}

void paintJade(Canvas& canvas) {
  canvas.linear(even({hex(0x90D3BA), hex(0xD2F2DD), hex(0xF0FBF5), hex(0x8CD1CF)}), {0, 0}, {0, 1});
  Canvas depth = canvas.softLayer();
  depth.glow({0.1, 0.85}, {0.55, 0.5}, hex(0x3FA88C), 0.55, BlendMode::normal);
  depth.glow({0.92, 0.15}, {0.45, 0.45}, hex(0x5BBFB8), 0.45, BlendMode::normal);
  depth.glow({0.55, 0.35}, {0.45, 0.35}, hex(0xFFFFFF), 0.6, BlendMode::normal);
  canvas.lay(depth, 80, BlendMode::normal, 0.8);
  Canvas glass = canvas.softLayer();
  const Ribbon wave{{{-0.1, 0.75}, {0.3, 0.45}, {0.65, 0.95}, {1.1, 0.4}}, 0.11, 1.5, 0.3};
  const Ribbon crest{{{-0.1, 0.4}, {0.3, 0.2}, {0.6, 0.55}, {1.1, 0.15}}, 0.07, 1.2, 0.8};
  glass.ribbon(wave, even({hex(0x5DBBA0, 0.5), hex(0xFFFFFF, 0.75), hex(0x7ACFB6, 0.5),
                           hex(0xE9FBF2, 0.6)}));
  glass.ribbon(crest, even({hex(0xFFFFFF, 0.2), hex(0xFFFFFF, 0.6), hex(0xA8E3D0, 0.4)}));
  canvas.lay(glass, 12, BlendMode::normal, 0.75);
  canvas.strands(wave.spine, 44, 0.15, Color::white, 0.14, 1.7);
  // Multiply, as green strands can only show on this pale ground by darkening it.
  canvas.strands(crest.spine, 20, 0.07, hex(0x2E8F78), 0.06, 1.3, BlendMode::multiply);
  canvas.specks(400, 33, Color::white, 0.6, 4, everywhere);
}

void paintOpal(Canvas& canvas) {
  canvas.linear(even({hex(0xF5D2F1), hex(0xC2EEF4), hex(0xDAC8FF), hex(0xFFF3D0)}), {0, 0}, {0, 1});
  Canvas fire = canvas.softLayer();
  fire.glow({0.15, 0.2}, {0.4, 0.45}, hex(0xFFB8E6), 0.8, BlendMode::normal);
  fire.glow({0.7, 0.15}, {0.45, 0.4}, hex(0x9FE8F5), 0.85, BlendMode::normal);
  fire.glow({0.85, 0.75}, {0.45, 0.45}, hex(0xC2A8FF), 0.8, BlendMode::normal);
  fire.glow({0.3, 0.85}, {0.45, 0.4}, hex(0xFFE9B0), 0.85, BlendMode::normal);
  fire.glow({0.5, 0.5}, {0.3, 0.3}, hex(0xFFFFFF), 0.6, BlendMode::normal);
  // The wide blur melts the five patches into one another; the swirls go on afterwards with a blur
  // of only 16, so they keep their form.
  canvas.lay(fire, 100, BlendMode::normal, 0.9);
  Canvas swirl = canvas.softLayer();
  const Ribbon one{{{-0.1, 0.6}, {0.25, 0.2}, {0.7, 1.0}, {1.1, 0.45}}, 0.1, 1.8, 0.1};
  const Ribbon two{{{-0.1, 0.95}, {0.4, 0.55}, {0.55, 0.3}, {1.1, 0.05}}, 0.07, 1.4, 0.5};
  swirl.ribbon(one, even({hex(0xFF9FD8, 0.5), hex(0x8FE3F2, 0.6), hex(0xB79CFF, 0.55),
                          hex(0xFFE08A, 0.5), hex(0xFFFFFF, 0.6)}));
  swirl.ribbon(two, even({hex(0x8FE3F2, 0.4), hex(0xFFFFFF, 0.6), hex(0xFF9FD8, 0.45)}));
  canvas.lay(swirl, 16, BlendMode::normal, 0.7);
  canvas.strands(one.spine, 42, 0.14, Color::white, 0.14, 1.7);
  canvas.strands(two.spine, 24, 0.08, Color::white, 0.12, 1.4);
  canvas.specks(600, 44, Color::white, 0.7, 4.5, everywhere);
}

void paintElectric(Canvas& canvas) {
  canvas.linear(even({hex(0x050956), hex(0x0A1C8F), hex(0x133DDD), hex(0x070B5E)}), {0, 0}, {0, 1});
  canvas.glow({0.75, 0.3}, {0.6, 0.6}, hex(0x00CBFF), 0.45);
  canvas.glow({0.15, 0.85}, {0.55, 0.5}, hex(0x6560F2), 0.55);
  // With `thinnest` at 0.15 the bolt pinches from 144 pixels of half width to about 22, which
  // makes its turns look sharp.
  const Ribbon bolt{{{-0.1, 0.8}, {0.3, 0.3}, {0.6, 0.9}, {1.1, 0.2}}, 0.06, 2.2, 0.2, 0.15};
  const Ribbon arc{{{-0.1, 0.55}, {0.35, 0.95}, {0.7, 0.2}, {1.1, 0.65}}, 0.035, 1.6, 0.6, 0.2};
  Canvas halo = canvas.softLayer();
  halo.ribbon(bolt, even({hex(0x00CBFF), hex(0x6560F2), hex(0x00E5FF), hex(0x9D8CFF)}));
  halo.ribbon(arc, even({hex(0x6560F2), hex(0x00CBFF), hex(0x6560F2)}));
  canvas.lay(halo, 60, BlendMode::screen, 0.9);
  // The same two shapes again, in paler colours and blurred by 4 instead of 60, give a bright core
  // inside the halo.
  Canvas core = canvas.softLayer();
  core.ribbon(bolt, even({hex(0x38D8FF), hex(0xB9F3FF), hex(0xFFFFFF), hex(0x8FA0FF)}));
  core.ribbon(arc, even({hex(0x8078FF), hex(0xD7F8FF), hex(0x6FE0FF)}));
  canvas.lay(core, 4, BlendMode::screen, 0.85);
  canvas.strands(bolt.spine, 36, 0.1, hex(0x7FE6FF), 0.18, 1.5, BlendMode::screen, 0.3);
  canvas.strands(arc.spine, 20, 0.06, hex(0xB3A8FF), 0.16, 1.3, BlendMode::screen, 0.3);
  canvas.specks(800, 55, hex(0xBFF4FF), 0.8, 4.5, everywhere);
  // A deep blue rim instead of the default black keeps the corners in the picture's own hue.
  canvas.vignette(0.45, hex(0x02032A));
}

void paintAlabaster(Canvas& canvas) {
  canvas.linear(even({hex(0xFAF8F5), hex(0xEDE8E0), hex(0xE2DCD2), hex(0xD8D0C4)}), {0, 0}, {0, 1});
  canvas.glow({0.12, 0.08}, {0.55, 0.7}, Color::white, 0.7, BlendMode::normal);
  Canvas folds = canvas.softLayer();
  for (int k = 0; k < 4; ++k) {
    // Each fold lies 0.22 of the height below the one before; the fourth starts at 1.01, just
    // under the lower edge.
    const double d = 0.22 * k;
    const Ribbon shade{{{-0.1, 0.35 + d}, {0.3, 0.05 + d}, {0.65, 0.6 + d}, {1.1, 0.15 + d}},
                       0.07,
                       1.0,
                       0.3 * k,
                       0.5};
    folds.ribbon(shade, even({hex(0xBFAF9C, 0.0), hex(0xB5A48F, 0.45), hex(0xBFAF9C, 0.1)}));
  }
  canvas.lay(folds, 50, BlendMode::normal, 0.6);
  Canvas light = canvas.softLayer();
  for (int k = 0; k < 4; ++k) {
    // Each highlight lies 0.06 of the height, 144 pixels, above its shadow, at half the width and
    // with the same phase, so the two read as one fold.
    const double d = 0.22 * k - 0.06;
    const Ribbon shine{{{-0.1, 0.35 + d}, {0.3, 0.05 + d}, {0.65, 0.6 + d}, {1.1, 0.15 + d}},
                       0.035,
                       1.0,
                       0.3 * k,
                       0.4};
    light.ribbon(shine, even({Color::white.withAlpha(0.1), Color::white.withAlpha(0.9),
                              Color::white.withAlpha(0.2)}));
  }
  canvas.lay(light, 28, BlendMode::normal, 0.8);
  canvas.strands({{-0.1, 0.55}, {0.3, 0.25}, {0.65, 0.8}, {1.1, 0.35}}, 30, 0.5, hex(0xA89884),
                 0.035, 1.4, BlendMode::multiply, 0.2);
  canvas.specks(300, 66, Color::white, 0.5, 4, everywhere);
}

void paintBoreal(Canvas& canvas) {
  canvas.linear(even({hex(0x0A111B), hex(0x080C12), hex(0x0D131D)}), {0, 0}, {0, 1});
  canvas.glow({0.15, 0.0}, {0.5, 0.55}, hex(0x2DD4BF), 0.3, BlendMode::normal);
  canvas.glow({0.88, 0.1}, {0.45, 0.6}, hex(0xA78BFA), 0.26, BlendMode::normal);
  canvas.glow({0.05, 0.95}, {0.65, 0.4}, hex(0x38BDF8), 0.1, BlendMode::normal);
  // Curtains: rays rising from a wavering hem, bright at the hem and fading up.
  const auto curtain = [&](Canvas& layer, double hemY, double amplitude, double phase, Color low,
                           Color high, double from, double to, double alpha, double rayWidth) {
    // Used twice for each curtain, once with wide rays for the glow and once with narrow ones for
    // the detail.
    GraphicsContext& g = layer.context();
    g.saveGState();
    g.setBlendMode(BlendMode::screen);
    const int rays = 260;
    for (int i = 0; i < rays; ++i) {
      const double t = double(i) / (rays - 1);
      const double x = from + (to - from) * t;
      // The hem is one slow wave of 1.3 periods plus a small ripple of five, at most 0.03 of the
      // height.
      const double y = hemY + amplitude * std::sin(6.28 * (t * 1.3 + phase)) +
                       0.03 * std::sin(6.28 * t * 5.0 + phase * 3);
      // Ray length, between 0.25 and 0.45 of the picture's height.
      const double rise = 0.25 + 0.2 * (0.5 + 0.5 * std::sin(6.28 * t * 2.7 + phase));
      // Fades to nothing at both sides of the curtain, with a flicker between 0.2 and 1 from ray
      // to ray. The sine must not go negative here, as a fractional power of it would be NaN; t
      // between 0 and 1 ensures that.
      const double strength = alpha * std::pow(std::sin(std::numbers::pi * t), 0.7) *
                              (0.6 + 0.4 * std::sin(6.28 * t * 9.0 + phase * 5));
      const Point bottom = layer.at({x, y});
      // The tops lean right by 0.04 of the width, which slants the whole curtain.
      const Point top = layer.at({x + 0.04, y - rise});
      g.saveGState();
      g.beginPath();
      g.moveTo(bottom);
      g.addLineTo(top);
      g.setLineWidth(rayWidth);
      g.setLineCap(LineCap::round);
      // A stroke takes a single colour, so the line's outline becomes the clip and the gradient is
      // drawn through it. The state saved for each ray keeps the clips from intersecting one
      // another.
      g.replacePathWithStrokedPath();
      g.clip();
      g.drawLinearGradient(stops({{0, low.withAlpha(strength)},
                                  {0.35, high.withAlpha(strength * 0.55)},
                                  {1, high.withAlpha(0)}}),
                           bottom, top, GradientExtension::none);
      g.restoreGState();
    }
    g.restoreGState();
  };
  Canvas glowLayer = canvas.softLayer();
  curtain(glowLayer, 0.62, 0.08, 0.1, hex(0x2DD4BF), hex(0x14B8A6), -0.05, 0.7, 0.9, 40);
  curtain(glowLayer, 0.48, 0.06, 0.6, hex(0xA78BFA), hex(0x7C3AED), 0.45, 1.05, 0.8, 40);
  canvas.lay(glowLayer, 48, BlendMode::screen, 0.75);
  Canvas rayLayer = canvas.softLayer();
  // Hem, phase and span repeat those of the glow pass, so the fine rays stand inside their own
  // glow; change both calls together.
  curtain(rayLayer, 0.62, 0.08, 0.1, hex(0x5EEAD4), hex(0x2DD4BF), -0.05, 0.7, 0.45, 8);
  curtain(rayLayer, 0.48, 0.06, 0.6, hex(0xC4B5FD), hex(0xA78BFA), 0.45, 1.05, 0.4, 8);
  canvas.lay(rayLayer, 7, BlendMode::screen, 0.8);
  // Light the curtains spill on the sky beneath their hems.
  canvas.glow({0.3, 0.72}, {0.45, 0.18}, hex(0x2DD4BF), 0.12);
  canvas.glow({0.78, 0.58}, {0.35, 0.15}, hex(0xA78BFA), 0.1);
  // Specks thin out from 95% at the top to 5% at the bottom, and the ground gradient drawn after
  // them dims the lowest ones.
  canvas.specks(1000, 77, hex(0xE0F2FE), 0.75, 4, [](Point p) { return 0.95 - 0.9 * p.y; });
  // The dark ground line of a far horizon.
  canvas.linear(stops({{0, hex(0x05080D, 0)}, {0.8, hex(0x05080D, 0)}, {1, hex(0x05080D, 0.7)}}),
                {0, 0}, {0, 1});
}

void paintQuicksilver(Canvas& canvas) {
  canvas.linear(even({hex(0x1A1D23), hex(0x111317), hex(0x181C22), hex(0x0E1014)}), {0, 0}, {0, 1});
  canvas.glow({0.8, 0.15}, {0.6, 0.5}, hex(0x3A4252), 0.5);
  const Ribbon fold{{{-0.1, 0.8}, {0.35, 0.35}, {0.6, 0.95}, {1.1, 0.3}}, 0.13, 1.8, 0.2, 0.12};
  const Ribbon second{{{-0.1, 1.02}, {0.45, 0.7}, {0.65, 1.05}, {1.1, 0.62}}, 0.07, 1.3, 0.6, 0.2};
  Canvas halo = canvas.softLayer();
  halo.ribbon(fold, even({hex(0x475569), hex(0x94A3B8), hex(0xCBD5E1), hex(0x64748B)}));
  canvas.lay(halo, 60, BlendMode::screen, 0.35);
  Canvas metal = canvas.softLayer();
  // Dark and light stops alternate to suggest reflections on metal. Normal blending at 0.95 nearly
  // hides what lies beneath, where screen would lose the dark bands.
  metal.ribbon(fold, even({hex(0x1F242C), hex(0x64748B), hex(0xE2E8F0), hex(0x475569),
                           hex(0xF8FAFC), hex(0x334155), hex(0x94A3B8)}));
  metal.ribbon(second, even({hex(0x272D36), hex(0xCBD5E1), hex(0x3B4453), hex(0xE2E8F0)}));
  canvas.lay(metal, 3, BlendMode::normal, 0.95);
  canvas.strands(fold.spine, 54, 0.18, hex(0xF8FAFC), 0.1, 1.5, BlendMode::screen, 0.35);
  canvas.strands(second.spine, 22, 0.08, Color::white, 0.09, 1.3, BlendMode::screen, 0.35);
  // The streak of light across the upper right.
  canvas.streak({0.8, 0.16}, 0.32, 0.012, -0.42, hex(0xF8FAFC), 0.45);
  // A shorter, broader and fainter ellipse with the same centre and angle gives the streak a soft
  // bloom.
  canvas.streak({0.8, 0.16}, 0.12, 0.05, -0.42, hex(0xCBD5E1), 0.12);
  canvas.specks(350, 88, Color::white, 0.5, 3.5, everywhere);
  canvas.vignette(0.5);
}

struct Artwork {
  // Also the PNG's file name and the key by which `framedDocuments` finds the design, so a rename
  // affects both.
  const char* name;
  void (*paint)(Canvas&);
};

constexpr Artwork artworks[] = {
    {"Midnight", paintMidnight},       {"Orbit", paintOrbit},         {"Sunset", paintSunset},
    {"Gilded", paintGilded},           {"Jade", paintJade},           {"Opal", paintOpal},
    {"Electric", paintElectric},       {"Alabaster", paintAlabaster}, {"Boreal", paintBoreal},
    {"Quicksilver", paintQuicksilver},
};

// Stops at the first failure with 1; pictures written before it stay in the folder.
int paintAll(const QString& folder, double scale) {
  QDir().mkpath(folder);
  for (const Artwork& artwork : artworks) {
    // A new canvas for each picture, so no transform, clip or pixel carries over. A scale of 0.5
    // gives 1920 × 1200.
    Canvas canvas(fullWidth, fullHeight, scale);
    artwork.paint(canvas);
    // A slight blur merges the rounding of the many layers into one smooth
    // field, which deflates better; opaque, so the file has no alpha channel.
    const QImage image = gaussianBlur(canvas.context().makeImage(), 0.8 * scale, BlurEdges::extend)
                             .convertToFormat(QImage::Format_RGB32);
    // Smooth artwork, not screen content: every row filtered, then the
    // stream deflated again where that is smaller.
    Expected<QByteArray, RenderError> encoded = PngEncoder::encode(image, PngRowFilter::adaptive);
    if (!encoded) {
      std::fprintf(stderr, "%s: could not encode\n", artwork.name);
      return 1;
    }
    // Works on the finished PNG, so the size printed below is that of the file as written.
    const QByteArray png = PNGCompression::recompressPNG(*encoded);
    QFile file(folder + QLatin1Char('/') + QString::fromLatin1(artwork.name) +
               QStringLiteral(".png"));
    // A short write counts as a failure too, so a full disk is not reported as success.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
      std::fprintf(stderr, "%s: could not write %s\n", artwork.name, qPrintable(file.fileName()));
      return 1;
    }
    std::printf("%-12s %5d x %4d  %8lld bytes\n", artwork.name, image.width(), image.height(),
                static_cast<long long>(png.size()));
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Reference sheets

int contactSheet(const QString& images, const QString& output) {
  BackdropImageSet set(images);
  constexpr int columns = 6;
  constexpr int cellWidth = 240;
  constexpr int cellHeight = 150;
  constexpr int labelHeight = 22;
  constexpr int gap = 12;
  const auto designs = allCases<Background>();
  // Rounds up so that a partly filled last row gets its space: 26 designs in 6 columns need 5
  // rows.
  const int rows = int((designs.size() + columns - 1) / columns);
  // One gap before the first cell and one after each: six columns make 12 + 6 × 252 = 1524 pixels.
  QImage sheet(gap + columns * (cellWidth + gap), gap + rows * (cellHeight + labelHeight + gap),
               QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(248, 248, 250));
  QPainter painter(&sheet);
  painter.setRenderHint(QPainter::Antialiasing);
  for (std::size_t n = 0; n < designs.size(); ++n) {
    Expected<GraphicsContext, RenderError> cell =
        CompositionRenderer::makeBitmapContext(cellWidth, cellHeight);
    if (!cell) return 1;
    // Turns the cell's y axis downwards before the backdrop is drawn, as the canvas does for
    // itself.
    cell->translateBy(0, cellHeight);
    cell->scaleBy(1, -1);
    CompositionRenderer::drawBackdrop(designs[n], *cell, Rect(0, 0, cellWidth, cellHeight), set);
    const int x = gap + int(n % columns) * (cellWidth + gap);
    const int y = gap + int(n / columns) * (cellHeight + labelHeight + gap);
    painter.drawImage(x, y, cell->image());
    painter.setPen(QColor(40, 44, 52));
    // Designs that have an image in the folder get a dot after their title, which tells them from
    // those drawn without one.
    const bool image = set.image(designs[n]) != nullptr;
    painter.drawText(
        QRect(x, y + cellHeight, cellWidth, labelHeight), Qt::AlignCenter,
        QString::fromUtf8(title(designs[n]).data(), qsizetype(title(designs[n]).size())) +
            (image ? QStringLiteral(" ·") : QString()));
  }
  painter.end();
  return sheet.save(output) ? 0 : 1;
}

int framedDocuments(const QString& images, const QString& screenshotPath, const QString& output) {
  // Set before the shared image set is asked below. `contactSheet` needs no such step, since it
  // hands its own set to the drawing call.
  CompositionRenderer::setBackdropImageFolder(images);
  QImage screenshot(screenshotPath);
  if (screenshot.isNull()) return 1;
  screenshot = screenshot.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QDir().mkpath(output);
  for (const Artwork& artwork : artworks) {
    for (const Background design : allCases<Background>()) {
      // Designs without an image are passed over; the rest must match the artwork by title.
      if (!BackdropImageSet::bundle().image(design)) continue;
      const QString name = QString::fromLatin1(artwork.name);
      const std::string_view designTitle = title(design);
      // Two designs go by a title other than their picture's name: iridescent uses Sunset and
      // chromatic uses Jade. A further mismatch needs its own line here, or that picture is
      // skipped without a message.
      if (QString::fromUtf8(designTitle.data(), qsizetype(designTitle.size())) != name &&
          !(design == Background::iridescent && name == QStringLiteral("Sunset")) &&
          !(design == Background::chromatic && name == QStringLiteral("Jade"))) {
        continue;
      }
      Composition composition;
      composition.background = design;
      composition.presentationMode = ScreenshotPresentationMode::framed;
      composition.padding = 160;
      const CaptureSnapshot snapshot{Uuid::random(), 1,    ImageRef::make(screenshot), 2, {},
                                     composition,    false};
      Expected<QImage, RenderError> image =
          CompositionRenderer::renderImage(snapshot, 1600, RenderResolution::limited);
      // Named after the artwork, not the design, so iridescent ends up in Sunset-framed.png.
      if (!image ||
          !image->save(output + QLatin1Char('/') + name + QStringLiteral("-framed.png"))) {
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace
}  // namespace quillmark

int main(int argc, char** argv) {
  // Must come before the application object, which picks its platform plugin when constructed. The
  // final 0 leaves a value already in the environment alone; otherwise the tool runs without a
  // display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  using namespace quillmark;
  // The scale is optional and defaults to 1; the other two commands need their exact number of
  // arguments.
  if (arguments.size() >= 3 && arguments[1] == QStringLiteral("paint")) {
    return paintAll(arguments[2], arguments.size() > 3 ? arguments[3].toDouble() : 1.0);
  }
  if (arguments.size() == 4 && arguments[1] == QStringLiteral("sheet")) {
    return contactSheet(arguments[2], arguments[3]);
  }
  if (arguments.size() == 5 && arguments[1] == QStringLiteral("framed")) {
    return framedDocuments(arguments[2], arguments[3], arguments[4]);
  }
  std::fprintf(stderr,
               "usage: backdrop-artwork paint <folder> [scale]\n"
               "       backdrop-artwork sheet <images> <file.png>\n"
               "       backdrop-artwork framed <images> <screenshot> <folder>\n");
  // Wrong usage returns 2, so a calling script can tell it from a failed run, which returns 1.
  return 2;
}
