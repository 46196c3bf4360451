/*
 * Paints a small mock of the system settings for one step of the guide. The step is fixed at
 * construction and selects the spoken label, the design size and the scene. paintEvent scales the
 * painter from the design size to the widget's size, so the scene methods use plain design
 * coordinates. Colours are resolved during the paint, inside the appearance scope that paintEvent
 * opens.
 */
#include "app/capture/PermissionSettingsIllustration.h"

#include "app/capture/PermissionAccessibility.h"
#include "app/capture/PermissionPalette.h"
#include "app/chrome/AppBrandIcon.h"
#include "app/chrome/ChromeDrawing.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmark {

PermissionSettingsIllustration::PermissionSettingsIllustration(int step, QWidget* parent)
    : PermissionStyledView(parent), step(step) {
  // Starts empty; paintEvent draws nothing until the owner gives the view a frame.
  setGeometry(0, 0, 0, 0);
  // Before the name: the first query fixes the element the tools see.
  markAsImageElement(this);
  setAccessibleName(accessibilityLabel(step));
}

QString PermissionSettingsIllustration::accessibilityLabel(int step) {
  switch (step) {
    case 1:
      return QStringLiteral("Example settings window. On X11 no permission is asked.");
    case 2:
      return QStringLiteral(
          "Example: Quillmark’s screen capture switch is on. On X11 no such switch is needed.");
    default:
      return QStringLiteral(
          "Example: choose Quit & Reopen if Quillmark asks, then return to Quillmark.");
  }
}

// The scene methods place their shapes by these sizes, so a change here must be matched in the
// scene of that step. Steps other than 1 and 2 share the last size, just as they share the last
// scene.
QSizeF PermissionSettingsIllustration::designSize(int step) {
  switch (step) {
    case 1:
      return {310, 206};
    case 2:
      return {396, 164};
    default:
      return {522, 150};
  }
}

void PermissionSettingsIllustration::paintEvent(QPaintEvent*) {
  // An empty view would give a zero scale, which leaves nothing to draw.
  if (width() <= 0 || height() <= 0) return;
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF design = designSize(step);
  // The two axes scale separately: step 1 at 620 × 412 is doubled evenly, while at 620 × 206 it is
  // stretched sideways only. Keeping the proportions is up to whoever sets the frame.
  painter.scale(width() / design.width(), height() / design.height());
  switch (step) {
    case 1:
      drawSidebarScene(painter);
      break;
    case 2:
      drawRecordingScene(painter);
      break;
    default:
      drawRelaunchScene(painter);
      break;
  }
}

void PermissionSettingsIllustration::drawWindowFrame(QPainter& painter, double width,
                                                     double height) const {
  // The half-unit inset keeps the border, one unit wide and centred on the path, inside the given
  // size instead of being cut off at the edge.
  const QRectF shape = QRectF(0, 0, width, height).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPainterPath path = chrome::roundedRect(shape, 15);
  fillVerticalGradient(painter, path, shape, PermissionPalette::panelTop(),
                       PermissionPalette::panelBottom());
  painter.strokePath(path, QPen(PermissionPalette::border().resolved(), 1));
}

void PermissionSettingsIllustration::drawSidebarScene(QPainter& painter) const {
  namespace P = PermissionPalette;
  drawWindowFrame(painter, 310, 206);
  drawWindowButtons(painter, 12);
  painter.fillPath(chrome::roundedRect(QRectF(16, 35, 278, 28), 6), P::border().resolved(0.4));
  drawSymbol(painter, QStringLiteral("magnifyingglass"), QRectF(25, 42, 14, 14),
             P::secondaryText().resolved());
  drawText(painter, QStringLiteral("Search"), QRectF(45, 39, 180, 23), 16, QFont::Normal,
           P::secondaryText().resolved());
  struct Item {
    const char* symbol;
    const char* label;
  };
  const Item items[] = {{"circle.lefthalf.filled", "Appearance"},
                        {"accessibility", "Accessibility"},
                        {"hand.raised.fill", "Screen Capture"},
                        {"desktopcomputer", "Desktop"}};
  for (int index = 0; index < 4; ++index) {
    // Rows are 32 apart, at 72, 104, 136 and 168. The highlight of the third runs from 131 to 163,
    // so it fills exactly one row pitch and touches neither neighbour's symbol.
    const double y = 72 + 32 * index;
    // Picks "Screen Capture" by its place in the table, so reordering the items means changing
    // this index too.
    const bool selected = index == 2;
    if (selected) {
      painter.fillPath(chrome::roundedRect(QRectF(12, y - 5, 286, 32), 7), P::accent().resolved());
    }
    const QColor ink = selected ? QColor(Qt::white) : P::primaryText().resolved();
    drawSymbol(painter, QString::fromUtf8(items[index].symbol), QRectF(25, y, 20, 20), ink);
    drawText(painter, QString::fromUtf8(items[index].label), QRectF(60, y - 1, 230, 25), 16,
             QFont::Normal, ink);
  }
}

