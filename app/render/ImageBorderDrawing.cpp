#include "app/render/ImageBorderDrawing.h"

#include "app/model/Background.h"
#include "app/model/BackgroundBorderDesign.h"
#include "app/model/ImageBorderStyle.h"
#include "app/render/BackdropDrawing.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quillmark::CompositionRenderer {
namespace {

using Palette = std::vector<std::uint32_t>;

Color rgb(std::uint32_t value, double alpha) {
  return Color{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
               (value & 0xFF) / 255.0, alpha};
}

Palette palette(ImageBorderStyle style) {
  switch (style) {
    case ImageBorderStyle::gradient:
      return {0xF0C3A1, 0xD4A5BA, 0xAFA9D1, 0x99C5D4};
    case ImageBorderStyle::vividGlow:
      return {0xE1D8F1, 0xC1A9DB, 0xD3C3E6};
    case ImageBorderStyle::aurora:
      return {0xBDDCD3, 0xD8CADF, 0xB6CEDB};
    case ImageBorderStyle::glass:
      return {0xF7FAFF, 0xDAE5EE, 0xFFFFFF};
    case ImageBorderStyle::softLight:
      return {0xFFFFFF};
    case ImageBorderStyle::neon:
      return {0xA99ED7, 0x86ACD4, 0xB2A3D6};
    case ImageBorderStyle::premiumDark:
      return {0x44505B, 0x252C34, 0x3C454F};
    case ImageBorderStyle::prism:
      return {0xDBB5C5, 0xDCCDA8, 0xAECAC4, 0xA5B8DA, 0xC4B4D8};
    case ImageBorderStyle::chrome:
      return {0xD6D6D4, 0xB3B3B1, 0x929290};
    case ImageBorderStyle::champagne:
      return {0xE3D4B6, 0xCDBB98, 0xA9946F};
    case ImageBorderStyle::porcelain:
      return {0xF6F4ED, 0xEAE6DD, 0xDAD6CA};
    case ImageBorderStyle::doubleLine:
      return {0xF9FCFF};
    case ImageBorderStyle::gildedFlow:
      return {0x383432};
    case ImageBorderStyle::chromaticEdge:
      return {0xA4CDBE, 0xD5EADF, 0xAFCFD0};
    case ImageBorderStyle::opalGlass:
      return {0xE2E1E7};
    case ImageBorderStyle::electricWave:
      return {0x2E4163};
    case ImageBorderStyle::iceBlue:
      return {0xB7D7E3, 0x88AFBE, 0x587F95};
    case ImageBorderStyle::moonstone:
      return {0xF0ECEE, 0xCAC9DD, 0xBFCBDC, 0xE6E8ED};
    case ImageBorderStyle::champagneLuster:
      return {0xE3D4B6, 0xCDBB98, 0xA9946F};
    case ImageBorderStyle::velvetObsidian:
      return {0x292735, 0x151622, 0x242331};
    case ImageBorderStyle::solarFlare:
      return {0xD5A78D, 0xB78692, 0xC3A184};
    case ImageBorderStyle::crispJade:
      return {0xA5D3C4, 0x75B39F, 0x4F8579};
    case ImageBorderStyle::stratosphere:
      return {0x92C8DA, 0x6FA7BC, 0x44748F};
    case ImageBorderStyle::diffraction:
      return {0x52525D, 0x42424B, 0x333440};
    case ImageBorderStyle::liquidPlatinum:
      return {0xAAAAAA, 0xDEDEDE, 0xBBBBBB, 0xE9E9E9, 0xA0A0A0};
    case ImageBorderStyle::smokedQuartz:
      return {0x958F86, 0x716B63, 0x57534E};
    case ImageBorderStyle::whiteFrame:
      return {0xFFFFFF};
  }
  return {0xFFFFFF};
}

Path insetPath(const Rect& rect, double radius, double inset) {
  const Rect inner = rect.insetBy(inset, inset);
  const double corner = std::max(radius - inset, 0.0);
  return Path::roundedRect(inner, corner, corner);
}

// Region between two outlines, for an even-odd clip or fill.
Path between(const Path& outer, const Path& inner) {
  Path path = outer;
  path.addPath(inner);
  return path;
}

double deviceScale(const GraphicsContext& context) {
  const AffineTransform transform = context.currentTransform();
  const double scale = std::hypot(transform.a, transform.b);
  return std::isfinite(scale) ? scale : 1;
}

// A halo around the outer edge: the ring filled under a clip that excludes
// it, so only its shadow shows.
void drawHalo(GraphicsContext& context, const Rect& rect, const Path& outer, const Path& ring,
              double lineWidth, double blur, const Color& shadowColor, const Color& fill) {
  context.saveGState();
  Path region = Path::rect(rect.insetBy(-2 * lineWidth, -2 * lineWidth));
  region.addPath(outer);
  context.clip(region, FillRule::evenOdd);
  context.setShadow(Size{0, 0}, blur * deviceScale(context), shadowColor);
  context.setFillColor(fill);
  context.fillPath(ring, FillRule::evenOdd);
  context.restoreGState();
}

void strokeInset(GraphicsContext& context, const Rect& rect, double radius, double inset,
                 double width, const Color& color) {
  context.setStrokeColor(color);
  context.setLineWidth(width);
  context.strokePath(insetPath(rect, radius, inset));
}

std::uint32_t velvetMix(std::uint32_t color) {
  const auto channel = [color](int shift, std::uint32_t add) {
    return std::min<std::uint32_t>(((color >> shift) & 0xFF) / 2 + add, 0xFF) << shift;
  };
  return channel(16, 43) | channel(8, 30) | channel(0, 56);
}

void drawVelvetLustre(GraphicsContext& context, const Rect& rect, double lineWidth) {
  const Color tint = rgb(0xBFA2DC, 1);
  const std::vector<Color> colors{tint.withAlpha(0.03), tint.withAlpha(0.18), tint.withAlpha(0.03)};
  const std::vector<double> locations{0, 0.48, 1};
  const Gradient lustre = Gradient::withLocations(colors, locations);
  const double w = lineWidth;
  const Point axes[4][2] = {
      {{rect.midX(), rect.minY()}, {rect.midX(), rect.minY() + w}},
      {{rect.midX(), rect.maxY()}, {rect.midX(), rect.maxY() - w}},
      {{rect.minX(), rect.midY()}, {rect.minX() + w, rect.midY()}},
      {{rect.maxX(), rect.midY()}, {rect.maxX() - w, rect.midY()}},
  };
  for (const auto& axis : axes) {
    context.drawLinearGradient(lustre, axis[0], axis[1], GradientExtension::none);
  }
}

}  // namespace

