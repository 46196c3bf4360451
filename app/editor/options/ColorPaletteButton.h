#pragma once

// The colour control of every tool inspector: a small square button that
// previews one colour property of the displayed annotation and opens the
// shared colour popover. Besides a plain swatch it previews a border ring
// (square or round), a text gradient with its tint, a holographic banner
// background, a multicolour border, a spectrum, or no colour at all. An
// ellipsis badge in its corner marks it while enabled.

#include "app/chrome/AnnotationSettingButton.h"
#include "app/model/Ink.h"
#include "app/model/TextBannerGradient.h"
#include "app/model/Tool.h"

#include <QColor>

#include <optional>
#include <vector>

namespace quillmark {

class ColorPaletteButton final : public AnnotationSettingButton {
  Q_OBJECT

 public:
  explicit ColorPaletteButton(QWidget* parent = nullptr);

  Tool ownerTool = Tool::arrow;
  // A disabled button still draws its preview at full opacity.
  bool fixedPreview = false;

  bool borderPreview() const { return m_borderPreview; }
  void setBorderPreview(bool on);
  bool circularBorderPreview() const { return m_circularBorderPreview; }
  void setCircularBorderPreview(bool on);
  bool showsNone() const { return m_showsNone; }
  void setShowsNone(bool on);
  QColor color() const { return m_color; }
  void setColor(const QColor& color);

  const std::optional<TextBannerGradient>& textGradient() const { return m_textGradient; }
  void setTextGradient(std::optional<TextBannerGradient> gradient);
  const std::optional<Ink>& textGradientTint() const { return m_textGradientTint; }
  void setTextGradientTint(std::optional<Ink> tint);
  bool holographicBackground() const { return m_holographicBackground; }
  void setHolographicBackground(bool on);
  const std::optional<Ink>& holographicSeed() const { return m_holographicSeed; }
  void setHolographicSeed(std::optional<Ink> seed);
  const std::optional<std::vector<Ink>>& borderGradientColors() const {
    return m_borderGradientColors;
  }
  void setBorderGradientColors(std::optional<std::vector<Ink>> colors);
  bool showsSpectrum() const { return m_showsSpectrum; }
  void setShowsSpectrum(bool on);

  // Rebuilds the plain preview image and the accessibility value.
  void refreshPreview();

  // The badge's diameter for the button's width: 11 below 30 points, else 14.
  double badgeDiameter() const;

 protected:
  void drawRect(QPainter& painter) override;

 private:
  bool m_borderPreview = false;
  bool m_circularBorderPreview = false;
  std::optional<TextBannerGradient> m_textGradient;
  std::optional<Ink> m_textGradientTint;
  bool m_holographicBackground = false;
  std::optional<Ink> m_holographicSeed;
  std::optional<std::vector<Ink>> m_borderGradientColors;
  bool m_showsSpectrum = false;
  bool m_showsNone = false;
  QColor m_color = QColor::fromRgbF(1, 0.176f, 0.333f);
};

}  // namespace quillmark
