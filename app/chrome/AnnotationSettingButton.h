#pragma once

// The square choice buttons of the inspectors (arrow heads, shapes, colours,
// backgrounds, borders, banner styles): a raised bezel, or the selection chip
// when on, and an image scaled to fit and tinted, or a short title. A
// template image gets an accent-tinted copy for the selected state.

#include "app/chrome/SidebarChoiceButton.h"

namespace quillmark {

class AnnotationSettingButtonCell : public ButtonCell {
 public:
  QRectF imageRectForBounds(const QRectF& bounds) const override;
  QRectF drawingRectForBounds(const QRectF& bounds) const override;
  int hitTest(QPointF point, const QRectF& frame) const override;
  void drawBezel(QPainter& painter, const QRectF& frame) override;
  void drawInterior(QPainter& painter, const QRectF& frame) override;

 protected:
  bool isImageOnly() const;
};

class AnnotationSettingButton : public SidebarChoiceButton {
  Q_OBJECT

 public:
  explicit AnnotationSettingButton(QWidget* parent = nullptr);

  const ControlImage& originalImage() const { return m_originalImage; }
  const ControlImage& selectedImage() const { return m_selectedImage; }
  bool updatingImage() const { return m_updatingImage; }

  void setImage(const ControlImage& image) override;
  void setState(bool on) override;
  void setControlFont(const QFont& font) override;
  // Re-applies the tint, the image for the state and the title colour.
  virtual void updateAppearance();

  // Whether a point in the parent's coordinates hits the button: anywhere in
  // its visible bounds in the image-only position, unless it is hidden or
  // fully transparent.
  bool hitTest(QPointF pointInParent) const;

 protected:
  void enabledDidChange() override;
  void viewDidChangeEffectiveAppearance() override;

 private:
  ControlImage m_originalImage;
  ControlImage m_selectedImage;
  bool m_updatingImage = false;
  QString m_plainTitle;
};

}  // namespace quillmark
