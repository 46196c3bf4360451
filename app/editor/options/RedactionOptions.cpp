// The redaction tool's rows: the two treatments as previews, the pattern
// size, five preset colours with a palette button for any opaque colour, the
// label (switch, text, size), the padding, rounding and size.
//
// The label text is edited as one tracked change from the moment the field
// takes focus until editing ends, so the editor records one undo step for
// everything typed; nothing is sent while an input method is composing.

#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/HandCursorSwitch.h"
#include "app/chrome/RedactionPreview.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/MarkedTextField.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/RedactStyle.h"
#include "app/model/RedactionColor.h"
#include "app/model/RedactionTreatment.h"
#include "app/model/ShapeSizing.h"
#include "app/model/ShapeStyle.h"
#include "platform/appearance/SystemColors.h"
#include "app/chrome/ChromeText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

// A string_view need not end in a null character, so the length is passed along explicitly.
QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// Treats solid and labeled as one look. The style buttons compare this result for their own
// treatment and the annotation's, so a labeled annotation checks the solid button as well.
bool showsAsSolid(RedactionTreatment treatment) {
  return treatment == RedactionTreatment::solid || treatment == RedactionTreatment::labeled;
}

// Draws in a 26 by 26 space scaled to the target rectangle. The fill is resolved once and captured
// by value; the outline colour is resolved at each draw, so it follows the appearance current at
// that moment.
ControlImage presetImage(RedactionColor preset) {
  const QColor fill = ink(preset).color();
  return ControlImage::drawn(QSizeF(26, 26), [fill](QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 26, rect.height() / 26);
    painter.setBrush(fill);
    painter.setPen(QPen(SystemColors::separator().resolved(), 0.5));
    painter.drawEllipse(QRectF(2, 2, 22, 22));
    painter.restore();
  });
}

// Focus-in starts a label edit (the field has no signal for it).
class LabelFocusWatcher final : public QObject {
 public:
  // The field is the parent, so the watcher is deleted with it and the plain field pointer needs
  // no guard. The options view is held through a QPointer because the field's lifetime says
  // nothing about the view's.
  LabelFocusWatcher(EditorToolOptionsView& view, QLineEdit& field)
      : QObject(&field), m_view(&view), m_field(&field) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_field && event->type() == QEvent::FocusIn && m_view) {
      m_view->redactionLabelDidBeginEditing(*m_field);
    }
    // The event is observed, not consumed: returning true would keep the field from handling its
    // own focus-in.
    return false;
  }

 private:
  QPointer<EditorToolOptionsView> m_view;
  QLineEdit* m_field;
};

}  // namespace

void EditorToolOptionsView::addRedactionRows() {
  beginSection();
  addRedactionOptions();
  m_groupContainer = nullptr;
  const double size = m_displayed.shapeSize;
  // With no selection the slider edits the default size, and its range is widened to include the
  // current one: a size of 10 lowers the minimum to 10, while a size of 40 leaves it at 16. The
  // maximum grows the same way when the size exceeds the usual limit.
  if (!m_displayedSelectionID) {
    addSizeSliderRow(QStringLiteral("Default Size"), true, false, size, std::min(size, 16.0),
                     std::max(size, ShapeStyle::sizeSliderMaximum));
  } else {
    // For a selected annotation the slider shows a scale relative to the reference size. The range
    // is symmetric about zero and reaches at least 100 each way; a value of -130 widens it to
    // -130…130, so the current value always lies inside.
    const double value = ShapeSizing::sliderValue(size, m_displayed.referenceShapeSize());
    const double m = std::max(100.0, std::abs(value));
    addSizeSliderRow(QStringLiteral("Scale"), true, false, value, -m, m);
  }
}

