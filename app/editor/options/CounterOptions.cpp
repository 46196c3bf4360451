// The counter tool's rows: fill, number and border colours as swatches with
// a palette button, the five treatments as rendered previews, and the
// treatment choice that brings its own colour scheme in one undo step.

#include "app/chrome/AnnotationSettingButton.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/OptionPreviews.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/AnnotationColorPreset.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/BannerSampleDrawing.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/SystemColors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quillmark {

namespace {

// A string view need not end in a zero byte, so its length is passed explicitly.
QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// A swatch's tag is 1000 + 20 * role + index. The three roles take up 1000 to 1059, which leaves
// room for 20 choices each and stays clear of the style tags from 1300 and of the palette buttons'
// tags 0 to 2.
constexpr int swatchBase = 1000;
constexpr int styleBase = 1300;

// Roles are plain numbers throughout: 0 is the fill, 1 the number, and anything else is treated as
// the border. The role helpers all use this same order and have to be changed together.
QString roleWord(int role) {
  switch (role) {
    case 0:
      return QStringLiteral("background");
    case 1:
      return QStringLiteral("text");
    default:
      return QStringLiteral("border");
  }
}

QString roleTitle(int role) {
  switch (role) {
    case 0:
      return QStringLiteral("Fill Color");
    case 1:
      return QStringLiteral("Number Color");
    default:
      return QStringLiteral("Border");
  }
}

// Returns a reference into the annotation passed in, so the result must not outlive it.
const Ink& roleColor(const Annotation& a, int role) {
  switch (role) {
    case 0:
      return a.counterBackground;
    case 1:
      return a.counterForeground;
    default:
      return a.counterBorder;
  }
}

// The writing counterpart of roleColor: each role must change the same field that is read there,
// or the swatches would mark the wrong choice. The fill goes through the general colour change.
ToolStyleChange roleChange(int role, const Ink& color) {
  switch (role) {
    case 0:
      return ToolStyleChange::color(color);
    case 1:
      return ToolStyleChange::foreground(color);
    default:
      return ToolStyleChange::counterBorder(color);
  }
}

// The colours that come with a treatment. The style previews and applyCounterTreatment both read
// them, so a preview shows the colours that a click will apply.
struct TreatmentScheme {
  Ink fill;
  Ink number;
  Ink border;
};

TreatmentScheme scheme(CounterTreatment treatment) {
  switch (treatment) {
    case CounterTreatment::filledCircle:
      return {Ink::systemBlue, Ink::white, Ink::clear};
    case CounterTreatment::outlineCircle:
    case CounterTreatment::outlineSquare:
      return {Ink::clear, Ink::systemBlue, Ink::systemBlue};
    case CounterTreatment::filledSquare:
      return {Ink{1, 0.22, 0.3, 1}, Ink::white, Ink::clear};
    case CounterTreatment::pin:
      return {ink(AnnotationColorPreset::indigo), Ink::white, Ink::clear};
  }
  // Reached only by a value outside the enumeration, which gets the same colours as the filled
  // circle.
  return {Ink::systemBlue, Ink::white, Ink::clear};
}

// The swatch picture: a square of fill, a disc of number colour or a ring of
// border colour; "None" is the no-sign symbol.
ControlImage swatchImage(int role, const Ink& color) {
  // Only alpha decides: a colour with alpha 0 counts as none, whatever its other components are.
  if (color.a == 0) return ControlImage::symbol(QStringLiteral("nosign"), 15);
  const QColor fill = color.color();
  // The role and colour are captured by value because the drawing runs later, when the arguments
  // are gone. The separator colour is resolved inside it, at the time of drawing.
  return ControlImage::drawn(QSizeF(20, 20), [role, fill](QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    // From here on the drawing works in a 20 by 20 space, stretched to whatever rectangle the
    // image is given.
    painter.scale(rect.width() / 20, rect.height() / 20);
    const QRectF box(1, 1, 18, 18);
    if (role == 2) {
      painter.setPen(QPen(fill, 3));
      painter.setBrush(Qt::NoBrush);
      // The inset of 1.5 is half the pen width, so the ring's outer edge falls exactly on the box
      // and matches the extent of the other two shapes.
      painter.drawEllipse(box.adjusted(1.5, 1.5, -1.5, -1.5));
    } else {
      QPainterPath shape;
      if (role == 0) {
        shape.addRoundedRect(box, 4, 4);
      } else {
        shape.addEllipse(box);
      }
      painter.fillPath(shape, fill);
      // A thin outline gives pale choices such as White an edge of their own.
      painter.setPen(QPen(SystemColors::separator().resolved(), 0.5));
      painter.drawPath(shape);
    }
    painter.restore();
  });
}

}  // namespace

