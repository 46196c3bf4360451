/*
 * Paints the settings window's own controls: buttons in six styles, page cards, icon tiles, small
 * illustrations and the theme previews. Each button style is a branch of one drawRect, with the
 * larger ones in methods of their own. The other views share one paintEvent, which prepares the
 * painter and calls their draw. Both groups take gradients and symbols from the SettingsDrawing
 * helpers and resolve palette colours while painting, so a repaint is enough to follow the
 * appearance. The theme previews are the exception, since their colours come from the theme they
 * depict.
 */
#include "app/windows/SettingsControls.h"

#include "app/chrome/AppBrandIcon.h"
#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/SettingsPalette.h"
#include "app/windows/WindowColors.h"
#include "platform/appearance/Appearance.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>

namespace quillmark {

namespace P = SettingsPalette;
using chrome::roundedRect;
using chrome::withAlpha;

namespace SettingsDrawing {

// The gradient spans the rect that is passed in, not the shape it fills. Callers that inset their
// path but pass the full bounds lose a sliver of the gradient at both ends.
QLinearGradient vertical(const QRectF& rect, const QColor& top, const QColor& bottom) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  return gradient;
}

// Fits the symbol as a square on the shorter side, centred in the rect: a rect of 40x20 gets a
// 20x20 symbol with 10 free on either side.
void drawSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& tint) {
  const double side = std::min(rect.width(), rect.height());
  // Callers shrink their tile by fixed insets, which can leave a zero or negative size on a small
  // widget; nothing is drawn then.
  if (!(side > 0)) return;
  const ControlImage image = ControlImage::symbol(name, side);
  if (image.isNull()) return;
  const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
  image.drawTinted(painter, square, tint);
}

// Call this after the document widget has been set. QScrollArea::setWidget turns on the widget's
// background fill, which the last line here turns off again; with no widget set yet, that step is
// skipped.
void styleScrollArea(QScrollArea& scroll) {
  scroll.setFrameShape(QFrame::NoFrame);
  scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The document keeps the size its owner gives it and isn't stretched to the viewport.
  scroll.setWidgetResizable(false);
  scroll.viewport()->setAutoFillBackground(false);
  scroll.setStyleSheet(
      QStringLiteral(
          "QScrollArea { background: transparent; }"
          "QScrollBar:vertical { width: %1px; background: transparent; margin: 2px 2px 2px 2px; }"
          "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 110); border-radius: 3px;"
          " min-height: 32px; }"
          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
          .arg(scrollerWidth));
  if (QWidget* document = scroll.widget()) document->setAutoFillBackground(false);
}

}  // namespace SettingsDrawing

using SettingsDrawing::drawSymbol;
using SettingsDrawing::vertical;

namespace {

// The text's measured size centred on the rect's midpoint.
void drawCentred(QPainter& painter, const QString& text, const QFont& font, const QColor& color,
                 const QRectF& rect) {
  const QSizeF size = measureText(text, font);
  drawText(painter, text, font, color,
           QPointF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2));
}

}  // namespace

// --- SettingsButton ---

SettingsButton::SettingsButton(const QString& title, QWidget* parent)
    : SidebarChoiceButton(parent) {
  setText(title);
  setBordered(false);
  setButtonType(ButtonType::momentaryPushIn);
  setAccessibleName(title);
}

void SettingsButton::setStyle(Style style) {
  m_style = style;
  update();
}

// The scale reaches only the corner radii of the primary and outlined styles: at 0.8 a primary
// button's radius is 8.8. Text sizes don't depend on it.
void SettingsButton::setScale(double scale) {
  m_scale = scale;
  update();
}

