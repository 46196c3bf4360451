#pragma once

// The base of nearly every button of the editor, its inspectors and the
// settings window: a button drawn by its cell, with the pointing-hand cursor
// while enabled, entry and exit tracking, and an optional hover pulse
// (`animatesOnHover`; `repeatsHoverPulse` makes it breathe while the pointer
// stays inside).

#include "app/chrome/ButtonCell.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/CursorRects.h"
#include "app/chrome/TrackingArea.h"

#include <QAbstractButton>
#include <QColor>

#include <memory>
#include <optional>

namespace quillmark {

class EditorHoverLifecycle;

enum class ButtonType : int {
  momentaryPushIn = 7,
  toggle = 6,
};

class SidebarChoiceButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit SidebarChoiceButton(QWidget* parent = nullptr);
  ~SidebarChoiceButton() override;

  // The activity of the tracking area: active in the key window by default.
  virtual std::uint32_t hoverTrackingOptions() const;

  bool animatesOnHover() const { return m_animatesOnHover; }
  virtual void setAnimatesOnHover(bool animates);
  bool repeatsHoverPulse() const { return m_repeatsHoverPulse; }
  virtual void setRepeatsHoverPulse(bool repeats);
  EditorHoverLifecycle* hoverLifecycle() const { return m_hoverLifecycle; }
  const std::optional<TrackingArea>& hoverTrackingArea() const { return m_hoverTrackingArea; }

  ButtonCell* cell() const { return m_cell.get(); }
  void setCell(std::unique_ptr<ButtonCell> cell);

  // On or off; a toggle button flips it on every click.
  bool state() const { return isChecked(); }
  virtual void setState(bool on);
  ButtonType buttonType() const { return m_buttonType; }
  void setButtonType(ButtonType type) { m_buttonType = type; }

  const ControlImage& image() const { return m_image; }
  virtual void setImage(const ControlImage& image);
  ImagePosition imagePosition() const { return m_imagePosition; }
  void setImagePosition(ImagePosition position);
  bool isBordered() const { return m_bordered; }
  void setBordered(bool bordered);
  int bezelStyle() const { return m_bezelStyle; }
  void setBezelStyle(int style) { m_bezelStyle = style; }
  virtual ControlSize controlSize() const { return m_controlSize; }
  virtual void setControlSize(ControlSize size) { m_controlSize = size; }
  // None: the standard bezel.
  const std::optional<QColor>& bezelColor() const { return m_bezelColor; }
  void setBezelColor(std::optional<QColor> color);
  const std::optional<QColor>& contentTintColor() const { return m_contentTint; }
  void setContentTintColor(std::optional<QColor> color);
  // An attributed title: the title drawn in this colour and font.
  const std::optional<QColor>& titleColor() const { return m_titleColor; }
  const std::optional<QFont>& titleFont() const { return m_titleFont; }
  void setAttributedTitle(std::optional<QColor> color, std::optional<QFont> font);
  double alphaValue() const { return m_alpha; }
  void setAlphaValue(double alpha);
  // The font the button keeps (QWidget::font is not virtual).
  virtual void setControlFont(const QFont& font);

  // Drawing and pointer plumbing that subclasses extend.
  virtual void resetCursorRects();
  virtual void updateTrackingAreas();
  virtual void mouseEntered();
  virtual void mouseExited();
  CursorRects& cursorRects() { return m_cursorRects; }
  void invalidateCursorRects() { m_cursorRects.invalidate(); }

  // Whether the pointer is inside the tracked area now.
  bool isMouseInside() const { return m_mouseTracking.isInside(); }

  QSize sizeHint() const override;
  virtual void sizeToFit();

 protected:
  // Called after the enabled flag, the appearance, the window or the
  // visibility changed, after the base reacted.
  virtual void enabledDidChange();
  virtual void viewDidChangeEffectiveAppearance();
  virtual void viewDidMoveToWindow();
  virtual void viewDidHide();
  // Paints; the appearance is current. The base lets the cell draw.
  virtual void drawRect(QPainter& painter);

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool hitButton(const QPoint& position) const override;
  void nextCheckState() override;

 private:
  bool m_animatesOnHover = false;
  bool m_repeatsHoverPulse = false;
  EditorHoverLifecycle* m_hoverLifecycle = nullptr;
  std::optional<TrackingArea> m_hoverTrackingArea;
  MouseTracking m_mouseTracking;

  std::unique_ptr<ButtonCell> m_cell;
  CursorRects m_cursorRects;
  ButtonType m_buttonType = ButtonType::momentaryPushIn;
  ControlImage m_image;
  ImagePosition m_imagePosition = ImagePosition::noImage;
  bool m_bordered = true;
  int m_bezelStyle = 1;
  ControlSize m_controlSize = ControlSize::regular;
  std::optional<QColor> m_bezelColor;
  std::optional<QColor> m_contentTint;
  std::optional<QColor> m_titleColor;
  std::optional<QFont> m_titleFont;
  double m_alpha = 1;
};

}  // namespace quillmark
