#include "app/model/Annotation.h"

#include "app/model/Clamping.h"
#include "app/model/HandwritingFonts.h"
#include "app/model/RectangleStyle.h"
#include "app/model/RedactStyle.h"
#include "app/model/TextLayout.h"
#include "platform/geometry/Size.h"
#include "platform/text/FontRegistry.h"

#include <QFont>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

// The navy of lock cards.
constexpr Ink lockCardNavy{0.035, 0.03, 0.13, 1};

// A stored amount with a cap: not finite or negative reads 0.
double cappedAmount(double value, double cap) {
  if (!std::isfinite(value) || value < 0) return 0;
  return std::min(value, cap);
}

Ink opaque(const Ink& ink) {
  return Ink::opaque(ink.r, ink.g, ink.b);
}

BannerIcon defaultIcon(TextBannerStyle style) {
  switch (style) {
    case TextBannerStyle::titleClassic:
    case TextBannerStyle::titleHighlight:
      return BannerIcon::document;
    case TextBannerStyle::titleSoft:
      return BannerIcon::sparkle;
    case TextBannerStyle::titleSuccess:
      return BannerIcon::checkmark;
    case TextBannerStyle::lockCard:
      return BannerIcon::lock;
    default:
      return BannerIcon::info;
  }
}

QFont fontAt(const std::optional<FontFace>& face, double size) {
  if (face) return FontRegistry::font(*face, size);
  QFont font;
  if (std::isfinite(size) && size > 0) font.setPointSizeF(size);
  return font;
}

}  // namespace

double Annotation::scaledShapeWidth() const {
  const bool scaled = tool == Tool::rectangle || tool == Tool::circle;
  return shapeWidth * (scaled ? resolvedStrokeScale() : 1);
}

double Annotation::resolvedCounterBorderWidth() const {
  return clampedNumber(counterBorderWidth, 0, 24, 18);
}

double Annotation::effectiveCounterBorderWidth() const {
  return counterBorder.a > 0 ? resolvedCounterBorderWidth() : 0;
}

double Annotation::cornerRadius() const {
  if (tool != Tool::rectangle && tool != Tool::redact && tool != Tool::highlight) return 0;
  const Rect box = bounds();
  const double shorter = std::min(box.width(), box.height());
  if (!std::isfinite(shorter)) return 0;
  return shorter * 0.4 * cappedAmount(rectangleRounding, 1);
}

Ink Annotation::resolvedRedactionColor() const {
  return opaque(redactionCustomColor ? *redactionCustomColor : ink(redactionColor));
}

Ink Annotation::redactionLabelInk() const {
  const Ink colour = resolvedRedactionColor();
  return Ink::contrastingLabelInk(colour.r, colour.g, colour.b);
}

QString Annotation::redactionLabel() const {
  const QString fallback = QString::fromLatin1(RedactStyle::defaultLabelText);
  const QString label =
      RedactStyle::sanitizedLabelText(redactionLabelText.value_or(fallback)).trimmed();
  return label.isEmpty() ? fallback : label;
}

Rect Annotation::redactionRect() const {
  const double padding = cappedAmount(redactionPadding, 32);
  return bounds().insetBy(-padding, -padding);
}

Annotation Annotation::withResolvedRedactionColor() const {
  Annotation copy = *this;
  const Ink colour = resolvedRedactionColor();
  copy.shapeColor = colour;
  copy.shapeFillColor = colour;
  copy.shapeFilled = true;
  copy.shapeWidth = 1;
  copy.rectangleRounding = RectangleStyle::clampedRounding(rectangleRounding);
  copy.shapeShadow = 0;
  copy.redactionPadding = clampedNumber(redactionPadding, 0, 32, 0);
  return copy;
}

bool Annotation::isLockCardWithoutTitle() const {
  return textBanner == TextBannerStyle::lockCard && !bannerTitle;
}

QString Annotation::resolvedBannerTitle() const {
  if (bannerTitle) return *bannerTitle;
  if (textBanner == TextBannerStyle::lockCard && !text.isEmpty()) return text;
  return QStringLiteral("Title");
}

QString Annotation::bodyText() const {
  return isLockCardWithoutTitle() ? QString() : text;
}

void Annotation::normalizeLockCardTitle() {
  if (!isLockCardWithoutTitle()) return;
  bannerTitle = resolvedBannerTitle();
  text.clear();
  bold = false;
  if (!bannerTitleColor) bannerTitleColor = bannerTextColor;
  bannerTextColor.reset();
}

TextBannerStyle Annotation::resolvedTextBanner() const {
  return textBanner;
}

std::optional<Ink> Annotation::resolvedTextBackdrop() const {
  if (tool != Tool::text || !isUnboxed(textBanner)) return std::nullopt;
  if (!textBackdrop || !(textBackdrop->a > 0)) return std::nullopt;
  return textBackdrop;
}

bool Annotation::hasTextBackground() const {
  return hasBackdrop(textBanner) || resolvedTextBackdrop().has_value();
}

BannerMetrics Annotation::textBackdropInsets() const {
  if (resolvedTextBackdrop()) return BannerMetrics{0.3, 0.2};
  return backdropInsets(textBanner);
}

BannerMetrics Annotation::bannerPadding() const {
  if (resolvedTextBackdrop()) return paddingMetrics(TextBannerStyle::filled);
  return paddingMetrics(textBanner);
}