void SettingsButton::drawRect(QPainter& painter) {
  // Disabled buttons draw at half strength, but each style decides what that applies to. The
  // appearance style isn't given the value and looks the same when disabled.
  const double alpha = isEnabled() ? 1.0 : 0.5;
  const QRectF bounds(rect());
  const double s = m_scale;
  switch (m_style) {
    case Style::link: {
      QFont font = systemFont(12);
      font.setUnderline(m_underlinesTitle);
      drawCentred(painter, text(), font, P::accentText().resolved(alpha), bounds);
      return;
    }
    case Style::primary: {
      // The pressed value replaces the enabled one instead of multiplying it. The title stays
      // fully white in each state.
      painter.fillPath(roundedRect(bounds, 11 * s),
                       EditorPalette::accent().resolved(isDown() ? 0.75 : alpha));
      const QFont font = systemFont(bounds.height() <= 30 ? 13 : 15, QFont::Medium);
      // The title's centre moves 8 left to make room for the arrow, which ends 14 from the right
      // edge. On a button 160 wide the title centres on 72 and the arrow spans 134 to 146.
      if (m_showsTrailingArrow) {
        drawCentred(painter, text(), font, Qt::white,
                    bounds.adjusted(10, 0, -10, 0).translated(-8, 0));
        drawSymbol(painter, QStringLiteral("arrow.right"),
                   QRectF(bounds.width() - 26, bounds.center().y() - 6, 12, 12),
                   withAlpha(Qt::white, alpha));
      } else {
        drawCentred(painter, text(), font, Qt::white, bounds);
      }
      return;
    }
    case Style::outlined: {
      QPen pen(P::accent().resolved(alpha), 0.8);
      // The half-pixel inset keeps the 0.8 stroke, which reaches 0.4 to each side of the path,
      // inside the widget.
      painter.strokePath(roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 10 * s), pen);
      drawCentred(painter, text(), systemFont(13), P::accentText().resolved(alpha), bounds);
      return;
    }
    case Style::navigation:
      drawNavigation(painter, alpha);
      return;
    case Style::appearance:
      drawAppearance(painter);
      return;
    case Style::icon:
      drawIcon(painter, alpha);
      return;
  }
}

// Positions are fixed and suit a height of 54, where the 40 tile has 7 above and below. An
// unselected row paints no background, so what lies behind it shows through.
void SettingsButton::drawNavigation(QPainter& painter, double alpha) const {
  const QRectF bounds(rect());
  const QPainterPath path = roundedRect(bounds.adjusted(0.75, 0.75, -0.75, -0.75), 10);
  // Being static is fine here because it holds the pair of colours, not a resolved one; the choice
  // is made on each draw.
  static const DynamicColor selectedTile = dynamicColor(0xF1F6FF, 0x314C75);
  QColor tile = P::tileFill().resolved();
  if (m_selected) {
    painter.fillPath(
        path, vertical(bounds, P::selectionStart().resolved(), P::selectionEnd().resolved()));
    painter.strokePath(path, QPen(P::accent().resolved(0.35), 0.8));
    // The selection marker: a bar 3 wide on the left edge, painted after the fill and outline so
    // that it covers them.
    painter.fillPath(roundedRect(QRectF(0, 3, 3, bounds.height() - 6), 1.5),
                     P::accent().resolved());
    tile = selectedTile.resolved();
  }
  painter.fillPath(roundedRect(QRectF(10, 7, 40, 40), 11), tile);
  const QColor symbolColor = m_selected ? P::accentText().resolved() : P::secondaryText().resolved();
  // The symbol is the one part that takes `alpha`. It sits 10 inside the tile on each side.
  drawSymbol(painter, m_symbol, QRectF(20, 17, 20, 20), withAlpha(symbolColor, alpha));
  drawText(painter, text(), systemFont(13, m_selected ? QFont::DemiBold : QFont::Medium),
           m_selected ? P::accentText().resolved() : P::primaryText().resolved(), QPointF(60, 9));
  drawText(painter, m_subtitle, systemFont(11.5),
           m_selected ? P::accentText().resolved() : P::secondaryText().resolved(), QPointF(60, 31));
}