void PermissionSettingsIllustration::drawRecordingScene(QPainter& painter) const {
  namespace P = PermissionPalette;
  // The window fills the whole 396 × 164 design of this step.
  drawWindowFrame(painter, 396, 164);
  drawSymbol(painter, QStringLiteral("chevron.left"), QRectF(22, 15, 10, 16),
             P::secondaryText().resolved());
  drawText(painter, QStringLiteral("Screen Capture"), QRectF(50, 13, 332, 25), 15, QFont::DemiBold,
           P::primaryText().resolved());
  drawText(painter,
           QStringLiteral("Allow apps to capture your screen.\nQuillmark doesn’t record audio."),
           QRectF(50, 42, 330, 37), 14, QFont::Normal, P::secondaryText().resolved());
  const QPainterPath card = chrome::roundedRect(QRectF(42, 85, 336, 53), 12);
  painter.fillPath(card, P::surface().resolved(0.6));
  painter.strokePath(card, QPen(P::border().resolved(), 1));
  AppBrandIcon::draw(painter, QRectF(55, 94, 37, 37));
  drawText(painter, QStringLiteral("Quillmark"), QRectF(109, 98, 180, 28), 18, QFont::Normal,
           P::primaryText().resolved());
  // The switch in its on position: the track spans 318 to 366 and the 24-wide knob 340 to 364,
  // which leaves a margin of 2 at the right, top and bottom.
  painter.fillPath(chrome::roundedRect(QRectF(318, 98, 48, 28), 14), P::accent().resolved());
  painter.fillPath(ovalPath(QRectF(340, 100, 24, 24)), Qt::white);
}

void PermissionSettingsIllustration::drawRelaunchScene(QPainter& painter) const {
  namespace P = PermissionPalette;
  // The window takes the left 276 of the 522 design units; the success card starts at 292, after a
  // gap of 16, and ends at 522.
  drawWindowFrame(painter, 276, 146);
  AppBrandIcon::draw(painter, QRectF(119, 11, 38, 38));
  drawText(painter, QStringLiteral("“Quillmark” needs to quit\nand reopen to apply changes."),
           QRectF(20, 61, 236, 40), 14, QFont::Medium, P::primaryText().resolved(),
           Qt::AlignHCenter);
  struct Button {
    const char* title;
    double x;
    bool highlighted;
  };
  // The buttons span 14 to 136 and 140 to 262, so the margin is 14 on both sides of the 276-wide
  // window.
  for (const Button& button : {Button{"Cancel", 14, false}, Button{"Quit & Reopen", 140, true}}) {
    const QPainterPath shape = chrome::roundedRect(QRectF(button.x, 105, 122, 29), 7);
    painter.fillPath(shape, button.highlighted ? P::accent().resolved() : P::surface().resolved());
    painter.strokePath(shape, QPen(P::border().resolved(), 1));
    drawText(painter, QString::fromUtf8(button.title), QRectF(button.x, 112, 122, 20), 12,
             QFont::Normal, button.highlighted ? QColor(Qt::white) : P::primaryText().resolved(),
             Qt::AlignHCenter);
  }
  // Static because the pairs never change; the tone is still chosen at each draw, so a change of
  // appearance needs no rebuilding.
  static const DynamicColor successTop = dynamicColor(0xE0FBF3, 0x183A36);
  static const DynamicColor successBottom = dynamicColor(0xEFFCF7, 0x172F2D);
  const QRectF success = QRectF(292, 0, 230, 150).adjusted(0.5, 0.5, -0.5, -0.5);
  fillVerticalGradient(painter, chrome::roundedRect(success, 15), success, successTop,
                       successBottom);
  // The disc is centred at 407, the middle of the card (292 + 230 / 2), and the checkmark below
  // shares that centre.
  painter.fillPath(ovalPath(QRectF(385, 15, 44, 44)), PermissionSystemColors::green().resolved());
  drawSymbol(painter, QStringLiteral("checkmark"), QRectF(397, 28, 20, 17), Qt::white);
  drawText(painter, QStringLiteral("One last step"), QRectF(304, 70, 206, 28), 19, QFont::DemiBold,
           P::primaryText().resolved(), Qt::AlignHCenter);
  drawText(painter, QStringLiteral("Come back here and\nwe’ll check your permission."),
           QRectF(304, 101, 206, 43), 16, QFont::Normal, P::secondaryText().resolved(),
           Qt::AlignHCenter);
}

}  // namespace quillmark
