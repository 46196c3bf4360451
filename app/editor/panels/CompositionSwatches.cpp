/*
 * Paints the small picture tiles of the composition sidebar and steps its whole-number sliders.
 * Painting starts in CompositionSwatch::drawRect, which renders the tile's picture off screen
 * through the virtual drawPreview, then lays the outline, hover and selection marks over it.
 * Subclasses supply the picture alone, so the marks look alike on each kind of tile. Hover, on/off
 * state and context setters store their value and request a repaint, and the picture is rendered
 * again on each paint. On the slider side, keyboard steps and accessibility actions share one path
 * that rounds, clamps, stores and reports.
 */
#include "app/editor/panels/CompositionSwatches.h"

#include "app/chrome/EditorPalette.h"
#include "app/chrome/RaisedControl.h"
#include "app/model/BackgroundBorderDesign.h"
#include "app/render/BackdropDrawing.h"
#include "app/render/ImageBorderDrawing.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/appearance/SystemColors.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

Color toColor(const QColor& color) {
  return Color{color.redF(), color.greenF(), color.blueF(), color.alphaF()};
}

// The view's size is passed along because a string_view need not end in a null byte.
QString qtext(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The margin of 2 holds the marks drawn outside the tile: the selection ring lies 1 unit out with
// a 1.5 pen, reaching 1.75, and the 4-wide glow pen reaches exactly 2. A smaller margin would cut
// them off at the widget's edge.
QRectF tileRect(QSizeF size) { return QRectF(QPointF(0, 0), size).adjusted(2, 2, -2, -2); }

}  // namespace

// --- CompositionSwatch ---

CompositionSwatch::CompositionSwatch(QWidget* parent) : AnnotationSettingButton(parent) {
  setImagePosition(ImagePosition::imageOnly);
  setAnimatesOnHover(true);
  setButtonType(ButtonType::toggle);
  setCheckable(true);
  setBordered(false);
  setText(QString());
}

void CompositionSwatch::setHovered(bool hovered) {
  if (m_hovered == hovered) return;
  m_hovered = hovered;
  update();
}

void CompositionSwatch::setCaption(ChromeLabel* caption) {
  m_caption = caption;
  applyCaptionColor();
}

// The base class stores the state first, since applyCaptionColor reads it back through state().
void CompositionSwatch::setState(bool on) {
  AnnotationSettingButton::setState(on);
  applyCaptionColor();
  update();
}

// Runs on a new caption, a state change and an appearance change; a swatch with no caption skips
// it.
void CompositionSwatch::applyCaptionColor() {
  if (!m_caption) return;
  m_caption->setTextColor(state() ? EditorPalette::accentText() : EditorPalette::primaryText());
}

void CompositionSwatch::mouseEntered() {
  AnnotationSettingButton::mouseEntered();
  setHovered(true);
}

void CompositionSwatch::mouseExited() {
  AnnotationSettingButton::mouseExited();
  setHovered(false);
}

void CompositionSwatch::viewDidChangeEffectiveAppearance() {
  AnnotationSettingButton::viewDidChangeEffectiveAppearance();
  applyCaptionColor();
  update();
}

// A subclass without its own preview shows an empty tile, because renderPicture starts from a
// transparent image.
void CompositionSwatch::drawPreview(GraphicsContext&, const Rect&) const {}

void CompositionSwatch::drawNoneTile(GraphicsContext& context, const Rect& rect) {
  context.setFillColor(toColor(EditorPalette::controlSurface().resolved()));
  context.fillPath(Path::rect(rect));
}

