/*
 * Lays out and paints a capsule of one or two texts inside a widget that is larger by a shadow
 * margin on each side. show() measures the texts and stores the frames, capsuleSize() then gives
 * the size a caller needs to choose a position, and place() moves the widget there. Painting reads
 * the stored frames and fonts without measuring again. Frames are y-up within the capsule and are
 * flipped when drawn.
 */
#include "app/capture/SelectionHUD.h"

#include "app/chrome/ChromeText.h"
#include "platform/appearance/AccessibilityOptions.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmark {

namespace {

// Room around the capsule for its shadow (radius 8, 2 points down).
constexpr int shadowMargin = 12;
// A label's fitted width adds this to its text, as a text field's does.
constexpr double labelPadding = 4;

}  // namespace

SelectionHUD::SelectionHUD(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  m_primaryFont = systemFont(12, QFont::Medium);
  m_secondaryFont = systemFont(12, QFont::Normal);
  applyAccessibilityOptions();
  // With this widget as the context object, Qt drops the connection when the widget is destroyed.
  connect(&AccessibilityOptions::shared(), &AccessibilityOptions::changed, this,
          [this] { applyAccessibilityOptions(); });
}

SelectionHUD::~SelectionHUD() = default;

void SelectionHUD::applyAccessibilityOptions() {
  const AccessibilityOptions& options = AccessibilityOptions::shared();
  m_opaqueBackground = options.reduceTransparency();
  // Neither option affects the layout, so a repaint is enough and the stored frames stay valid.
  m_borderWidth = options.increaseContrast() ? 1 : 0.5;
  update();
}

double SelectionHUD::textWidth(const QString& text, const QFont& font) const {
  // The read-out's face has tabular digits, so a changing read-out keeps still.
  return QFontMetricsF(font).horizontalAdvance(text);
}

// Hides QWidget::show() and does not make the widget visible; callers write QWidget::show() for
// that.
void SelectionHUD::show(const QString& primary, const std::optional<QString>& secondary,
                        bool monospaced) {
  // The key holds at least the line break while m_contents starts empty, so the first call lays
  // out the capsule even for empty texts.
  const QString key = primary + u'\n' + secondary.value_or(QString());
  if (key == m_contents) return;
  m_contents = key;
  m_primary = primary;
  m_secondary = secondary.value_or(QString());
  m_hasSecondary = secondary.has_value();
  m_monospaced = monospaced;
  m_primaryFont =
      monospaced ? monospacedDigitSystemFont(13, QFont::Medium) : systemFont(12, QFont::Medium);

  const double primaryWidth = textWidth(m_primary, m_primaryFont) + labelPadding;
  const double primaryHeight = std::ceil(QFontMetricsF(m_primaryFont).height());
  const double secondaryWidth = textWidth(m_secondary, m_secondaryFont) + labelPadding;
  const double secondaryHeight = std::ceil(QFontMetricsF(m_secondaryFont).height());
  // The 32 is 16 points of room at each end. Text widths of 60 and 50 give 60 + 50 + 29 + 32 =
  // 171: the main text spans 16 to 76, the second 105 to 155.
  const double width = std::ceil(primaryWidth + (m_hasSecondary ? secondaryWidth + 29 : 0)) + 32;
  m_size = {width, height};
  m_primaryFrame = Rect(16, std::floor((height - primaryHeight) / 2), primaryWidth, primaryHeight);
  m_secondaryFrame = Rect(m_primaryFrame.maxX() + 29, std::floor((height - secondaryHeight) / 2),
                          secondaryWidth, secondaryHeight);
  // The 29-point gap is 14 + 1 + 14, which centres the line between the labels; 10 + 14 + 10
  // centres it in the height of 34.
  m_dividerFrame = Rect(m_primaryFrame.maxX() + 14, 10, 1, 14);
  resize(static_cast<int>(std::ceil(width)) + 2 * shadowMargin,
         static_cast<int>(height) + 2 * shadowMargin);
  update();
}

void SelectionHUD::place(const Rect& frame, double parentHeight) {
  m_frame = frame;
  // The top edge in y-down terms is the parent's height less maxY. In a parent 600 high, a frame
  // from y 500 to 534 has its top at 66, and the widget starts at 54 to leave room for the shadow.
  move(static_cast<int>(std::round(frame.minX())) - shadowMargin,
       static_cast<int>(std::round(parentHeight - frame.maxY())) - shadowMargin);
}

void SelectionHUD::drawText(QPainter& painter, const QString& text, const QFont& font,
                            const Rect& frame) const {
  painter.setFont(font);
  // Labels are laid out y-up; the painter here runs y-down from the capsule's top.
  const QRectF box(shadowMargin + frame.minX() + labelPadding / 2,
                   shadowMargin + height - frame.maxY(), frame.width() - labelPadding,
                   frame.height());
  painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void SelectionHUD::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF capsule(shadowMargin, shadowMargin, m_size.width, height);

  // Soft shadow, 2 points below, fading out over its radius.
  painter.setPen(Qt::NoPen);
  // The rings overlap, so the shade builds up towards the capsule: alpha runs from 1 at ring 8 to
  // 9 at ring 1. The lowest reach is 8 + 2 = 10 points, within the margin of 12.
  for (int ring = 8; ring >= 1; ring -= 1) {
    const double spread = ring;
    QColor shade(0, 0, 0, static_cast<int>(255 * 0.2 * 0.18 * (9 - ring) / 8.0));
    painter.setBrush(shade);
    painter.drawRoundedRect(capsule.adjusted(-spread, -spread + 2, spread, spread + 2),
                            cornerRadius + spread, cornerRadius + spread);
  }

  // The heads-up material: dark and slightly see-through, or opaque.
  const QColor fill = m_opaqueBackground ? QColor::fromRgbF(0.13f, 0.15f, 0.18f, 1.0f)
                                         : QColor::fromRgbF(0.11f, 0.12f, 0.14f, 0.86f);
  painter.setBrush(fill);
  painter.drawRoundedRect(capsule, cornerRadius, cornerRadius);
  if (!m_opaqueBackground) {
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.22f), m_borderWidth));
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so moving in by half the border keeps it within the fill;
    // the radius shrinks equally to keep the curves parallel.
    const double inset = m_borderWidth / 2;
    painter.drawRoundedRect(capsule.adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                            cornerRadius - inset);
  }

  painter.setPen(Qt::white);
  drawText(painter, m_primary, m_primaryFont, m_primaryFrame);
  if (m_hasSecondary) {
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.78f));
    drawText(painter, m_secondary, m_secondaryFont, m_secondaryFrame);
    painter.fillRect(
        QRectF(shadowMargin + m_dividerFrame.minX(), shadowMargin + height - m_dividerFrame.maxY(),
               m_dividerFrame.width(), m_dividerFrame.height()),
        QColor::fromRgbF(1, 1, 1, 0.28f));
  }
}

}  // namespace quillmark
