// The row frame every tool's rows use, the standard slider rows and their
// actions.

#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/InspectorCard.h"
#include "app/chrome/StackSpacing.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/OptionSliders.h"
#include "app/model/ShapeBorderSizing.h"
#include "app/model/ShapeSizing.h"
#include "platform/appearance/SystemColors.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

// A string_view need not end in a null character, so the length is passed along.
QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// Holds one row control: its leading edge at the host's, centred vertically,
// stretched to the host's trailing edge or kept at its own width.
class OptionControlHost : public QWidget {
 public:
  // Reparenting hands the control to the host, which deletes it together with itself.
  OptionControlHost(QWidget* control, bool stretches) : m_control(control), m_stretches(stretches) {
    control->setParent(this);
  }

  // The width comes from the control, but the height is the host's current one, which addOptionRow
  // has fixed beforehand.
  QSize sizeHint() const override {
    const QSize own = m_control->sizeHint();
    return QSize(own.width(), height());
  }
  // A stretched control may be squeezed to nothing, so a narrow column is not forced wider by it.
  // One that keeps its own width holds on to its minimum.
  QSize minimumSizeHint() const override {
    return QSize(m_stretches ? 0 : m_control->minimumSizeHint().width(), 0);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize own = m_control->sizeHint();
    // Equal minimum and maximum mean a fixed height, which is kept even when it exceeds the host:
    // a control fixed at 32 in a row 28 high gets y = -2 and stays centred. Without one, the size
    // hint is used, cut to the host's height.
    const int fixedHeight =
        m_control->minimumHeight() == m_control->maximumHeight() ? m_control->maximumHeight() : -1;
    const int h = fixedHeight >= 0 ? fixedHeight : std::min(own.height(), height());
    int w = m_stretches ? width() : std::min(own.width(), width());
    // A fixed width overrules stretching, but it is still cut to the host's width.
    if (m_control->minimumWidth() == m_control->maximumWidth()) {
      w = std::min(m_control->maximumWidth(), width());
    }
    m_control->setGeometry(0, (height() - h) / 2, w, h);
  }

 private:
  QWidget* m_control;
  bool m_stretches;
};

// The tests run in order and the first match decides. A height above 40 stretches whatever the
// control is, even a slider with notches.
bool stretchesInHost(const QWidget& control, double height) {
  if (height > 40) return true;
  // Rows of several controls that span the column ask for it.
  if (control.property("quillmarkSpansRow").toBool()) return true;
  // A slider is settled here: a continuous one fills the row, while one with notches keeps the
  // width of its size hint.
  if (const auto* slider = dynamic_cast<const MagnitudeSlider*>(&control)) {
    return slider->notchCount() == 0;
  }
  // The last three classes are matched by name through the meta-object, so renaming one of them
  // without changing its string here would silently stop it from stretching.
  return dynamic_cast<const QLineEdit*>(&control) || dynamic_cast<const QComboBox*>(&control) ||
         control.inherits("quillmark::HandCursorPopUpButton") ||
         control.inherits("quillmark::HandCursorSegmentedControl") ||
         control.inherits("quillmark::InspectorSegmentedControl");
}

}  // namespace

// The weight also picks the colour: normal text gets the secondary label colour, heavier text the
// primary one. The label has no parent until a layout takes it in.
ChromeLabel* EditorToolOptionsView::makeOptionLabel(const QString& title, double size,
                                                    QFont::Weight weight) const {
  auto* label = new ChromeLabel(title);
  label->setFont(systemFont(size, weight));
  label->setTextColor(weight == QFont::Normal ? SystemColors::secondaryLabel()
                                              : SystemColors::label());
  label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  return label;
}

QWidget* EditorToolOptionsView::makeCaptionedControl(const QString& caption,
                                                     QWidget* control) const {
  auto* stack = new QWidget();
  auto* layout = new QVBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(makeOptionLabel(caption, 11, QFont::Normal), 0, Qt::AlignLeft);
  layout->addWidget(control, 0, Qt::AlignLeft);
  return stack;
}

