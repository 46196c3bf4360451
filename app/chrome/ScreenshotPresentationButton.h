#pragma once

// The composition sidebar's choice of how the screenshot sits: floating on
// the background or framed by it. A toggle with a drawn 32-point icon on the
// leading side and a two-line title; the icon is rebuilt whenever the state,
// the enabled flag, the window or the appearance changes.

#include "app/chrome/AnnotationSettingButton.h"
#include "app/model/ScreenshotPresentationMode.h"

namespace quillmark {

class ScreenshotPresentationButtonCell : public AnnotationSettingButtonCell {
 public:
  void drawInterior(QPainter& painter, const QRectF& frame) override;
  // The title's rectangle beside a 32-point icon in `bounds`; zero width
  // when the button is too narrow.
  static QRectF titleRect(const QRectF& bounds);
};

class ScreenshotPresentationButton : public SidebarChoiceButton {
  Q_OBJECT

 public:
  explicit ScreenshotPresentationButton(ScreenshotPresentationMode mode, QWidget* parent = nullptr);

  ScreenshotPresentationMode mode() const { return m_mode; }
  void setState(bool on) override;
  // The icon of a mode, selected or not, in the dark or light recipe.
  static void drawIcon(QPainter& painter, const QRectF& rect, ScreenshotPresentationMode mode,
                       bool selected, bool dark);

 protected:
  void enabledDidChange() override;
  void viewDidChangeEffectiveAppearance() override;
  void viewDidMoveToWindow() override;

 private:
  void rebuildIcon();
  ScreenshotPresentationMode m_mode;
};

}  // namespace quillmark
