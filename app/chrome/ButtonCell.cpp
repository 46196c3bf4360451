/*
 * Paints a button and answers where it was hit, reading everything from the control it points to
 * and keeping no state of its own. draw() paints the bezel if the button is bordered, then the
 * interior, which insets the frame and lays out image and title there. cellSize() measures the
 * same content without drawing, so its gap and padding have to follow the layout when that
 * changes. With no control the cell counts as disabled, draws no content and has an empty size.
 */
#include "app/chrome/ButtonCell.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/SidebarChoiceButton.h"
#include "platform/appearance/SystemColors.h"

#include <QPainter>

namespace quillmark {

ButtonCell::~ButtonCell() = default;

bool ButtonCell::isEnabled() const {
  return m_control && m_control->isEnabled();
}

bool ButtonCell::isHighlighted() const {
  return m_control && m_control->isDown();
}

bool ButtonCell::isOn() const {
  return m_control && m_control->state();
}

void ButtonCell::draw(QPainter& painter, const QRectF& frame) {
  if (m_control && m_control->isBordered()) drawBezel(painter, frame);
  drawInterior(painter, frame);
}

void ButtonCell::drawBezel(QPainter& painter, const QRectF& frame) {
  // The path lies half a point inside the frame, so the 0.75-point border, which reaches 0.375
  // beyond its path, is not cut off at the frame's edge.
  const QPainterPath path = chrome::roundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 6);
  QColor fill = SystemColors::controlBackground().resolved();
  if (m_control && m_control->bezelColor()) fill = *m_control->bezelColor();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(path, fill);
  // The pressed shade goes over whichever fill was chosen, a custom bezel colour included, and
  // under the border.
  if (isHighlighted()) painter.fillPath(path, SystemColors::quaternaryLabel().resolved());
  painter.strokePath(path, QPen(SystemColors::separator().resolved(), 0.75));
  painter.restore();
}

QFont ButtonCell::titleFont() const {
  if (m_control && m_control->titleFont()) return *m_control->titleFont();
  return m_control ? m_control->font() : systemFont(13);
}

QColor ButtonCell::titleColor() const {
  // Being disabled outranks the button's own colours. After that the title colour wins over the
  // content tint, and the system text colour is the fallback.
  if (!isEnabled()) return SystemColors::disabledControlText().resolved();
  if (m_control && m_control->titleColor()) return *m_control->titleColor();
  if (m_control && m_control->contentTintColor()) return *m_control->contentTintColor();
  return SystemColors::controlText().resolved();
}

void ButtonCell::drawImageAndTitle(QPainter& painter, const QRectF& rect) {
  if (!m_control) return;
  const ControlImage& image = m_control->image();
  const QString title = m_control->text();
  const ImagePosition position = m_control->imagePosition();
  const bool showsImage = !image.isNull() && position != ImagePosition::noImage;
  const bool showsTitle = !title.isEmpty() && position != ImagePosition::imageOnly;
  const QFont font = titleFont();
  const QSizeF titleSize = showsTitle ? measureText(title, font) : QSizeF();
  const QSizeF imageSize = showsImage ? image.size() : QSizeF();
  // The gap exists only between two visible parts, so an image or a title alone is centred
  // exactly.
  const double gap = showsImage && showsTitle ? 4 : 0;
  const QColor tint = titleColor();
  // Stacked layout: a 20-point image, the gap of 4 and a 16-point title make 40, so the image
  // starts 20 above the centre and the title 24 below the image's top.
  if (position == ImagePosition::imageAbove) {
    // Image centred over the title, the pair centred in the cell.
    double y = rect.center().y() - (imageSize.height() + gap + titleSize.height()) / 2;
    if (showsImage) {
      const QRectF imageRect(rect.center().x() - imageSize.width() / 2, y, imageSize.width(),
                             imageSize.height());
      if (image.isTemplate()) {
        // A template image follows the content tint even where the title has a colour of its own;
        // without a tint it matches the title.
        image.drawTinted(painter, imageRect, m_control->contentTintColor().value_or(tint));
      } else {
        // An image with its own colours can't take the disabled text colour, so it is faded
        // instead.
        image.draw(painter, imageRect, isEnabled() ? 1 : 0.45);
      }
      y += imageSize.height() + gap;
    }
    if (showsTitle) {
      drawText(painter, title, font, tint, QPointF(rect.center().x() - titleSize.width() / 2, y));
    }
    return;
  }
  // Side by side, the pair is centred as one: a 16-point image and a 40-point title total 60, so
  // in a rect 100 wide the image starts at 20 and the title at 40.
  const double total = imageSize.width() + gap + titleSize.width();
  double x = rect.center().x() - total / 2;
  if (showsImage) {
    const QRectF imageRect(x, rect.center().y() - imageSize.height() / 2, imageSize.width(),
                           imageSize.height());
    if (image.isTemplate()) {
      image.drawTinted(painter, imageRect, m_control->contentTintColor().value_or(tint));
    } else {
      image.draw(painter, imageRect, isEnabled() ? 1 : 0.45);
    }
    x += imageSize.width() + gap;
  }
  if (showsTitle) {
    drawText(painter, title, font, tint, QPointF(x, rect.center().y() - titleSize.height() / 2));
  }
}

void ButtonCell::drawInterior(QPainter& painter, const QRectF& frame) {
  drawImageAndTitle(painter, drawingRectForBounds(frame));
}

QRectF ButtonCell::imageRectForBounds(const QRectF& bounds) const {
  if (!m_control) return bounds;
  const QSizeF size = m_control->image().size();
  // The image keeps its natural size, so one larger than the bounds extends past them evenly on
  // both sides.
  return QRectF(bounds.center() - QPointF(size.width(), size.height()) / 2, size);
}

QRectF ButtonCell::drawingRectForBounds(const QRectF& bounds) const {
  if (m_control && m_control->isBordered()) return bounds.adjusted(6, 2, -6, -2);
  return bounds;
}

int ButtonCell::hitTest(QPointF point, const QRectF& frame) const {
  if (!frame.contains(point)) return cellHitNone;
  // A disabled button still reports content (1) but not the trackable bit; an enabled one gives 1
  // | 4 = 5.
  return isEnabled() ? (cellHitContentArea | cellHitTrackableArea) : cellHitContentArea;
}

QSizeF ButtonCell::cellSize() const {
  if (!m_control) return {};
  const QSizeF title =
      m_control->text().isEmpty() ? QSizeF() : measureText(m_control->text(), titleFont());
  const QSizeF image =
      m_control->imagePosition() == ImagePosition::noImage ? QSizeF() : m_control->image().size();
  const double gap = !title.isEmpty() && !image.isEmpty() ? 4 : 0;
  // These 12 points are the 6 that drawingRectForBounds() takes from each side. The height adds 8
  // where that takes 4, which leaves 2 spare points above and below. A bordered 40 × 16 title with
  // a 16 × 16 image wants 72 × 24.
  const double padding = m_control->isBordered() ? 12 : 0;
  return QSizeF(title.width() + gap + image.width() + padding,
                std::max(title.height(), image.height()) + (m_control->isBordered() ? 8 : 0));
}

}  // namespace quillmark