// Everything below the preview hangs from its bottom edge, so extra height goes to the preview
// alone. Narrow cards stack a small tile and two centred captions; wider ones put the captions
// beside a larger tile.
void SettingsButton::drawAppearance(QPainter& painter) const {
  const QRectF bounds(rect());
  const double width = bounds.width();
  const bool narrow = width < narrowAppearanceWidth;
  const QPainterPath path = roundedRect(bounds.adjusted(1, 1, -1, -1), 12);
  painter.fillPath(path, vertical(bounds, P::controlEnd().resolved(), P::elevatedEnd().resolved()));
  if (isDown()) painter.fillPath(path, P::accent().resolved(0.06));

  // The height taken off is the room for the captions. A narrow card 200 high has its preview end
  // at 110, the tile at 120 to 148, the title at 155 to 173 and the subtitle at 177 to 195.
  const QRectF preview(5, 5, width - 10, bounds.height() - (narrow ? 95 : 70));
  SettingsThemeArtwork::draw(painter, m_tag, preview);
  if (m_selected) {
    painter.strokePath(path, QPen(P::accent().resolved(), 2));
  } else {
    painter.strokePath(path, QPen(P::controlBorder().resolved(), 0.8));
  }

  // Follows the tags of the theme artwork: 0 is light, 1 is dark, and the remaining one, split
  // between both, gets the accent.
  const QColor tint = m_tag == 0   ? WindowColors::systemOrange().resolved()
                      : m_tag == 1 ? WindowColors::systemPurple().resolved()
                                   : P::accent().resolved();
  const double previewBottom = preview.bottom();
  const QRectF tile = narrow ? QRectF(bounds.center().x() - 14, previewBottom + 10, 28, 28)
                             : QRectF(14, previewBottom + 10, 38, 38);
  painter.fillPath(roundedRect(tile, 10), withAlpha(tint, 0.13));
  drawSymbol(painter, m_symbol, tile.adjusted(8, 8, -8, -8), tint);

  const QFont titleFont = systemFont(13, QFont::DemiBold);
  QFont subtitleFont = systemFont(11.5);
  if (!narrow) {
    // A caption longer than the room beside the tile is set smaller, not cut.
    const double room = width - 62 - 8;
    const double natural = QFontMetricsF(subtitleFont).horizontalAdvance(m_subtitle);
    // Scales the size by the shortfall: on a card 200 wide the room is 130, so a caption measuring
    // 143 goes from 11.5 to about 10.45. It stops at 10 to stay legible.
    if (natural > room) subtitleFont = systemFont(std::max(10.0, 11.5 * room / natural));
  }
  if (narrow) {
    drawCentred(painter, text(), titleFont, P::primaryText().resolved(),
                QRectF(4, tile.bottom() + 7, width - 8, 18));
    drawCentred(painter, m_subtitle, subtitleFont, P::secondaryText().resolved(),
                QRectF(4, tile.bottom() + 29, width - 8, 18));
  } else {
    drawText(painter, text(), titleFont, P::primaryText().resolved(),
             QPointF(62, previewBottom + 12));
    drawText(painter, m_subtitle, subtitleFont, P::secondaryText().resolved(),
             QPointF(62, previewBottom + 35));
  }

  // On a narrow card the mark lies over the preview's top right corner, so it has to be drawn
  // after the artwork. On a wide one it sits level with the title.
  const double diameter = narrow ? 16 : 17;
  const double top = narrow ? 13 : previewBottom + 13;
  const QRectF mark(width - 28, top, diameter, diameter);
  QPainterPath circle;
  circle.addEllipse(mark);
  if (m_selected) {
    painter.strokePath(circle, QPen(P::accent().resolved(), 2));
    QPainterPath dot;
    // An inset of 4 leaves a dot 8 across in the narrow mark and 9 in the wide one.
    dot.addEllipse(mark.adjusted(4, 4, -4, -4));
    painter.fillPath(dot, P::accent().resolved());
  } else {
    painter.strokePath(circle, QPen(P::secondaryText().resolved(0.45), 1.2));
  }
}

// The symbol gets what remains after 11 on each side: 22 on a button of 44, and nothing at 22 or
// less, where drawSymbol returns early.
void SettingsButton::drawIcon(QPainter& painter, double alpha) const {
  const QRectF bounds(rect());
  const QPainterPath path = roundedRect(bounds.adjusted(0.75, 0.75, -0.75, -0.75), 10);
  painter.fillPath(path, vertical(bounds, P::controlEnd().resolved(), P::elevatedEnd().resolved()));
  if (isDown()) painter.fillPath(path, P::accent().resolved(0.08));
  painter.strokePath(path, QPen(P::controlBorder().resolved(), 0.8));
  // Only the symbol fades when disabled.
  drawSymbol(painter, m_symbol, bounds.adjusted(11, 11, -11, -11), P::accent().resolved(alpha));
}

// --- Drawn views ---

SettingsDrawnView::SettingsDrawnView(QWidget* parent) : RedrawsOnAppearanceChange(parent) {}

// The scope object lives until the method returns, so all of draw() runs inside it and the colours
// resolved there belong to this view. Subclasses get an antialiased painter and override draw()
// alone.
void SettingsDrawnView::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
}

