/*
 * Paints the export form's pop-up, preview, buttons and spinner by hand, with palette colours
 * resolved during each paint. The pop-up and the standard button use the same gradient, corner
 * radius and border, so a change to one look belongs in both. State reaches the screen through
 * update(): a new preview image or a timer tick stores its value and asks for a repaint, and the
 * paint method works out the geometry again from the current size.
 */
#include "app/editor/output/ExportFormViews.h"

#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/SettingsPalette.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/DynamicColor.h"
#include "platform/appearance/SystemColors.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace quillmark {

ExportPopup::ExportPopup(QWidget* parent) : HandCursorPopUpButton(parent) {
  setFont(systemFont(14));
  // Matches the 16-pixel square that drawRect reserves for the icon.
  setIconSize(QSize(16, 16));
}

// Keeps the title at least 10 from the widget's left edge and 30 from its right, where the chevron
// stands. A frame and bounds of 0 to 200 give a title from 10 to 170; when nothing is left between
// the limits, the width is 0.
QRectF ExportPopup::titleRect(const QRectF& frame, const QRectF& bounds) {
  const double left = std::max(frame.left(), 10.0);
  const double right = std::min(bounds.right() - 30, frame.right());
  return QRectF(left, frame.top(), std::max(0.0, right - left), frame.height());
}

void ExportPopup::drawRect(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  QPainterPath path;
  // The half-pixel inset keeps the border, which is centred on the path, from being cut off at the
  // widget's edge.
  path.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  QLinearGradient fill(bounds.topLeft(), bounds.bottomLeft());
  fill.setColorAt(0, dynamicColor(0xFFFFFF, 0x2C4162).resolved());
  fill.setColorAt(1, dynamicColor(0xF5F8FE, 0x16263F).resolved());
  painter.fillPath(path, fill);
  painter.setPen(QPen(EditorPalette::controlBorder().resolved(), 0.75));
  painter.drawPath(path);

  QRectF title = titleRect(bounds, bounds);
  const QIcon icon = itemIcon(currentIndex());
  if (!icon.isNull()) {
    const QRectF iconRect(title.left(), bounds.center().y() - 8, 16, 16);
    icon.paint(&painter, iconRect.toRect());
    // Moves only the left edge, so the right limit before the chevron holds: a title from 10 to
    // 170 becomes one from 32 to 170.
    title.setLeft(iconRect.right() + 6);
  }
  const QColor text = isEnabled() ? EditorPalette::primaryText().resolved()
                                  : EditorPalette::primaryText().resolved(0.45);
  // Has to come before the text is elided, because painter.fontMetrics() measures with the
  // painter's current font.
  painter.setFont(font());
  painter.setPen(text);
  painter.drawText(
      title, Qt::AlignVCenter | Qt::AlignLeft,
      painter.fontMetrics().elidedText(currentText(), Qt::ElideMiddle, int(title.width())));

  const QRectF chevron(bounds.right() - 23, bounds.center().y() - 6, 12, 12);
  ControlImage::symbol(QStringLiteral("chevron.down"), 12)
      .drawTinted(painter, chevron, EditorPalette::accent().resolved(chevronOpacity(isEnabled())));
}

// A null image is allowed: the repaint then draws neither card nor shadow.
void ExportPreviewImage::setImage(QImage image) {
  m_image = std::move(image);
  update();
}

// The smaller of the two ratios decides, so the whole image fits, and a small image is enlarged.
// Bounds of 428 x 436 leave 400 x 400; an image of 800 x 400 gets the scale 0.5 and is drawn 400 x
// 200 at (14, 118). The early return for an empty image avoids a division by zero.
QRectF ExportPreviewImage::drawnRect(const QSizeF& bounds, const QSize& image) {
  if (image.isEmpty()) return {};
  const QRectF available(14, 18, bounds.width() - 28, bounds.height() - 36);
  const double scale =
      std::min(available.width() / image.width(), available.height() / image.height());
  const QSizeF size(scale * image.width(), scale * image.height());
  return QRectF(bounds.width() / 2 - size.width() / 2, bounds.height() / 2 - size.height() / 2,
                size.width(), size.height());
}