// Builds the rows from m_displayed and gives each control a numeric view tag or slider tag. The
// change handlers below take the tag back from the sender to learn what was touched, so a tag
// changed here must be changed there and in refreshRedactionColors too.
void EditorToolOptionsView::addRedactionOptions() {
  const Annotation& a = m_displayed;
  const bool labelShown = a.resolvedRedactionShowsLabel();

  auto* styles = new QWidget();
  auto* styleLayout = new QHBoxLayout(styles);
  styleLayout->setContentsMargins(0, 0, 0, 0);
  styleLayout->setSpacing(6);
  for (RedactionTreatment treatment : redactionTreatmentPickerOrder()) {
    const QString title = text(quillmark::title(treatment));
    auto* button = new AnnotationSettingButton();
    button->setText(title);
    // The tag is 1100 plus the treatment's raw value; redactionStyleChanged subtracts 1100 to
    // recover it.
    setViewTag(*button, 1100 + int(treatment));
    button->setButtonType(ButtonType::toggle);
    button->setCheckable(true);
    button->setControlFont(systemFont(11));
    button->setImage(RedactionPreview::image(treatment));
    button->setImagePosition(ImagePosition::imageAbove);
    button->setChecked(showsAsSolid(treatment) == showsAsSolid(a.redactionTreatment));
    button->setToolTip(title);
    button->setAccessibleName(title + QStringLiteral(" redaction"));
    button->setFixedSize(117, 60);
    button->updateAppearance();
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { redactionStyleChanged(*button); });
    styleLayout->addWidget(button, 0, Qt::AlignTop);
  }
  styleLayout->addStretch(1);
  addOptionRow(QStringLiteral("Style"), styles, nullptr, false, 60, 44);

  // Shared set-up for this section's sliders. They all report to redactionSliderChanged, which
  // tells them apart by tag, so each call needs a tag with a case there.
  auto makeSlider = [this](int tag, double value, double minimum, double maximum,
                           const QString& name, const QString& tip, bool enabled) {
    auto* slider = new ToolOptionSlider();
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    slider->setTag(tag);
    slider->setEnabled(enabled);
    slider->setAccessibleName(name);
    slider->setToolTip(tip);
    slider->setFixedHeight(24);
    slider->onTracking = sliderTrackingHandler();
    QObject::connect(slider, &MagnitudeSlider::triggered, this,
                     [this, slider] { redactionSliderChanged(*slider); });
    return slider;
  };
  // Enabled only for the pattern treatment, the same condition redactionSliderChanged checks
  // before it applies the value.
  addOptionRow(QStringLiteral("Pattern Size"),
               makeSlider(4700, a.resolvedRedactionPatternSize(), 0, 1,
                          QStringLiteral("Pattern Size"),
                          QStringLiteral("Adjust the spacing and weight of the redaction pattern"),
                          a.redactionTreatment == RedactionTreatment::pattern),
               nullptr, false, 24, 44);

  auto* colors = new QWidget();
  auto* colorLayout = new QHBoxLayout(colors);
  colorLayout->setContentsMargins(0, 0, 0, 0);
  colorLayout->setSpacing(8);
  // The buttons are made without a checked state; refreshRedactionColors sets it once the whole
  // row, palette included, exists.
  for (int raw = 0; raw < EnumerationRange<RedactionColor>::count; ++raw) {
    const auto preset = RedactionColor(raw);
    const QString title = text(quillmark::title(preset));
    auto* button = new AnnotationSettingButton();
    setViewTag(*button, 1120 + raw);
    button->setAnimatesOnHover(true);
    button->setButtonType(ButtonType::toggle);
    button->setCheckable(true);
    button->setImage(presetImage(preset));
    button->setImagePosition(ImagePosition::imageOnly);
    button->setAccessibleName(title + QStringLiteral(" redaction"));
    button->setToolTip(title);
    button->setFixedSize(32, 32);
    button->updateAppearance();
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { redactionColorChanged(*button); });
    colorLayout->addWidget(button, 0, Qt::AlignVCenter);
  }
  // Opens the colour picker instead of applying a colour itself. Tag 4704 is how
  // refreshRedactionColors recognises it among the colour buttons.
  auto* palette = new ColorPaletteButton();
  setViewTag(*palette, 4704);
  palette->ownerTool = Tool::redact;
  palette->setShowsSpectrum(true);
  palette->setButtonType(ButtonType::toggle);
  palette->setAccessibleName(QStringLiteral("Custom redaction color"));
  palette->setToolTip(QStringLiteral("More redaction colors…"));
  palette->setFixedSize(32, 32);
  QObject::connect(palette, &QAbstractButton::clicked, this,
                   [this, palette] { colorPickerClicked(*palette); });
  colorLayout->addWidget(palette, 0, Qt::AlignVCenter);
  colorLayout->addStretch(1);
  addOptionRow(QStringLiteral("Color"), colors, nullptr, false, 32, 44);
  refreshRedactionColors(*colors);
  // A new section draws the divider.
  endSection();
  beginSection();

  auto* toggle = new HandCursorSwitch();
  setViewTag(*toggle, 4702);
  toggle->setCheckable(true);
  toggle->setChecked(labelShown);
  toggle->setAccessibleName(QStringLiteral("Show label"));
  QObject::connect(toggle, &QAbstractButton::clicked, this,
                   [this, toggle] { redactionLabelVisibilityChanged(*toggle); });
  addOptionRow(QStringLiteral("Show label"), toggle, nullptr, true, 24, 44);

  auto* field = new MarkedTextField();
  setViewTag(*field, 4701);
  // The default stands in only for a label that was never set. A label set to an empty string
  // stays empty, and the field then shows the same default as its placeholder.
  field->setText(a.redactionLabelText.value_or(QString::fromUtf8(RedactStyle::defaultLabelText)));
  field->setFont(systemFont(13));
  field->setPlaceholderText(QString::fromUtf8(RedactStyle::defaultLabelText));
  field->setEnabled(labelShown);
  field->setAccessibleName(QStringLiteral("Redaction label text"));
  field->setToolTip(QStringLiteral("Replace the default Redacted label"));
  // The watcher makes the field its parent, so nothing here has to delete it.
  field->installEventFilter(new LabelFocusWatcher(*this, *field));
  // textEdited reports edits by the user but not setText(), so the corrected text
  // redactionLabelDidChange writes back does not call it again.
  QObject::connect(field, &QLineEdit::textEdited, this,
                   [this, field] { redactionLabelDidChange(*field); });
  // Qt emits this on Return as well as on loss of focus, so an edit can end while the field still
  // has the focus.
  QObject::connect(field, &QLineEdit::editingFinished, this,
                   [this, field] { redactionLabelDidEndEditing(*field); });
  addOptionRow(QStringLiteral("Label text"), field, nullptr, false, 28, 44);

  addOptionRow(QStringLiteral("Text Size"),
               makeSlider(4703, a.resolvedRedactionTextSize(), RedactStyle::minimumTextSize,
                          RedactStyle::maximumTextSize, QStringLiteral("Text Size"),
                          QStringLiteral("Adjust the label size within the redaction"),
                          labelShown),
               nullptr, false, 24, 44);

  // A new section draws the divider.
  endSection();
  beginSection();
  addOptionRow(QStringLiteral("Padding"),
               makeSlider(15, a.resolvedRedactionPadding(), 0, 32,
                          QStringLiteral("Redact padding"),
                          QStringLiteral("Expand the covered area around the redaction"), true),
               nullptr, false, 24, 44);
  addRoundingRow();
}

