/*
 * Paints an inspector panel's heading, with an optional detail line under it, in colours resolved
 * at each paint for the panel's current appearance; EditorInspectorPanel calls the shared painter
 * from its own paint event with its stored heading and no detail.
 */
#include "app/editor/EditorPanels.h"

#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "platform/appearance/AppearanceManager.h"

#include <QPainter>

namespace quillmark {

// Call it from the panel's paint event, the only place where QPainter may draw on a widget. Text
// keeps 20 free on both sides, so a panel 300 wide gives it 260.
void paintInspectorHeading(QWidget& panel, const QString& heading, const QString& detail) {
  QPainter painter(&panel);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const Appearance appearance = AppearanceManager::shared().effectiveAppearance(&panel);
  painter.setFont(systemFont(13, QFont::DemiBold));
  painter.setPen(EditorPalette::primaryText().resolve(appearance));
  painter.drawText(QRectF(20, 18, panel.width() - 40, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   heading);
  if (detail.isEmpty()) return;
  painter.setFont(systemFont(11));
  painter.setPen(EditorPalette::secondaryText().resolve(appearance));
  painter.drawText(QRectF(20, 42, panel.width() - 40, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   detail);
}

EditorInspectorPanel::EditorInspectorPanel(QString heading, QWidget* parent)
    : QWidget(parent), m_heading(std::move(heading)) {}

void EditorInspectorPanel::paintEvent(QPaintEvent*) {
  paintInspectorHeading(*this, m_heading, QString());
}

}  // namespace quillmark
