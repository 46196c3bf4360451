/*
 * Builds the first-run labels and paints their window and icon. The labels take their colours from
 * palette roles that paintFirstRunWindow sets on the window, so the text follows the window's
 * appearance.
 */
#include "app/chrome/FirstRunChrome.h"

#include "app/chrome/AppBrandIcon.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "platform/appearance/AppearanceManager.h"

#include <QLabel>
#include <QPainter>

namespace quillmark {

// The label has no parent yet; the caller owns it until a layout or parent takes it.
QLabel* firstRunHeading(const QString& text, double pointSize) {
  auto* label = new QLabel(text);
  label->setFont(systemFont(pointSize, QFont::DemiBold));
  return label;
}

QLabel* firstRunParagraph(const QString& text) {
  auto* label = new QLabel(text);
  label->setFont(systemFont(13));
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

void paintFirstRunWindow(QWidget& window) {
  const Appearance appearance = AppearanceManager::shared().effectiveAppearance(&window);
  const QColor text = EditorPalette::primaryText().resolve(appearance);
  // Setting a palette makes Qt schedule another paint. Comparing first keeps a call from
  // paintEvent from repainting without end; WindowText stands for the whole set of roles.
  if (window.palette().color(QPalette::WindowText) != text) {
    QPalette colours = window.palette();
    colours.setColor(QPalette::WindowText, text);
    colours.setColor(QPalette::Text, text);
    colours.setColor(QPalette::ButtonText, text);
    colours.setColor(QPalette::PlaceholderText, EditorPalette::secondaryText().resolve(appearance));
    colours.setColor(QPalette::Button, EditorPalette::controlSurface().resolve(appearance));
    colours.setColor(QPalette::Base, EditorPalette::cardFill().resolve(appearance));
    colours.setColor(QPalette::Window, EditorPalette::settingsFill().resolve(appearance));
    window.setPalette(colours);
  }
  // The temporary painter ends with this statement, so the caller can open its own painter on the
  // window afterwards.
  QPainter(&window).fillRect(window.rect(), EditorPalette::settingsFill().resolve(appearance));
}

BrandMark::BrandMark(int side, QWidget* parent) : QWidget(parent) {
  setFixedSize(side, side);
}

void BrandMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  AppBrandIcon::draw(painter, QRectF(rect()));
}

}  // namespace quillmark
