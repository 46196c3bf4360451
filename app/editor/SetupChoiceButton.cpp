/*
 * Paints a selectable card and prepares what it shows. paintEvent opens an appearance scope, fills
 * the outline by the on state, then draws either an arrow built by previewArrow and handed to the
 * renderer, or the mock-up window from drawPreview, and last the check mark and focus ring. Light
 * and dark colours are resolved during painting, so they belong inside that scope. The mock-up's
 * photo comes from demoCrop, which decodes and crops the image once and shares the result between
 * cards.
 */
#include "app/editor/SetupChoiceButton.h"

#include "app/canvas/CanvasPainting.h"
#include "app/chrome/BundleResources.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/WelcomePalette.h"
#include "app/model/Annotation.h"
#include "app/model/AnnotationColorPreset.h"
#include "app/model/AnnotationShadow.h"
#include "app/model/ArrowAppearance.h"
#include "app/model/ShadowLighting.h"
#include "app/render/AnnotationDrawing.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/appearance/DynamicColor.h"
#include "platform/appearance/SystemColors.h"
#include "platform/symbols/SymbolRegistry.h"
#include "platform/text/FontRegistry.h"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

QColor hex(std::uint32_t value, double alpha = 1) {
  QColor color = colorFromHex(value);
  color.setAlphaF(alpha);
  return color;
}

// Resolves at once to a plain colour, so the result must not be kept across a change of
// appearance.
QColor pair(std::uint32_t light, std::uint32_t dark, double alpha = 1) {
  return dynamicColor(light, dark).resolved(alpha);
}

