// Rows several tools share: the quick angles of text and counters, and the
// one-slider shadow that expands into a whole shadow.

#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/ChromeText.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/AnnotationShadow.h"
#include "app/model/TextRotation.h"

#include <QHBoxLayout>
#include <QPointer>

#include <cmath>

namespace quillmark {

namespace {

// The length is passed on because a string_view need not end in a null byte.
QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

}  // namespace

// Builds one toggle per quick angle. A button carries its angle in its tag, which
// anglePresetChanged() reads back, and the button matching the current rotation starts pressed.
void EditorToolOptionsView::addAngleRow() {
  auto* stack = new QWidget();
  auto* layout = new QHBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  const double current = m_tool == Tool::counter ? m_displayed.resolvedCounterRotation()
                                                 : m_displayed.resolvedTextRotation();
  for (const double angle : TextRotation::quickAngles()) {
    const int whole = int(std::lround(angle));
    auto* button = new AnnotationSettingButton();
    if (whole == 0) {
      ControlImage upright = ControlImage::symbol(QStringLiteral("nosign"), 15);
      upright.setAccessibilityDescription(QStringLiteral("Upright"));
      button->setImage(upright);
      button->setImagePosition(ImagePosition::imageOnly);
    } else {
      button->setText(QString::number(whole) + QStringLiteral("°"));
      button->setImagePosition(ImagePosition::noImage);
    }
    button->setEnabled(true);
    // The angle is stored 500 up: 45 becomes tag 545 and 0 becomes 500. anglePresetChanged() takes
    // the same 500 off, so the two must change together.
    setViewTag(*button, whole + 500);
    button->setBezelStyle(2);
    button->setControlFont(systemFont(12, QFont::Medium));
    button->setButtonType(ButtonType::toggle);
    button->setCheckable(true);
    // An exact comparison: a rotation between the quick angles, such as 44.6, leaves all the
    // buttons off.
    button->setState(double(whole) == current);
    setAccessibilityValue(*button, double(whole) == current ? QStringLiteral("Selected")
                                                            : QStringLiteral("Not selected"));
    button->setAccessibleName(text(title(m_tool)) + QStringLiteral(" angle ") +
                              QString::number(whole) + QStringLiteral(" degrees"));
    button->setFixedHeight(32);
    // Equal widths that together span the column.
    button->setFixedWidth(46);
    button->updateAppearance();
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { anglePresetChanged(*button); });
    // Equal widths: every button shares the row alike.
    layout->addWidget(button, 1);
  }
  addOptionRow(QStringLiteral("Angle"), stack, nullptr, false, 32, 44);
}

void EditorToolOptionsView::anglePresetChanged(QAbstractButton& sender) {
  if (!sender.isEnabled() || !contains(&sender)) return;
  // Counter and text each keep a rotation of their own, and the tool decides which one is read and
  // changed below.
  if (m_tool != Tool::text && m_tool != Tool::counter) return;
  const double angle = viewTag(sender) - 500;
  const double current = m_tool == Tool::counter ? m_displayed.resolvedCounterRotation()
                                                 : m_displayed.resolvedTextRotation();
  // Tag 545 gives 45: with a current rotation of 0 that is applied as a change, with 45 the
  // buttons are just put back.
  if (angle != current) {
    applyStyleChange(m_tool == Tool::counter ? ToolStyleChange::counterRotation(angle)
                                             : ToolStyleChange::textRotation(angle));
  } else {
    // A second click on the current angle turned its button off.
    refreshOptionControls();
  }
}

// The intensity that slider value 100 stands for. At 50, text gets 7.5, a rectangle 4.5 and a tool
// of the default case 1.5. The row and its handler both use this scale, so a written intensity
// reads back as the same slider position.
double EditorToolOptionsView::shadowScale() const {
  switch (m_tool) {
    case Tool::text:
      return 15;
    case Tool::rectangle:
    case Tool::circle:
    case Tool::counter:
      return 9;
    default:
      return 3;
  }
}

// The handler holds the view weakly and does nothing once it is gone. m_isChanging is set before
// onTracking runs, so the owner's callback already finds the new state.
std::function<void(bool)> EditorToolOptionsView::plainTrackingHandler() {
  QPointer<EditorToolOptionsView> weak(this);
  return [weak](bool on) {
    if (!weak) return;
    weak->m_isChanging = on;
    if (weak->onTracking) weak->onTracking(on);
  };
}

void EditorToolOptionsView::addShadowIntensityRow() {
  const AnnotationShadow shadow = m_displayed.effectiveShadow();
  // Elevation none shows as 0 whatever intensity is stored. Otherwise the intensity becomes a
  // percentage of the scale: 4.5 on a rectangle is 50.
  const double value = shadow.elevation == ShadowElevation::none
                           ? 0
                           : shadow.resolvedIntensity() / shadowScale() * 100;
  auto* slider = new ToolOptionSlider();
  slider->setRange(0, 100);
  // An intensity above the scale shows as 100: 15 on a rectangle would come to about 167.
  slider->setValue(std::clamp(value, 0.0, 100.0));
  slider->setTag(4502);
  slider->setEnabled(true);
  slider->setAccessibleName(QStringLiteral("Shadow intensity"));
  slider->setToolTip(QStringLiteral("No shadow to strong shadow"));
  slider->setFixedHeight(32);
  slider->onTracking = plainTrackingHandler();
  QObject::connect(slider, &MagnitudeSlider::triggered, this,
                   [this, slider] { shadowIntensityChanged(*slider); });
  const bool textTool = m_tool == Tool::text;
  addOptionRow(isShape(m_tool) ? QStringLiteral("Shadow") : QStringLiteral("Shadow intensity"),
               slider, nullptr, textTool, textTool ? 28 : 32, 155);
}

void EditorToolOptionsView::shadowIntensityChanged(MagnitudeSlider& slider) {
  if (!slider.isEnabled() || !contains(&slider)) return;
  const double value = slider.value();
  // Starts from the effective shadow so that the fields not set below keep their values.
  AnnotationShadow shadow = m_displayed.effectiveShadow();
  // Exactly 0 turns the shadow off. Any other value picks an elevation by tool, so moving up from
  // 0 turns it on again.
  if (value == 0) {
    shadow.elevation = ShadowElevation::none;
  } else if (m_tool == Tool::arrow) {
    const ArrowPreset preset = m_displayed.arrowPreset;
    shadow.elevation = preset == ArrowPreset::cartoon || preset == ArrowPreset::marker
                           ? ShadowElevation::sticker
                           : ShadowElevation::floating;
  } else {
    shadow.elevation = ShadowElevation::floating;
  }
  shadow.intensity = value / 100 * shadowScale();
  const bool boxed =
      m_tool == Tool::rectangle || m_tool == Tool::circle || m_tool == Tool::counter;
  // Boxed tools widen the extent with the slider from 1 to 3, so 50 gives 2; the others stay at 1.
  shadow.extent = boxed ? 1 + 2 * value / 100 : 1;
  applyStyleChange(ToolStyleChange::shadow(shadow));
}

}  // namespace quillmark
