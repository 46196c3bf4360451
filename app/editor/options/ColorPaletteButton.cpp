/*
 * Paints a colour button: a preview of the current colour or effect, with an ellipsis badge in the
 * corner while it is enabled. Setters for the plain swatch go through refreshPreview, which
 * renders a new image and updates the accessibility value; setters for gradients, holographic and
 * spectrum previews only ask for a repaint, since drawRect reads those fields directly. drawRect
 * paints the first preview that applies, in the order text gradient, holographic, border gradient,
 * spectrum, plain image, so a field set earlier in that order hides the later ones.
 */
#include "app/editor/options/ColorPaletteButton.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/ColorSwatches.h"
#include "app/model/AnnotationColorPreset.h"
#include "app/model/Enumeration.h"
#include "app/render/BannerDrawing.h"
#include "app/render/TextDrawing.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/SystemColors.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmark {

namespace {

// A y-down context over `size` points at `ratio` pixels a point.
GraphicsContext previewContext(QSizeF size, double ratio) {
  // At least one pixel each way, so a button too small to have an inner area still gets a valid
  // image. 28 points at ratio 2 give 56 pixels.
  QImage image((size * ratio).toSize().expandedTo(QSize(1, 1)),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  GraphicsContext context(std::move(image));
  // Together these map y to height - ratio * y: at ratio 2 and height 56, y 0 goes to 56 and y 28
  // to 0. The translation comes first so that it is not itself scaled by the ratio.
  context.translateBy(0, context.height());
  context.scaleBy(ratio, -ratio);
  return context;
}

void drawContextImage(QPainter& painter, const GraphicsContext& context, const QRectF& rect,
                      double fraction) {
  painter.save();
  // Multiplied into the painter's opacity rather than set outright, so a fade already in force
  // still counts.
  painter.setOpacity(painter.opacity() * fraction);
  painter.drawImage(rect, context.image());
  painter.restore();
}

QPen ringPen(const QBrush& brush, double width) {
  QPen pen(brush, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setMiterLimit(10);
  return pen;
}

}  // namespace

ColorPaletteButton::ColorPaletteButton(QWidget* parent) : AnnotationSettingButton(parent) {
  setImagePosition(ImagePosition::imageOnly);
  setAnimatesOnHover(true);
}

// The flag is baked into the swatch image, so a repaint alone would show the old one; the same
// holds for the three setters below.
void ColorPaletteButton::setBorderPreview(bool on) {
  m_borderPreview = on;
  refreshPreview();
}

void ColorPaletteButton::setCircularBorderPreview(bool on) {
  m_circularBorderPreview = on;
  refreshPreview();
}

void ColorPaletteButton::setShowsNone(bool on) {
  m_showsNone = on;
  refreshPreview();
}

void ColorPaletteButton::setColor(const QColor& color) {
  m_color = color;
  refreshPreview();
}

void ColorPaletteButton::setTextGradient(std::optional<TextBannerGradient> gradient) {
  m_textGradient = gradient;
  update();
}

void ColorPaletteButton::setTextGradientTint(std::optional<Ink> tint) {
  m_textGradientTint = tint;
  update();
}

void ColorPaletteButton::setHolographicBackground(bool on) {
  m_holographicBackground = on;
  update();
}

// Has an effect only while the holographic background is on.
void ColorPaletteButton::setHolographicSeed(std::optional<Ink> seed) {
  m_holographicSeed = seed;
  update();
}

// Only std::nullopt turns the ring off; an empty list still selects that branch in drawRect.
void ColorPaletteButton::setBorderGradientColors(std::optional<std::vector<Ink>> colors) {
  m_borderGradientColors = std::move(colors);
  update();
}

void ColorPaletteButton::setShowsSpectrum(bool on) {
  m_showsSpectrum = on;
  update();
}

void ColorPaletteButton::refreshPreview() {
  // Copied to locals so that the drawing lambda captures plain values and does not depend on the
  // button, whenever it is run. None wins over border, and border over the filled swatch.
  const bool none = m_showsNone;
  const bool border = m_borderPreview;
  const bool circular = m_circularBorderPreview;
  const Ink color = Ink::fromColor(m_color);
  setImage(ColorSwatches::swatchImage(QSizeF(34, 34), [=](QPainter& painter, const QRectF& r) {
    if (none) {
      ColorSwatches::drawNoneSwatch(painter, false, r, 34);
    } else if (border) {
      ColorSwatches::drawBorderSwatch(painter, circular, r, 34, color);
    } else {
      ColorSwatches::drawColorSwatch(painter, r, 34, color);
    }
  }));
  QString value = QStringLiteral("Current color");
  if (none) {
    value = QStringLiteral("None");
  } else {
    for (int raw = 0; raw < EnumerationRange<AnnotationColorPreset>::count; ++raw) {
      // Alpha is ignored, so a half-transparent preset colour is still announced by the preset's
      // name. The first match wins, and a colour matching no preset stays "Current color".
      if (matches(AnnotationColorPreset(raw), color, AlphaComparison::ignored)) {
        const std::string_view name = title(AnnotationColorPreset(raw));
        // The length is passed because a string_view need not end in a null character.
        value = QString::fromUtf8(name.data(), qsizetype(name.size()));
        break;
      }
    }
  }
  setAccessibilityValue(*this, value);
  update();
}

double ColorPaletteButton::badgeDiameter() const {
  // A button 29 wide gets a badge of 11, one 30 wide a badge of 14.
  return width() < 30 ? 11 : 14;
}

void ColorPaletteButton::drawRect(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  const QRectF inner = bounds.adjusted(3, 3, -3, -3);
  const bool enabled = isEnabled();
  // fixedPreview keeps a disabled button's preview at full strength in the branches that use fade.
  const double fade = enabled || fixedPreview ? 1 : 0.4;
  const double ratio = std::max(devicePixelRatioF(), 1.0);
  if (cell()) cell()->drawBezel(painter, bounds);

  if (m_textGradient) {
    GraphicsContext context = previewContext(inner.size(), ratio);
    const Rect box(0, 0, inner.width(), inner.height());
    const double alpha = m_textGradientTint ? m_textGradientTint->a : 1;
    // The callback supplies the shape for the gradient: a rounded box filled in white at the
    // tint's alpha, or opaque without a tint.
    CompositionRenderer::drawTextGradient(m_textGradient, m_textGradientTint, true, context, box,
                                          [&](GraphicsContext& target) {
                                            target.setFillColor(Color{1, 1, 1, alpha});
                                            target.fillPath(Path::roundedRect(box, 5, 5));
                                          });
    drawContextImage(painter, context, inner, fade);
  } else if (m_holographicBackground && !m_showsNone) {
    // A translucent seed lets what lies beneath show through, so the swatch of a fully transparent
    // colour is painted first and the banner over it.
    if (m_holographicSeed && m_holographicSeed->a < 1) {
      const double side = inner.width();
      const ControlImage pattern =
          ColorSwatches::swatchImage(QSizeF(side, side), [side](QPainter& p, const QRectF& r) {
            ColorSwatches::drawColorSwatch(p, r, side, Ink{0, 0, 0, 0});
          });
      pattern.draw(painter, inner, fade);
    }
    GraphicsContext context = previewContext(inner.size(), ratio);
    CompositionRenderer::BannerBox box;
    box.style = TextBannerStyle::holographic;
    box.background = m_holographicSeed;
    box.rect = Rect(0, 0, inner.width(), inner.height());
    box.size = 20;
    box.lineScale = 1;
    CompositionRenderer::drawBanner(box, context);
    drawContextImage(painter, context, inner, fade);
  } else if (m_borderGradientColors) {
    // The pen is 3 wide and centred on this rectangle, so the ring covers 3 to 6 points from the
    // button's edge and its outside meets the edge of inner.
    const QRectF ringRect = bounds.adjusted(4.5, 4.5, -4.5, -4.5);
    QLinearGradient gradient(ringRect.topLeft(), ringRect.bottomRight());
    const auto& colors = *m_borderGradientColors;
    for (std::size_t i = 0; i < colors.size(); ++i) {
      // Spreads the stops evenly: three colours land at 0, 0.5 and 1. A single colour is put at 0,
      // as the division would be 0 / 0, and the pad spread carries it over the whole ring.
      const double at = colors.size() == 1 ? 0 : i / double(colors.size() - 1);
      gradient.setColorAt(at, colors[i].color());
    }
    gradient.setSpread(QGradient::PadSpread);
    painter.save();
    painter.setOpacity(painter.opacity() * fade);
    painter.strokePath(chrome::roundedRect(ringRect, 4), ringPen(gradient, 3));
    painter.restore();
  } else if (m_showsSpectrum && ownerTool == Tool::spotlight) {
    const ControlImage spectrum = ColorSwatches::swatchImage(
        QSizeF(30, 30),
        [](QPainter& p, const QRectF& r) { ColorSwatches::drawSpectrumSwatch(p, false, r); });
    spectrum.draw(painter, inner, enabled ? 1 : 0.4);
  } else if (m_showsSpectrum) {
    painter.save();
    QPainterPath clip;
    if (m_borderPreview) {
      const QRectF ring = inner.adjusted(1.5, 1.5, -1.5, -1.5);
      QPainterPath outline;
      if (m_circularBorderPreview) {
        outline.addEllipse(ring);
      } else {
        outline = chrome::roundedRect(ring, 4);
      }
      // Turns the outline into the area a pen of 3 would cover, so the wheel below shows only as a
      // ring. The 1.5 inset keeps the ring's outside on the edge of inner.
      QPainterPathStroker stroker(ringPen(Qt::black, 3));
      clip = stroker.createStroke(outline);
    } else {
      clip.addEllipse(inner);
    }
    painter.setClipPath(clip, Qt::IntersectClip);
    const QPointF center = inner.center();
    const double radius = inner.width() / 2;
    // Approximates a hue wheel with 36 wedges of 10 degrees, running counter-clockwise from three
    // o'clock. Wedge 9 starts at 90 degrees with hue 0.25; the last has hue 35 / 36, since hue 1
    // would repeat the first red.
    for (int i = 0; i < 36; ++i) {
      QPainterPath slice;
      slice.moveTo(center);
      slice.arcTo(QRectF(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius),
                  i * 10.0, 10.0);
      slice.closeSubpath();
      painter.fillPath(slice, QColor::fromHsvF(float(i / 36.0), 0.9f, 1.0f, enabled ? 1 : 0.4f));
    }
    // Also drops the clip, which would otherwise cut off the badge where it reaches past inner.
    painter.restore();
  } else if (!image().isNull()) {
    image().draw(painter, inner, fade);
  }

  // A disabled button has no badge, even when fixedPreview keeps its preview unfaded.
  if (!enabled) return;
  const double d = badgeDiameter();
  // One point in from the top right corner.
  const QRectF badge(bounds.right() - d - 1, bounds.top() + 1, d, d);
  QPainterPath circle;
  circle.addEllipse(badge);
  painter.fillPath(circle, SystemColors::controlBackground().resolved());
  const ControlImage ellipsis = ControlImage::symbol(QStringLiteral("ellipsis"), 8);
  if (!ellipsis.isNull()) {
    const QRectF slot = badge.adjusted(2, 2, -2, -2);
    // Fits the symbol to the slot without distortion: with a badge of 14 the slot is 10 by 10, so
    // an 8 by 4 symbol becomes 10 by 5 and is then centred.
    const QSizeF size = ellipsis.size().scaled(slot.size(), Qt::KeepAspectRatio);
    const QRectF target(slot.center() - QPointF(size.width() / 2, size.height() / 2), size);
    ellipsis.drawTinted(painter, target, SystemColors::label().resolved());
  }
}

}  // namespace quillmark