// Between beginSection and endSection rows go into the card's group stack, otherwise straight into
// the main column.
void EditorToolOptionsView::appendToGroup(QWidget* widget) {
  (m_groupContainer ? m_groupContainer : m_row)->addWidget(widget);
}

// Builds the title line and the hosted control, side by side when inlineRow is set and stacked
// otherwise. The width has two uses: it fixes the host's width in inline rows, and in both kinds a
// value below 44 selects the smaller title font.
QWidget* EditorToolOptionsView::addOptionRow(const QString& title, QWidget* control,
                                             QWidget* accessory, bool inlineRow, double height,
                                             double width) {
  // Only the visible title is replaced; callers keep passing "Border size".
  const QString shown =
      title == QStringLiteral("Border size") ? QStringLiteral("Border width") : title;
  const bool spotlight = m_tool == Tool::spotlight;
  ChromeLabel* label = makeOptionLabel(shown, 12, QFont::Medium);
  label->setFont(
      systemFont(width < 44 || spotlight ? 11 : 12, spotlight ? QFont::DemiBold : QFont::Medium));
  label->setTextColor(SystemColors::label());

  auto* titleLine = new QWidget();
  auto* titleLayout = new QHBoxLayout(titleLine);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  titleLayout->setSpacing(0);
  titleLayout->addWidget(label, 0, Qt::AlignVCenter);
  // The stretch sits between label and accessory, which pushes the accessory to the trailing edge.
  if (accessory) {
    titleLayout->addStretch(1);
    titleLayout->addWidget(accessory, 0, Qt::AlignVCenter);
  } else {
    titleLayout->addStretch(1);
  }

  auto* host = new OptionControlHost(control, stretchesInHost(*control, height));
  host->setFixedHeight(int(std::lround(height)));

  auto* rowView = new QWidget();
  QBoxLayout* rowLayout;
  if (inlineRow) {
    rowLayout = new QHBoxLayout(rowView);
    rowLayout->setSpacing(0);
    host->setFixedWidth(int(std::lround(width)));
    rowLayout->addWidget(titleLine, 1, Qt::AlignVCenter);
    rowLayout->addWidget(host, 0, Qt::AlignVCenter);
  } else {
    rowLayout = new QVBoxLayout(rowView);
    rowLayout->setSpacing(4);
    rowLayout->addWidget(titleLine);
    rowLayout->addWidget(host);
  }
  rowLayout->setContentsMargins(0, 0, 0, 0);
  appendToGroup(rowView);
  return rowView;
}

std::function<void(bool)> EditorToolOptionsView::sliderTrackingHandler() {
  // The slider keeps this handler, so it holds the view weakly and does nothing once the view is
  // gone.
  QPointer<EditorToolOptionsView> weak(this);
  return [weak](bool on) {
    if (!weak) return;
    // Label editing has to end before the flag is set. finishRedactionLabelEditing clears
    // m_isChanging and reports the end of tracking, so in the reverse order it would cancel the
    // drag that is just starting.
    if (on) weak->finishRedactionLabelEditing();
    weak->m_isChanging = on;
    if (weak->onTracking) weak->onTracking(on);
  };
}

