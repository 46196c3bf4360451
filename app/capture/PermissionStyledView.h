#pragma once

// The hand-drawn views of the screen-recording permission guide and the
// permission-denied sheet. Every one draws in widget coordinates (origin top
// left, y down), resolves its dynamic colours against its own effective
// appearance, and repaints when that appearance changes.

#include "app/chrome/EditorSurface.h"
#include "platform/appearance/DynamicColor.h"

#include <QFont>
#include <QWidget>

class QPainter;

namespace quillmark {

class PermissionStyledView : public RedrawsOnAppearanceChange<QWidget> {
 public:
  explicit PermissionStyledView(QWidget* parent = nullptr);

 protected:
  // A string wrapped by words into the rect, in the system font of `size`
  // and weight.
  virtual void drawText(QPainter& painter, const QString& text, const QRectF& rect, double size,
                        QFont::Weight weight, const QColor& color,
                        Qt::Alignment alignment = Qt::AlignLeft) const;
  // A symbol fitted into the rect in one colour; an unknown name draws nothing.
  virtual void drawSymbol(QPainter& painter, const QString& name, const QRectF& rect,
                          const QColor& color) const;
};

// The guide's scroll-view content: content starts at the top.
class PermissionDocumentView : public QWidget {
 public:
  using QWidget::QWidget;
};

// A neutral card with a hairline, or (tinted) a soft blue one without, whose
// ends are fully round when it is lower than 32 points.
class PermissionPanel : public PermissionStyledView {
 public:
  using PermissionStyledView::PermissionStyledView;

  bool tinted = false;

  // The card's corner radius at the panel's present height.
  double cornerRadius() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A disc with a step number or a symbol, or the application icon.
class PermissionIcon : public PermissionStyledView {
 public:
  struct Artwork {
    enum class Kind { number, brand, shield, complete };
    Kind kind = Kind::brand;
    int number = 0;

    static Artwork step(int number) { return {Kind::number, number}; }
    static Artwork brand() { return {Kind::brand, 0}; }
    static Artwork shield() { return {Kind::shield, 0}; }
    static Artwork complete() { return {Kind::complete, 0}; }
    bool operator==(const Artwork&) const = default;
  };

  // Square, `side` points, at the origin.
  PermissionIcon(Artwork artwork, double side, QWidget* parent = nullptr);

  Artwork artwork;

  // The font of a step number at this icon's width.
  QFont numberFont() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Draws a top-to-bottom gradient of two dynamic colours over the rect.
void fillVerticalGradient(QPainter& painter, const QPainterPath& path, const QRectF& rect,
                          const DynamicColor& top, const DynamicColor& bottom);

QPainterPath ovalPath(const QRectF& rect);

// A mock window's close, minimise and zoom buttons, 14 points across, at `top`.
void drawWindowButtons(QPainter& painter, double top);

// A frame of points as the widget rectangle it becomes (negative sizes give empty ones).
QRect widgetFrame(double x, double y, double width, double height);

}  // namespace quillmark
