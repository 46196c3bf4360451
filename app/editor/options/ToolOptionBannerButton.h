#pragma once

// The card of one banner style, in the text options' compact grid and in the
// banner gallery: a live miniature of the style (its box from the renderer
// with sample text, or the renderer's finished sample) above a caption; on
// when it shows the displayed text's style.

#include "app/chrome/AnnotationSettingButton.h"
#include "app/editor/options/ShapeChoiceButton.h"
#include "app/model/TextBannerStyle.h"

#include <QPointer>

namespace quillmark {

class ToolOptionBannerButton : public AnnotationSettingButton {
  Q_OBJECT

 public:
  explicit ToolOptionBannerButton(TextBannerStyle style, QWidget* parent = nullptr);

  // A configured card; `width` is ignored for compact cards (the grid sizes
  // them).
  static ToolOptionBannerButton* makeCard(TextBannerStyle style, bool selected, bool compact,
                                          bool miniCard, double width, double previewHeight);

  TextBannerStyle preset() const { return m_preset; }
  bool compactPreview() const { return m_compactPreview; }
  BannerStyleCaption* caption() const { return m_caption; }
  double previewHeight() const { return m_previewHeight; }
  double captionHeight() const { return m_captionHeight; }
  bool miniCard() const { return m_miniCard; }
  // The caption a style gets: its title without " Banner", spaces as line
  // breaks unless compact.
  static QString captionText(TextBannerStyle style, bool compact);
  // The compact cards' symbols of the title styles; null for other styles.
  static ControlImage titleStyleSymbol(TextBannerStyle style);

  std::uint32_t hoverTrackingOptions() const override;
  void setState(bool on) override;

 protected:
  void drawRect(QPainter& painter) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutCaption();
  QRectF previewRect() const;

  TextBannerStyle m_preset;
  bool m_compactPreview = false;
  QPointer<BannerStyleCaption> m_caption;
  double m_previewHeight = 0;
  double m_captionHeight = 0;
  bool m_miniCard = false;
};

}  // namespace quillmark
