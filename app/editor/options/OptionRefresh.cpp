// The passes that bring the controls on screen in line with `displayed`
// after each change, without rebuilding a row. They find controls by class
// and tag and write only what the control shows.

#include "app/chrome/ChromeLabel.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/PresetChangeLists.h"
#include "platform/appearance/SystemColors.h"

#include <QAbstractButton>
#include <QLabel>

#include <cmath>

namespace quillmark {

namespace {

QString selectionValue(bool on) {
  return on ? QStringLiteral("Selected") : QStringLiteral("Not selected");
}

}  // namespace

void EditorToolOptionsView::refreshOptionControls() {
  switch (m_tool) {
    case Tool::text:
    case Tool::counter:
    case Tool::rectangle:
    case Tool::circle:
      syncControls(optionsRoot());
      break;
    default:
      break;
  }
}

void EditorToolOptionsView::syncControls(QWidget& root) {
  const bool shape = m_tool == Tool::rectangle || m_tool == Tool::circle;
  const double rotation = m_tool == Tool::counter ? m_displayed.resolvedCounterRotation()
                                                  : m_displayed.resolvedTextRotation();
  auto update = [&](QWidget& view) {
    const int tag = viewTag(view);
    if (shape) {
      if (auto* slider = dynamic_cast<MagnitudeSlider*>(&view)) {
        if (tag == 4610) slider->setValue(m_displayed.resolvedShapeGlow() * 100);
        if (tag == 4611) slider->setValue(m_displayed.resolvedShapeOpacity() * 100);
        return true;
      }
      if (auto* label = dynamic_cast<QLabel*>(&view); label && tag == 4612) {
        // std::round rounds halves away from zero.
        const auto percent = static_cast<long long>(std::round(m_displayed.resolvedShapeOpacity() * 100));
        label->setText(QString::number(percent) + QStringLiteral("%"));
        return true;
      }
    }
    if (auto* button = dynamic_cast<QAbstractButton*>(&view); button && tag >= 470 && tag <= 530) {
      const bool on = double(tag - 500) == rotation;
      button->setChecked(on);
      setAccessibilityValue(*button, selectionValue(on));
    }
    return true;
  };
  update(root);
  walkViews(root, update);
}

void EditorToolOptionsView::syncMagnitudeColors(QWidget& root) {
  if (m_tool != Tool::spotlight) return;
  const Ink fill = m_displayed.resolvedShapeFillColor();
  const DynamicColor tint =
      fill.a == 0 ? SystemColors::secondaryLabel() : DynamicColor::fixed(fill.color());
  auto update = [&](QWidget& view) {
    auto* slider = dynamic_cast<MagnitudeSlider*>(&view);
    if (!slider || slider->notchCount() <= 0) return true;
    // An unchanged tint is not written, so the slider is not redrawn.
    const DynamicColor& current = slider->magnitudeColor();
    if (!(current == tint)) slider->setMagnitudeColor(tint);
    return true;
  };
  update(root);
  walkViews(root, update);
}

void EditorToolOptionsView::updateArrowPresetStatus() {
  if (m_tool != Tool::arrow) return;
  if (m_arrowPresetStatus) {
    const bool same = matches(m_displayed.arrowPreset, m_displayed);
    m_arrowPresetStatus->setText(same ? QString() : QStringLiteral("Custom"));
  }
  syncArrowControls(optionsRoot());
}

}  // namespace quillmark