ToolOptionSlider* EditorToolOptionsView::addSizeSliderRow(const QString& title, bool isSize,
                                                          bool isBorder, double value,
                                                          double minimum, double maximum) {
  auto* slider = new ToolOptionSlider();
  slider->setRange(minimum, maximum);
  slider->setValue(value);
  slider->setEnabled(true);
  // sliderChanged reads this tag back to choose the change to send. Border wins over size when
  // both flags are set.
  const int tag = isBorder ? 2 : isSize ? 1 : 0;
  slider->setTag(tag);
  const QString toolTitle = text(quillmark::title(m_tool));
  if ((m_tool == Tool::text || m_tool == Tool::counter) && tag != 2) {
    slider->setAccessibleName(toolTitle +
                              QStringLiteral(" size, percent of screenshot short edge"));
  } else {
    slider->setAccessibleName(toolTitle + QStringLiteral(" ") +
                              (tag == 2   ? QStringLiteral("border thickness")
                               : tag == 1 ? QStringLiteral("size")
                                          : QStringLiteral("thickness")));
  }
  if (isBorder && (m_tool == Tool::rectangle || m_tool == Tool::circle)) {
    m_shapeBorderWidthSlider = slider;
    // Shape borders have a least width that can lie above the given minimum, so range and value
    // are set again: with a least width of 2, a stored 1 is shown as 2.
    const double least = effectiveMinimumShapeBorderWidth();
    slider->setRange(least, maximum);
    slider->setValue(std::max(value, least));
  }
  // Counter sizes are whole numbers, the same rounding sliderChanged applies. The clamp follows
  // because rounding can step past an end of the range.
  if (m_tool == Tool::counter && tag != 2) {
    slider->setValue(std::clamp(std::round(value), slider->minimum(), slider->maximum()));
  }
  // With a selected annotation the slider works as a scale against the original size.
  // sliderChanged repeats this test on tools and selection to decide how to read the value, so the
  // two conditions have to change together.
  if (isSize && m_displayedSelectionID &&
      (m_tool == Tool::rectangle || m_tool == Tool::circle || m_tool == Tool::redact)) {
    slider->setRelativeShapeSize(true);
    slider->setAccessibleName(toolTitle + QStringLiteral(" size relative to original"));
  }
  const int sliderHeight = m_tool == Tool::redact ? 24 : 32;
  slider->setFixedHeight(sliderHeight);
  slider->onTracking = sliderTrackingHandler();
  // Connected after the starting values are set, so filling in the slider cannot reach
  // sliderChanged and alter the annotation.
  QObject::connect(slider, &MagnitudeSlider::triggered, this,
                   [this, slider] { sliderChanged(*slider); });
  const bool textTool = m_tool == Tool::text;
  addOptionRow(title, slider, nullptr, textTool, textTool ? 28 : sliderHeight, 175);
  return slider;
}

ToolOptionSlider* EditorToolOptionsView::addRoundingRow() {
  auto* slider = new ToolOptionSlider();
  slider->setRange(0, 100);
  // The annotation stores a fraction and the slider shows percent: 0.25 becomes 25, and
  // roundingChanged divides by 100 on the way back.
  slider->setValue(m_displayed.resolvedRectangleRounding() * 100);
  slider->setTag(3);
  slider->setEnabled(true);
  slider->setAccessibleName(text(title(m_tool)) + QStringLiteral(" rounding"));
  slider->setFixedHeight(32);
  slider->onTracking = sliderTrackingHandler();
  QObject::connect(slider, &MagnitudeSlider::triggered, this,
                   [this, slider] { roundingChanged(*slider); });
  addOptionRow(isShape(m_tool) ? QStringLiteral("Corner Rounding") : QStringLiteral("Rounding"),
               slider, nullptr, false, 32, 44);
  return slider;
}

// The slider stays enabled at width 0, so a border that was turned off can be brought back with
// the same control.
void EditorToolOptionsView::syncArrowBorderSlider(MagnitudeSlider& slider) {
  slider.setValue(m_displayed.resolvedArrowBorderWidth());
  slider.setEnabled(true);
  const QString help = QStringLiteral("Slide fully left to turn off the border");
  slider.setToolTip(help);
  slider.setAccessibleDescription(help);
}

// Goes into the main column directly, even while a section is open, as section titles and dividers
// do.
void EditorToolOptionsView::addSeparatorLine() {
  m_row->addWidget(new InspectorSeparator());
  addCustomSpacing(*m_row, 8);
}

void EditorToolOptionsView::addSectionTitle(const QString& title) {
  ChromeLabel* label = makeOptionLabel(title, 13, QFont::DemiBold);
  label->setFont(systemFont(13, QFont::DemiBold));
  label->setTextColor(SystemColors::label());
  m_row->addWidget(label);
  addCustomSpacing(*m_row, 8);
}

void EditorToolOptionsView::addGroupSpacing() {
  addCustomSpacing(*m_row, 14);
}

void EditorToolOptionsView::addSectionDivider() {
  addGroupSpacing();
  m_row->addWidget(new InspectorSeparator());
  addCustomSpacing(*m_row, 14);
}

