/*
 * Lets the user pick an annotation colour from preset swatches, a well for free colours and an
 * opacity slider, with a preview of the result. The selection is one colour plus a none flag:
 * configure() sets both from outside, user input changes them, refreshSelection() brings the
 * widgets in line, and the owner is told last through a callback. The widgets are built on first
 * use. A small image widget and the accessibility value stored on widgets are defined here too.
 */
#include "app/editor/options/AnnotationColorPicker.h"

#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorSurface.h"
#include "app/chrome/SidebarChoiceButton.h"
#include "app/editor/options/ColorPanel.h"
#include "app/editor/options/ColorSwatches.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/RainbowColorWell.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/AnnotationColorPreset.h"
#include "app/model/Enumeration.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/SystemColors.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QPainter>

#include <cmath>

namespace quillmark {

namespace {

constexpr const char* accessibilityValueProperty = "quillmarkAccessibilityValue";

// Returns the first preset that matches, leaving alpha out, so a half-transparent preset colour
// still counts as that preset. The cast relies on the presets being numbered from 0 to count - 1
// without gaps.
std::optional<AnnotationColorPreset> matchingPreset(const Ink& color) {
  for (int raw = 0; raw < EnumerationRange<AnnotationColorPreset>::count; ++raw) {
    const auto preset = AnnotationColorPreset(raw);
    if (matches(preset, color, AlphaComparison::ignored)) return preset;
  }
  return std::nullopt;
}

QString titleOf(AnnotationColorPreset preset) {
  const std::string_view name = title(preset);
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

}  // namespace

// A widget that was given no value yields an empty string, as an unset property is an invalid
// QVariant.
QString accessibilityValue(const QWidget& widget) {
  return widget.property(accessibilityValueProperty).toString();
}

void setAccessibilityValue(QWidget& widget, const QString& value) {
  widget.setProperty(accessibilityValueProperty, value);
}

ImageView::ImageView(QWidget* parent) : RedrawsOnAppearanceChange(parent) {}

void ImageView::setImage(const ControlImage& image) {
  m_image = image;
  update();
}

void ImageView::paintEvent(QPaintEvent*) {
  if (m_image.isNull()) return;
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  m_image.draw(painter, QRectF(rect()));
}

AnnotationColorPickerViewController::AnnotationColorPickerViewController() = default;

AnnotationColorPickerViewController::~AnnotationColorPickerViewController() {
  // An opacity drag cut short by the destruction tells the owner nothing.
  onSelect = nullptr;
  onSelectNone = nullptr;
  onTracking = nullptr;
  // Takes the child widgets with it. If the view was never loaded this deletes null, which does
  // nothing.
  delete m_view.data();
}

QWidget& AnnotationColorPickerViewController::view() {
  if (!m_view) loadView();
  return *m_view;
}

// The label exists once loadView() has run, so view() or configure() has to come first. The same
// goes for colorName().
QLabel& AnnotationColorPickerViewController::opacityValue() const {
  return *m_opacityValue;
}

QLabel& AnnotationColorPickerViewController::colorName() const {
  return *m_colorName;
}

// Tag -1 is the none swatch, other tags are raw preset values. Null when no swatch has the tag, as
// is the case before the view is loaded.
SidebarChoiceButton* AnnotationColorPickerViewController::swatch(int tag) const {
  for (SidebarChoiceButton* button : m_swatches) {
    if (viewTag(*button) == tag) return button;
  }
  return nullptr;
}

void AnnotationColorPickerViewController::loadView() {
  auto* root = new QWidget();
  root->setFixedSize(344, 150);
  m_view = root;

  m_preview = new ImageView();
  m_preview->setFixedSize(56, 56);
  m_colorName = new ChromeLabel(QString());
  m_colorName->setFont(systemFont(11, QFont::Medium));
  m_colorName->setTextColor(SystemColors::secondaryLabel());
  m_colorName->setAlignment(Qt::AlignHCenter);
  auto* previewColumn = new QVBoxLayout();
  previewColumn->setSpacing(4);
  previewColumn->addWidget(m_preview, 0, Qt::AlignHCenter);
  previewColumn->addWidget(m_colorName, 0, Qt::AlignHCenter);

  auto* palette = new QVBoxLayout();
  palette->setSpacing(12);
  auto* firstRow = new QHBoxLayout();
  auto* secondRow = new QHBoxLayout();
  firstRow->setSpacing(8);
  secondRow->setSpacing(8);
  // The first six tags fill the upper row and the rest the lower one, followed by the well.
  // refreshSelection() casts a tag other than -1 straight to a preset, so swatchTags may hold
  // nothing but -1 and valid raw values.
  for (std::size_t i = 0; i < swatchTags.size(); ++i) {
    auto* button = new SidebarChoiceButton();
    button->setText(QString());
    button->setAnimatesOnHover(true);
    button->setButtonType(ButtonType::momentaryPushIn);
    button->setBordered(false);
    button->setImagePosition(ImagePosition::imageOnly);
    button->setFixedSize(30, 30);
    button->setFocusPolicy(Qt::TabFocus);
    setViewTag(*button, swatchTags[i]);
    QObject::connect(button, &QAbstractButton::clicked, this, [this, button] { choose(*button); });
    m_swatches.push_back(button);
    (i < 6 ? firstRow : secondRow)->addWidget(button, 0, Qt::AlignVCenter);
  }
  // A layout of its own keeps the well's place, so resetAdvancedWell() can put a new one there
  // ahead of the row's stretch.
  m_advancedRow = new QHBoxLayout();
  m_advancedRow->setSpacing(0);
  secondRow->addLayout(m_advancedRow);
  firstRow->addStretch(1);
  secondRow->addStretch(1);
  palette->addLayout(firstRow);
  palette->addLayout(secondRow);

  auto* top = new QHBoxLayout();
  top->setSpacing(18);
  top->addLayout(previewColumn);
  top->addLayout(palette);

  m_opacityRow = new QWidget();
  auto* opacityLayout = new QHBoxLayout(m_opacityRow);
  opacityLayout->setContentsMargins(0, 0, 0, 0);
  opacityLayout->setSpacing(10);
  auto* opacityLabel = new ChromeLabel(QStringLiteral("Opacity"));
  opacityLabel->setFont(systemFont(11));
  m_opacity = new ToolOptionSlider();
  m_opacity->setRange(0, 1);
  m_opacity->setValue(1);
  m_opacity->setFixedSize(202, 20);
  m_opacity->setAccessibleName(QStringLiteral("Fill opacity"));
  QObject::connect(m_opacity, &MagnitudeSlider::triggered, this, [this] { opacityChanged(); });
  QPointer<AnnotationColorPickerViewController> weak(this);
  // onTracking is looked up at call time, so the owner may set or replace it after the view is
  // built.
  m_opacity->onTracking = [weak](bool on) {
    if (weak && weak->onTracking) weak->onTracking(on);
  };
  m_opacityValue = new ChromeLabel(QStringLiteral("100%"));
  m_opacityValue->setFont(monospacedDigitSystemFont(11));
  m_opacityValue->setTextColor(SystemColors::secondaryLabel());
  m_opacityValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_opacityValue->setFixedWidth(36);
  opacityLayout->addWidget(opacityLabel, 0, Qt::AlignVCenter);
  opacityLayout->addWidget(m_opacity, 0, Qt::AlignVCenter);
  opacityLayout->addWidget(m_opacityValue, 0, Qt::AlignVCenter);
  opacityLayout->addStretch(1);

  auto* content = new QVBoxLayout(root);
  content->setContentsMargins(14, 8, 14, 8);
  content->setSpacing(12);
  content->addStretch(1);
  content->addLayout(top);
  content->addWidget(m_opacityRow, 0, Qt::AlignHCenter);
  content->addStretch(1);

  root->setAccessibleName(QStringLiteral("Annotation color palette"));
  // The well has to exist before refreshSelection(), which sets its image and colour without
  // checking the pointer.
  installAdvancedWell();
  refreshSelection();
}

void AnnotationColorPickerViewController::installAdvancedWell() {
  m_advancedWell = new RainbowColorWell();
  m_advancedWell->setSupportsAlpha(!m_opaqueOnly);
  m_advancedWell->setAccessibleName(QStringLiteral("More colors"));
  m_advancedWell->setAccessibleDescription(
      QStringLiteral("Open the color picker beside this swatch"));
  m_advancedWell->setToolTip(QStringLiteral("More colors…"));
  m_advancedWell->setFixedSize(30, 30);
  RainbowColorWell* well = m_advancedWell;
  QObject::connect(well, &RainbowColorWell::colorPicked, this,
                   [this, well] { advancedChanged(*well); });
  m_advancedRow->addWidget(well);
}

void AnnotationColorPickerViewController::configure(const Ink& color, const QString& label,
                                                    bool none, bool retainsNoneOpacity,
                                                    bool opaqueOnly) {
  // choose() passes m_selectedColor and m_contextLabel themselves, so color and label may refer to
  // the fields assigned here. color.a must therefore be read before the alpha is cleared below.
  m_opaqueOnly = opaqueOnly;
  m_selectedColor = opaqueOnly ? Ink::opaque(color.r, color.g, color.b) : color;
  m_contextLabel = label;
  // Alpha 0 counts as none even when the caller did not say so, while an opaque-only picker has no
  // none state.
  m_selectedNone = opaqueOnly ? false : (none || color.a == 0);
  m_retainsNoneOpacity = retainsNoneOpacity;
  // With retention, none keeps its alpha: 0.4 stays in m_selectedColor and choose() gives it to
  // the next preset. Without it the alpha drops to 0 and the next preset starts at 1.
  if (m_selectedNone && !retainsNoneOpacity) m_selectedColor.a = 0;
  // Has to follow the assignments above: a first call builds the widgets, which reads m_opaqueOnly
  // and the selection.
  view();
  m_opacityRow->setHidden(opaqueOnly);
  m_opacity->setValue(m_selectedColor.a);
  m_advancedWell->setSupportsAlpha(!opaqueOnly);
  m_opacity->setAccessibleName(label + QStringLiteral(" opacity"));
  for (SidebarChoiceButton* button : m_swatches) {
    const bool hidden = opaqueOnly && viewTag(*button) == -1;
    button->setHidden(hidden);
    button->setEnabled(!hidden);
  }
  m_view->setAccessibleName(label + QStringLiteral(" palette"));
  refreshSelection();
}

void AnnotationColorPickerViewController::refreshSelection() {
  if (!m_view) return;
  // Copies, which the drawing function captures by value, so it does not depend on the fields
  // changing later.
  const bool none = m_selectedNone;
  const Ink color = m_selectedColor;
  m_preview->setImage(
      ColorSwatches::swatchImage(QSizeF(56, 56), [none, color](QPainter& painter, const QRectF& r) {
        if (none) {
          ColorSwatches::drawNoneSwatch(painter, false, r, 56);
        } else {
          ColorSwatches::drawColorSwatch(painter, r, 56, color);
        }
      }));
  const std::optional<AnnotationColorPreset> preset = matchingPreset(m_selectedColor);
  const QString name = none     ? QStringLiteral("None")
                       : preset ? titleOf(*preset)
                                : QStringLiteral("Custom");
  m_colorName->setText(name);
  m_preview->setAccessibleName(QStringLiteral("Selected ") + m_contextLabel.toLower() +
                               QStringLiteral(": ") + name);
  // Stays empty for a custom colour, and an empty optional equals no tag, so no swatch is then
  // selected.
  std::optional<int> selectedTag;
  if (none) {
    selectedTag = -1;
  } else if (preset) {
    selectedTag = rawValue(*preset);
  }
  for (SidebarChoiceButton* button : m_swatches) {
    const int tag = viewTag(*button);
    const bool isNone = tag == -1;
    const QString title = isNone ? QStringLiteral("None") : titleOf(AnnotationColorPreset(tag));
    button->setAccessibleName(title);
    button->setAccessibleDescription(isNone ? QStringLiteral("No color")
                                            : QStringLiteral("Choose ") + title.toLower());
    button->setToolTip(isNone ? QStringLiteral("None — transparent") : title);
    const bool selected = selectedTag == tag;
    // Compares with the selection drawn last time, so moving from one preset to another redraws
    // just those two swatches. The image checks below cover the first pass, when nothing is drawn
    // yet.
    const bool drawnSelected = m_renderedSelection == tag;
    if (button->image().isNull() || button->image().size() != QSizeF(30, 30) ||
        selected != drawnSelected) {
      button->setImage(ColorSwatches::swatchImage(
          QSizeF(30, 30), [tag, selected](QPainter& painter, const QRectF& r) {
            if (tag == -1) {
              ColorSwatches::drawNoneSwatch(painter, selected, r, 30);
            } else {
              ColorSwatches::drawPresetSwatch(painter, AnnotationColorPreset(tag), selected, r);
            }
          }));
    }
    setAccessibilityValue(*button,
                          selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
  }
  m_renderedSelection = selectedTag;
  const bool custom = !none && !preset;
  // An empty optional differs from both true and false, so a new well gets its image whatever the
  // selection.
  if (m_renderedAdvancedSelection != custom) {
    m_advancedWell->setSwatchImage(
        ColorSwatches::swatchImage(QSizeF(30, 30), [custom](QPainter& painter, const QRectF& r) {
          ColorSwatches::drawSpectrumSwatch(painter, custom, r);
        }));
    m_renderedAdvancedSelection = custom;
  }
  // A retained alpha stays in m_selectedColor, but the well and the slider show 0 while none is
  // selected.
  QColor wellColor = m_selectedColor.color();
  if (none) wellColor.setAlphaF(0);
  m_advancedWell->setColor(wellColor);
  m_advancedWell->setEnabled(true);
  m_opacity->setEnabled(!m_opaqueOnly);
  m_opacity->setValue(none ? 0 : m_selectedColor.a);
  // Rounded, not truncated: 0.29 * 100 falls just under 29 in binary and would otherwise read 28%.
  m_opacityValue->setText(QString::number(std::lround(m_opacity->value() * 100)) +
                          QStringLiteral("%"));
  const std::vector<QWidget*> loop = keyViewLoop();
  // Links neighbours in turn, then the last to the first. Writing i + 1 < size avoids the unsigned
  // wrap that size - 1 would give for an empty loop.
  for (std::size_t i = 0; i + 1 < loop.size(); ++i) QWidget::setTabOrder(loop[i], loop[i + 1]);
  if (loop.size() > 1) QWidget::setTabOrder(loop.back(), loop.front());
}

std::vector<QWidget*> AnnotationColorPickerViewController::keyViewLoop() const {
  std::vector<QWidget*> loop;
  for (SidebarChoiceButton* button : m_swatches) {
    if (!button->isHidden()) loop.push_back(button);
  }
  if (m_advancedWell) loop.push_back(m_advancedWell);
  if (!m_opaqueOnly && m_opacity) loop.push_back(m_opacity);
  return loop;
}

void AnnotationColorPickerViewController::choose(SidebarChoiceButton& sender) {
  if (!sender.isEnabled()) return;
  sender.setFocus(Qt::OtherFocusReason);
  const int tag = viewTag(sender);
  if (tag == -1) {
    // Red, green and blue are passed on unchanged, so moving the opacity slider up from none
    // brings the same colour back.
    configure(m_selectedColor, m_contextLabel, true, m_retainsNoneOpacity, m_opaqueOnly);
    if (onSelectNone) onSelectNone();
    return;
  }
  if (!isRawValue<AnnotationColorPreset>(tag)) return;
  const Ink presetInk = ink(AnnotationColorPreset(tag));
  double alpha = m_selectedColor.a;
  // Coming from none, a preset must not inherit alpha 0, or picking it would select nothing
  // visible. A retained alpha above 0 is reused, so 0.4 stays 0.4.
  if (m_selectedNone && !(m_retainsNoneOpacity && m_selectedColor.a > 0)) alpha = 1;
  const Ink chosen{presetInk.r, presetInk.g, presetInk.b, alpha};
  configure(chosen, m_contextLabel, false, m_retainsNoneOpacity, m_opaqueOnly);
  if (onSelect) onSelect(chosen);
}

// Dragging to 0 selects none but keeps red, green and blue, and is reported through onSelect with
// alpha 0, not through onSelectNone.
void AnnotationColorPickerViewController::opacityChanged() {
  if (!m_opacity->isEnabled() || m_opaqueOnly) return;
  m_selectedColor.a = m_opacity->value();
  m_selectedNone = m_opacity->value() == 0;
  refreshSelection();
  if (onSelect) onSelect(m_selectedColor);
}

void AnnotationColorPickerViewController::advancedChanged(RainbowColorWell& sender) {
  // A well that resetAdvancedWell() has replaced lives on until its deferred deletion; its picks
  // no longer count.
  if (&sender != m_advancedWell || !sender.isEnabled()) return;
  Ink color = Ink::fromColor(sender.color());
  if (m_opaqueOnly) color = Ink::opaque(color.r, color.g, color.b);
  m_selectedColor = color;
  m_selectedNone = color.a == 0;
  refreshSelection();
  if (onSelect) onSelect(m_selectedColor);
}

void AnnotationColorPickerViewController::resetAdvancedWell() {
  if (!m_view) return;
  // Read before deactivate(), which would lose the answer. The signals are cut first too, so
  // nothing the old well emits while closing can change the selection.
  const bool wasActive = m_advancedWell->isActive();
  QObject::disconnect(m_advancedWell, nullptr, this, nullptr);
  m_advancedWell->deactivate();
  if (wasActive && ColorPanel::existing()) ColorPanel::orderOut();
  m_advancedRow->removeWidget(m_advancedWell);
  m_advancedWell->hide();
  m_advancedWell->deleteLater();
  // Forgets what was drawn on the old well, so that refreshSelection() draws the new one even when
  // the selection is the same.
  m_renderedAdvancedSelection.reset();
  installAdvancedWell();
  refreshSelection();
}

}  // namespace quillmark
