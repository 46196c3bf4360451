/*
 * Draws and hit-tests a choice button whose look follows its on, enabled and highlighted states.
 * The button keeps the image it was given and, for a template, a tinted copy; a new image, state,
 * font or appearance ends in updateAppearance, which picks the tint and the image to show. That
 * method calls setImage itself, so a flag tells its own swap from a caller's new image. The cell
 * reads the button's image and position as it paints.
 */
#include "app/chrome/AnnotationSettingButton.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/RaisedControl.h"
#include "platform/appearance/Appearance.h"

#include <QPainter>

#include <algorithm>

namespace quillmark {

bool AnnotationSettingButtonCell::isImageOnly() const {
  // Without a control view this is false, so geometry and hit tests fall back to the base class.
  return controlView() && controlView()->imagePosition() == ImagePosition::imageOnly;
}

QRectF AnnotationSettingButtonCell::imageRectForBounds(const QRectF& bounds) const {
  return isImageOnly() ? bounds : ButtonCell::imageRectForBounds(bounds);
}

QRectF AnnotationSettingButtonCell::drawingRectForBounds(const QRectF& bounds) const {
  return isImageOnly() ? bounds : ButtonCell::drawingRectForBounds(bounds);
}

int AnnotationSettingButtonCell::hitTest(QPointF point, const QRectF& frame) const {
  if (!isImageOnly()) return ButtonCell::hitTest(point, frame);
  if (!controlView() || !QRectF(controlView()->rect()).contains(point)) return cellHitNone;
  // A disabled button still counts as hit, but without the trackable flag.
  return isEnabled() ? (cellHitContentArea | cellHitTrackableArea) : cellHitContentArea;
}

void AnnotationSettingButtonCell::drawBezel(QPainter& painter, const QRectF&) {
  if (!controlView()) return;
  const QRectF bounds(controlView()->rect());
  painter.save();
  painter.setClipRect(bounds, Qt::IntersectClip);
  if (isOn()) {
    drawSelectionChip(painter, isEnabled(), isHighlighted(), bounds);
  } else {
    const QPainterPath path = chrome::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 6);
    if (isDarkEditorAppearance()) {
      drawDarkRaisedControl(painter, path);
    } else {
      drawLightRaisedControl(painter, path);
    }
    if (isHighlighted()) painter.fillPath(path, EditorPalette::accent().resolved(0.1));
  }
  painter.restore();
}

void AnnotationSettingButtonCell::drawInterior(QPainter& painter, const QRectF& frame) {
  SidebarChoiceButton* button = controlView();
  if (!button) return;
  const ControlImage& image = button->image();
  if (isImageOnly() && !image.isNull()) {
    const QRectF area = QRectF(button->rect()).adjusted(3, 3, -3, -3);
    const QSizeF size = image.size();
    // Images are scaled down to fit, never up.
    const double scale =
        std::min({1.0, area.width() / size.width(), area.height() / size.height()});
    // A 32 by 32 button leaves a 26 by 26 area, so a 52 by 26 image gets scale 0.5 and is drawn 26
    // by 13, centred. A button under 6 wide or high makes the area negative; the clamp then gives
    // an empty rectangle.
    const QSizeF drawn = size * std::max(scale, 0.0);
    const QRectF rect(area.center() - QPointF(drawn.width(), drawn.height()) / 2, drawn);
    if (image.isTemplate()) {
      image.drawTinted(painter, rect, editorControlTint(isOn(), isEnabled()));
    } else {
      image.draw(painter, rect, isEnabled() ? 1 : 0.45);
    }
    return;
  }
  // Selection shows in the bezel only.
  ButtonCell::drawInterior(painter, frame);
}

AnnotationSettingButton::AnnotationSettingButton(QWidget* parent) : SidebarChoiceButton(parent) {
  setCell(std::make_unique<AnnotationSettingButtonCell>());
  setBezelStyle(2);
  setBordered(true);
}

void AnnotationSettingButton::setImage(const ControlImage& image) {
  SidebarChoiceButton::setImage(image);
  // A swap made by updateAppearance stops here: going on would replace the original with the
  // tinted copy and call updateAppearance again without end.
  if (m_updatingImage) return;
  m_originalImage = image;
  if (image.isTemplate()) {
    const ControlImage original = image;
    m_selectedImage =
        ControlImage::drawn(image.size(), [original](QPainter& painter, const QRectF& rect) {
          original.drawTinted(painter, rect, EditorPalette::accent().resolved());
        });
  } else {
    // An image with its own colours has no selected copy; updateAppearance leaves it in place for
    // both states.
    m_selectedImage = {};
  }
  updateAppearance();
}

void AnnotationSettingButton::setState(bool on) {
  SidebarChoiceButton::setState(on);
  updateAppearance();
}

void AnnotationSettingButton::setControlFont(const QFont& font) {
  SidebarChoiceButton::setControlFont(font);
  updateAppearance();
}

void AnnotationSettingButton::enabledDidChange() {
  updateAppearance();
}

void AnnotationSettingButton::viewDidChangeEffectiveAppearance() {
  SidebarChoiceButton::viewDidChangeEffectiveAppearance();
  updateAppearance();
}

void AnnotationSettingButton::updateAppearance() {
  DrawingAppearanceScope scope(this);
  const ImagePosition position = imagePosition();
  const QColor tint = editorControlTint(state(), isEnabled());
  setContentTintColor(tint);
  if (!m_originalImage.isNull() && m_originalImage.isTemplate()) {
    m_updatingImage = true;
    // A button that is on but disabled goes back to the original image.
    setImage(state() && isEnabled() ? m_selectedImage : m_originalImage);
    m_updatingImage = false;
  }
  if (!text().isEmpty()) setAttributedTitle(tint, font());
  // Setting the image or the title must not move the image.
  setImagePosition(position);
  update();
}

bool AnnotationSettingButton::hitTest(QPointF pointInParent) const {
  if (imagePosition() != ImagePosition::imageOnly) {
    return geometry().contains(pointInParent.toPoint());
  }
  if (!isVisible() || alphaValue() <= 0) return false;
  const QPointF local = pointInParent - QPointF(pos());
  // The point is moved into the button's own coordinates first: (50, 20) in the parent is (10, 10)
  // for a button at (40, 10).
  return (QRectF(rect()) & visibleRect(*this)).contains(local);
}

}  // namespace quillmark