// Opens a card and makes its group stack the place for the rows that follow. Without a matching
// endSection, later rows would land in this card too.
void EditorToolOptionsView::beginSection() {
  auto* card = new InspectorCard(InspectorCard::Presentation::section, 6, 10);
  card->addToStack(m_row, 8);
  m_groupContainer = card->groups();
}

void EditorToolOptionsView::endSection() {
  m_groupContainer = nullptr;
}

void EditorToolOptionsView::finishRedactionLabelEditing() {
  if (!m_editingRedactionLabel) return;
  QLineEdit* field = m_editingRedactionLabel;
  // The member is cleared before the focus is dropped. If losing the focus leads back into this
  // method, the second call returns at the guard and the end of tracking is reported once.
  m_editingRedactionLabel = nullptr;
  if (field->hasFocus()) field->clearFocus();
  m_isChanging = false;
  if (onTracking) onTracking(false);
}

// Rounds and clamps the value, writes it back so the slider shows what is stored, then turns tool
// and tag into one style change.
void EditorToolOptionsView::sliderChanged(MagnitudeSlider& slider) {
  if (!slider.isEnabled() || !contains(&slider)) return;
  const int tag = slider.tag();
  double value = slider.value();
  // Text sizes keep one decimal, so 3.14 becomes 3.1. The rest, text borders with tag 2 included,
  // goes to whole numbers.
  value = m_tool == Tool::text && tag != 2 ? std::round(value * 10) / 10 : std::round(value);
  slider.setValue(value);
  // Rounding can leave the range: with a maximum of 7.5, the value 7.5 rounds to 8 and is brought
  // back to 7.5.
  value = std::clamp(value, slider.minimum(), slider.maximum());
  slider.setValue(value);
  const bool relative =
      tag == 1 && m_displayedSelectionID &&
      (m_tool == Tool::rectangle || m_tool == Tool::circle || m_tool == Tool::redact);
  if (relative) {
    // The scale applies to the reference size, not the current one, so repeated moves do not add
    // up. With a reference of 120, a slider value of 50 means twice the size, 240.
    const double size = m_displayed.referenceShapeSize() * ShapeSizing::scale(value);
    // The tolerance absorbs rounding errors, so an action that leaves the size as it was sends no
    // change.
    if (std::abs(size - m_displayed.currentShapeSize()) > 0.000001) {
      applyStyleChange(ToolStyleChange::shapeSize(size));
    }
    return;
  }
  // The order matters. Tag 2 is used up by the first three branches, so the box tool test after
  // them sees only sizes, and tag 1 is looked at only for tools without a change of their own.
  if (tag == 2 && m_tool == Tool::arrow) {
    applyStyleChange(ToolStyleChange::arrowBorderWidth(value));
  } else if (tag == 2 && isBoxTool(m_tool)) {
    applyStyleChange(ToolStyleChange::width(value));
  } else if (tag == 2) {
    applyStyleChange(ToolStyleChange::counterBorderWidth(value));
  } else if (isBoxTool(m_tool)) {
    applyStyleChange(ToolStyleChange::shapeSize(value));
  } else if (m_tool == Tool::text) {
    applyStyleChange(ToolStyleChange::textScale(value));
  } else if (m_tool == Tool::counter) {
    applyStyleChange(ToolStyleChange::counterScale(value));
  } else if (tag == 1) {
    applyStyleChange(ToolStyleChange::size(value));
  } else {
    applyStyleChange(ToolStyleChange::width(value));
  }
}

void EditorToolOptionsView::roundingChanged(MagnitudeSlider& slider) {
  if (m_tool != Tool::rectangle && m_tool != Tool::redact && m_tool != Tool::highlight) return;
  // A slider that no longer sits inside the options scroll view, such as one from a replaced row,
  // is ignored.
  if (!slider.isEnabled() || !m_optionsScrollView->isAncestorOf(&slider)) return;
  applyStyleChange(ToolStyleChange::rectangleRounding(slider.value() / 100));
}

}  // namespace quillmark
