/*
 * Lays out and paints a card-like button with a symbol, a title and, depending on its content, a
 * subtitle, a key cap or a chevron. One calculation turns size, scale and texts into fonts and
 * rectangles, and painting draws into those without measuring again. An empty subtitle selects a
 * second, lower layout with a small plain icon. Measures are multiplied by the scale, so that the
 * card keeps its proportions when it grows or shrinks.
 */
#include "app/windows/WelcomeActionButton.h"

#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/WelcomePalette.h"
#include "app/windows/WelcomeLayout.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/appearance/SystemColors.h"
#include "platform/symbols/SymbolRegistry.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillmark {

namespace {

QFont monospacedFont(double size, QFont::Weight weight) {
  QFont font = systemFont(size, weight);
  // Replaces the family of the system font. The style hint lets Qt pick another fixed-width font
  // where this family isn't installed.
  font.setFamily(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  return font;
}

// Renders the symbol at device pixels so that it stays sharp: a rectangle 38 wide on a screen of
// ratio 2 asks for an image 76 wide. An empty name, an empty rectangle or a null image draws
// nothing.
void drawSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& tint) {
  if (name.isEmpty() || rect.isEmpty()) return;
  const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  QImage image = chromeSymbols().image(name, (rect.size() * ratio).toSize(), tint);
  if (image.isNull()) return;
  image.setDevicePixelRatio(ratio);
  painter.drawImage(rect, image);
}

// A soft shadow under `shape`: rings widening to the blur radius, each
// fainter, so the edge fades out without a blur filter.
void drawSoftShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double blur,
                    QPointF offset) {
  if (color.alphaF() <= 0) return;
  constexpr int rings = 8;
  painter.save();
  painter.translate(offset);
  painter.setPen(Qt::NoPen);
  for (int ring = rings; ring >= 1; --ring) {
    // With a blur of 12 the outermost ring reaches 7.2 beyond the shape and the innermost 0.9.
    const double grow = blur * ring / rings * 0.6;
    QColor step = color;
    // All rings have the same alpha, a fifth of the color's; the fade comes from their overlap.
    // For a color of alpha 0.25 each ring has 0.05: the outer rim is covered by one ring, while
    // under the shape all eight add up to about 0.34.
    step.setAlphaF(color.alphaF() * 1.6 / rings);
    QPainterPathStroker stroker;
    stroker.setWidth(grow * 2);
    stroker.setJoinStyle(Qt::RoundJoin);
    painter.setBrush(step);
    // A stroke is centered on the outline, so a width of twice `grow` reaches `grow` outward.
    // Uniting it with the shape fills the middle as well.
    painter.drawPath(stroker.createStroke(shape).united(shape));
  }
  painter.restore();
}

}  // namespace