// Renders in device pixels but lets drawPreview work in widget units. A 60 by 40 swatch at ratio 2
// gets a 120 by 80 image, while the preview is handed the rect (2, 2, 56, 36). The size is raised
// to at least 1 by 1 so that an empty widget still yields a valid image.
QImage CompositionSwatch::renderPicture(QSizeF size, double ratio) const {
  QImage image((size * ratio).toSize().expandedTo(QSize(1, 1)),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  GraphicsContext context(std::move(image));
  context.scaleBy(ratio, ratio);
  const QRectF tile = tileRect(size);
  const Rect r(tile.x(), tile.y(), tile.width(), tile.height());
  context.saveGState();
  // The clip gives square-cornered previews the tile's rounded shape and stops borders or glows
  // from spilling into the margin.
  context.clip(Path::roundedRect(r, cornerRadius, cornerRadius));
  drawPreview(context, r);
  context.restoreGState();
  QImage result = context.makeImage();
  // Marks the pixels as high resolution, so the image's logical size matches the widget again.
  result.setDevicePixelRatio(ratio);
  return result;
}

// Layers go from back to front: picture, none symbol, outline, then either the hover line or the
// selection marks. Order matters, as later strokes cover earlier ones.
void CompositionSwatch::drawRect(QPainter& painter) {
  const Appearance appearance = AppearanceManager::shared().effectiveAppearance(this);
  const bool dark = isDarkEditorAppearance();
  const QSizeF size = this->size();
  const double ratio = devicePixelRatioF();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.drawImage(QRectF(QPointF(0, 0), size), renderPicture(size, ratio));

  const QRectF r = tileRect(size);
  QPainterPath tile;
  tile.addRoundedRect(r, cornerRadius, cornerRadius);
  // The "nosign" picture of the None tiles is drawn over the tile here: the
  // symbol images come from the widget side.
  if (dynamic_cast<const NoneBorderSwatch*>(this) ||
      (dynamic_cast<const GradientSwatch*>(this) &&
       static_cast<const GradientSwatch*>(this)->background() == Background::transparent)) {
    const QRectF square(r.center() - QPointF(8, 8), QSizeF(16, 16));
    ControlImage::symbol(QStringLiteral("nosign"), 16)
        .drawTinted(painter, square, SystemColors::secondaryLabel().resolve(appearance));
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(EditorPalette::controlBorder().resolve(appearance), 0.75));
  painter.drawPath(tile);

  const bool on = state();
  // Hover shows in the dark appearance only, and a selected tile leaves it out in favour of the
  // ring.
  if (dark && m_hovered && !on) {
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.22), 1));
    painter.drawPath(tile);
  }
  if (!on) return;
  const QColor accent = EditorPalette::accent().resolve(appearance);
  if (dark) {
    // A soft glow under the inner ring.
    QColor glow = accent;
    glow.setAlphaF(0.25);
    painter.setPen(QPen(glow, 4));
    painter.drawPath(tile);
    painter.setPen(QPen(accent, 1));
    painter.drawPath(tile);
  }
  QPainterPath ring;
  ring.addRoundedRect(r.adjusted(-1, -1, 1, 1), 8, 8);
  painter.setPen(QPen(accent, 1.5));
  painter.drawPath(ring);
  if (!showsCheckBadge()) return;
  // The badge is 14 units square and ends 2 units short of the tile's right and bottom edges.
  // Taking 2 more off each side leaves 10 by 10 for the checkmark, the size its symbol is
  // requested at.
  const QRectF badge(r.right() - 16, r.bottom() - 16, 14, 14);
  painter.setPen(Qt::NoPen);
  painter.setBrush(accent);
  painter.drawRoundedRect(badge, 5, 5);
  ControlImage::symbol(QStringLiteral("checkmark"), 10)
      .drawTinted(painter, badge.adjusted(2, 2, -2, -2), Qt::white);
}

// --- GradientSwatch ---

GradientSwatch::GradientSwatch(Background background, QWidget* parent)
    : CompositionSwatch(parent), m_background(background) {
  setViewTag(*this, rawValue(background));
  setToolTip(qtext(title(background)));
  setAccessibleName(qtext(title(background)));
}

void GradientSwatch::drawPreview(GraphicsContext& context, const Rect& rect) const {
  // A transparent background gets the plain tile, and drawRect puts the symbol over it.
  if (m_background == Background::transparent) {
    drawNoneTile(context, rect);
    return;
  }
  CompositionRenderer::drawBackdrop(m_background, context, rect);
}

// --- NoneBorderSwatch ---

NoneBorderSwatch::NoneBorderSwatch(QWidget* parent) : CompositionSwatch(parent) {
  setToolTip(QStringLiteral("Remove the image border"));
  setAccessibleName(QStringLiteral("None border"));
}

void NoneBorderSwatch::drawPreview(GraphicsContext& context, const Rect& rect) const {
  drawNoneTile(context, rect);
}

// --- ImageBorderSwatch ---

ImageBorderSwatch::ImageBorderSwatch(ImageBorderStyle style, QWidget* parent)
    : CompositionSwatch(parent), m_style(style) {
  setViewTag(*this, rawValue(style));
  setToolTip(QString::fromStdString(pairingDescription(style)));
  setAccessibleName(qtext(title(style)) + QStringLiteral(" image border"));
}

// An empty value is allowed: drawPreview then falls back to a background paired with the style.
void ImageBorderSwatch::setContextBackground(std::optional<Background> background) {
  if (m_contextBackground == background) return;
  m_contextBackground = background;
  update();
}

void ImageBorderSwatch::setContextBorderWidth(double width) {
  if (m_contextBorderWidth == width) return;
  m_contextBorderWidth = width;
  update();
}

