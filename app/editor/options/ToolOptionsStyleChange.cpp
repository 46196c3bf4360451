// The one path every row action ends in: the change goes to the displayed
// copy, then to the editor, then the controls on screen follow it.

#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/MagnitudeSlider.h"
#include "app/model/CounterSizing.h"
#include "app/model/ShapeBorderSizing.h"
#include "app/model/TextSizing.h"

#include <QWindow>

namespace quillmark {

void EditorToolOptionsView::applyStyleChange(const ToolStyleChange& change) {
  const bool wasChanging = m_isChanging;
  // The editor's refresh, which what follows triggers, must not rebuild.
  m_isChanging = true;
  m_displayed.apply(change);
  switch (change.kind()) {
    case ToolStyleChange::Kind::counterScale:
      m_displayed.counterSize = CounterSizing::size(change.valueAs<double>(), m_imageSize.width,
                                                    m_imageSize.height, m_density);
      break;
    case ToolStyleChange::Kind::textScale:
      m_displayed.fontSize = TextSizing::fontSize(change.valueAs<double>(), m_imageSize.width,
                                                  m_imageSize.height, m_density);
      break;
    case ToolStyleChange::Kind::bannerIcon:
      m_displayed.bannerIconVisible = true;
      break;
    default:
      break;
  }
  // The percentage itself is reported: the editor converts for its image.
  if (onChange) onChange(m_tool, change);
  updateArrowPresetStatus();
  syncMagnitudeColors(optionsRoot());
  if (m_tool == Tool::counter) refreshCounterColors(optionsRoot());
  refreshShapeSwatches();
  refreshSpotlightSwatches(optionsRoot());
  if (m_tool == Tool::redact) refreshRedactionColors(optionsRoot());
  if (m_tool == Tool::highlight) refreshHighlightChoices(optionsRoot());
  if (m_tool == Tool::freehand) refreshFreehandControls(optionsRoot());
  refreshOptionControls();
  updateShapeBorderWidthLimit();
  m_isChanging = wasChanging;
}

void EditorToolOptionsView::applyStyleChanges(const std::vector<ToolStyleChange>& changes,
                                              const std::string& actionName) {
  if (changes.empty()) return;
  const bool wasChanging = m_isChanging;
  m_isChanging = true;
  // One bracket makes the list one undo step even when it arrives change by
  // change; an outer edit already brackets it.
  if (!wasChanging && onTracking) onTracking(true);
  for (const ToolStyleChange& change : changes) m_displayed.apply(change);
  if (onArrowChanges) {
    onArrowChanges(changes, actionName);
  } else if (onChange) {
    for (const ToolStyleChange& change : changes) onChange(Tool::arrow, change);
  }
  updateArrowPresetStatus();
  m_isChanging = wasChanging;
  if (!wasChanging && onTracking) onTracking(false);
}

double EditorToolOptionsView::effectiveMinimumShapeBorderWidth() const {
  const ShapeBorderStyle style = m_displayed.resolvedShapeBorderStyle();
  if (minimumShapeBorderWidth) return minimumShapeBorderWidth(m_tool, style);
  const QWindow* handle = window() ? window()->windowHandle() : nullptr;
  const double backing = handle ? handle->devicePixelRatio() : 2;
  return ShapeBorderSizing::minimumWidth(m_tool, style, 1, 1, m_density, backing);
}

void EditorToolOptionsView::updateShapeBorderWidthLimit() {
  if (m_tool != Tool::rectangle && m_tool != Tool::circle) return;
  MagnitudeSlider* slider = m_shapeBorderWidthSlider;
  if (!contains(slider)) return;
  const double minimum = effectiveMinimumShapeBorderWidth();
  if (slider->minimum() != minimum) slider->setRange(minimum, slider->maximum());
  const double value = std::max(m_displayed.shapeWidth, minimum);
  if (slider->value() != value) slider->setValue(value);
}

bool EditorToolOptionsView::sizesInPercent() const {
  return m_tool == Tool::text || m_tool == Tool::counter;
}

}  // namespace quillmark
