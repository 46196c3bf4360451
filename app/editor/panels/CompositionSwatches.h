#pragma once

// The composition sidebar's picture buttons (swatches) and its whole-number
// sliders. A swatch draws a rounded tile holding its picture, a hover ring
// (dark appearance), a selection ring and a check badge; it keeps no
// document state: the sidebar sets its state and context.

#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/ChromeLabel.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/Background.h"
#include "app/model/ImageBorderStyle.h"

#include <QPointer>

#include <optional>


namespace quillmark {

class ChromeLabel;
class GraphicsContext;
struct Rect;

class CompositionSwatch : public AnnotationSettingButton {
 public:
  static constexpr double cornerRadius = 7;

  bool hovered() const { return m_hovered; }
  void setHovered(bool hovered);
  ChromeLabel* caption() const { return m_caption; }
  void setCaption(ChromeLabel* caption);
  void setState(bool on) override;

  virtual bool showsCheckBadge() const { return true; }
  // Paints the picture into `rect` (points, y down), inside the tile's clip.
  virtual void drawPreview(GraphicsContext& context, const Rect& rect) const;
  // The tile rendered at `ratio` pixels a point, as drawRect paints it.
  QImage renderPicture(QSizeF size, double ratio) const;

  void mouseEntered() override;
  void mouseExited() override;

 protected:
  CompositionSwatch(QWidget* parent);
  void drawRect(QPainter& painter) override;
  void viewDidChangeEffectiveAppearance() override;
  // The tile for the transparent backdrop and the no-frame entry.
  static void drawNoneTile(GraphicsContext& context, const Rect& rect);

 private:
  void applyCaptionColor();

  bool m_hovered = false;
  QPointer<ChromeLabel> m_caption;
};

class GradientSwatch : public CompositionSwatch {
 public:
  GradientSwatch(Background background, QWidget* parent = nullptr);
  Background background() const { return m_background; }
  void drawPreview(GraphicsContext& context, const Rect& rect) const override;

 private:
  Background m_background;
};

class NoneBorderSwatch : public CompositionSwatch {
 public:
  explicit NoneBorderSwatch(QWidget* parent = nullptr);
  void drawPreview(GraphicsContext& context, const Rect& rect) const override;
};

class ImageBorderSwatch : public CompositionSwatch {
 public:
  ImageBorderSwatch(ImageBorderStyle style, QWidget* parent = nullptr);
  ImageBorderStyle style() const { return m_style; }
  const std::optional<Background>& contextBackground() const { return m_contextBackground; }
  void setContextBackground(std::optional<Background> background);
  double contextBorderWidth() const { return m_contextBorderWidth; }
  void setContextBorderWidth(double width);

  double previewInset() const;
  double previewBorderWidth() const;
  void drawPreview(GraphicsContext& context, const Rect& rect) const override;

 private:
  ImageBorderStyle m_style;
  std::optional<Background> m_contextBackground;
  double m_contextBorderWidth = 20;
};

// A slider that only takes whole values: keys and assistive steps move by 1,
// Home and End go to the ends.
class IntegerOptionSlider : public ToolOptionSlider {
 public:
  explicit IntegerOptionSlider(QWidget* parent = nullptr);
  // Rounds halves away from zero and clamps to the range, then sends the
  // action; false when disabled, not finite, or nobody handled it.
  virtual bool setWholeValue(double value);
  bool setAccessibilityValue(double value) override;
  bool accessibilityPerformIncrement() override;
  bool accessibilityPerformDecrement() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class BorderWidthSlider : public IntegerOptionSlider {
 public:
  using IntegerOptionSlider::IntegerOptionSlider;
};

class WidescreenSlider : public IntegerOptionSlider {
 public:
  using IntegerOptionSlider::IntegerOptionSlider;
  QString accessibilityValueDescription() const override;
};

}  // namespace quillmark