SettingsPageView::SettingsPageView(QWidget* parent) : SettingsDrawnView(parent) {}

// Returns the page to its defaults before it is filled anew. update() only schedules the paint, so
// cards, lines and icons added right after this call are in place when it runs.
void SettingsPageView::reset() {
  cards.clear();
  lines.clear();
  icons.clear();
  scale = 1;
  elevated = false;
  roundedSectionIcons = false;
  update();
}

// Works from rects in unscaled page units. Cards come first, then lines, then icons, so that the
// later ones lie on top.
void SettingsPageView::draw(QPainter& painter) {
  const auto scaled = [this](const QRectF& rect) {
    return QRectF(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale);
  };
  for (const QRectF& card : cards) {
    // The inset is applied before scaling: at 0.8 a card at (20, 10) of 100x50 becomes (16.4, 8.4)
    // of 79.2x39.2. Radii scale too, while the outline stays 0.75 wide.
    const QRectF frame = scaled(card.adjusted(0.5, 0.5, -0.5, -0.5));
    const QPainterPath path = roundedRect(frame, (elevated ? 12 : 10) * scale);
    if (elevated) {
      // This pass is there for the shadow; its flat fill is covered by the gradient painted over
      // the same path.
      chrome::fillWithShadow(painter, path, P::controlEnd().resolved(),
                             chrome::Shadow{QColor(0, 0, 0, 9), 16, QPointF(0, -4)});
      painter.fillPath(path,
                       vertical(frame, P::controlEnd().resolved(), P::elevatedEnd().resolved()));
    } else {
      painter.fillPath(path,
                       vertical(frame, P::cardStart().resolved(), P::controlStart().resolved()));
    }
    painter.strokePath(
        path, QPen(elevated ? P::controlBorder().resolved() : P::separator().resolved(), 0.75));
  }
  for (const QRectF& line : lines) {
    painter.fillRect(scaled(line),
                     elevated ? P::controlBorder().resolved(0.6) : P::separator().resolved());
  }
  for (const auto& [symbol, frame] : icons) {
    const QRectF tile = scaled(frame);
    QPainterPath path;
    // Circles appear only on elevated pages without rounded section icons. The other cases use a
    // rounded square, with radius 12 when that flag is set and 14 when not.
    if (elevated && !roundedSectionIcons) {
      path.addEllipse(tile);
    } else {
      path = roundedRect(tile, (roundedSectionIcons ? 12 : 14) * scale);
    }
    painter.fillPath(path, elevated ? P::sectionIconFill().resolved() : P::tileFill().resolved());
    // The rounded flag is tested first and wins over `elevated`, whereas the tile fill above
    // depends on `elevated` alone.
    const QColor tint = roundedSectionIcons ? P::accent().resolved()
                        : elevated          ? P::sectionIconTint().resolved()
                                            : P::secondaryText().resolved();
    // Scales along with the tile, so the proportion holds: a 40 tile has a 20 symbol, and at 0.8 a
    // 32 tile has a 16 one.
    const double inset = 10 * scale;
    drawSymbol(painter, symbol, tile.adjusted(inset, inset, -inset, -inset), tint);
  }
}

// Takes a plain colour, so the tint is settled by the caller and doesn't change with the
// appearance.
SettingsAccentTile::SettingsAccentTile(QString symbol, QColor color, QWidget* parent)
    : SettingsDrawnView(parent), m_symbol(std::move(symbol)), m_color(std::move(color)) {
  setAccessibleName(QString());
}

// All measures follow the tile's size: at 46 the corner radius is 11.5 and the inset 10.58, which
// leaves a symbol of about 24.8.
void SettingsAccentTile::draw(QPainter& painter) {
  const QRectF bounds(rect());
  QPainterPath path;
  path.addRoundedRect(bounds, bounds.width() / 4, bounds.height() / 4);
  painter.fillPath(path, withAlpha(m_color, 0.13));
  const double dx = bounds.width() * 0.23;
  const double dy = bounds.height() * 0.23;
  drawSymbol(painter, m_symbol, bounds.adjusted(dx, dy, -dx, -dy), m_color);
}