// The larger inset leaves these three styles one more unit of backdrop between the frame and the
// tile's edge.
double ImageBorderSwatch::previewInset() const {
  switch (m_style) {
    case ImageBorderStyle::vividGlow:
    case ImageBorderStyle::neon:
    case ImageBorderStyle::softLight:
      return 3;
    default:
      return 2;
  }
}

// Compresses the real border width into 4 to 6 units, so that thin borders stay visible and thick
// ones don't fill the tile. A width of 20 gives sqrt(1) + 3.5 = 4.5; widths up to 5 give 4, and
// from 125 up the result stays 6. A non-finite width counts as 0.
double ImageBorderSwatch::previewBorderWidth() const {
  const double width = std::isfinite(m_contextBorderWidth) ? m_contextBorderWidth : 0;
  return std::min(std::max(std::sqrt(std::max(width, 0.5) / 20) + 3.5, 4.0), 6.0);
}

void ImageBorderSwatch::drawPreview(GraphicsContext& context, const Rect& rect) const {
  std::optional<Background> backdrop = m_contextBackground;
  if (!backdrop) {
    const auto paired = pairedBackgrounds(m_style);
    if (!paired.empty()) backdrop = paired.front();
  }
  if (!backdrop || *backdrop == Background::transparent) {
    drawNoneTile(context, rect);
  } else {
    CompositionRenderer::drawBackdrop(*backdrop, context, rect);
  }
  const Rect frame = rect.insetBy(previewInset(), previewInset());
  const double width = previewBorderWidth();
  // For a 52 by 32 frame a third of the short side is about 10.7, so the radius is capped at 7.
  // With a border of 4.5 the inner corner becomes 2.5, which keeps both curves concentric; it
  // stops at 0 when the border is wider than the radius.
  const double radius = std::min(std::min(frame.width(), frame.height()) / 3, 7.0);
  // This light fill stands in for the screenshot inside the border.
  context.setFillColor(Color{0.94, 0.95, 0.97, 1});
  const double innerRadius = std::max(radius - width, 0.0);
  context.fillPath(Path::roundedRect(frame.insetBy(width, width), innerRadius, innerRadius));
  std::optional<BackgroundBorderDesign> design;
  if (backdrop) {
    const std::optional<BackgroundBorderDesign>& candidate = borderDesign(*backdrop);
    // A backdrop's design is used only if it was made for this swatch's style; otherwise the
    // border is drawn with no design.
    if (candidate && candidate->style == m_style) design = candidate;
  }
  CompositionRenderer::drawImageBorder(m_style, context, design, frame, radius, width);
}

// --- IntegerOptionSlider ---

IntegerOptionSlider::IntegerOptionSlider(QWidget* parent) : ToolOptionSlider(parent) {}

// Rounds before clamping, so with a range of 0 to 10, 3.6 becomes 4 and 12.2 becomes 10.
// Non-finite input or a disabled slider changes nothing and returns false. False can also come
// back after the value was stored, when no one listens to triggered. At a limit the signal is
// still sent, though the value stays put.
bool IntegerOptionSlider::setWholeValue(double value) {
  if (!std::isfinite(value) || !isEnabled()) return false;
  const double whole = std::clamp(std::round(value), minimum(), maximum());
  setValue(whole);
  // The action is the triggered signal; with nobody connected it is unhandled.
  if (!isSignalConnected(QMetaMethod::fromSignal(&MagnitudeSlider::triggered))) return false;
  emit triggered();
  return true;
}

bool IntegerOptionSlider::setAccessibilityValue(double value) { return setWholeValue(value); }

// Rounding happens after the step, so a fractional 3.4 goes to 4.4 and lands on 4.
bool IntegerOptionSlider::accessibilityPerformIncrement() { return setWholeValue(value() + 1); }

bool IntegerOptionSlider::accessibilityPerformDecrement() { return setWholeValue(value() - 1); }

void IntegerOptionSlider::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Home:
      setWholeValue(minimum());
      break;
    case Qt::Key_End:
      setWholeValue(maximum());
      break;
    case Qt::Key_Left:
    case Qt::Key_Down:
      setWholeValue(value() - 1);
      break;
    case Qt::Key_Right:
    case Qt::Key_Up:
      setWholeValue(value() + 1);
      break;
    default:
      // Other keys go to the base class, and the early return leaves the accept decision to it.
      // The handled keys are accepted even when setWholeValue returns false.
      ToolOptionSlider::keyPressEvent(event);
      return;
  }
  event->accept();
}

// Each whole slider step counts as 20 percent: 2 reads as 40%, and so does 2.9, because the
// fraction is dropped.
QString WidescreenSlider::accessibilityValueDescription() const {
  return QStringLiteral("Extra canvas width: %1% of the image's shorter edge")
      .arg(static_cast<long long>(std::trunc(value())) * 20);
}

}  // namespace quillmark