double Annotation::textOutlineWidth(double scale) const {
  const double s = std::isfinite(scale) && scale > 0 ? scale : 1;
  if (textBanner == TextBannerStyle::gradientText) return 4 / std::max(s, 1.0);
  if (textBanner != TextBannerStyle::none || resolvedTextBackdrop()) return 0;
  const double width = fontSize * s * 0.05;
  // A font size that is not finite leaves the thinnest outline.
  const double outline = width >= 1.5 ? std::min(width, 16.0) : 1.5;
  return outline / s;
}

std::optional<double> Annotation::resolvedTextBoxHeight() const {
  if (textBoxHeight && std::isfinite(*textBoxHeight) && *textBoxHeight > 0) return textBoxHeight;
  return std::nullopt;
}

void Annotation::scaleTextBox(const Annotation& previous) {
  if (tool != Tool::text) return;
  const double oldSize = previous.fontSize;
  const double newSize = fontSize;
  if (!std::isfinite(oldSize) || !(oldSize > 0) || !std::isfinite(newSize) || !(newSize > 0)) {
    return;
  }
  const double k = newSize / oldSize;
  std::optional<double> height;
  if (const std::optional<double> old = previous.resolvedTextBoxHeight()) height = *old * k;

  // The width scales with the font; the height is measured anew, keeping the
  // space the old box had beyond its text scaled with the font.
  Annotation resized = *this;
  resized.textBoxHeight = height;
  resized.end.x = start.x + k * (previous.end.x - previous.start.x);
  const double oldText = CompositionRenderer::measuredTextSize(previous).height;
  const double newText = CompositionRenderer::measuredTextSize(resized).height;
  const double extent = newText + k * ((previous.end.y - previous.start.y) - oldText);
  resized.end.y = start.y + (extent > 1 ? extent : 1);
  // Sizes beyond the range of numbers leave the box as it was.
  if (!std::isfinite(k) || (height && !std::isfinite(*height)) || !std::isfinite(resized.end.x) ||
      !std::isfinite(resized.end.y)) {
    return;
  }
  textBoxHeight = height;
  end = resized.end;
}

Ink Annotation::bannerTextInk() const {
  if (isUnboxed(textBanner)) return color;
  if (isLockCardWithoutTitle()) return lockCardNavy;
  return bannerTextColor.value_or(defaultTextInk(textBanner));
}

Ink Annotation::bannerTitleInk() const {
  if (bannerTitleColor) return *bannerTitleColor;
  if (textBanner == TextBannerStyle::lockCard) {
    if (bannerTitle) return lockCardNavy;
    return bannerTextColor.value_or(lockCardNavy);
  }
  return opaque(defaultAccentInk(textBanner));
}

Ink Annotation::bannerBorderInk() const {
  if (hasBorderColor(textBanner) && bannerBorderColor) return *bannerBorderColor;
  return defaultBorderInk(textBanner);
}

std::optional<Ink> Annotation::resolvedBannerBorderColor() const {
  if (!hasBorderColor(textBanner)) return std::nullopt;
  return bannerBorderColor;
}

Ink Annotation::bannerIconInk() const {
  return bannerIconColor.value_or(defaultIconInk(textBanner));
}

BannerIcon Annotation::resolvedBannerIcon() const {
  return bannerIcon.value_or(defaultIcon(textBanner));
}

std::optional<Ink> Annotation::resolvedBannerBackgroundColor() const {
  if (!hasBackdrop(textBanner)) return std::nullopt;
  return bannerBackgroundColor;
}

std::optional<TextBannerGradient> Annotation::resolvedBannerGradient() const {
  if (textBanner != TextBannerStyle::gradientText) return std::nullopt;
  return bannerGradient;
}

std::optional<Ink> Annotation::textGradientTint() const {
  if (textBanner != TextBannerStyle::gradientText) return std::nullopt;
  return bannerTextColor;
}

std::optional<FontFace> Annotation::textFace() const {
  if (textBanner == TextBannerStyle::handwritten) {
    const HandwritingFonts fonts = handwritingFonts();
    return handwritingBold.value_or(false) ? fonts.bold : fonts.regular;
  }
  std::optional<FontFace> face = FontRegistry::face(fontName);
  if (!face) face = FontRegistry::systemFace();
  if (!face || (!bold && !italic)) return face;
  if (std::optional<FontFace> adjusted =
          FontRegistry::withTraits(*face, FontTraits{bold, italic})) {
    return adjusted;
  }
  return face;
}

QFont Annotation::textFont(std::optional<double> size) const {
  return fontAt(textFace(), size.value_or(fontSize));
}

std::optional<FontFace> Annotation::bannerTitleFace() const {
  if (textBanner == TextBannerStyle::titleClassic) {
    if (std::optional<FontFace> georgia = FontRegistry::face(QStringLiteral("Georgia-Bold"))) {
      return georgia;
    }
  }
  std::optional<FontFace> face = textFace();
  if (!face) return face;
  if (std::optional<FontFace> boldFace =
          FontRegistry::withTraits(*face, FontTraits{true, std::nullopt})) {
    return boldFace;
  }
  return face;
}

QFont Annotation::bannerTitleFont(std::optional<double> size) const {
  return fontAt(bannerTitleFace(), textBannerTitleFontScale * size.value_or(fontSize));
}

double Annotation::spotlightDimAlpha() const {
  const double intensity = spotlightIntensity;
  if (!std::isfinite(intensity)) return 0.6;
  if (intensity < 0.15) return 0.325;
  return 0.25 + 0.5 * std::min(intensity, 1.0);
}

double Annotation::spotlightRingWidth() const {
  const double intensity = spotlightIntensity;
  if (!std::isfinite(intensity)) return 2.0;
  if (intensity < 0.15) return 0.9;
  if (intensity >= 1) return 2.6;
  return 0.6 + 2 * intensity;
}

}  // namespace quillmark