// Brings the checks of the colour row in line with m_displayed. A custom colour takes precedence:
// while one is set, the palette button is checked and no preset is, even if redactionColor still
// names one.
void EditorToolOptionsView::refreshRedactionColors(QWidget& root) {
  const Annotation& a = m_displayed;
  const bool custom = a.redactionCustomColor.has_value();
  auto update = [&](QWidget& view) {
    const int tag = viewTag(view);
    if (auto* palette = dynamic_cast<ColorPaletteButton*>(&view); palette && tag == 4704) {
      // The palette previews the colour in effect, whether it comes from a preset or is custom;
      // only its check depends on the custom colour.
      palette->setColor(a.resolvedRedactionColor().color());
      palette->setShowsNone(false);
      palette->setChecked(custom);
      palette->refreshPreview();
      palette->update();
      return true;
    }
    auto* button = dynamic_cast<QAbstractButton*>(&view);
    const int raw = tag - 1120;
    if (button && raw >= 0 && raw < EnumerationRange<RedactionColor>::count) {
      button->setChecked(!custom && a.redactionColor == RedactionColor(raw));
    }
    return true;
  };
  update(root);
  walkViews(root, update);
}

// Common gate of the redaction handlers: the tool must still be redact, and the sender must be
// enabled and inside this view. A signal from a control that has left the view is thereby ignored.
bool EditorToolOptionsView::acceptsRedactionAction(const QWidget& sender) const {
  return m_tool == Tool::redact && sender.isEnabled() && contains(&sender);
}

// Clears the configured flag so that configure() builds the rows anew even though tool and
// selection are unchanged. The copy keeps the style argument from being a reference to m_displayed
// during the call. Callers apply their change first.
void EditorToolOptionsView::rebuildRedactionRows() {
  m_isConfigured = false;
  const Annotation copy = m_displayed;
  configure(m_tool, copy, m_displayedDimBackground, m_displayedSelectionID, m_imageSize,
            m_density);
}

