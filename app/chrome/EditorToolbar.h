#pragma once

// The editor toolbar's pieces: the host that sizes a control, centres it and
// may draw a divider before it; the toolbar's push and pop-up buttons, drawn
// as raised, shadowed capsules; the brand view with the application's icon
// and name, which opens the settings; and the shared sizes.

#include "app/chrome/HandCursorPopUpButton.h"
#include "app/chrome/SidebarChoiceButton.h"

#include <QSizeF>
#include <QWidget>

#include <optional>

namespace quillmark {

namespace EditorToolbarLayout {
inline constexpr double controlHeight = 38;  // toolbar controls and the drag handle
inline constexpr double verticalInset = 3;   // of the control background
}  // namespace EditorToolbarLayout

class EditorToolbarHost : public QWidget {
  Q_OBJECT

 public:
  static constexpr double hostHeight = 44;

  // With a divider the leading inset is 12, whatever is passed.
  EditorToolbarHost(QWidget* content, bool showsDivider,
                    std::optional<double> horizontalContentPadding, QSizeF controlDimensions,
                    double leadingInset = 0, QWidget* parent = nullptr);

  QWidget* content() const { return m_content; }
  QWidget* divider() const { return m_divider; }
  double leadingInset() const { return m_leadingInset; }
  QSizeF controlDimensions() const { return m_controlDimensions; }
  // The control's width: its natural width plus the padding for a push
  // button with padding, never below the control width.
  double contentWidth() const;

  // Whether a press on the host may move the window: never over the image
  // drag handle.
  bool mouseDownCanMoveWindow() const;
  // The view a press at `point` (host coordinates) goes to.
  QWidget* hitTest(QPointF point) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void layoutContent();
  void applyContentAppearance();
  bool hostsDragHandle() const;

  QWidget* m_content;
  QSizeF m_controlDimensions;
  double m_leadingInset;
  QWidget* m_divider = nullptr;
  std::optional<double> m_horizontalContentPadding;
};

// The raised capsule of toolbar controls, over `bounds`.
void drawToolbarControl(QPainter& painter, const QRectF& bounds, bool enabled, bool pressed);

class EditorToolbarButton : public SidebarChoiceButton {
  Q_OBJECT

 public:
  using SidebarChoiceButton::SidebarChoiceButton;

 protected:
  void drawRect(QPainter& painter) override;
};

class EditorToolbarPopup : public HandCursorPopUpButton {
  Q_OBJECT

 public:
  using HandCursorPopUpButton::HandCursorPopUpButton;

 protected:
  void drawRect(QPainter& painter) override;
};

class EditorBrandView : public SidebarChoiceButton {
  Q_OBJECT

 public:
  static constexpr double iconSide = 38;
  static QString productName() { return QStringLiteral("Quillmark"); }
  static QFont nameFont();

  explicit EditorBrandView(QWidget* parent = nullptr);
  // The name's width + 48 + 8.
  double contentWidth() const;
  QSize sizeHint() const override;

 protected:
  void drawRect(QPainter& painter) override;
};

}  // namespace quillmark
