#include "app/editor/EditorPanels.h"

#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "platform/appearance/AppearanceManager.h"

#include <QPainter>

namespace quillmark {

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

EditorToolOptionsView::EditorToolOptionsView(QWidget* parent) : QWidget(parent) {}

void EditorToolOptionsView::configure(Tool tool, const Annotation& annotation,
                                      bool spotlightDimBackground, std::optional<Uuid> selectedID,
                                      Size imageSize, double density) {
  m_configuration =
      Configuration{tool, annotation, spotlightDimBackground, selectedID, imageSize, density};
  ++m_configureCount;
  update();
}

void EditorToolOptionsView::updateHighlightRecognitionStatus(bool, bool) {}

void EditorToolOptionsView::cycleArrowPreset(Tool) {
  ++m_presetCycles;
}

void EditorToolOptionsView::paintEvent(QPaintEvent*) {
  if (!m_configuration) return;
  const std::string_view name = title(m_configuration->tool);
  paintInspectorHeading(*this, QString::fromUtf8(name.data(), qsizetype(name.size())),
                        m_configuration->selectedID ? QStringLiteral("Selected annotation")
                                                    : QStringLiteral("Style of new annotations"));
}

EditorInspectorPanel::EditorInspectorPanel(QString heading, QWidget* parent)
    : QWidget(parent), m_heading(std::move(heading)) {}

void EditorInspectorPanel::paintEvent(QPaintEvent*) {
  paintInspectorHeading(*this, m_heading, QString());
}

}  // namespace quillmark