// The rows are rebuilt because other rows depend on the treatment, such as the enabled state of
// the pattern size slider.
void EditorToolOptionsView::redactionStyleChanged(QAbstractButton& sender) {
  if (!acceptsRedactionAction(sender) || !m_isConfigured) return;
  const int raw = viewTag(sender) - 1100;
  // Checked before the cast, so a foreign tag never becomes a treatment value.
  if (raw < 0 || raw >= EnumerationRange<RedactionTreatment>::count) return;
  // Closes an open label edit first, so that the treatment change does not fall into the undo step
  // that gathers the typed text. The colour and label switch handlers keep the same order.
  finishRedactionLabelEditing();
  applyStyleChange(ToolStyleChange::redactionTreatment(RedactionTreatment(raw)));
  rebuildRedactionRows();
}

void EditorToolOptionsView::redactionColorChanged(QAbstractButton& sender) {
  if (!acceptsRedactionAction(sender) || !m_isConfigured) return;
  // Tag 1122, for instance, gives raw value 2. The palette button's tag 4704 is outside the range
  // and has a handler of its own.
  const int raw = viewTag(sender) - 1120;
  if (raw < 0 || raw >= EnumerationRange<RedactionColor>::count) return;
  finishRedactionLabelEditing();
  applyStyleChange(ToolStyleChange::redactionColor(RedactionColor(raw)));
  rebuildRedactionRows();
}

void EditorToolOptionsView::redactionLabelVisibilityChanged(QAbstractButton& sender) {
  if (!acceptsRedactionAction(sender) || !m_isConfigured) return;
  finishRedactionLabelEditing();
  // Qt flips a checkable button before it emits clicked, so isChecked() is already the state the
  // user asked for. The rebuild then enables or disables the label text and text size rows.
  applyStyleChange(ToolStyleChange::redactionShowsLabel(sender.isChecked()));
  rebuildRedactionRows();
}

// Applies the value without rebuilding the rows, as a rebuild would replace the slider while it is
// being dragged. Pattern size and text size are applied only when the treatment or the shown label
// makes them meaningful; padding depends on neither.
void EditorToolOptionsView::redactionSliderChanged(MagnitudeSlider& slider) {
  if (!acceptsRedactionAction(slider)) return;
  const double value = slider.value();
  switch (slider.tag()) {
    case 4700:
      if (!m_isConfigured || m_displayed.redactionTreatment != RedactionTreatment::pattern) return;
      applyStyleChange(ToolStyleChange::redactionPatternSize(value));
      break;
    case 4703:
      if (!m_isConfigured || !m_displayed.resolvedRedactionShowsLabel()) return;
      applyStyleChange(ToolStyleChange::redactionTextSize(value));
      break;
    case 15:
      applyStyleChange(ToolStyleChange::redactionPadding(value));
      break;
    default:
      break;
  }
}

bool EditorToolOptionsView::acceptsRedactionLabel(const QLineEdit& field) const {
  return viewTag(field) == 4701 && acceptsRedactionAction(field);
}

// Opens the tracked change for the label. Repeated focus-ins on the same field return early, so
// tracking starts once per edit. An edit open in another field is finished before this one is
// recorded; in the reverse order the finish would hit the new edit.
void EditorToolOptionsView::redactionLabelDidBeginEditing(QLineEdit& field) {
  if (!acceptsRedactionLabel(field) || m_editingRedactionLabel == &field) return;
  finishRedactionLabelEditing();
  m_editingRedactionLabel = &field;
  m_isChanging = true;
  if (onTracking) onTracking(true);
}

void EditorToolOptionsView::redactionLabelDidChange(QLineEdit& field) {
  if (!acceptsRedactionLabel(field)) return;
  if (!m_isConfigured || !m_displayed.resolvedRedactionShowsLabel()) return;
  // Text still being composed is provisional, and rewriting the field now would disturb the input
  // method. The text is picked up by a later edit or when editing ends.
  if (auto* marked = dynamic_cast<MarkedTextField*>(&field); marked && marked->hasMarkedText()) {
    return;
  }
  const QString sanitized = RedactStyle::sanitizedLabelText(field.text());
  // Written back only when sanitizing changed something, because setText() moves the cursor to the
  // end and clears the field's own undo history.
  if (sanitized != field.text()) field.setText(sanitized);
  // applyStyleChange restores the flag it found: the edit stays open.
  applyStyleChange(ToolStyleChange::redactionLabelText(sanitized));
}

void EditorToolOptionsView::redactionLabelDidEndEditing(QLineEdit& field) {
  if (!acceptsRedactionLabel(field) || m_editingRedactionLabel != &field) return;
  // Sends the final text while the edit is still open, so it belongs to the same undo step;
  // finishing first would leave it outside.
  redactionLabelDidChange(field);
  finishRedactionLabelEditing();
}

}  // namespace quillmark