void drawBorderGradient(std::span<const std::uint32_t> colors, std::span<const double> locations,
                        double angle, bool diagonal, double alpha, const Rect& rect,
                        GraphicsContext& context) {
  if (colors.empty()) return;
  std::vector<Color> stops;
  for (std::uint32_t color : colors) stops.push_back(rgb(color, alpha));
  if (stops.size() == 1) stops.push_back(stops.front());
  if (diagonal || locations.size() != colors.size()) {
    context.drawLinearGradient(Gradient::evenlySpaced(stops), Point{rect.minX(), rect.minY()},
                               Point{rect.maxX(), rect.maxY()}, GradientExtension::both);
    return;
  }
  std::vector<double> at(locations.begin(), locations.end());
  if (at.size() == 1) at.assign(2, locations.front());
  const double radians = (std::isfinite(angle) ? angle : 0) * std::numbers::pi / 180;
  const double s = std::sin(radians);
  const double c = std::cos(radians);
  const double length = std::abs(s) * rect.width() + std::abs(c) * rect.height();
  const Point start{rect.midX() - s * length / 2, rect.midY() + c * length / 2};
  const Point end{rect.midX() + s * length / 2, rect.midY() - c * length / 2};
  context.drawLinearGradient(Gradient::withLocations(stops, at), start, end,
                             GradientExtension::both);
}

void drawBorderBand(std::span<const std::uint32_t> colors, double start, double end, double alpha,
                    const Rect& rect, double radius, double width, GraphicsContext& context) {
  context.saveGState();
  context.clip(
      between(insetPath(rect, radius, start * width), insetPath(rect, radius, end * width)),
      FillRule::evenOdd);
  drawBorderGradient(colors, {}, 0, true, alpha, rect, context);
  context.restoreGState();
}

