/*
 * Draws a selectable tile that previews one text banner style, either as a bare button or as a
 * card with a caption below the preview. makeCard builds the card and sets the preview height,
 * caption and margin fields that layoutCaption and previewRect both read, so the two areas stay
 * apart. Painting then runs in layers: card background, selection chip, banner sample, and last a
 * symbol or sample text. A null caption is what marks a bare button.
 */
#include "app/editor/options/ToolOptionBannerButton.h"

#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/RaisedControl.h"
#include "app/chrome/TrackingArea.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/OptionPreviews.h"
#include "app/editor/options/ShapeChoiceButton.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/HandwritingFonts.h"
#include "app/render/BannerDrawing.h"
#include "app/render/BannerSampleDrawing.h"
#include "app/render/TextDrawing.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/SystemColors.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>

namespace quillmark {

namespace {

QString fromView(std::string_view value) {
  return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// lockCard has a title too, but drawRect paints it as a finished sample, so it must not count as
// titled here.
bool isTitleStyle(TextBannerStyle style) {
  return hasTitle(style) && style != TextBannerStyle::lockCard;
}

// Only reached for styles that are neither finished samples nor titled, so the default letter
// serves the remaining plain boxes.
QString sampleText(TextBannerStyle style) {
  switch (style) {
    case TextBannerStyle::none:
    case TextBannerStyle::gradientText:
      return QStringLiteral("Aa");
    case TextBannerStyle::handwritten:
      return QStringLiteral("Note");
    case TextBannerStyle::warning:
      return QStringLiteral("!");
    default:
      return QStringLiteral("T");
  }
}

}  // namespace

ToolOptionBannerButton::ToolOptionBannerButton(TextBannerStyle style, QWidget* parent)
    : AnnotationSettingButton(parent), m_preset(style) {
  // Tags are the numeric style value plus 400, so a style with value 3 gets tag 403. Renumbering
  // the enum therefore changes the tags.
  setViewTag(*this, int(style) + 400);
  // The text it draws itself is the style's sample, in the style's own
  // colours: document content, not interface text (its caption is that).
  setProperty("sampleArtwork", true);
  setButtonType(ButtonType::toggle);
  setCheckable(true);
  setBordered(false);
  setText(QString());
  setImagePosition(ImagePosition::imageOnly);
  setRepeatsHoverPulse(true);
  setAnimatesOnHover(true);
  const QString name = fromView(title(style));
  setToolTip(name);
  setAccessibleName(name);
}

std::uint32_t ToolOptionBannerButton::hoverTrackingOptions() const {
  return TrackingArea::activeInActiveApp;
}

// Drops the word with its leading space, then, unless compact, breaks at every remaining space. A
// title such as "Soft Title Banner" becomes "Soft Title" when compact and "Soft" over "Title"
// otherwise.
QString ToolOptionBannerButton::captionText(TextBannerStyle style, bool compact) {
  QString caption = fromView(title(style));
  caption.remove(QStringLiteral(" Banner"));
  if (!compact) caption.replace(QLatin1Char(' '), QLatin1Char('\n'));
  return caption;
}

// Styles without a symbol get a default image, which drawRect tests with isNull before drawing.
ControlImage ToolOptionBannerButton::titleStyleSymbol(TextBannerStyle style) {
  switch (style) {
    case TextBannerStyle::titleInfo:
      return ControlImage::symbol(QStringLiteral("info.circle"), 15);
    case TextBannerStyle::titleSoft:
      return ControlImage::symbol(QStringLiteral("sparkle"), 15);
    case TextBannerStyle::titleSuccess:
      return ControlImage::symbol(QStringLiteral("checkmark.circle"), 15);
    case TextBannerStyle::titleClassic:
    case TextBannerStyle::titleHighlight:
      return ControlImage::symbol(QStringLiteral("doc.text"), 15);
    default:
      return {};
  }
}

// The width is used only for full-size cards, where it fixes the size and picks the caption font.
// A compact card fixes its height alone and leaves its width to whoever places it. No parent is
// passed on, so the caller has to place the returned card in a widget tree.
ToolOptionBannerButton* ToolOptionBannerButton::makeCard(TextBannerStyle style, bool selected,
                                                         bool compact, bool miniCard,
                                                         double width, double previewHeight) {
  auto* card = new ToolOptionBannerButton(style);
  card->m_compactPreview = compact;
  card->setState(selected);
  setAccessibilityValue(*card, selected ? QStringLiteral("Selected")
                                        : QStringLiteral("Not selected"));
  auto* caption = new BannerStyleCaption(captionText(style, compact), card);
  if (compact) {
    card->m_captionHeight = 16;
    caption->setFont(systemFont(9));
    caption->setWordWrap(false);
  } else {
    card->m_captionHeight = 28;
    caption->setFont(systemFont(width < 50 ? 9 : 10));
    caption->setWordWrap(true);
    // A title that fits the card's width stays on one line.
    const QString oneLine = captionText(style, true);
    // Mini cards lose 3 on each side, so a width of 60 leaves 54 for the text. The compact form of
    // the caption is measured because it has no line breaks.
    const double room = std::max(width - (miniCard ? 6 : 0), 0.0);
    if (QFontMetricsF(caption->font()).horizontalAdvance(oneLine) <= room) {
      caption->setText(oneLine);
    }
  }
  // Two-line and one-line captions start on the same line.
  caption->setAlignment(Qt::AlignHCenter | (compact ? Qt::AlignVCenter : Qt::AlignTop));
  caption->setAccessibleName(QString());
  card->m_caption = caption;
  card->m_previewHeight = previewHeight;
  card->m_miniCard = miniCard;
  // The 2 is the gap between preview and caption, and the 6 is the mini card's margin at top and
  // bottom. With a preview height of 40, a full-size mini card comes to 40 + 2 + 28 + 6 = 76.
  const int height =
      int(std::lround(previewHeight + 2 + card->m_captionHeight + (miniCard ? 6 : 0)));
  if (compact) {
    card->setFixedHeight(height);
  } else {
    card->setFixedSize(int(std::lround(width)), height);
  }
  // Must come after the caption, heights and margin flag are set, since all of them feed the
  // geometry. Later size changes arrive through resizeEvent.
  card->layoutCaption();
  return card;
}

// The selection chip and the caption colour are chosen while painting, so a new state needs a
// repaint.
void ToolOptionBannerButton::setState(bool on) {
  AnnotationSettingButton::setState(on);
  update();
}

void ToolOptionBannerButton::resizeEvent(QResizeEvent* event) {
  AnnotationSettingButton::resizeEvent(event);
  layoutCaption();
}

// Anchors the caption to the bottom edge. In a mini card 60 wide and 76 high it starts at 76 - 3 -
// 28 = 45, just below a 40-high preview that ends at 43.
void ToolOptionBannerButton::layoutCaption() {
  if (!m_caption) return;
  const double m = m_miniCard ? 3 : 0;
  m_caption->setGeometry(QRectF(m, height() - m - m_captionHeight,
                                std::max(width() - 2 * m, 0.0), m_captionHeight)
                             .toRect());
}

// Without a caption the whole button is the preview.
QRectF ToolOptionBannerButton::previewRect() const {
  if (!m_caption) return QRectF(rect());
  const double m = m_miniCard ? 3 : 0;
  return QRectF(m, m, std::max(width() - 2 * m, 0.0), m_previewHeight);
}

void ToolOptionBannerButton::drawRect(QPainter& painter) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (m_miniCard) {
    QPainterPath card;
    // The half-pixel inset keeps the 0.75 wide border, which is centred on the path, inside the
    // widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(card, isDarkEditorAppearance() ? QColor(0x2C, 0x41, 0x62) : QColor(Qt::white));
    painter.setPen(QPen(EditorPalette::controlBorder().resolved(), 0.75));
    painter.drawPath(card);
  }
  if (m_caption) {
    m_caption->setTextColor(state() ? EditorPalette::accentText() : SystemColors::secondaryLabel());
  }
  const QRectF p = previewRect();
  // Drawn before the sample so that the chip lies behind it.
  if (state()) drawSelectionChip(painter, isEnabled(), isDown(), p);
  const double inset =
      m_preset == TextBannerStyle::neon || m_preset == TextBannerStyle::glass ? 8 : 5;
  // A 54 by 40 preview leaves 44 by 30 for the sample, or 38 by 24 with the wider inset. Very
  // small buttons can end up with nothing, hence the size check below.
  const QRectF s = p.adjusted(inset, inset, -inset, -inset);
  const TextBannerStyle style = m_preset;
  const bool finishedSample = style == TextBannerStyle::markerNote ||
                              style == TextBannerStyle::lockCard || usesIllustratedText(style);
  const bool titled = isTitleStyle(style);
  if (s.width() > 0 && s.height() > 0) {
    drawRenderedPreview(painter, s, s.size(), [&](GraphicsContext& context) {
      // The sample is drawn in its own coordinates, starting at zero, and the target rectangle s
      // places it on the button.
      const Rect box(0, 0, s.width(), s.height());
      if (finishedSample) {
        CompositionRenderer::drawBannerStyleSample(style, context, box);
      } else if (titled && !m_compactPreview) {
        CompositionRenderer::drawTitledBannerSample(style, context, box);
      } else {
        // Compact title cards land here as well: they get the plain box, and their symbol is added
        // on top afterwards.
        CompositionRenderer::BannerBox banner;
        banner.style = style;
        banner.shadow = true;
        banner.glow = true;
        banner.rect = box;
        banner.size = 20;
        banner.lineScale = 0.5;
        CompositionRenderer::drawBanner(banner, context);
      }
    });
  }
  // The overlay: a symbol for compact title cards, a sample text for the
  // plain boxes.
  if (titled && m_compactPreview) {
    const ControlImage symbol = titleStyleSymbol(style);
    if (!symbol.isNull()) {
      symbol.drawTinted(painter, QRectF(p.center() - QPointF(8, 8), QSizeF(16, 16)),
                        defaultIconInk(style).color());
    }
  } else if (!finishedSample && !titled) {
    const QFont font = style == TextBannerStyle::handwritten ? handwritingFont(false, 18)
                                                             : systemFont(16, QFont::Bold);
    const QString sample = sampleText(style);
    const QSizeF size = measureText(sample, font);
    // This is the top-left corner of the text box, not its baseline.
    QPointF origin(p.center().x() - size.width() / 2, p.center().y() - size.height() / 2);
    if (style == TextBannerStyle::warning) origin.rx() += 8;
    // The underline's black text stands on no box of its own: on the tile it
    // takes the label colour, as the unboxed styles do.
    const bool onTile = isUnboxed(style) || style == TextBannerStyle::underline;
    const QColor color =
        onTile ? SystemColors::label().resolved() : defaultTextInk(style).color();
    if (style == TextBannerStyle::gradientText) {
      // A white outline, then the glyphs filled with the gradient.
      QPainterPath glyphs;
      // addText expects a baseline position, so the ascent is added to the top-left origin.
      glyphs.addText(origin + QPointF(0, QFontMetricsF(font).ascent()), font, sample);
      // The margin of 8 holds the outline, which reaches half of 12.5, or 6.25, beyond the
      // straight edges of the glyphs.
      const QRectF bounds = glyphs.boundingRect().adjusted(-8, -8, 8, 8);
      const QPointF shift = bounds.topLeft();
      drawRenderedPreview(painter, bounds, bounds.size(), [&](GraphicsContext& context) {
        const QPainterPath local = glyphs.translated(-shift);
        context.setStrokeColor(Color{1, 1, 1, 1});
        context.setLineWidth(12.5);
        // The stroke goes first, so the gradient fill covers its inner half and only the outer
        // part stays visible.
        context.strokePath(local);
        // The gradient area reaches 4 beyond the glyph bounds on each side, half of the margin
        // added above.
        const Rect area(4, 4, bounds.width() - 8, bounds.height() - 8);
        CompositionRenderer::drawTextGradient(TextBannerGradient::blueViolet, std::nullopt, true,
                                              context, area, [&](GraphicsContext& inner) {
                                                inner.setFillColor(Color{0, 0, 0, 1});
                                                inner.fillPath(local);
                                              });
      });
    } else {
      // The shadow is a copy of the text 2 lower, drawn first so that the real text covers it.
      if (style == TextBannerStyle::shadow) {
        painter.save();
        painter.setFont(font);
        painter.setPen(QColor::fromRgbF(0, 0, 0, 0.35f));
        painter.drawText(QRectF(origin + QPointF(0, 2), size), Qt::AlignCenter, sample);
        painter.restore();
      }
      painter.setFont(font);
      painter.setPen(color);
      painter.drawText(QRectF(origin, size), Qt::AlignCenter, sample);
    }
  }
  painter.restore();
}

}  // namespace quillmark
