#pragma once

// Choice cards of the inspector:
// - BannerStyleCaption: the caption under a card; it never takes the mouse,
//   so a click on it reaches the card.
// - ShapeChoiceButton: a toggle card with a preview picture and a caption
//   that shrinks to fit (down to 8 points); a click anywhere toggles it.

#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/ChromeLabel.h"

namespace quillmark {

class ImageView;

class BannerStyleCaption : public ChromeLabel {
  Q_OBJECT

 public:
  explicit BannerStyleCaption(const QString& text, QWidget* parent = nullptr);
};

class ShapeChoiceButton : public AnnotationSettingButton {
  Q_OBJECT

 public:
  ShapeChoiceButton(const QString& caption, double captionFontSize, QWidget* parent = nullptr);

  ImageView& artwork() const { return *m_artwork; }
  BannerStyleCaption& caption() const { return *m_caption; }
  double captionFontSize() const { return m_captionFontSize; }
  const ControlImage& previewImage() const { return m_previewImage; }
  // Keeps the picture and shows it in the artwork.
  void setPreviewImage(const ControlImage& image);

  void setState(bool on) override;
  // The caption's font size for the current width.
  double fittedCaptionSize() const;

 protected:
  void enabledDidChange() override;
  void viewDidChangeEffectiveAppearance() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateCaptionColor();
  void layoutParts();

  ImageView* m_artwork;
  BannerStyleCaption* m_caption;
  double m_captionFontSize;
  ControlImage m_previewImage;
};

}  // namespace quillmark
