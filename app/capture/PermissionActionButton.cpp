/*
 * Draws a push button whose look follows a few public fields and whose keys work across its
 * window. One set of measurements, imageSide(), contentRect() and titleRect(), serves both
 * painting and callers that align to the title; a bordered button leaves its size hint and
 * painting to QPushButton. The fields are plain members, so changing one on a visible button
 * repaints nothing by itself. makePermissionButton() sets them for each style.
 */
#include "app/capture/PermissionActionButton.h"

#include "app/capture/PermissionPalette.h"
#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "platform/appearance/Appearance.h"
#include "platform/symbols/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionButton>

#include <cmath>

namespace quillmark {

namespace {

// Room between a drawn title (or image) and the bezel's ends.
constexpr double kHorizontalPadding = 4;
constexpr double kImageGap = 6;

}  // namespace

PermissionActionButton::PermissionActionButton(const QString& title, QWidget* parent)
    : RedrawsOnAppearanceChange(title, parent) {
  // Only the key equivalent answers Return; focus alone must not make a default.
  setAutoDefault(false);
  setCursor(Qt::PointingHandCursor);
}

void PermissionActionButton::setKeyEquivalent(PermissionKeyEquivalent key) {
  if (key == m_keyEquivalent) return;
  m_keyEquivalent = key;
  // The old shortcuts go before new ones are made, so the button stops answering the keys it gave
  // up; deleting a null pointer does nothing.
  delete m_primaryShortcut;
  delete m_secondaryShortcut;
  m_primaryShortcut = m_secondaryShortcut = nullptr;
  if (key == PermissionKeyEquivalent::none) return;
  auto make = [this](QKeyCombination key) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, this, [this] {
      if (isVisible() && isEnabled()) click();
    });
    return shortcut;
  };
  if (key == PermissionKeyEquivalent::returnKey) {
    // Qt reports the main Return key and the keypad's Enter as different keys, so each needs its
    // own shortcut.
    m_primaryShortcut = make(QKeyCombination(Qt::Key_Return));
    m_secondaryShortcut = make(QKeyCombination(Qt::Key_Enter));
  } else {
    // Escape and the desktop's cancel chord.
    m_primaryShortcut = make(QKeyCombination(Qt::Key_Escape));
    m_secondaryShortcut = make(Qt::CTRL | Qt::Key_Period);
  }
}

std::optional<QColor> PermissionActionButton::bezelFill() const {
  if (bordered) return std::nullopt;
  const bool filled = isFilled();
  if (!filled && !drawsOutline) return std::nullopt;
  // Pressed wins over disabled: 0.8 while down, otherwise 1 or 0.45.
  const double alpha = isDown() ? 0.8 : (isEnabled() ? 1.0 : 0.45);
  const QColor base = filled ? bezelColor->resolved() : PermissionPalette::surface().resolved();
  return chrome::withAlpha(base, alpha);
}

QColor PermissionActionButton::titleColor() const {
  // A filled bezel takes a white title whatever contentTint holds.
  if (isFilled()) return Qt::white;
  if (contentTint) return contentTint->resolved();
  return PermissionPalette::primaryText().resolved();
}

// Zero stands for no image, and the callers then drop the gap too. A font 20 high gives ceil(18) =
// 18.
double PermissionActionButton::imageSide() const {
  if (symbolName.isEmpty() || !SymbolRegistry::contains(symbolName)) return 0;
  return std::ceil(QFontMetricsF(font()).height() * 0.9);
}

QRectF PermissionActionButton::contentRect() const {
  const QFontMetricsF metrics(font());
  const double image = imageSide();
  const double width = metrics.horizontalAdvance(text()) + (image > 0 ? image + kImageGap : 0);
  // Centred content 60 wide in a button 100 wide starts at 20; left-aligned content starts at the
  // padding, 4. Centred content wider than the button gets a negative x and spills evenly at both
  // ends.
  const double x = (textAlignment & Qt::AlignLeft)
                       ? kHorizontalPadding
                       : (static_cast<double>(this->width()) - width) / 2;
  return QRectF(x, 0, width, height());
}