WelcomeActionButton::WelcomeActionButton(const QString& title, const QString& symbolName,
                                         const QString& subtitleText, QWidget* parent)
    : RedrawsOnAppearanceChange(parent), subtitle(subtitleText), symbol(symbolName) {
  setText(title);
  setAccessibleName(title);
  setAccessibleDescription(subtitleText);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

void WelcomeActionButton::setScale(double scale) {
  if (scale == m_scale) return;
  m_scale = scale;
  // A repaint is enough, since sizeHint doesn't depend on the scale.
  update();
}

// The texts scale with the card like every other measure, with no smallest
// size: a floor would let them outgrow the card in a small window and run
// under the key cap.
double WelcomeActionButton::titleSize(double s, bool hasSubtitle) {
  return (hasSubtitle ? 22 : 17) * s;
}

double WelcomeActionButton::subtitleSize(double s) {
  return 18 * s;
}

double WelcomeActionButton::keycapSize(double s) {
  return 17 * s;
}

WelcomeActionButton::Metrics WelcomeActionButton::metrics() const {
  return metricsFor(size(), m_scale, text(), subtitle, shortcut, symbol);
}

// Works from its arguments alone, so a layout can be computed without a widget. At scale 1 and 620
// by 90 with a subtitle, the icon square is 68 wide at (26, 11) and the text starts at 130. At 620
// by 51 without one, it is 26 wide at (38, 12.5) and the text starts at 84.
WelcomeActionButton::Metrics WelcomeActionButton::metricsFor(QSizeF size, double s,
                                                             const QString& title,
                                                             const QString& subtitle,
                                                             const QString& shortcut,
                                                             const QString& symbol) {
  const bool hasSubtitle = !subtitle.isEmpty();
  const double width = size.width(), height = size.height();
  Metrics m;
  m.titleFont = systemFont(titleSize(s, hasSubtitle), QFont::DemiBold);
  m.subtitleFont = systemFont(subtitleSize(s));
  m.keycapFont = monospacedFont(keycapSize(s), QFont::Medium);
  const double side = hasSubtitle ? 68 * s : 26 * s;
  const double iconX = hasSubtitle ? 26 * s : 38 * s;
  m.iconSquare = {iconX, (height - side) / 2, side, side};
  m.textX = hasSubtitle ? 130 * s : iconX + 46 * s;
  const QRectF chevron(width - 35 * s, height / 2 - 8 * s, 12 * s, 16 * s);
  // Key cap and chevron share the right end, so at most one is set. A shortcut shows only beside a
  // subtitle and wins over the chevron. A card with a subtitle, no shortcut and a symbol other
  // than the folder gets neither; its rectangles stay null, which is what paintEvent tests.
  if (hasSubtitle && !shortcut.isEmpty()) {
    // The cap leaves 15 on each side of the text but is at least 92 wide. At scale 1 a text 80
    // wide gives 110, and one 50 wide gives 92 instead of 80.
    const double capWidth = std::max(92 * s, measureText(shortcut, m.keycapFont).width() + 30 * s);
    m.keycap = {width - capWidth - 24 * s, height / 2 - 20 * s, capWidth, 40 * s};
  } else if (!hasSubtitle || symbol == QStringLiteral("folder")) {
    m.chevron = chevron;
  }

  const QSizeF titleSize = measureText(title, m.titleFont);
  const QSizeF subtitleSize = hasSubtitle ? measureText(subtitle, m.subtitleFont) : QSizeF();
  const double gap = 3 * WelcomeLayout::pointScale(s);
  // Centers title, gap and subtitle as one block. With a height of 90, texts 26 and 22 high and a
  // gap of 3, the title starts at 19.5.
  const double top =
      (height - titleSize.height() - (hasSubtitle ? subtitleSize.height() + gap : 0)) / 2;
  if (!title.isEmpty()) m.titleText = {{m.textX, top}, titleSize};
  if (hasSubtitle) m.subtitleText = {{m.textX, top + titleSize.height() + gap}, subtitleSize};
  if (!m.keycap.isNull()) {
    const QSizeF keysSize = measureText(shortcut, m.keycapFont);
    m.keycapText = {{m.keycap.center().x() - keysSize.width() / 2,
                     m.keycap.center().y() - keysSize.height() / 2},
                    keysSize};
  }
  return m;
}

QSize WelcomeActionButton::sizeHint() const {
  // The heights match the two layouts at scale 1; setScale doesn't change them.
  return QSize(620, subtitle.isEmpty() ? 51 : 90);
}

bool WelcomeActionButton::event(QEvent* event) {
  // Qt also sends this event when a parent is enabled or disabled, so the cursor follows that too.
  if (event->type() == QEvent::EnabledChange)
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  return RedrawsOnAppearanceChange::event(event);
}

void WelcomeActionButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

// Paints from back to front: shadow, card, edge, icon, texts, key cap or chevron, focus ring. The
// appearance scope comes first because the colors are resolved while it is in place.
void WelcomeActionButton::paintEvent(QPaintEvent*) {
  const DrawingAppearanceScope scope(this);
  const bool dark = isDarkDrawingAppearance();
  const double s = m_scale;
  const bool enabled = isEnabled();
  const bool hasSubtitle = !subtitle.isEmpty();
  const Metrics m = metrics();

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath card;
  // The inset of 0.75 keeps the edge inside the widget: the widest edge line, 1.2, reaches 0.6
  // beyond the path.
  card.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 14 * s, 14 * s);

  // Shadow, cast by the first fill only.
  QColor shadow = Qt::black;
  QPointF offset(0, 3 * s);
  // An emphasized card in the dark appearance gets an accent glow, even on all sides because the
  // offset is zero. Otherwise the shadow is black and falls slightly downward.
  if (dark && emphasized) {
    shadow = WelcomePalette::accent().resolved(0.4);
    offset = {};
  } else {
    shadow.setAlphaF(dark ? 0.25 : 0.055);
  }
  drawSoftShadow(painter, card, shadow, 12 * s, offset);

  if (dark) {
    painter.fillPath(card, WelcomePalette::buttonBottom().resolved());
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, WelcomePalette::buttonTop().resolved());
    gradient.setColorAt(1, WelcomePalette::buttonBottom().resolved());
    painter.fillPath(card, gradient);
    // In the dark appearance a press tints the finished card; in the light one it replaces the
    // translucent white with a solid gray.
    if (isDown()) painter.fillPath(card, WelcomePalette::accent().resolved(0.12));
  } else if (isDown()) {
    painter.fillPath(card, QColor::fromRgbF(0.94, 0.94, 0.94));
  } else {
    painter.fillPath(card, QColor::fromRgbF(1, 1, 1, emphasized ? 0.3 : 0.75));
  }
  if (emphasized) {
    painter.strokePath(card, QPen(WelcomePalette::accent().resolved(), 1.2));
  } else {
    painter.strokePath(card, QPen(WelcomePalette::hairline().resolved(), 0.7));
  }

  const QColor disabled = SystemColors::disabledControlText().resolved();
  const QColor titleColor = enabled ? SystemColors::label().resolved() : disabled;
  const QColor tintBase = enabled ? WelcomePalette::accent().resolved() : disabled;
  const QColor secondary = enabled ? WelcomePalette::secondaryText().resolved() : disabled;
  QColor tint = tintBase;
  // These two colors are set even when the button is disabled. That is why the symbol below falls
  // back to titleColor, which is then the disabled color, and the tile drops to an alpha of 0.06.
  if (symbol == QStringLiteral("doc.on.clipboard"))
    tint = WelcomePalette::systemPurple().resolved();
  if (symbol == QStringLiteral("folder")) tint = WelcomePalette::systemGreen().resolved();

  if (hasSubtitle) {
    QColor tile = tint;
    tile.setAlphaF(enabled ? (dark ? 0.22 : 0.14) : 0.06);
    QPainterPath square;
    square.addRoundedRect(m.iconSquare, 16 * s, 16 * s);
    painter.fillPath(square, tile);
    // The inset of 15 on each side leaves a symbol of 38 in the tile of 68.
    drawSymbol(painter, symbol, m.iconSquare.adjusted(15 * s, 15 * s, -15 * s, -15 * s),
               enabled ? tint : titleColor);
  } else {
    drawSymbol(painter, symbol, m.iconSquare, titleColor);
  }

  drawText(painter, text(), m.titleFont, titleColor, m.titleText.topLeft());
  if (hasSubtitle) drawText(painter, subtitle, m.subtitleFont, secondary, m.subtitleText.topLeft());

  if (!m.keycap.isNull()) {
    QPainterPath cap;
    cap.addRoundedRect(m.keycap, 9 * s, 9 * s);
    painter.fillPath(
        cap, dark ? WelcomePalette::keycapFill().resolved() : QColor::fromRgbF(1, 1, 1, 0.35));
    painter.strokePath(cap, QPen(WelcomePalette::hairline().resolved(), 0.8));
    drawText(painter, shortcut, m.keycapFont, WelcomePalette::secondaryText().resolved(),
             m.keycapText.topLeft());
  }
  if (!m.chevron.isNull()) {
    // The vendored chevron lies in a square with margins: a square of the
    // rectangle's height keeps the glyph as tall as the rectangle.
    const QRectF square(m.chevron.center().x() - m.chevron.height() / 2, m.chevron.top(),
                        m.chevron.height(), m.chevron.height());
    drawSymbol(painter, QStringLiteral("chevron.right"), square, secondary);
  }

  // Comes last so that no other part of the card covers the ring.
  if (hasFocus()) {
    QPainterPath ring;
    ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14 * s, 14 * s);
    painter.strokePath(ring, QPen(WelcomePalette::accent().resolved(0.6), 2.5));
  }
}

}  // namespace quillmark