QPainterPath rounded(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

QFont noteFont() {
  // The fonts have to be registered before the face is looked up; without the face, a system font
  // stands in.
  FontRegistry::registerOnce();
  if (const std::optional<FontFace> face = FontRegistry::face(QStringLiteral("Kalam-Bold"))) {
    QFont font = FontRegistry::font(*face, 0);
    font.setPixelSize(13);
    return font;
  }
  return systemFont(12, QFont::DemiBold);
}

// The mock-up of a captured window with mark-up, on a backdrop or on none.
void drawPreview(QPainter& painter, const QRectF& p, bool backdrop, bool dark) {
  // The clip, translation and scale set below last until the matching restore at the end.
  painter.save();
  if (backdrop) {
    painter.setClipPath(rounded(p, 7));
    QLinearGradient base(p.topLeft(), p.topRight());
    base.setColorAt(0, hex(0x7C3CFC));
    base.setColorAt(1, hex(0x42B9EF));
    painter.fillRect(p, base);
    // The second gradient fades in downwards: its layer keeps the alpha of
    // a vertical ramp.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Sized in device pixels to stay sharp: an area of 200 by 100 at ratio 2 needs 400 by 200
    // pixels.
    QImage layer((p.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
      // The inner block ends this painter before the layer is drawn.
      QPainter inLayer(&layer);
      const QRectF local(QPointF(), p.size());
      QLinearGradient warm(local.topLeft(), local.topRight());
      warm.setColorAt(0, hex(0xF04CDE));
      warm.setColorAt(1, hex(0xFFB16C));
      inLayer.fillRect(local, warm);
      // Multiplies the layer's alpha by the ramp's and ignores the ramp's colour, so the base
      // gradient shows at the top and the warm one at the bottom.
      inLayer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      QLinearGradient ramp(local.topLeft(), local.bottomLeft());
      ramp.setColorAt(0, QColor(255, 255, 255, 0));
      ramp.setColorAt(1, QColor(255, 255, 255, 255));
      inLayer.fillRect(local, ramp);
    }
    painter.drawImage(p.topLeft(), layer);
  }

  const QRectF card =
      p.adjusted(0.095 * p.width(), 0.105 * p.height(), -0.095 * p.width(), -0.105 * p.height());
  // From here on the card is 280 by 184 units whatever its real size. Both axes scale separately:
  // an area of 300 by 200 leaves a card of 243 by 158, giving factors of about 0.87 and 0.86.
  painter.translate(card.topLeft());
  painter.scale(card.width() / 280, card.height() / 184);
  painter.setRenderHint(QPainter::Antialiasing);

  const QPainterPath body = rounded({0, 0, 280, 184}, 9);
  // The shadow, offset 4 down with a blur of 9, as rings fading outwards.
  for (int ring = 6; ring >= 1; --ring) {
    QPainterPathStroker stroker;
    stroker.setWidth(9.0 * ring / 6);
    // The pen widths go from 9 down to 1.5, and half of each lies outside the body. Every pass
    // adds a sixth of the opacity, an alpha of 7 in light and 14 in dark, so the shadow is densest
    // near the body, where all six overlap.
    painter.fillPath(stroker.createStroke(body.translated(0, 4)).united(body.translated(0, 4)),
                     QColor(0, 0, 0, int(255 * (dark ? 0.35 : 0.18) / 6)));
  }
  // Painted after the shadow, to cover the part of it that lies under the window.
  painter.fillPath(body, pair(0xFFFFFF, 0x252C36));
  painter.strokePath(body, QPen(pair(0xDDE3EC, 0x465160), 0.7));

  const QColor lights[] = {WelcomePalette::systemRed().resolved(),
                           WelcomePalette::systemYellow().resolved(),
                           WelcomePalette::systemGreen().resolved()};
  for (int i = 0; i < 3; ++i) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(lights[i]);
    painter.drawEllipse(QRectF(9 + 9 * i, 8, 6, 6));
  }

  const QFont caption = systemFont(13, QFont::Bold);
  const QString first = QStringLiteral("Capture. ");
  const QString middle = QStringLiteral("Mark up.");
  const QString last = QStringLiteral(" Share.");
  const QColor label = SystemColors::label().resolved();
  // x moves on by the measured width of each run, which lets the middle one have its own colour.
  // The spaces between the sentences sit inside the strings, and each run is centred on y = 25.
  double x = 42;
  drawText(painter, first, caption, label, {x, 25 - measureText(first, caption).height() / 2});
  x += measureText(first, caption).width();
  drawText(painter, middle, caption, dynamicColor(0x653AFF, 0xA98BFF).resolved(),
           {x, 25 - measureText(middle, caption).height() / 2});
  x += measureText(middle, caption).width();
  drawText(painter, last, caption, label, {x, 25 - measureText(last, caption).height() / 2});

  const QColor q = pair(0xDDE4EF, 0x49515F);
  painter.fillPath(rounded({16, 51, 18, 18}, 3), q);
  for (const QRectF& bar : {QRectF(42, 52, 126, 7), QRectF(42, 64, 169, 5), QRectF(222, 52, 44, 7),
                            QRectF(222, 64, 44, 5)}) {
    painter.fillPath(rounded(bar, 3), q);
  }

  // Without the demo image this area stays blank, and the marks below are drawn all the same.
  if (const std::optional<QImage>& crop = SetupChoiceButton::demoCrop()) {
    const QRectF photo(14, 83, 166, 89);
    painter.save();
    // Intersecting keeps the backdrop's rounded clip in force; the default operation would replace
    // it.
    painter.setClipPath(rounded(photo, 4), Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The crop is stretched to the frame, whatever its own proportions.
    painter.drawImage(photo, *crop);
    painter.restore();
  }

  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(hex(0xA936F4), 2.5));
  painter.drawEllipse(QRectF(78, 98, 43, 43));
  QPainterPath arrow;
  // The shaft is one curve ending at the tip (130, 111); the head is a second stroke that passes
  // through the same point.
  arrow.moveTo(193, 98);
  arrow.cubicTo(172, 91, 147, 101, 130, 111);
  arrow.moveTo(140, 101);
  arrow.lineTo(130, 111);
  arrow.lineTo(145, 112);
  QPen arrowPen(hex(0x7533FF), 2.5);
  arrowPen.setCapStyle(Qt::RoundCap);
  arrowPen.setJoinStyle(Qt::RoundJoin);
  painter.strokePath(arrow, arrowPen);
  drawWrappedText(painter, QStringLiteral("Stunning\ndetail!"), noteFont(),
                  dynamicColor(0x7C38FF, 0xB894FF).resolved(),
                  {196, 90, 72, 43});

  // A copy, so the bars drawn with q keep their full opacity.
  QColor faint = q;
  faint.setAlphaF(0.7);
  for (const QRectF& bar :
       {QRectF(194, 143, 65, 5), QRectF(194, 153, 65, 5), QRectF(194, 163, 49, 5)}) {
    painter.fillPath(rounded(bar, 2), faint);
  }
  painter.restore();
}

}  // namespace