void drawImageBorder(ImageBorderStyle style, GraphicsContext& context,
                     const std::optional<BackgroundBorderDesign>& design, const Rect& rect,
                     double radius, double lineWidth) {
  const double w = lineWidth;
  if (rect.isNull() || !std::isfinite(w) || !(w > 0) || !(rect.width() > 2 * w) ||
      !(rect.height() > 2 * w)) {
    return;
  }
  const double r = std::isfinite(radius) ? std::max(radius, 0.0) : 0.0;
  context.saveGState();
  const Path outer = Path::roundedRect(rect, r, r);
  const Path inner = insetPath(rect, r, w);
  const Path ring = between(outer, inner);

  const bool designed = design.has_value();
  const Palette colors = designed ? design->colors : palette(style);
  const std::vector<double> locations = designed ? design->locations : std::vector<double>{};
  const double angle = designed ? design->angle : 0;
  const double a = designed ? design->opacity : (style == ImageBorderStyle::glass ? 0.3 : 1.0);
  const auto gradient = [&](const Palette& list, double alpha) {
    drawBorderGradient(list, locations, angle, !designed, alpha, rect, context);
  };
  const auto flatMiddle = [&] {
    if (colors.empty()) return;
    context.setFillColor(rgb(colors[colors.size() / 2], a));
    context.fill(rect);
  };

  if (style == ImageBorderStyle::vividGlow && !designed && !colors.empty()) {
    drawHalo(context, rect, outer, ring, w, std::min(1.2 * w, 8.0), rgb(colors.front(), 0.18),
             rgb(colors.front(), 1));
  }
  if (style == ImageBorderStyle::softLight) {
    drawHalo(context, rect, outer, ring, w, std::min(0.6 * w, 6.0), Color::gray(1, 0.09),
             Color::white);
  }
  context.clip(ring, FillRule::evenOdd);

  switch (style) {
    case ImageBorderStyle::aurora:
      gradient(colors, 0.72 * a);
      break;
    case ImageBorderStyle::glass:
      gradient(colors, 0.65 * a);
      break;
    case ImageBorderStyle::iceBlue:
      gradient(colors, 0.8 * a);
      break;
    case ImageBorderStyle::premiumDark:
    case ImageBorderStyle::porcelain:
    case ImageBorderStyle::solarFlare:
    case ImageBorderStyle::crispJade:
    case ImageBorderStyle::stratosphere:
    case ImageBorderStyle::smokedQuartz:
      flatMiddle();
      break;
    case ImageBorderStyle::softLight: {
      const Palette white{0xFFFFFF};
      for (int i = 0; i < 8; ++i) {
        drawBorderBand(white, i / 8.0, (i + 1) / 8.0, 0.1 + 0.68 * i / 8.0, rect, r, w, context);
      }
      break;
    }
    case ImageBorderStyle::doubleLine:
      strokeInset(context, rect, r, 0.1 * w, 0.2 * w, rgb(0xF9FCFF, 1));
      strokeInset(context, rect, r, 0.7 * w, 0.2 * w, rgb(0xF9FCFF, 1));
      break;
    case ImageBorderStyle::whiteFrame: {
      context.saveGState();
      context.clip(between(insetPath(rect, r, 0.35 * w), inner), FillRule::evenOdd);
      const Palette white{0xFFFFFF};
      drawBorderGradient(white, {}, 0, true, 1, rect, context);
      context.restoreGState();
      strokeInset(context, rect, r, 0.055 * w, 0.11 * w, Color::white);
      const double edge = std::min(0.08 * w, 0.45);
      strokeInset(context, rect, r, w - edge / 2, edge, rgb(0xC7CDD8, 0.4));
      break;
    }
    case ImageBorderStyle::velvetObsidian: {
      Palette mixed;
      for (std::uint32_t color : colors) mixed.push_back(velvetMix(color));
      gradient(mixed, a);
      drawVelvetLustre(context, rect, w);
      const double edge = std::min(0.12 * w, 1.2);
      const std::uint32_t rim = designed && !colors.empty() ? colors.back() : 0x80618F;
      strokeInset(context, rect, r, edge / 2, edge, rgb(rim, 0.7));
      break;
    }
    case ImageBorderStyle::liquidPlatinum:
      if (designed) {
        drawBorderGradient(colors, locations, angle, false, 1, rect, context);
      } else {
        const std::vector<double> at{0, 0.32, 0.48, 0.58, 1};
        drawBorderGradient(colors, at, 135, false, 1, rect, context);
      }
      break;
    default:
      gradient(colors, a);
      break;
  }

  if (!designed) {
    if (style == ImageBorderStyle::diffraction) {
      const Palette band{0xC19EAB, 0xC5B792, 0x9BBFB3, 0x9BABCA, 0xB1A2C4};
      drawBorderBand(band, 0.14, 0.30, 0.65, rect, r, w, context);
    }
    if (const std::optional<Background> backdrop = matchingBackground(style)) {
      context.saveGState();
      context.setAlpha(0.16);
      drawBackdrop(*backdrop, context, rect);
      context.restoreGState();
    }
  }
  context.restoreGState();
}

}  // namespace quillmark::CompositionRenderer
