#pragma once

// The push button of the permission guide and the denied sheet. It draws its
// own bezel unless it is bordered (the system look): a filled capsule when it
// has a bezel colour, a surface capsule with a hairline when it draws an
// outline, and plain text otherwise. A key equivalent clicks it from anywhere
// in its window while it is visible and enabled.

#include "app/chrome/EditorSurface.h"
#include "platform/appearance/DynamicColor.h"

#include <QPushButton>

#include <optional>

class QShortcut;

namespace quillmark {

enum class PermissionButtonStyle : int {
  primary = 0,
  settings = 1,
  secondary = 2,
  link = 3,
};

enum class PermissionKeyEquivalent : int {
  none = 0,
  // Return and Enter.
  returnKey = 1,
  // Escape and Ctrl+period.
  escapeKey = 2,
};

class PermissionActionButton : public RedrawsOnAppearanceChange<QPushButton> {
 public:
  explicit PermissionActionButton(const QString& title, QWidget* parent = nullptr);

  bool drawsOutline = false;
  bool bordered = true;
  std::optional<DynamicColor> bezelColor;
  std::optional<DynamicColor> contentTint;
  // A symbol drawn before the title, in the title's colour.
  QString symbolName;
  Qt::Alignment textAlignment = Qt::AlignHCenter;

  PermissionKeyEquivalent keyEquivalent() const { return m_keyEquivalent; }
  void setKeyEquivalent(PermissionKeyEquivalent key);

  // Filled: not bordered and with a bezel colour.
  bool isFilled() const { return !bordered && bezelColor.has_value(); }
  // The bezel's fill in the current drawing appearance, none when no bezel is drawn.
  std::optional<QColor> bezelFill() const;
  // The title's colour in the current drawing appearance.
  QColor titleColor() const;
  // Where the title's text is drawn, in the button's coordinates.
  QRectF titleRect() const;
  // Where the image and title together are drawn.
  QRectF contentRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double imageSide() const;
  QShortcut* m_primaryShortcut = nullptr;
  QShortcut* m_secondaryShortcut = nullptr;
  PermissionKeyEquivalent m_keyEquivalent = PermissionKeyEquivalent::none;
};

// A new button of the style with the title and no action, in the system font
// of 17 points, medium.
PermissionActionButton* makePermissionButton(const QString& title, PermissionButtonStyle style,
                                             QWidget* parent = nullptr);

}  // namespace quillmark
