// The spotlight tool's rows: colour swatches with a palette button, the
// intensity, fill and glow sliders, size and zoom with percentage read-outs,
// and the document-wide dim-background check box.

#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/ChromeLabel.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/OptionSliders.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorSurface.h"
#include "platform/appearance/Appearance.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/SpotlightColorPreset.h"
#include "app/model/SpotlightStyle.h"
#include "platform/appearance/SystemColors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// Preset swatches are tagged 600 plus the enum value, so tag 602 turns back into preset 2 in
// spotlightPresetChanged and refreshSpotlightSwatches. The slider tags below choose the style
// change in spotlightChanged.
constexpr int presetBase = 600;
constexpr int paletteTag = 3;
constexpr int intensityTag = 10;
constexpr int sizeTag = 11;
constexpr int dimTag = 12;
constexpr int zoomTag = 13;
constexpr int fillTag = 14;
constexpr int glowTag = 15;
// Lower bound for the top of the size slider. A spotlight of 900 gets a range up to 900, while one
// of 200 still gets 720 and so has room to grow.
constexpr double leastSizeMaximum = 720;

// The rounded plate behind a read-out.
class ReadoutPlate final : public QWidget {
 public:
  explicit ReadoutPlate(QWidget* content) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    setFixedSize(44, 24);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    static const DynamicColor fill = dynamicColor(0xD7DEEA, 0x30496F);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.resolved(0.45));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
  }
};

// A check box whose title takes the label colour of the appearance it is
// drawn in (the platform style would keep black text on a dark inspector).
class LabelColorCheckBox final : public RedrawsOnAppearanceChange<QCheckBox> {
 public:
  using RedrawsOnAppearanceChange::RedrawsOnAppearanceChange;

 protected:
  void paintEvent(QPaintEvent* event) override {
    DrawingAppearanceScope scope(this);
    const QColor text = SystemColors::label().resolved();
    // Setting a palette makes Qt schedule another repaint, so it is set only when the colour
    // differs. Without this test each paint would cause the next one.
    if (palette().color(QPalette::WindowText) != text) {
      QPalette colors = palette();
      colors.setColor(QPalette::WindowText, text);
      colors.setColor(QPalette::ButtonText, text);
      setPalette(colors);
    }
    QCheckBox::paintEvent(event);
  }
};

ControlImage presetImage(SpotlightColorPreset preset) {
  const QColor color = ink(preset).color();
  // The colour is captured by value because the drawing function can run after this function has
  // returned. Drawing uses a 28 by 28 grid scaled to the given rectangle: at 56 wide the scale is
  // 2 and the 22 unit disc becomes 44 across.
  return ControlImage::drawn(QSizeF(28, 28), [color](QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 28, rect.height() / 28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(3, 3, 22, 22));
    painter.restore();
  });
}

// Halves away from zero, as the read-outs and slider values round.
double roundHalfAway(double value) { return std::round(value); }

}  // namespace

// Turns a fraction into a whole percentage: 0.256 becomes 25.6, rounds to 26 and reads "26%". The
// magnitude limit also keeps the cast to qint64 within range.
QString EditorToolOptionsView::spotlightPercentText(double fraction) {
  // Extreme stored coordinates can make the size overflow; a percentage of
  // that would read as garbage.
  const double percent = roundHalfAway(fraction * 100);
  if (!std::isfinite(percent) || std::abs(percent) > 1e9) return QStringLiteral("\u2014");
  return QString::number(qint64(percent)) + QStringLiteral("%");
}