SetupChoiceButton::SetupChoiceButton(const Choice& choice, int tag, QWidget* parent)
    : RedrawsOnAppearanceChange(parent), m_choice(choice), m_tag(tag) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  updateAccessibility();
}

// The only place that changes the state; a click by itself does not alter it. Setting the same
// value again causes no repaint.
void SetupChoiceButton::setOn(bool on) {
  if (m_on == on) return;
  m_on = on;
  update();
}

QString SetupChoiceButton::title(const Choice& choice) {
  if (choice.kind == Choice::Kind::background)
    return choice.withBackground ? QStringLiteral("With background")
                                 : QStringLiteral("No background");
  // The basic preset gets a name of its own here; the others use the model's title.
  if (choice.arrow == ArrowPreset::basic) return QStringLiteral("Standard");
  return QString::fromUtf8(quillmark::title(choice.arrow).data(),
                           int(quillmark::title(choice.arrow).size()));
}

QString SetupChoiceButton::accessibilityHelp(const Choice& choice) {
  if (choice.kind == Choice::Kind::background)
    return choice.withBackground
               ? QStringLiteral("Polished screenshots for sharing and presentations.")
               : QStringLiteral("Clean captures for documents and quick copying.");
  // Built from the visible title, so the basic preset reads "Use standard arrows".
  return QStringLiteral("Use ") + title(choice).toLower() + QStringLiteral(" arrows");
}

void SetupChoiceButton::updateAccessibility() {
  setAccessibleName(title());
  setAccessibleDescription(accessibilityHelp(m_choice));
}

Annotation SetupChoiceButton::previewArrow(ArrowPreset preset, double width) {
  Annotation arrow(Tool::arrow, Point{27, 75}, Point{width - 45, 37});
  arrow.color = ink(AnnotationColorPreset::blue);
  // Has to come before the shadow and the switch below, whose values are meant to override the
  // preset's.
  arrow.apply(appearance(preset));
  arrow.shadow = AnnotationShadow::defaultShadow;
  switch (preset) {
    case ArrowPreset::basic:
      arrow.arrowHead = ArrowHeadStyle::open;
      arrow.arrowWidth = 4.5;
      break;
    case ArrowPreset::handDrawn:
      arrow.arrowWidth = 4.5;
      arrow.flipCurve = true;
      break;
    case ArrowPreset::cartoon:
    case ArrowPreset::marker:
      // The two thick styles get a shorter arrow of fixed length around the middle: in a card 200
      // wide it runs from (68, 67) to (128, 40), where the thin ones run from (27, 75) to (155,
      // 37).
      arrow.start = Point{width / 2 - 32, 67};
      arrow.end = Point{width / 2 + 28, 40};
      arrow.arrowWidth = 18;
      arrow.arrowPathStyle = ArrowPathStyle::standard;
      arrow.arrowBorderWidth = preset == ArrowPreset::cartoon ? 2.5 : 0;
      break;
  }
  return arrow;
}

QString SetupChoiceButton::demoImagePath() {
  // Only the resource folder: a file of that name anywhere else (the
  // working directory, say) is not ours to decode.
  return BundleResources::resourcePath(QStringLiteral("demo_image.png"));
}

std::optional<QImage> SetupChoiceButton::makeDemoCrop(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  QImageReader reader(path);
  // Asks for the size before any full decoding, as the scaled size must be set before read(). A
  // file that is missing or gives no size ends in none.
  const QSize full = reader.size();
  if (!full.isValid() || full.isEmpty()) return std::nullopt;
  // A thumbnail of at most 1200 pixels on the long side, decoded at that size.
  const double factor = std::min(1.0, 1200.0 / std::max(full.width(), full.height()));
  // A 3000 by 1500 image becomes 1200 by 600, and smaller images keep their size. The minimum of 1
  // matters for very thin ones: 5000 by 1 would otherwise round to a height of 0.
  const QSize thumbnail(std::max(1, int(std::lround(full.width() * factor))),
                        std::max(1, int(std::lround(full.height() * factor))));
  reader.setScaledSize(thumbnail);
  const QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  const double w = image.width(), h = image.height();
  // Rounds outwards, so partly covered pixels are included. An image of 1190 by 595 gives left 65,
  // right 340, top 416 and bottom 521, a crop of 275 by 105.
  const int left = int(std::floor(0.055 * w)), top = int(std::floor(0.7 * h));
  const int right = int(std::ceil(0.285 * w)), bottom = int(std::ceil(0.875 * h));
  // QRect counts its bottom right corner as inside, hence the - 1; the intersection keeps rounding
  // from reaching past the image.
  const QRect crop = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & image.rect();
  if (crop.isEmpty()) return std::nullopt;
  return image.copy(crop);
}