// The position in this list is part of a swatch's tag, and the rows, the refresh and the click
// handler each ask for the list again, so it must come out the same for a given role. Both lists
// hold seven entries, below the limit of 20. Only the fill offers None as a swatch; the number and
// border reach it through the palette button.
std::vector<EditorToolOptionsView::CounterColorChoice> EditorToolOptionsView::counterColorChoices(
    int role) {
  auto preset = [](AnnotationColorPreset p) {
    return CounterColorChoice{text(title(p)), ink(p)};
  };
  if (role == 0) {
    return {{QStringLiteral("None"), Ink::clear},
            preset(AnnotationColorPreset::yellow),
            preset(AnnotationColorPreset::magenta),
            preset(AnnotationColorPreset::blue),
            preset(AnnotationColorPreset::green),
            {QStringLiteral("Gray"), Ink::opaque(0.8, 0.84, 0.88)},
            {QStringLiteral("White"), Ink::white}};
  }
  return {preset(AnnotationColorPreset::blue),   preset(AnnotationColorPreset::red),
          preset(AnnotationColorPreset::orange), preset(AnnotationColorPreset::green),
          preset(AnnotationColorPreset::indigo), preset(AnnotationColorPreset::charcoal),
          preset(AnnotationColorPreset::magenta)};
}

void EditorToolOptionsView::addCounterColorRow(int role) {
  auto* stack = new QWidget();
  auto* layout = new QHBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  const std::vector<CounterColorChoice> choices = counterColorChoices(role);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    auto* button = new AnnotationSettingButton();
    // The green choice of the number row has role 1 and index 3, which gives 1023. Reading it
    // back, 23 / 20 is role 1 and 23 % 20 is index 3.
    setViewTag(*button, swatchBase + 20 * role + int(i));
    button->setButtonType(ButtonType::toggle);
    button->setCheckable(true);
    button->setAnimatesOnHover(true);
    button->setImage(swatchImage(role, choices[i].color));
    button->setImagePosition(ImagePosition::imageOnly);
    button->setAccessibleName(QStringLiteral("Counter ") + roleWord(role) + QStringLiteral(" ") +
                              choices[i].title);
    button->setToolTip(choices[i].title);
    button->setFixedSize(28, 28);
    button->updateAppearance();
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { counterPresetChanged(*button); });
    layout->addWidget(button, 0, Qt::AlignVCenter);
  }
  layout->addWidget(makeCounterPaletteButton(role), 0, Qt::AlignVCenter);
  layout->addStretch(1);
  addOptionRow(roleTitle(role), stack, nullptr, false, 32, 44);
  // Runs after the row has been added, because the refresh searches from the options root and
  // would not find the new swatches earlier.
  if (m_tool == Tool::counter) refreshCounterColors(optionsRoot());
}

// The button starts from the displayed annotation's colour for its role, and its clicks go to the
// shared colour popover instead of the preset handler.
ColorPaletteButton* EditorToolOptionsView::makeCounterPaletteButton(int role) {
  auto* button = new ColorPaletteButton();
  button->setBorderPreview(role == 2);
  button->setCircularBorderPreview(role == 2);
  button->ownerTool = Tool::counter;
  // The bare role is the tag that applyPickedColor reads: 1 becomes a foreground change, 2 a
  // counter border change, and 0 falls through to the general colour, which is the fill.
  setViewTag(*button, role);
  const Ink& color = roleColor(m_displayed, role);
  button->setColor(color.color());
  button->setShowsNone(color.a == 0);
  button->setButtonType(ButtonType::toggle);
  button->setAccessibleName(QStringLiteral("Counter ") + roleWord(role) +
                            QStringLiteral(" palette"));
  button->setToolTip(QStringLiteral("More colors or None"));
  button->setFixedSize(28, 28);
  // Called once the colour and the border flags are set, so the preview is built from their final
  // values.
  button->refreshPreview();
  QObject::connect(button, &QAbstractButton::clicked, this,
                   [this, button] { colorPickerClicked(*button); });
  return button;
}