void ExportPreviewImage::paintEvent(QPaintEvent*) {
  if (m_image.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF drawn = drawnRect(size(), m_image.size());
  QPainterPath card;
  card.addRoundedRect(drawn, 8, 8);

  // A soft shadow below the card: a few widening, fading rings.
  for (int ring = 6; ring >= 1; --ring) {
    QPainterPath shadow;
    // The rings are filled shapes, drawn from the largest to the smallest, so their darkness adds
    // up towards the card. Ring 6 reaches 9 beyond the card with alpha 1, ring 1 reaches 1.5 with
    // alpha 9. The factors (7 - ring) / 3.5 average 1, so the total stays near 0.13 before
    // rounding down.
    const double spread = ring * 3.0;
    shadow.addRoundedRect(
        drawn.translated(0, 7).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
        8 + spread / 2, 8 + spread / 2);
    painter.fillPath(shadow, QColor(0, 0, 0, int(255 * 0.13 / 6 * (7 - ring) / 3.5)));
  }
  painter.fillPath(card, Qt::white);

  painter.save();
  // Rounds the corners of the checkerboard and the image alike, and cuts the squares that run past
  // the right and bottom edges. The surrounding save and restore limit the clip to this part.
  painter.setClipPath(card);
  painter.fillRect(drawn, Qt::white);
  const QColor grey = QColor::fromRgbF(0.9, 0.9, 0.9);
  for (int row = 0; drawn.top() + row * 10 < drawn.bottom(); ++row) {
    for (int column = 0; drawn.left() + column * 10 < drawn.right(); ++column) {
      if ((row + column) % 2 == 0) {
        painter.fillRect(QRectF(drawn.left() + column * 10, drawn.top() + row * 10, 10, 10), grey);
      }
    }
  }
  // Drawn last, so the squares show only through transparent parts of the image.
  painter.drawImage(drawn, m_image);
  painter.restore();
}

ExportButton::ExportButton(const QString& title, Style style, QWidget* parent)
    : QPushButton(title, parent), m_style(style) {
  setFont(systemFont(13, QFont::Medium));
  setCursor(Qt::PointingHandCursor);
  // Inside a QDialog a push button is auto-default unless told otherwise, and would then answer
  // the Return key when focused.
  setAutoDefault(false);
  setIconSize(QSize(16, 16));
}

// Replaces the whole look of QPushButton; only the enabled, pressed and style states change the
// drawing. The opacity is set before the first fill, so a disabled button fades as a whole, icon
// and title included.
void ExportButton::paintEvent(QPaintEvent*) {
  const DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(bounds, 7, 7);
  const double opacity = isEnabled() ? 1.0 : 0.5;
  painter.setOpacity(opacity);
  QColor text;
  if (m_style == Style::primary) {
    QColor blue = SystemColors::systemBlue().resolved();
    if (isDown()) blue = blue.darker(115);
    painter.fillPath(path, blue);
    text = Qt::white;
  } else {
    QLinearGradient fill(bounds.topLeft(), bounds.bottomLeft());
    fill.setColorAt(0, dynamicColor(0xFFFFFF, 0x2C4162).resolved());
    fill.setColorAt(1, dynamicColor(0xF5F8FE, 0x16263F).resolved());
    painter.fillPath(path, fill);
    // Laid over the gradient before the border is drawn, so pressing darkens the field but not its
    // edge.
    if (isDown()) painter.fillPath(path, QColor(0, 0, 0, 20));
    painter.setPen(QPen(EditorPalette::controlBorder().resolved(), 0.75));
    painter.drawPath(path);
    text = SettingsPalette::primaryText().resolved();
  }
  const QFontMetricsF metrics(font());
  const double titleWidth = metrics.horizontalAdvance(this->text());
  const bool hasIcon = !icon().isNull();
  // Icon, gap and title are centred as one block. In a button 125 wide, a title of 60 with a
  // 16-pixel icon makes 82, so the icon starts at 21.5 and the title at 43.5.
  const double contentWidth = titleWidth + (hasIcon ? iconSize().width() + 6 : 0);
  double x = bounds.center().x() - contentWidth / 2;
  if (hasIcon) {
    const QRectF iconRect(x, bounds.center().y() - iconSize().height() / 2.0, iconSize().width(),
                          iconSize().height());
    icon().paint(&painter, iconRect.toRect());
    x += iconSize().width() + 6;
  }
  painter.setFont(font());
  painter.setPen(text);
  // The extra 1 gives the title slack, since drawText clips to this rectangle.
  painter.drawText(QRectF(x, bounds.top(), titleWidth + 1, bounds.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, this->text());
}

ExportSpinner::ExportSpinner(QWidget* parent) : QWidget(parent) {
  setFixedSize(16, 16);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_timer = new QTimer(this);
  m_timer->setInterval(80);
  // Twelve steps of 80 ms make one turn in 0.96 s. The modulo keeps m_step between 0 and 11, as
  // paintEvent expects.
  QObject::connect(m_timer, &QTimer::timeout, this, [this] {
    m_step = (m_step + 1) % 12;
    update();
  });
  // An explicit hide also keeps the spinner hidden when its parent is shown.
  hide();
}

void ExportSpinner::startAnimation() {
  // Starting a running QTimer would restart its interval, so repeated calls leave the rhythm
  // alone.
  if (!m_timer->isActive()) m_timer->start();
  show();
  raise();
}

// m_step is kept, so the next start goes on from the same position.
void ExportSpinner::stopAnimation() {
  m_timer->stop();
  hide();
}

bool ExportSpinner::isAnimating() const {
  return m_timer->isActive();
}

void ExportSpinner::paintEvent(QPaintEvent*) {
  const DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(width() / 2.0, height() / 2.0);
  const QColor base = EditorPalette::secondaryText().resolved();
  for (int spoke = 0; spoke < 12; ++spoke) {
    QColor color = base;
    // Adding 12 keeps the left side of the modulo from going negative. At step 0, spoke 0 has
    // alpha 0.15 and spoke 11 has 1; at step 1, spoke 0 is the full one, so the bright end moves
    // clockwise.
    color.setAlphaF(0.15 + 0.85 * double((spoke + 12 - m_step) % 12) / 11);
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, -3.5), QPointF(0, -7));
    painter.rotate(30);
  }
}

}  // namespace quillmark