const std::optional<QImage>& SetupChoiceButton::demoCrop() {
  // Runs on the first call only. A failure is remembered too, so a file that appears later is not
  // picked up.
  static const std::optional<QImage> crop = makeDemoCrop(demoImagePath());
  return crop;
}

void SetupChoiceButton::paintEvent(QPaintEvent*) {
  // Must outlive all the drawing below, as colours are resolved line by line.
  const DrawingAppearanceScope scope(this);
  const bool dark = isDarkDrawingAppearance();
  const double w = width(), h = height();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);

  // Inset by 1 so that the stroke, at most 1.5 wide, is not cut off at the widget's edge.
  const QPainterPath outline = rounded(QRectF(rect()).adjusted(1, 1, -1, -1), 9);
  painter.fillPath(outline, m_on ? pair(0xEAF2FF, 0x222E40) : pair(0xFFFFFF, 0x20262F, 0.55));
  painter.strokePath(outline, m_on ? QPen(SystemColors::controlAccent().resolved(), 1.5)
                                   : QPen(pair(0xD9E1ED, 0x343D49), 0.7));
  const QColor label = SystemColors::label().resolved();

  if (m_choice.kind == Choice::Kind::arrow) {
    const Annotation arrow = previewArrow(m_choice.arrow, w);
    paintInViewCoordinates(painter, rect(), devicePixelRatioF(),
                           [&arrow](GraphicsContext& context, std::vector<CanvasText>&) {
                             CompositionRenderer::drawAnnotation(
                                 arrow, AnnotationPieces::all, context,
                                 arrow.resolvedArrowBorderWidth(), ShadowLighting::defaultLighting);
                           });
    drawWrappedText(painter, title(), systemFont(13), label, {6, h - 29, w - 12, 21},
                    Qt::AlignHCenter);
  } else {
    // Leaves 86 below the preview for the title, which starts 82 above the bottom edge, and the
    // help text, which starts at 55.
    drawPreview(painter, {16, 16, w - 32, h - 102}, m_choice.withBackground, dark);
    drawWrappedText(painter, title(), systemFont(16, QFont::DemiBold), label,
                    {18, h - 82, w - 36, 23});
    drawWrappedText(painter, accessibilityHelp(m_choice), systemFont(14), pair(0x5F6B83, 0xB0BCD0),
                    {18, h - 55, w - 36, 43});
  }

  const QRectF mark(w - 33, 12, 23, 23);
  if (m_on) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::controlAccent().resolved());
    painter.drawEllipse(mark);
    const QRectF check = mark.adjusted(5, 5, -5, -5);
    const double ratio = devicePixelRatioF();
    // Asked for in device pixels: the 13 by 13 area at ratio 2 needs a 26 by 26 image. If there is
    // none, the plain disc still shows the selection.
    QImage image = chromeSymbols().image(QStringLiteral("checkmark"),
                                         (check.size() * ratio).toSize(), Qt::white);
    if (!image.isNull()) {
      image.setDevicePixelRatio(ratio);
      painter.drawImage(check, image);
    }
  } else {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(pair(0xBBC5D5, 0x77818E), 1.3));
    painter.drawEllipse(mark.adjusted(2, 2, -2, -2));
  }
  // Drawn last to lie over the outline, and independent of the on state: a card can have focus
  // without being selected.
  if (hasFocus()) {
    painter.strokePath(rounded(QRectF(rect()).adjusted(2, 2, -2, -2), 10),
                       QPen(SystemColors::controlAccent().resolved(0.5), 2.5));
  }
}

}  // namespace quillmark