// Sets the check mark of each swatch from the displayed annotation, working out its role and index
// from the tag. If a row's current colour is not among its choices, none of its swatches is
// checked.
void EditorToolOptionsView::refreshCounterColors(QWidget& root) {
  auto update = [this](QWidget& view) {
    auto* button = dynamic_cast<QAbstractButton*>(&view);
    const int tag = viewTag(view);
    // Passes over everything that is not a button with a swatch tag, including the palette buttons
    // and the style buttons.
    if (!button || tag < swatchBase || tag >= swatchBase + 60) return true;
    const int role = (tag - swatchBase) / 20;
    const int index = (tag - swatchBase) % 20;
    const std::vector<CounterColorChoice> choices = counterColorChoices(role);
    if (index >= int(choices.size())) return true;
    // Exact equality: a colour picked in the popover matches no swatch.
    const bool on = choices[std::size_t(index)].color == roleColor(m_displayed, role);
    // Setting the check mark in code does not emit clicked, so this cannot loop back into
    // counterPresetChanged.
    button->setChecked(on);
    setAccessibilityValue(*button, on ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
    return true;
  };
  update(root);
  walkViews(root, update);
}

// Ignores a click once the tool has changed or the button has left the view, then decodes the tag
// and applies the colour of that choice.
void EditorToolOptionsView::counterPresetChanged(QAbstractButton& sender) {
  if (m_tool != Tool::counter || !sender.isEnabled() || !contains(&sender)) return;
  const int tag = viewTag(sender);
  if (tag < swatchBase || tag >= swatchBase + 60) return;
  const int role = (tag - swatchBase) / 20;
  const int index = (tag - swatchBase) % 20;
  const std::vector<CounterColorChoice> choices = counterColorChoices(role);
  if (index >= int(choices.size())) {
    // The click has already toggled the checkable button, so the marks are computed again from the
    // displayed annotation.
    refreshCounterColors(optionsRoot());
    return;
  }
  applyStyleChange(roleChange(role, choices[std::size_t(index)].color));
}

bool EditorToolOptionsView::drawCounterStylePreview(QPainter& painter, CounterTreatment treatment) {
  // Draws a real counter through the composition renderer instead of imitating one, so the preview
  // follows any change in how counters are rendered. The sample is a 1 of size 20 in a 32 by 32
  // square.
  return drawRenderedPreview(
      painter, QRectF(0, 0, 32, 32), QSizeF(32, 32), [treatment](GraphicsContext& context) {
        Annotation counter(Tool::counter, Point{16, 14}, Point{16, 14});
        counter.number = 1;
        counter.counterSize = 20;
        const TreatmentScheme colors = scheme(treatment);
        counter.counterBackground = colors.fill;
        counter.counterForeground = colors.number;
        counter.counterBorder = colors.border;
        // The same width that applyCounterTreatment sets, so preview and result agree.
        counter.counterBorderWidth = 1;
        counter.counterTreatment = treatment;
        CompositionRenderer::drawAnnotation(counter, AnnotationPieces::all, context, 0,
                                            CompositionRenderer::defaultShadowLighting);
      });
}

void EditorToolOptionsView::addCounterStyleRow() {
  auto* stack = new QWidget();
  auto* layout = new QHBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  for (const CounterTreatment treatment : allCases<CounterTreatment>()) {
    auto* button = new AnnotationSettingButton();
    setViewTag(*button, styleBase + int(treatment));
    button->setButtonType(ButtonType::toggle);
    button->setCheckable(true);
    button->setImagePosition(ImagePosition::imageOnly);
    // The treatment is captured by value and the counter is rendered at each draw, in a 32 by 32
    // space scaled to the image's rectangle.
    button->setImage(ControlImage::drawn(QSizeF(32, 32), [treatment](QPainter& painter,
                                                                     const QRectF& rect) {
      painter.save();
      painter.translate(rect.topLeft());
      painter.scale(rect.width() / 32, rect.height() / 32);
      drawCounterStylePreview(painter, treatment);
      painter.restore();
    }));
    // The mark is set when the row is built; after a treatment is applied, the reconfigure call
    // brings the options up to date.
    button->setState(treatment == m_displayed.counterTreatment);
    const QString name = text(title(treatment));
    button->setAccessibleName(QStringLiteral("Counter ") + name + QStringLiteral(" style"));
    button->setToolTip(name);
    button->setFixedSize(40, 40);
    button->updateAppearance();
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { counterTreatmentChanged(*button); });
    layout->addWidget(button);
  }
  layout->addStretch(1);
  addOptionRow(QStringLiteral("Style"), stack, nullptr, false, 40, 44);
}

void EditorToolOptionsView::counterTreatmentChanged(QAbstractButton& sender) {
  if (m_tool != Tool::counter || !sender.isEnabled() || !contains(&sender) || !m_isConfigured) {
    return;
  }
  const int raw = viewTag(sender) - styleBase;
  // Treatments are numbered from 0 without gaps for this check and the cast below; a tag outside
  // the range is ignored.
  if (raw < 0 || raw >= EnumerationRange<CounterTreatment>::count) return;
  applyCounterTreatment(CounterTreatment(raw));
}

// Choosing a treatment replaces whatever colours were set before. The outlined square, for
// instance, sets a clear fill, a blue number, a blue border and a border width of 1.
void EditorToolOptionsView::applyCounterTreatment(CounterTreatment treatment) {
  const TreatmentScheme colors = scheme(treatment);
  // One bracket: the editor records the five changes as one undo step.
  const bool wasChanging = m_isChanging;
  m_isChanging = true;
  if (onTracking) onTracking(true);
  applyStyleChange(ToolStyleChange::counterTreatment(treatment));
  applyStyleChange(ToolStyleChange::color(colors.fill));
  applyStyleChange(ToolStyleChange::foreground(colors.number));
  applyStyleChange(ToolStyleChange::counterBorder(colors.border));
  applyStyleChange(ToolStyleChange::counterBorderWidth(1));
  // Puts back the earlier value instead of false, so a change already under way when this was
  // called is still marked as such.
  m_isChanging = wasChanging;
  if (onTracking) onTracking(false);
  // The colour rows show the new scheme.
  reconfigure();
}

}  // namespace quillmark