// Builds the rows from m_displayed, top to bottom. Intensities and zoom are stored as fractions
// and shown times 100, so a zoom of 1.5 puts its slider at 150; spotlightChanged divides by 100 on
// the way back. Size is passed through unscaled.
void EditorToolOptionsView::addSpotlightRows() {
  const Annotation& a = m_displayed;
  beginSection();
  addOptionRow(QStringLiteral("COLOR"), makeSpotlightPalette(), nullptr, false, 34, 44);
  beginSection();
  addSpotlightSliderRow(QStringLiteral("INTENSITY"), intensityTag,
                        a.resolvedSpotlightIntensity() * 100,
                        SpotlightStyle::minimumIntensity * 100, 100);
  addSpotlightSliderRow(QStringLiteral("Fill Intensity"), fillTag,
                        a.resolvedSpotlightFillIntensity() * 100, 0, 100);
  addSpotlightSliderRow(QStringLiteral("Glow Intensity"), glowTag,
                        a.resolvedSpotlightGlowIntensity() * 100, 0, 100);
  beginSection();
  // A size that is no finite number (extreme stored coordinates) would give
  // the slider no usable range.
  const bool finiteSize = std::isfinite(a.shapeSize);
  // With an infinite size the slider runs from 16 to 720 and stands at 720; the stored size itself
  // is left alone. A finite size above 720 raises the maximum, so the slider is not cut off below
  // it.
  const double sizeMaximum =
      finiteSize ? std::max(a.shapeSize, leastSizeMaximum) : leastSizeMaximum;
  addSpotlightSliderRow(QStringLiteral("SIZE"), sizeTag, finiteSize ? a.shapeSize : sizeMaximum,
                        16, sizeMaximum);
  beginSection();
  addSpotlightSliderRow(QStringLiteral("ZOOM"), zoomTag, a.resolvedSpotlightZoom() * 100, 100,
                        300);
  beginSection();
  auto* dim = new LabelColorCheckBox(QStringLiteral("Dim background"));
  setViewTag(*dim, dimTag);
  dim->setChecked(m_displayedDimBackground);
  dim->setFont(systemFont(13, QFont::Normal));
  dim->setAccessibleName(QStringLiteral("Dim background"));
  dim->setFixedSize(120, 32);
  QObject::connect(dim, &QCheckBox::clicked, this, [this, dim] { spotlightDimChanged(*dim); });
  addOptionRow(QStringLiteral("BACKGROUND"), dim, nullptr, false, 24, 44);
  appendToGroup(makeOptionLabel(QStringLiteral("Helps your spotlight stand out."), 10,
                                QFont::Normal));
  endSection();
}

// Lays out one swatch per preset, followed by the palette button for other colours. The click
// handler learns the preset from the view tag alone, so each tag must stay presetBase plus the
// enum value.
QWidget* EditorToolOptionsView::makeSpotlightPalette() {
  auto* stack = new QWidget();
  auto* layout = new QHBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  const Ink color = m_displayed.resolvedShapeFillColor();
  const QString toolTitle = text(title(Tool::spotlight));
  for (const SpotlightColorPreset preset : allCases<SpotlightColorPreset>()) {
    auto* button = new AnnotationSettingButton();
    setViewTag(*button, presetBase + int(preset));
    button->setButtonType(ButtonType::toggle);
    button->setCheckable(true);
    button->setAnimatesOnHover(true);
    button->setImagePosition(ImagePosition::imageOnly);
    button->setImage(presetImage(preset));
    button->setState(matches(preset, color));
    const QString name = text(title(preset)) + QStringLiteral(" ") + toolTitle;
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setFixedSize(26, 34);
    button->updateAppearance();
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { spotlightPresetChanged(*button); });
    layout->addWidget(button, 0, Qt::AlignTop);
  }
  auto* palette = new ColorPaletteButton();
  setViewTag(*palette, paletteTag);
  palette->ownerTool = Tool::spotlight;
  palette->setColor(color.color());
  palette->setShowsNone(color.a == 0);
  palette->setButtonType(ButtonType::toggle);
  palette->setAccessibleName(QStringLiteral("Spotlight color palette"));
  palette->setToolTip(QStringLiteral("More spotlight colors"));
  palette->setFixedSize(26, 34);
  palette->refreshPreview();
  QObject::connect(palette, &QAbstractButton::clicked, this,
                   [this, palette] { colorPickerClicked(*palette); });
  layout->addWidget(palette, 0, Qt::AlignTop);
  layout->addStretch(1);
  return stack;
}