// The pill starts at x 22 and ends 1 before the right edge, at a fixed 34 to 73 down. The space
// above and to the left is for the drawn arrow.
void SettingsMarkupPreview::draw(QPainter& painter) {
  static const DynamicColor top = dynamicColor(0xEFF2FA, 0x293549);
  static const DynamicColor bottom = dynamicColor(0xE9EDF7, 0x1A2435);
  const QRectF pill(22, 34, width() - 23, 39);
  const QPainterPath path = roundedRect(pill, 10);
  painter.fillPath(path, vertical(pill, top.resolved(), bottom.resolved()));
  painter.strokePath(path, QPen(P::controlBorder().resolved(), 0.8));
  static const char* const symbols[] = {"cursorarrow", "textformat", "rectangle", "circle.fill",
                                        "scribble"};
  // Five equal slots lie between margins of 12, with a symbol in the middle of each. At a width of
  // 247 the pill is 224, a slot 40, and the centres fall at 54, 94, 134, 174 and 214. The divisor,
  // the loop and the array must agree on the count.
  const double slot = (pill.width() - 24) / 5;
  for (int index = 0; index < 5; ++index) {
    const double centreX = pill.left() + 12 + slot * (index + 0.5);
    const QColor tint =
        index == 3 ? WindowColors::systemPink().resolved() : P::secondaryText().resolved();
    drawSymbol(painter, QString::fromLatin1(symbols[index]),
               QRectF(centreX - 8, pill.center().y() - 8, 16, 16), tint);
  }
  QPen pen(WindowColors::systemPurple().resolved(), 2.5, Qt::SolidLine, Qt::RoundCap,
           Qt::RoundJoin);
  QPainterPath pointer(QPointF(0, 20));
  pointer.cubicTo(QPointF(13, 11), QPointF(23, 17), QPointF(33, 26));
  // Starts a second subpath, so the arrow's head is stroked on its own and isn't joined to the end
  // of the curve.
  pointer.moveTo(26, 15);
  pointer.lineTo(34, 26);
  pointer.lineTo(21, 29);
  painter.strokePath(pointer, pen);
}

void SettingsAppearanceNote::draw(QPainter& painter) {
  // The handwritten face the note was drawn for is not on this desktop.
  const QFont font = systemFont(15);
  painter.setFont(font);
  painter.setPen(P::accentText().resolved());
  // No wrap flag is given, so lines break only where the text itself has a newline. The font and
  // pen set above are the ones this call uses.
  painter.drawText(QRectF(0, 0, width(), 52), Qt::AlignCenter, text());
  // The flourish under the text: its right end follows the widget's width, while its left end and
  // its height are fixed.
  QPainterPath stroke(QPointF(47, 56));
  stroke.cubicTo(QPointF(78, 47), QPointF(width() - 48, 48), QPointF(width() - 17, 50));
  painter.strokePath(
      stroke, QPen(WindowColors::systemPurple().resolved(), 1.5, Qt::SolidLine, Qt::RoundCap));
}

void SettingsAppIcon::draw(QPainter& painter) {
  // The shared paintEvent turns on antialiasing but not smooth image scaling, so the icon asks for
  // it here.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  AppBrandIcon::draw(painter, QRectF(rect()));
}

// --- Theme artwork ---

