/*
 * Builds a toggle card from a button and two child widgets, a picture above a caption, which let
 * the mouse through to the button. Changes of state, enabling and appearance run the base class
 * first and then recolour the caption, since its tint depends on all three. A resize places both
 * children again and refits the caption's font.
 */
#include "app/editor/options/ShapeChoiceButton.h"

#include "app/chrome/ChromeText.h"
#include "app/chrome/RaisedControl.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "platform/appearance/Appearance.h"

#include <QResizeEvent>

#include <algorithm>

namespace quillmark {

BannerStyleCaption::BannerStyleCaption(const QString& text, QWidget* parent)
    : ChromeLabel(text, parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

ShapeChoiceButton::ShapeChoiceButton(const QString& caption, double captionFontSize,
                                     QWidget* parent)
    : AnnotationSettingButton(parent),
      m_artwork(new ImageView(this)),
      m_caption(new BannerStyleCaption(caption, this)),
      m_captionFontSize(captionFontSize) {
  // The caption is drawn by the child label, so the button's own text stays empty and the
  // accessible name is set explicitly.
  setText(QString());
  setImagePosition(ImagePosition::imageOnly);
  setButtonType(ButtonType::toggle);
  setCheckable(true);
  setAccessibleName(caption);
  m_caption->setFont(systemFont(captionFontSize));
  m_caption->setAlignment(Qt::AlignCenter);
  m_caption->setTextFormat(Qt::PlainText);
  // The card is the accessible element; its parts are not.
  m_caption->setAccessibleName(QString());
  m_artwork->setAttribute(Qt::WA_TransparentForMouseEvents);
  updateCaptionColor();
}

void ShapeChoiceButton::setPreviewImage(const ControlImage& image) {
  m_previewImage = image;
  m_artwork->setImage(image);
}

void ShapeChoiceButton::setState(bool on) {
  AnnotationSettingButton::setState(on);
  updateCaptionColor();
}

void ShapeChoiceButton::enabledDidChange() {
  AnnotationSettingButton::enabledDidChange();
  updateCaptionColor();
}

void ShapeChoiceButton::viewDidChangeEffectiveAppearance() {
  AnnotationSettingButton::viewDidChangeEffectiveAppearance();
  updateCaptionColor();
}

void ShapeChoiceButton::updateCaptionColor() {
  // The tint resolves against the appearance current for drawing, which is
  // not the card's outside a paint; keep both values so the caption resolves
  // against its own effective appearance.
  DynamicColor tint;
  {
    DrawingAppearanceScope scope(Appearance::light);
    tint.light = editorControlTint(state(), isEnabled());
  }
  {
    DrawingAppearanceScope scope(Appearance::dark);
    tint.dark = editorControlTint(state(), isEnabled());
  }
  m_caption->setTextColor(tint);
}

// Scales the nominal size by available over measured width, then clamps it. At 11 points in a card
// 90 wide, 80 is available: text 100 wide gives 8.8, text 40 wide gives 22 and is capped at 11,
// text 120 wide gives 7.3 and is raised to 8. Text narrower than 1, such as an empty caption,
// skips the division.
double ShapeChoiceButton::fittedCaptionSize() const {
  const double textWidth = measureText(m_caption->text(), systemFont(m_captionFontSize)).width();
  const double available = std::max(double(width()) - 10, 0.0);
  double size = m_captionFontSize * available;
  if (textWidth >= 1) size /= textWidth;
  return std::min(std::max(size, 8.0), m_captionFontSize);
}

// In a card 80 high the picture spans 6 to 52 and the caption 56 to 74. The picture's size stops
// at zero when the card is smaller than the margins.
void ShapeChoiceButton::layoutParts() {
  const int w = width();
  const int h = height();
  m_caption->setGeometry(0, h - 24, w, 18);
  m_caption->setFont(systemFont(fittedCaptionSize()));
  m_artwork->setGeometry(6, 6, std::max(w - 12, 0), std::max(h - 34, 0));
}

void ShapeChoiceButton::resizeEvent(QResizeEvent* event) {
  AnnotationSettingButton::resizeEvent(event);
  layoutParts();
}

}  // namespace quillmark