// Creates one slider row in one of three shapes, chosen by tag: intensity gets notches and a
// Low/High line beneath, fill and glow get a bare slider, and size and zoom add a percentage
// read-out. The range goes in before the value so that the value is not held against the slider's
// default limits.
void EditorToolOptionsView::addSpotlightSliderRow(const QString& title, int tag, double value,
                                                  double minimum, double maximum) {
  MagnitudeSlider* slider =
      tag == intensityTag ? new SpotlightIntensitySlider() : new NativeTextSizeSlider();
  slider->setRange(minimum, maximum);
  slider->setValue(value);
  slider->setTag(tag);
  slider->setAccessibleName(QStringLiteral("Spotlight ") + title.toLower());
  slider->onTracking = plainTrackingHandler();
  QObject::connect(slider, &MagnitudeSlider::triggered, this,
                   [this, slider] { spotlightChanged(*slider); });
  if (tag == sizeTag) m_spotlightSizeControl = slider;
  if (tag == intensityTag) {
    const Ink color = m_displayed.resolvedShapeFillColor();
    // A transparent fill would make the notches invisible, so the secondary label colour stands in
    // for it.
    slider->configureNotches(color.a == 0 ? SystemColors::secondaryLabel()
                                          : DynamicColor::fixed(color.color()),
                             5, 1);
    slider->setAccessibleDescription(QStringLiteral("Choose one of five sun indicators from low to "
                                                 "high intensity, or use the arrow keys."));
    slider->setFixedHeight(44);
    addOptionRow(title, slider, nullptr, false, 44, 44);
    auto* ends = new QWidget();
    auto* layout = new QHBoxLayout(ends);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeOptionLabel(QStringLiteral("Low"), 10, QFont::Normal));
    layout->addStretch(1);
    layout->addWidget(makeOptionLabel(QStringLiteral("High"), 10, QFont::Normal));
    appendToGroup(ends);
    updateSpotlightReadouts();
    return;
  }
  slider->setFixedHeight(28);
  if (tag == fillTag || tag == glowTag) {
    slider->setAccessibleDescription(QStringLiteral("Adjust from zero to full intensity."));
    addOptionRow(title, slider, nullptr, false, 28, 44);
    updateSpotlightReadouts();
    return;
  }
  // Size and zoom are the tags that get this far, since the others returned above. The read-out is
  // stored in the matching member and stays empty until updateSpotlightReadouts fills it at the
  // end.
  ChromeLabel* readout = makeOptionLabel(QString(), 11, QFont::DemiBold);
  readout->setFont(systemFont(11, QFont::DemiBold));
  readout->setAlignment(Qt::AlignCenter);
  readout->setTextColor(dynamicColor(0x56627C, 0xBAC8DD));
  readout->setAccessibleName(tag == sizeTag
                                 ? QStringLiteral("Spotlight size, percent of screenshot short edge")
                                 : QStringLiteral("Spotlight zoom percent"));
  (tag == sizeTag ? m_spotlightSizeReadout : m_spotlightZoomReadout) = readout;
  auto* stack = new QWidget();
  auto* layout = new QHBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(slider, 1, Qt::AlignVCenter);
  layout->addWidget(new ReadoutPlate(readout), 0, Qt::AlignVCenter);
  addOptionRow(title, stack, nullptr, false, 28, 44);
  updateSpotlightReadouts();
}

QLabel* EditorToolOptionsView::spotlightSizeReadout() const { return m_spotlightSizeReadout; }

QLabel* EditorToolOptionsView::spotlightZoomReadout() const { return m_spotlightZoomReadout; }

// Rewrites whichever read-outs exist. It can run before the labels are made, as the intensity row
// calls it ahead of the size and zoom rows, hence the null checks.
void EditorToolOptionsView::updateSpotlightReadouts() {
  if (m_spotlightSizeReadout) {
    // Size is shown relative to the shorter image side: 270 on a 1440 by 1080 image gives 0.25 and
    // reads "25%". The floor of 1 keeps an empty image from causing a division by zero.
    const double shortSide = std::max(1.0, std::min(m_imageSize.width, m_imageSize.height));
    m_spotlightSizeReadout->setText(
        spotlightPercentText(m_displayed.currentShapeSize() / shortSide));
  }
  if (m_spotlightZoomReadout) {
    m_spotlightZoomReadout->setText(spotlightPercentText(m_displayed.resolvedSpotlightZoom()));
  }
}