namespace SettingsThemeArtwork {

namespace {

QColor bytes(int red, int green, int blue, double alpha = 1) {
  return chrome::rgb(red, green, blue, alpha);
}

// Paints one desktop scene entirely from `dark`, without resolving for the current appearance, so
// both themes can be shown side by side. Most measures are fractions of `r`. Parts of the scene
// reach beyond `r`, so the caller has to set a clip.
void drawScene(QPainter& painter, const QRectF& r, bool dark) {
  const auto at = [&r](double fx, double fy) {
    return QPointF(r.left() + fx * r.width(), r.top() + fy * r.height());
  };
  QLinearGradient wallpaper(r.topLeft(), r.topRight());
  wallpaper.setColorAt(0, dark ? bytes(25, 73, 160) : bytes(180, 241, 247));
  wallpaper.setColorAt(1, dark ? bytes(83, 35, 189) : bytes(142, 143, 255));
  painter.fillRect(r, wallpaper);

  QPainterPath wave(r.bottomLeft());
  wave.cubicTo(at(0.30, 0.16), at(0.65, 0.68), at(1, 0.18));
  wave.lineTo(r.bottomRight());
  wave.closeSubpath();
  painter.fillPath(wave, dark ? bytes(18, 30, 83, 0.6) : bytes(89, 118, 242, 0.3));

  QPainterPath glowPath;
  // The ellipse starts above the scene and runs to 1.35 of its width; the clip leaves just the
  // part that falls inside as a glow.
  glowPath.addEllipse(QRectF(at(0.35, -0.55), QSizeF(r.width(), 1.1 * r.height())));
  painter.fillPath(glowPath, dark ? bytes(117, 71, 227, 0.28) : bytes(244, 204, 255, 0.28));

  // Centred across the scene, as 0.155 on each side and 0.69 between add up to 1. It covers the
  // height from 0.255 to 0.865.
  const QRectF window(at(0.155, 0.255), QSizeF(0.69 * r.width(), 0.61 * r.height()));
  const QPainterPath windowPath = roundedRect(window, 7);
  chrome::fillWithShadow(painter, windowPath, dark ? colorFromHex(0x171D2B) : QColor(Qt::white),
                         chrome::Shadow{QColor(0, 0, 0, 41), 10, QPointF(0, -3)});
  painter.fillPath(windowPath, vertical(window, dark ? colorFromHex(0x252D40) : QColor(Qt::white),
                                        dark ? colorFromHex(0x111726) : colorFromHex(0xEAF0FA)));
  painter.strokePath(windowPath,
                     QPen(dark ? bytes(119, 131, 167, 0.55) : bytes(255, 255, 255, 0.55), 0.6));

  // The window dots grow with the scene up to 7, a limit reached at a width of about 184. At 150
  // they are 5.7 across, and each starts 9.7 after the one before.
  const double d = std::min(0.038 * r.width(), 7.0);
  const QColor dots[] = {WindowColors::systemRed().resolve(Appearance::light),
                         WindowColors::systemYellow().resolve(Appearance::light),
                         WindowColors::systemGreen().resolve(Appearance::light)};
  for (int k = 0; k < 3; ++k) {
    QPainterPath dot;
    dot.addEllipse(QRectF(window.left() + 10 + k * (d + 4), window.top() + 9, d, d));
    painter.fillPath(dot, dots[k]);
  }

  const QColor bar = dark ? bytes(53, 63, 88, 0.65) : bytes(220, 230, 247, 0.85);
  const double inner = window.width() - 20;
  const double left = window.left() + 10;
  // The bars form two columns: 0.20 of the inner width, a gap of 0.08, then up to 0.72, which ends
  // exactly at the inner right edge. In a scene 200 wide the inner width is 118, so the second
  // column starts 33.04 in.
  const double second = left + 0.28 * inner;
  const double row1 = window.top() + 0.37 * window.height();
  const double row2 = row1 + 0.25 * window.height();
  const double h = window.height();
  painter.fillPath(roundedRect(QRectF(left, row1, 0.20 * inner, 0.16 * h), 3), bar);
  painter.fillPath(roundedRect(QRectF(second, row1, 0.72 * inner, 0.10 * h), 3), bar);
  painter.fillPath(roundedRect(QRectF(left, row2, 0.20 * inner, 0.13 * h), 3), bar);
  painter.fillPath(roundedRect(QRectF(second, row2, 0.40 * inner, 0.13 * h), 3), bar);
}

}  // namespace

// Tag 1 draws the dark scene, 2 both halves, and any other value the light one. The outer save and
// restore keep the rounded clip from leaking into the caller's later drawing.
void draw(QPainter& painter, int tag, const QRectF& rect) {
  painter.save();
  painter.setClipPath(roundedRect(rect, 9), Qt::IntersectClip);
  if (tag == 2) {
    // The left half's clip has to be dropped before the right one is set. Both intersect with the
    // current clip, so without the restore the two halves would have almost nothing in common and
    // the dark side would vanish.
    painter.save();
    painter.setClipRect(QRectF(rect.left(), rect.top(), rect.width() / 2, rect.height()),
                        Qt::IntersectClip);
    drawScene(painter, rect, false);
    painter.restore();
    painter.setClipRect(QRectF(rect.center().x(), rect.top(), rect.width() / 2, rect.height()),
                        Qt::IntersectClip);
    // Both passes get the full rect and differ only in their clip, so window and wave continue
    // across the seam. For a rect from 5 to 205 the light scene shows up to 105 and the dark one
    // from there.
    drawScene(painter, rect, true);
  } else {
    drawScene(painter, rect, tag == 1);
  }
  painter.restore();
}

}  // namespace SettingsThemeArtwork

}  // namespace quillmark