QRectF PermissionActionButton::titleRect() const {
  const QFontMetricsF metrics(font());
  const QRectF content = contentRect();
  const double image = imageSide();
  const double x = content.x() + (image > 0 ? image + kImageGap : 0);
  return QRectF(x, (height() - metrics.height()) / 2, metrics.horizontalAdvance(text()),
                metrics.height());
}

QSize PermissionActionButton::sizeHint() const {
  if (bordered) return QPushButton::sizeHint();
  const QFontMetricsF metrics(font());
  const double image = imageSide();
  // The width of contentRect() plus 4 at both ends: a title of 50.3 without an image gives
  // ceil(58.3) = 59.
  const double width = metrics.horizontalAdvance(text()) + (image > 0 ? image + kImageGap : 0) +
                       2 * kHorizontalPadding;
  return QSize(static_cast<int>(std::ceil(width)),
               static_cast<int>(std::ceil(metrics.height() + 8)));
}

void PermissionActionButton::paintEvent(QPaintEvent* event) {
  DrawingAppearanceScope scope(this);
  if (bordered) {
    // The system look keeps its own bezel, title and icon.
    QPushButton::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (const std::optional<QColor> fill = bezelFill()) {
    // The half-unit inset keeps the 1-wide outline, which straddles the path, inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = chrome::roundedRect(shape, 12);
    painter.fillPath(path, *fill);
    if (drawsOutline) painter.strokePath(path, QPen(PermissionPalette::border().resolved(), 1));
  }
  const QColor color = titleColor();
  const double image = imageSide();
  if (image > 0) {
    const QRectF content = contentRect();
    const QRectF imageRect(content.x(), (height() - image) / 2, image, image);
    const double scale = chrome::deviceScale(painter);
    // The symbol is rendered in device pixels to stay sharp: 18 at a scale of 1.5 gives 27. A
    // scale that isn't finite counts as 1.
    const int pixels = static_cast<int>(std::ceil(image * (std::isfinite(scale) ? scale : 1)));
    const QImage symbol = chromeSymbols().image(symbolName, QSize(pixels, pixels), color);
    if (!symbol.isNull()) painter.drawImage(imageRect, symbol);
  }
  const QRectF title = titleRect();
  drawText(painter, text(), font(), color, title.topLeft());
  if (hasFocus()) {
    // A quiet ring so keyboard users see where Space goes.
    QPen ring(chrome::withAlpha(PermissionPalette::accent().resolved(), 0.5), 2);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    // Inset by 1, half the pen's width, so the ring isn't cut at the edges.
    painter.drawPath(chrome::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12));
  }
}

PermissionActionButton* makePermissionButton(const QString& title, PermissionButtonStyle style,
                                             QWidget* parent) {
  auto* button = new PermissionActionButton(title, parent);
  button->setFont(systemFont(17, QFont::Medium));
  switch (style) {
    case PermissionButtonStyle::primary:
      button->bordered = false;
      button->bezelColor = PermissionPalette::accent();
      button->contentTint = DynamicColor::fixed(Qt::white);
      break;
    case PermissionButtonStyle::settings:
      button->symbolName = QStringLiteral("gearshape");
      // This style stays bordered, so paintEvent() hands over to QPushButton, which shows the icon
      // set here and not symbolName.
      button->setIcon(QIcon(
          QPixmap::fromImage(chromeSymbols().image(button->symbolName, QSize(32, 32), Qt::black))));
      break;
    case PermissionButtonStyle::secondary:
      button->bordered = false;
      button->drawsOutline = true;
      break;
    case PermissionButtonStyle::link:
      button->bordered = false;
      button->contentTint = PermissionPalette::link();
      break;
  }
  return button;
}

}  // namespace quillmark
