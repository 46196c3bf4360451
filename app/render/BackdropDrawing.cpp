/*
 * Paints a background design into a rectangle, from artwork where the design has some that loads
 * and otherwise from gradients and shapes. drawBackdrop picks full artwork or small renditions by
 * the size on the device, clips, moves the origin to the rectangle's corner and hands over. The
 * glow and angled designs work in a unit square scaled to the rectangle, while the plain gradient
 * and the Quillmark design work in points. Artwork is decoded on first request and kept per design
 * in a BackdropImageSet; the shared sets fix their folder at first use, so setBackdropImageFolder
 * has to run before that.
 */
#include "app/render/BackdropDrawing.h"

#include "app/model/Background.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/RasterBudget.h"
#include "app/render/CompositionGeometry.h"
#include "app/render/FolderChoice.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageScaling.h"
#include "platform/graphics/Path.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>

#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

namespace quillmark::CompositionRenderer {
namespace {

// Takes 0xRRGGBB: 0xFFB765 becomes about (1, 0.718, 0.396).
constexpr Color hex(std::uint32_t rgb, double alpha = 1) {
  return {double((rgb >> 16) & 0xff) / 255.0, double((rgb >> 8) & 0xff) / 255.0,
          double(rgb & 0xff) / 255.0, alpha};
}

std::vector<Color> stopColors(Background background) {
  std::vector<Color> colors;
  for (const Ink& ink : colorStops(background)) colors.push_back({ink.r, ink.g, ink.b, ink.a});
  return colors;
}

Gradient stopsAt(std::initializer_list<GradientStop> stops) {
  return Gradient{std::vector<GradientStop>(stops)};
}

double radians(double degrees) {
  return degrees * std::numbers::pi / 180.0;
}

void drawPlainGradient(Background background, GraphicsContext& context, double w, double h) {
  const std::vector<Color> colors = stopColors(background);
  if (colors.size() < 2) return;
  context.drawLinearGradient(Gradient::evenlySpaced(colors), {0, 0}, {w, h},
                             GradientExtension::both);
}

void drawQuillmarkDesign(GraphicsContext& context, double w, double h) {
  static constexpr std::array<double, 13> locations = {0,    0.18, 0.34, 0.43, 0.54, 0.62, 0.70,
                                                       0.77, 0.83, 0.85, 0.89, 0.93, 1.0};
  const std::vector<Color> colors = stopColors(Background::quillmark);
  // Both ends use the width alone, so the bands stand at 45 degrees in points whatever the height.
  // The position at (x, y) is (x - y + w) / 2w: 0.5 at the origin, 1 at (w, 0), and 0.25 at (0,
  // 500) when w is 1000.
  context.drawLinearGradient(Gradient::withLocations(colors, locations), {-w / 2, w / 2},
                             {w / 2, -w / 2}, GradientExtension::both);

  struct Ray {
    Color color;
    double x0;
    double x1;
  };
  const Ray rays[] = {
      {Color::white.withAlpha(0.04), -0.62, -0.44}, {Color::white.withAlpha(0.07), -0.28, -0.12},
      {Color::white.withAlpha(0.10), 0.18, 0.29},   {Color::white.withAlpha(0.08), 0.45, 0.61},
      {Color::black.withAlpha(0.04), 0.68, 0.84},   {Color::white.withAlpha(0.035), 0.84, 1.02},
  };
  for (const Ray& ray : rays) {
    Path path;
    // x0 and x1 are fractions of the width at y = 0, and the far edge is moved right by h, a 45
    // degree slant. At 1000 x 500 the first ray runs from -620..-440 to -120..60, so just its
    // corner enters the rectangle.
    path.moveTo({ray.x0 * w, 0});
    path.addLineTo({ray.x1 * w, 0});
    path.addLineTo({ray.x1 * w + h, h});
    path.addLineTo({ray.x0 * w + h, h});
    path.closeSubpath();
    context.setFillColor(ray.color);
    context.fillPath(path);
  }

  const Gradient shade = stopsAt({{0, Color::black.withAlpha(0)},
                                  {0.65, Color::black.withAlpha(0.025)},
                                  {1, Color::black.withAlpha(0.28)}});
  context.drawLinearGradient(shade, {0, 0}, {0, h}, GradientExtension::none);
}

// A radial gradient of `gradient` over the ellipse of radii (rx, ry) about
// (cx, cy), in the unit square.
void drawWash(GraphicsContext& context, Point center, Size radii, const Gradient& gradient,
              BlendMode mode) {
  context.saveGState();
  context.setBlendMode(mode);
  context.translateBy(center.x, center.y);
  context.scaleBy(radii.width, radii.height);
  // The scale turns the unit circle into the ellipse. Nothing is painted beyond it, so a gradient
  // passed here should end transparent, or the rim shows as an edge.
  context.drawRadialGradient(gradient, {0, 0}, 0, {0, 0}, 1, GradientExtension::none);
  context.restoreGState();
}

// Screen blending can lighten but not darken, so overlapping glows add up as light. The stops
// differ in alpha alone: a peak of 0.9 gives 0.9, 0.702, 0.27 and 0.
void drawGlow(GraphicsContext& context, Point center, Size radii, std::uint32_t rgb, double peak) {
  const Gradient gradient = stopsAt({{0, hex(rgb, peak)},
                                     {0.2, hex(rgb, 0.78 * peak)},
                                     {0.58, hex(rgb, 0.30 * peak)},
                                     {1, hex(rgb, 0)}});
  drawWash(context, center, radii, gradient, BlendMode::screen);
}

// The gradient extends past both ends, so the region is covered completely; start and end place
// the colours and do not limit the area. Restoring the state takes the clip off again.
void fillClipped(GraphicsContext& context, const Path& region, const Gradient& gradient,
                 Point start, Point end, BlendMode mode = BlendMode::normal) {
  context.saveGState();
  context.setBlendMode(mode);
  context.clip(region);
  context.drawLinearGradient(gradient, start, end, GradientExtension::both);
  context.restoreGState();
}

void drawLinear(GraphicsContext& context, const Gradient& gradient, Point start, Point end) {
  context.saveGState();
  context.drawLinearGradient(gradient, start, end, GradientExtension::both);
  context.restoreGState();
}

void drawOceanRibbon(GraphicsContext& context) {
  Path ribbon;
  // The ribbon runs out along one curve and back along another, with its ends at x = -0.2 and
  // 1.15, outside the unit square, where drawBackdrop's clip hides them.
  ribbon.moveTo({-0.2, 0.72});
  ribbon.addCurveTo({0.18, -0.2}, {0.65, 1.18}, {1.15, 0.28});
  ribbon.addCurveTo({0.64, 1.4}, {0.22, 0.1}, {-0.2, 0.89});
  ribbon.closeSubpath();
  const std::array<Color, 3> colors = {hex(0xFFB765, 0.32), hex(0xFF64D5, 0.18),
                                       hex(0x57CEFF, 0.32)};
  fillClipped(context, ribbon, Gradient::evenlySpaced(colors), {0, 1}, {1, 0});
}

void drawAuroraRays(GraphicsContext& context) {
  struct Ray {
    double x1;
    double x2;
    std::uint32_t rgb;
  };
  static constexpr Ray rays[] = {{-0.35, 0.16, 0xFC7ED5},
                                 {0.25, 0.56, 0xFFB458},
                                 {0.78, 1.24, 0xFFDDAB},
                                 {1.42, 2.05, 0xBCE9FF}};
  const Point apex{0.43, 0.62};
  for (const Ray& ray : rays) {
    Path triangle;
    triangle.moveTo(apex);
    triangle.addLineTo({ray.x1, -0.8});
    triangle.addLineTo({ray.x2, -0.8});
    triangle.closeSubpath();
    // Transparent at the shared apex and 0.14 at the far end, which lies outside the square, so in
    // view a ray stays weaker than that. For the first ray that end is at x = (-0.35 + 0.16) / 2 =
    // -0.095.
    const std::array<Color, 2> colors = {hex(ray.rgb, 0), hex(ray.rgb, 0.14)};
    fillClipped(context, triangle, Gradient::evenlySpaced(colors), apex,
                {(ray.x1 + ray.x2) / 2, -0.2}, BlendMode::screen);
  }
}

void drawOrbitRings(GraphicsContext& context) {
  struct Ring {
    double scale;
    double alpha;
  };
  static constexpr Ring rings[] = {{1.05, 0.62}, {0.81, 0.83}, {0.59, 0.65}};
  for (const Ring& ring : rings) {
    const double a = ring.alpha;
    // Transparent up to 0.833, so a ring leaves its inside untouched. The crest sits at 0.912 of
    // radius 1.08, or 0.985: for the ring of scale 1.05 that is 1.034 across, which puts its left
    // edge at x = 0.006.
    const Gradient gradient = stopsAt({{0, hex(0x288AFF, 0)},
                                       {0.833, hex(0x288AFF, 0)},
                                       {0.88, hex(0x318CFA, 0.16 * a)},
                                       {0.912, hex(0x97DCFF, a)},
                                       {0.945, hex(0x4CABFF, 0.27 * a)},
                                       {1, hex(0x288AFF, 0)}});
    context.saveGState();
    context.setBlendMode(BlendMode::screen);
    context.translateBy(1.04, 0.48);
    context.scaleBy(ring.scale, 0.8 * ring.scale);
    context.drawRadialGradient(gradient, {0, 0}, 0, {0, 0}, 1.08, GradientExtension::none);
    context.restoreGState();
  }
}

void drawDuneBands(GraphicsContext& context) {
  const Gradient gradient = stopsAt({{0, hex(0xEDD7B7, 0.76)},
                                     {0.2, hex(0xC7A56F, 0.5)},
                                     {0.53, hex(0x153650, 0.64)},
                                     {1, hex(0x060D1C, 0.78)}});
  for (int k = 0; k < 3; ++k) {
    // Each band fills the ground from its curve down to 1.5, past the lower edge, so a later one
    // paints over part of the one before. At x = -0.2 they start at y = 0.22, 0.68 and 1.14.
    const double d = 0.46 * k;
    Path band;
    band.moveTo({-0.2, 0.22 + d});
    band.addCurveTo({0.28, 0.6 + d}, {0.63, -0.78 + d}, {1.2, -0.42 + d});
    band.addLineTo({1.2, 1.5});
    band.addLineTo({-0.2, 1.5});
    band.closeSubpath();
    fillClipped(context, band, gradient, {0.22, -0.1 + d}, {0.64, 0.62 + d});
  }
}

void drawGlowLayers(Background background, GraphicsContext& context) {
  // Coordinates are in the unit square, so the caller scales first. The screened glows could
  // change places among themselves, but not with the ribbon, bands and veils painted in normal
  // mode: those cover earlier glows, and later glows lighten them.
  switch (background) {
    case Background::ocean:
      drawGlow(context, {0.05, 0.12}, {0.85, 0.9}, 0x734BFF, 0.9);
      drawGlow(context, {0.98, 0.1}, {0.75, 0.95}, 0x12BDFA, 0.95);
      drawGlow(context, {0.08, 0.88}, {0.72, 0.85}, 0xF62DAB, 0.98);
      drawGlow(context, {0.95, 1.04}, {0.7, 0.92}, 0xFFA654, 0.95);
      drawOceanRibbon(context);
      break;
    case Background::aurora:
      drawGlow(context, {-0.05, 0.42}, {0.82, 0.95}, 0xC323E9, 0.75);
      drawGlow(context, {0.9, -0.05}, {0.85, 0.88}, 0xFFA343, 0.94);
      drawGlow(context, {1.07, 0.87}, {0.9, 0.7}, 0x35A4FF, 0.9);
      drawAuroraRays(context);
      drawGlow(context, {0.43, 0.62}, {0.64, 0.67}, 0xFFECD9, 0.4);
      drawLinear(context, stopsAt({{0, hex(0x120C37, 0)}, {1, hex(0x100B32, 0.5)}}), {0, 0.25},
                 {0, 1.15});
      break;
    case Background::orbit:
      drawGlow(context, {1.02, 0.45}, {0.95, 1.1}, 0x0065ED, 0.56);
      drawGlow(context, {-0.05, 0.05}, {0.72, 0.7}, 0x542AD2, 0.48);
      drawOrbitRings(context);
      drawGlow(context, {0.15, 0.93}, {0.52, 0.48}, 0x50CFFF, 0.35);
      break;
    case Background::dune:
      drawGlow(context, {0.94, -0.07}, {0.8, 0.85}, 0x329CDD, 0.5);
      drawGlow(context, {-0.08, 1.02}, {0.9, 0.72}, 0xE1C69D, 0.48);
      drawDuneBands(context);
      drawGlow(context, {1.07, 1.03}, {0.88, 0.78}, 0xD3AF76, 0.45);
      break;
    case Background::holographic:
    case Background::spectrum:
      drawGlow(context, {0.28, 0.15}, {0.68, 0.65}, 0xFFF4D0, 0.95);
      drawGlow(context, {0.05, 0.72}, {0.6, 0.8}, 0xF786D9, 0.85);
      drawGlow(context, {0.9, 0.3}, {0.68, 0.9}, 0x63DEFF, 0.9);
      drawLinear(context,
                 stopsAt({{0, Color::white.withAlpha(0)},
                          {0.5, Color::white.withAlpha(0.45)},
                          {1, Color::white.withAlpha(0)}}),
                 {0.2, 0.9}, {0.8, 0.1});
      break;
    case Background::nocturne:
      drawGlow(context, {0, 0}, {0.8, 0.9}, 0x7145CD, 0.45);
      drawGlow(context, {1.05, 1.1}, {0.85, 0.9}, 0xFFA77A, 0.72);
      break;
    case Background::gold:
      drawGlow(context, {0.75, 0.25}, {0.9, 0.6}, 0xFFF3D0, 0.72);
      drawLinear(context,
                 stopsAt({{0, Color::white.withAlpha(0)},
                          {0.46, hex(0xFFF3DD, 0.6)},
                          {1, Color::white.withAlpha(0)}}),
                 {0, 0.9}, {0.9, 0});
      break;
    default:
      break;
  }
}

// A gradient whose isolines stand perpendicular to (cos θ, sin θ) in the
// unscaled rectangle, reaching the nearest and the farthest corner.
void drawCornerGradient(GraphicsContext& context, const Gradient& gradient, double degrees,
                        double w, double h) {
  const double x = w * std::cos(radians(degrees));
  const double y = h * std::sin(radians(degrees));
  // The half-axis is (x, y) times k, chosen so that corner (0, 0) lands at position 0 and (1, 1)
  // at 1; these are the nearest and farthest corners for angles from 0 to 90 degrees. At 0 degrees
  // k is 1 / 2w and the axis runs from (0, 0.5) to (1, 0.5). Both sizes must be positive, as
  // drawAngledBackdrop checks.
  const double k = (x + y) / (2 * (x * x + y * y));
  context.drawLinearGradient(gradient, {0.5 - x * k, 0.5 - y * k}, {0.5 + x * k, 0.5 + y * k},
                             GradientExtension::both);
}

void drawGrain(GraphicsContext& context, const QImage& tile, double alpha) {
  const AffineTransform transform = context.currentTransform();
  // The lengths of the transformed unit axes, which hold under rotation too, give device pixels
  // per unit. A tile of 64 / sx by 64 / sy then covers 64 x 64 device pixels at whatever zoom:
  // with the unit square spread over 2000 pixels, it is 0.032 wide.
  const double sx = std::hypot(transform.a, transform.b);
  const double sy = std::hypot(transform.c, transform.d);
  if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return;
  context.saveGState();
  context.setBlendMode(BlendMode::softLight);
  context.setAlpha(alpha);
  context.setInterpolationQuality(InterpolationQuality::none);
  context.drawTiledImage(Rect(0, 0, 64 / sx, 64 / sy), tile);
  context.restoreGState();
}

void drawAlabaster(GraphicsContext& context, double w, double h) {
  static constexpr std::array<double, 4> locations = {0, 0.45, 0.82, 1};
  drawCornerGradient(context, Gradient::withLocations(stopColors(Background::alabaster), locations),
                     52, w, h);
  const std::array<Color, 2> highlight = {Color::white.withAlpha(0.65), Color::white.withAlpha(0)};
  drawWash(context, {0.12, 0.08}, {0.5, 0.7}, Gradient::evenlySpaced(highlight), BlendMode::normal);
  const std::array<Color, 2> shade = {hex(0xBFAF9C, 0.2), hex(0xBFAF9C, 0)};
  drawWash(context, {1, 1}, {0.6, 0.65}, Gradient::evenlySpaced(shade), BlendMode::normal);
  const Gradient veil = stopsAt({{0, hex(0xBFAF9C, 0.06)},
                                 {0.4, Color::white.withAlpha(0.12)},
                                 {1, Color::white.withAlpha(0)}});
  for (double l : {-0.24, -0.08, 0.12}) {
    Path region;
    region.moveTo({-0.15, l + 0.28});
    region.addCurveTo({0.1, l + 0.82}, {0.65, l + 0.88}, {1.15, l + 0.9});
    region.addLineTo({1.15, 1.4});
    region.addLineTo({-0.15, 1.4});
    region.closeSubpath();
    fillClipped(context, region, veil, {0, l + 0.45}, {0.1, l + 1.02});
  }
  drawGrain(context, fineGrainTile(), 0.025);
}

void drawBoreal(GraphicsContext& context, double w, double h) {
  drawCornerGradient(context, Gradient::evenlySpaced(stopColors(Background::boreal)), 85, w, h);
  drawWash(context, {0.15, 0}, {0.5, 0.55},
           stopsAt({{0, hex(0x2DD4BF, 0.32)}, {0.45, hex(0x0F766E, 0.12)}, {1, hex(0x0F766E, 0)}}),
           BlendMode::normal);
  drawWash(context, {0.88, 0.1}, {0.45, 0.6},
           stopsAt({{0, hex(0xA78BFA, 0.26)}, {0.4, hex(0x6D28D9, 0.08)}, {1, hex(0x6D28D9, 0)}}),
           BlendMode::normal);
  const std::array<Color, 2> low = {hex(0x38BDF8, 0.1), hex(0x38BDF8, 0)};
  drawWash(context, {0.05, 0.92}, {0.65, 0.4}, Gradient::evenlySpaced(low), BlendMode::normal);

  struct Curtain {
    double o;
    std::uint32_t rgb;
  };
  static constexpr Curtain curtains[] = {{0.16, 0x2DD4BF}, {0.91, 0xA78BFA}};
  for (const Curtain& curtain : curtains) {
    const double o = curtain.o;
    for (int i = 0; i < 12; ++i) {
      // Twelve outlines of one curtain, each wider at the top and fainter than the last, pile up
      // into a soft-edged shape. The top width grows from 0.23 at i = 0 to about 0.386 at i = 11,
      // while the first stop falls from 0.005 to about 0.0004.
      const double t = i / 12.0;
      const double e = 0.085 * t;
      Path path;
      path.moveTo({o - 0.1 - e, -0.1});
      path.addCurveTo({o - 0.2, 0.36}, {o + 0.21, 0.48}, {o + 0.05, 0.92});
      path.addCurveTo({o + 0.1, 0.44}, {o - 0.07, 0.29}, {o + 0.13 + e, -0.1});
      path.closeSubpath();
      const Gradient gradient = stopsAt({{0, hex(curtain.rgb, 0.005 * (1 - t))},
                                         {0.45, hex(curtain.rgb, 0.002 * (1 - t))},
                                         {1, hex(curtain.rgb, 0)}});
      fillClipped(context, path, gradient, {o, 0}, {o, 0.9});
    }
  }
}

void drawQuicksilver(GraphicsContext& context, double w, double h) {
  drawCornerGradient(context, Gradient::evenlySpaced(stopColors(Background::quicksilver)), 65, w,
                     h);
  const double x = w * std::cos(radians(128));
  const double y = h * std::sin(radians(128));
  const double length = 0.62 * std::min(w, h);
  // Dividing by the squared length makes the streak's full extent measure exactly `length` in
  // points along 128 degrees, whatever the rectangle's proportions: 310 for 1000 x 500. The bright
  // stop at 0.5 passes through `middle`, near a corner.
  const double factor = length / (2 * (x * x + y * y));
  const Point middle{0.95, 0.08};
  const Gradient streak = stopsAt({{0, hex(0xF8FAFC, 0)},
                                   {0.48, hex(0xF8FAFC, 0.24)},
                                   {0.5, Color::white.withAlpha(0.38)},
                                   {0.52, hex(0xCBD5E1, 0.18)},
                                   {0.65, hex(0xCBD5E1, 0)}});
  drawLinear(context, streak, {middle.x - x * factor, middle.y - y * factor},
             {middle.x + x * factor, middle.y + y * factor});
  const std::array<Color, 2> floor = {hex(0x94A3B8, 0), hex(0x94A3B8, 0.12)};
  drawLinear(context, Gradient::evenlySpaced(floor), {0, 0.84}, {0, 1});
  drawGrain(context, streakGrainTile(), 0.015);
}

QImage makeGrainTile(bool streaked) {
  QImage tile(64, 64, QImage::Format_ARGB32_Premultiplied);
  for (int row = 0; row < 64; ++row) {
    auto* pixels = reinterpret_cast<QRgb*>(tile.scanLine(row));
    for (int column = 0; column < 64; ++column) {
      // The value depends on row and column alone, so a tile comes out the same each time. The
      // streaked kind divides the column by 16, which gives four flat runs of 16 pixels per row.
      const std::uint32_t n = streaked ? std::uint32_t(7499 * row + 199 * (column / 16))
                                       : std::uint32_t(7499 * row + 1327 * column);
      const std::uint32_t noise = n * 1664525u + 1013904223u;  // modulo 2^32
      // The top 7 bits, 0 to 127, become 64 to 191, centred on mid grey so that soft light
      // brightens about as much as it darkens. Row 0, column 0 has n = 0 and noise 1013904223,
      // whose top bits are 30, giving 94.
      const int grey = int(noise >> 25) + 64;
      pixels[column] = qRgba(grey, grey, grey, 255);
    }
  }
  return tile;
}

// One design's artwork: the file name without its extension, and the part to keep as fractions of
// the picture, or none for the whole.
struct BackdropImageSource {
  Background background;
  const char* name;
  std::optional<Rect> crop;
};

// Null means the design has no artwork and is drawn by code. File names need not match the
// enumerators: iridescent reads "Sunset" and chromatic reads "Jade".
const BackdropImageSource* imageSource(Background background) {
  static const BackdropImageSource sources[] = {
      {Background::midnight, "Midnight", std::nullopt},
      {Background::orbit, "Orbit", std::nullopt},
      {Background::iridescent, "Sunset", std::nullopt},
      {Background::gilded, "Gilded", std::nullopt},
      {Background::chromatic, "Jade", Rect(0.03, 0.05, 0.94, 0.90)},
      {Background::opal, "Opal", std::nullopt},
      {Background::electric, "Electric", std::nullopt},
      {Background::alabaster, "Alabaster", std::nullopt},
      {Background::boreal, "Boreal", std::nullopt},
      {Background::quicksilver, "Quicksilver", std::nullopt},
  };
  for (const BackdropImageSource& source : sources) {
    if (source.background == background) return &source;
  }
  return nullptr;
}

}  // namespace

void drawCoveringImage(GraphicsContext& context, const QImage& image, double w, double h) {
  const double imageWidth = image.width();
  const double imageHeight = image.height();
  // The larger ratio covers the rectangle and the excess is split evenly: 1600 x 900 into 800 x
  // 800 gives 0.889, a picture 1422 wide, shifted by -311. The caller must clip off the excess and
  // save the state, since the changed transform is left in place. Neither image side may be zero.
  const double s = std::max(w / imageWidth, h / imageHeight);
  // The y axis is turned over next, so the origin first moves down by the drawn height.
  context.translateBy((w - s * imageWidth) / 2, s * imageHeight + (h - s * imageHeight) / 2);
  context.scaleBy(s, -s);
  context.setInterpolationQuality(InterpolationQuality::high);
  context.drawImage(Rect(0, 0, imageWidth, imageHeight), image);
}

QString backdropImageFolder() {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources"));
}

namespace {

std::optional<QImage> readBackdropImage(const QString& file, const std::optional<Rect>& crop,
                                        std::optional<QSize> largest) {
  QImageReader reader(file, "png");
  // The size comes from the file's header, so an oversized picture is refused before its pixels
  // are decoded. A missing or unreadable file gives an invalid size and ends here too.
  const QSize size = reader.size();
  if (!size.isValid() || !RasterBudget::acceptsSource(size.width(), size.height(), 4)) {
    return std::nullopt;
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  // Shrunk here rather than by the reader, whose smooth scaling waits on
  // Qt's pool (for ever when a thread of it cannot start); the reader
  // decodes the whole image first either way.
  if (largest && (size.width() > largest->width() || size.height() > largest->height())) {
    // A very long, thin picture could round to a zero side: 4000 x 10 fitted into 320 x 200 comes
    // to 320 x 0, which expandedTo raises to 320 x 1.
    image = reducedImage(
        image, image.size().scaled(*largest, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  } else {
    image = convertedImage(image, QImage::Format_ARGB32_Premultiplied);
  }
  if (crop) {
    // The crop is in fractions, so it fits the shrunk picture as well as the full one: at 1000 x
    // 600 the Jade crop is about (30, 30, 940, 540). The intersection matters because QImage::copy
    // fills what lies outside the image with transparent pixels.
    const Rect cut = Rect(crop->minX() * image.width(), crop->minY() * image.height(),
                          crop->width() * image.width(), crop->height() * image.height())
                         .integral()
                         .intersection(Rect(0, 0, image.width(), image.height()));
    if (!cut.isEmpty()) {
      image = image.copy(int(cut.minX()), int(cut.minY()), int(cut.width()), int(cut.height()));
    }
  }
  if (image.isNull()) return std::nullopt;
  return image;
}

QString backdropFile(const QString& folder, const QString& name) {
  return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

}  // namespace

std::optional<QImage> loadBackdropImage(const QString& folder, const QString& name,
                                        const std::optional<Rect>& crop) {
  return readBackdropImage(backdropFile(folder, name), crop, std::nullopt);
}

std::optional<QImage> loadBackdropImage(const QString& folder, const QString& name,
                                        const std::optional<Rect>& crop, QSize largest) {
  return readBackdropImage(backdropFile(folder, name), crop, largest);
}

std::optional<QImage> loadBackdropImage(const QString& name, const std::optional<Rect>& crop) {
  return loadBackdropImage(BackdropImageSet::bundle().folder(), name, crop);
}

// image() uses the enumerator's value as the slot index, so a new design stops the build here
// until the slots are looked at again.
static_assert(EnumerationRange<Background>::count == 26, "one image slot per design");

BackdropImageSet::BackdropImageSet(QString folder)
    : m_folder(std::move(folder)), m_slots(std::make_unique<Slots>()) {}

// With a limit set, image() looks in the Tiles subfolder first. Neither constructor reads a file.
BackdropImageSet::BackdropImageSet(QString folder, QSize largest)
    : m_folder(std::move(folder)), m_largest(largest), m_slots(std::make_unique<Slots>()) {}

BackdropImageSet::~BackdropImageSet() = default;

const QImage* BackdropImageSet::image(Background background) {
  const BackdropImageSource* source = imageSource(background);
  if (!source) return nullptr;
  Slot& slot = (*m_slots)[std::size_t(background)];
  // Loads on the first request; threads asking for the same design meanwhile wait for the result.
  // A failed load counts as done and is not tried again. The pointer returned refers into the set
  // and lasts no longer than it does.
  std::call_once(slot.once, [&] {
    const QString name = QString::fromLatin1(source->name);
    if (!m_largest) {
      slot.image = loadBackdropImage(m_folder, name, source->crop);
      return;
    }
    // The renditions are cut as the full images are: the crop is of the unit square.
    slot.image = readBackdropImage(backdropFile(m_folder + QStringLiteral("/Tiles"), name),
                                   source->crop, m_largest);
    // Without a usable rendition the full artwork is decoded and shrunk to the same limit.
    if (!slot.image) slot.image = loadBackdropImage(m_folder, name, source->crop, *m_largest);
  });
  return slot.image ? &*slot.image : nullptr;
}

namespace {

FolderChoice& bundleFolder() {
  static FolderChoice folder;
  return folder;
}

}  // namespace

BackdropImageSet& BackdropImageSet::bundle() {
  static BackdropImageSet images(bundleFolder().chosenOr(backdropImageFolder()));
  return images;
}

BackdropImageSet& BackdropImageSet::bundleTiles() {
  static BackdropImageSet images(bundleFolder().chosenOr(backdropImageFolder()), tileRenditionSize);
  return images;
}

// Has to run before the first use of bundle() and bundleTiles(), each of which takes the folder
// just once; a change between their first uses would leave them on different folders.
void setBackdropImageFolder(const QString& folder) {
  bundleFolder().choose(folder);
}

const QImage* backdropImage(Background background) {
  return BackdropImageSet::bundle().image(background);
}

const QImage& fineGrainTile() {
  static const QImage tile = makeGrainTile(false);
  return tile;
}

const QImage& streakGrainTile() {
  static const QImage tile = makeGrainTile(true);
  return tile;
}

void drawGlowBackdrop(Background background, GraphicsContext& context, double width,
                      double height) {
  // The unit square cannot be spread over an empty or NaN size, and the negated tests catch both.
  if (!(width > 0) || !(height > 0)) return;
  context.saveGState();
  context.scaleBy(width, height);
  const std::vector<Color> colors = stopColors(background);
  const Point end = background == Background::aurora ? Point{1, 0.1} : Point{0.95, 1};
  if (colors.size() >= 2) {
    context.drawLinearGradient(Gradient::evenlySpaced(colors), {0, 0}, end,
                               GradientExtension::both);
  }
  drawGlowLayers(background, context);
  context.restoreGState();
}

void drawAngledBackdrop(Background background, GraphicsContext& context, double width,
                        double height) {
  if (!(width > 0) || !(height > 0)) return;
  context.saveGState();
  context.scaleBy(width, height);
  // The sizes go along although the context is already scaled, since the designs' angles are
  // measured in points.
  switch (background) {
    case Background::alabaster:
      drawAlabaster(context, width, height);
      break;
    case Background::boreal:
      drawBoreal(context, width, height);
      break;
    case Background::quicksilver:
      drawQuicksilver(context, width, height);
      break;
    default:
      break;
  }
  context.restoreGState();
}

void drawBackdrop(Background background, GraphicsContext& context, const Rect& rect) {
  drawBackdrop(background, context, rect, BackdropImageSet::bundle(),
               BackdropImageSet::bundleTiles());
}

void drawBackdrop(Background background, GraphicsContext& context, const Rect& rect,
                  BackdropImageSet& images, BackdropImageSet& renditions) {
  // A picture no larger on the device than the renditions (a gallery's
  // tile, a frame's tint) is drawn from them: decoding a full artwork for it
  // takes a good part of a second.
  const AffineTransform transform = context.currentTransform();
  // Scale lengths taken from the transform, so rotation does not matter: 300 x 200 points at 2x
  // count as 600 x 400 pixels, and both sides must fit the limit. A set without a limit leaves the
  // full images in use.
  const double across = rect.width() * std::hypot(transform.a, transform.b);
  const double down = rect.height() * std::hypot(transform.c, transform.d);
  const std::optional<QSize> largest = renditions.largest();
  const bool small = largest && across <= largest->width() && down <= largest->height();
  drawBackdrop(background, context, rect, small ? renditions : images);
}

void drawBackdrop(Background background, GraphicsContext& context, const Rect& rect,
                  BackdropImageSet& images) {
  if (rect.isNull()) return;
  const double w = rect.width();
  const double h = rect.height();
  context.saveGState();
  context.clipToRect(rect);
  context.translateBy(rect.minX(), rect.minY());
  // Artwork comes first; designs that have both, such as orbit and alabaster, fall back to the
  // code below when the picture cannot be loaded. The early return has to restore the state
  // itself.
  if (const QImage* image = images.image(background); image && w > 0 && h > 0) {
    drawCoveringImage(context, *image, w, h);
    context.restoreGState();
    return;
  }
  switch (background) {
    case Background::ocean:
    case Background::aurora:
    case Background::orbit:
    case Background::dune:
    case Background::holographic:
    case Background::nocturne:
    case Background::spectrum:
    case Background::gold:
      drawGlowBackdrop(background, context, w, h);
      break;
    case Background::alabaster:
    case Background::boreal:
    case Background::quicksilver:
      drawAngledBackdrop(background, context, w, h);
      break;
    case Background::quillmark:
      drawQuillmarkDesign(context, w, h);
      break;
    default:
      // Also reached by designs that have artwork but no drawing of their own, such as midnight,
      // when the picture is missing.
      drawPlainGradient(background, context, w, h);
      break;
  }
  context.restoreGState();
}

void fillOutlineWithBackdrop(GraphicsContext& context, const CaptureSnapshot& snapshot,
                             const Rect& rect) {
  context.saveGState();
  // Combines with drawBackdrop's own clip to the rectangle, so paint lands where the two overlap.
  context.clip(outlinePath(snapshot));
  drawBackdrop(snapshot.effectiveBackground(), context, rect);
  context.restoreGState();
}

}  // namespace quillmark::CompositionRenderer