// Snaps the moved slider to a whole number, sends the style change its tag selects, then updates
// what depends on it. A disabled slider, one that is not in this view, or a call under another
// tool is ignored.
void EditorToolOptionsView::spotlightChanged(MagnitudeSlider& slider) {
  if (m_tool != Tool::spotlight || !slider.isEnabled() || !contains(&slider)) return;
  // Rounding comes before clamping because it can overshoot a fractional limit: with a maximum of
  // 900.6, a value of 900.6 rounds to 901 and is brought back to 900.6.
  slider.setValue(std::clamp(roundHalfAway(slider.value()), slider.minimum(), slider.maximum()));
  const double v = slider.value();
  const int tag = slider.tag();
  switch (tag) {
    case intensityTag:
      applyStyleChange(ToolStyleChange::spotlightIntensity(v / 100));
      break;
    case fillTag:
      applyStyleChange(ToolStyleChange::spotlightFillIntensity(v / 100));
      break;
    case glowTag:
      applyStyleChange(ToolStyleChange::spotlightGlowIntensity(v / 100));
      break;
    case zoomTag:
      applyStyleChange(ToolStyleChange::spotlightZoom(v / 100));
      break;
    default:
      applyStyleChange(ToolStyleChange::shapeSize(v));
      break;
  }
  // A zoom can rescale the spotlight: the size slider shows its new size.
  if (tag == zoomTag && m_spotlightSizeControl) {
    const double size = m_displayed.currentShapeSize();
    if (std::isfinite(size)) {
      // The range grows before the value is set, so a zoom that takes the size from 700 to 950
      // gets a maximum of 950 first. A size that is not finite leaves the slider as it was.
      m_spotlightSizeControl->setRange(m_spotlightSizeControl->minimum(),
                                       std::max(size, leastSizeMaximum));
      m_spotlightSizeControl->setValue(size);
    }
  }
  updateSpotlightReadouts();
}

// Applies the clicked preset's colour and then runs configure again. The tag is range-checked
// before the cast, so a button tagged 3 gives -597 and is ignored.
void EditorToolOptionsView::spotlightPresetChanged(QAbstractButton& sender) {
  if (m_tool != Tool::spotlight || !sender.isEnabled() || !contains(&sender) || !m_isConfigured) {
    return;
  }
  const int raw = viewTag(sender) - presetBase;
  if (raw < 0 || raw >= EnumerationRange<SpotlightColorPreset>::count) return;
  applyStyleChange(ToolStyleChange::shapeFillColor(ink(SpotlightColorPreset(raw))));
  // The sliders' tints and the palette follow the new colour.
  m_isConfigured = false;
  // The annotation is copied so that the argument does not alias m_displayed while configure runs.
  const Annotation copy = m_displayed;
  configure(m_tool, copy, m_displayedDimBackground, m_displayedSelectionID, m_imageSize,
            m_density);
}

// Brings the swatches and the palette button in line with the current fill without rebuilding
// them, touching a control only when its state differs. The root gets a direct call of the update
// function before walkViews is given the same one.
void EditorToolOptionsView::refreshSpotlightSwatches(QWidget& root) {
  const Ink color = m_displayed.resolvedShapeFillColor();
  auto update = [&](QWidget& view) {
    if (auto* palette = dynamic_cast<ColorPaletteButton*>(&view)) {
      if (m_tool == Tool::spotlight && palette->color() != color.color()) {
        palette->setColor(color.color());
        palette->refreshPreview();
      }
      return true;
    }
    auto* button = dynamic_cast<AnnotationSettingButton*>(&view);
    const int raw = viewTag(view) - presetBase;
    if (!button || raw < 0 || raw >= EnumerationRange<SpotlightColorPreset>::count) return true;
    const bool on = matches(SpotlightColorPreset(raw), color);
    if (button->isChecked() != on) button->setState(on);
    return true;
  };
  update(root);
  walkViews(root, update);
}

// The dim setting belongs to the document rather than the annotation, so it bypasses
// applyStyleChange. Storing it in m_displayedDimBackground keeps the box correct when
// spotlightPresetChanged passes that member to configure.
void EditorToolOptionsView::spotlightDimChanged(QAbstractButton& checkbox) {
  if (!checkbox.isEnabled()) return;
  const bool on = checkbox.isChecked();
  m_displayedDimBackground = on;
  if (onDimBackgroundChange) onDimBackgroundChange(on);
}

}  // namespace quillmark
