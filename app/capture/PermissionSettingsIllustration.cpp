#include "app/capture/PermissionSettingsIllustration.h"

#include "app/capture/PermissionAccessibility.h"
#include "app/capture/PermissionPalette.h"
#include "app/editor/chrome/AppBrandIcon.h"
#include "app/editor/chrome/ChromeDrawing.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmark {

PermissionSettingsIllustration::PermissionSettingsIllustration(int step, QWidget* parent)
    : PermissionStyledView(parent), step(step) {
  setGeometry(0, 0, 0, 0);
  setAccessibleName(accessibilityLabel(step));
  markAsImageElement(this);
}

QString PermissionSettingsIllustration::accessibilityLabel(int step) {
  switch (step) {
    case 1:
      return QStringLiteral("Example: select Privacy & Security in System Settings.");
    case 2:
      return QStringLiteral(
          "Example: Quillmark enabled in Screen & System Audio Recording. Change the switch in "
          "System Settings.");
    default:
      return QStringLiteral(
          "Example: choose Quit & Reopen if macOS asks, then return to Quillmark.");
  }
}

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
  if (width() <= 0 || height() <= 0) return;
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF design = designSize(step);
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
  const QRectF shape = QRectF(0, 0, width, height).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPainterPath path = chrome::roundedRect(shape, 15);
  fillVerticalGradient(painter, path, shape, PermissionPalette::panelTop(),
                       PermissionPalette::panelBottom());
  painter.strokePath(path, QPen(PermissionPalette::border().resolved(), 1));
}

void PermissionSettingsIllustration::drawSidebarScene(QPainter&) const {}
void PermissionSettingsIllustration::drawRecordingScene(QPainter&) const {}
void PermissionSettingsIllustration::drawRelaunchScene(QPainter&) const {}

}  // namespace quillmark
