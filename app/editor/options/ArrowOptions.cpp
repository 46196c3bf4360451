// The arrow tool's inspector: Appearance (stroke, border, glow, shadow,
// size), the style and path choices with rendered previews, the arrowheads,
// and rotation, curvature and tail; and the refresh that keeps these
// controls in step with `displayed`.

#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/InspectorSegmentedControl.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/ArrowOptionIcons.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/OptionPreviews.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/ToolOptionPopup.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/ArrowAppearance.h"
#include "app/model/ArrowPath.h"
#include "app/model/ArrowStyle.h"
#include "app/model/PresetChangeLists.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/BannerSampleDrawing.h"
#include "platform/appearance/SystemColors.h"
#include "platform/graphics/GraphicsContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quillmark {

namespace {

// The length is passed explicitly because a string_view need not end in a null character.
QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// These tags tie the controls to their handlers: the slider, style and path numbers are repeated
// as literals in arrowInlineChanged and arrowVisualChoiceChanged, so both places must change
// together. The stroke slider and the stroke colour button share tag 0 and are told apart by
// widget type.
constexpr int strokeTag = 0;
constexpr int borderTag = 2;
constexpr int borderColorTag = 4;
constexpr int glowColorTag = 5;
constexpr int shadowColorTag = 7;
constexpr int glowTag = 4031;
constexpr int shadowTag = 4502;
constexpr int sizeTag = 4042;
constexpr int rotateTag = 4043;
constexpr int curvatureTag = 4020;
// A style or path button's tag is its base plus the enum's raw value, with room for four of each.
constexpr int styleBase = 4000;
constexpr int pathBase = 4010;

bool isDoubleEnded(ArrowHeadStyle head) {
  return head == ArrowHeadStyle::doubleEnded || head == ArrowHeadStyle::doubleOpen;
}

// Lays the widgets out in a row; a null entry stands for a stretch that takes up the free space.
// The row has no parent yet, so the caller must add it to a layout.
QWidget* horizontalStack(std::initializer_list<QWidget*> widgets, int spacing) {
  auto* stack = new QWidget();
  auto* layout = new QHBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* widget : widgets) {
    if (widget) {
      layout->addWidget(widget, 0, Qt::AlignVCenter);
    } else {
      layout->addStretch(1);
    }
  }
  return stack;
}

}  // namespace

// Turns the displayed arrow's properties into slider positions, the reverse of what the change
// handlers do. Building and refreshing both use it, so the two scales must be changed together.
double EditorToolOptionsView::arrowSliderValue(int tag) const {
  const Annotation& a = m_displayed;
  switch (tag) {
    case strokeTag:
      // A hidden stroke reads as 0 although the arrow still holds its width.
      return a.resolvedArrowStrokeVisible() ? a.arrowWidth : 0;
    case borderTag:
      return a.resolvedArrowBorderWidth();
    case glowTag:
      return a.arrowGlow ? a.resolvedArrowGlowAmount() * 100 : 0;
    case shadowTag: {
      const AnnotationShadow shadow = a.effectiveShadow();
      if (shadow.elevation == ShadowElevation::none) return 0;
      // An intensity of 3 fills the slider, so 1.5 reads as 50; stronger shadows stay at 100.
      return std::min(shadow.resolvedIntensity() / 3 * 100, 100.0);
    }
    case sizeTag: {
      const double length = a.length();
      // The negated comparison also catches NaN, which a plain test for length <= 0 would let
      // through.
      if (!(length > 0) || !std::isfinite(length)) return 0;
      // A recorded length that is not positive (an archive can hold one)
      // counts as none, as the arrow reset treats it.
      const std::optional<double>& recorded = a.arrowOriginalLength;
      const double original =
          recorded && std::isfinite(*recorded) && *recorded > 0 ? *recorded : length;
      // The inverse of the exponential scale in arrowInlineChanged: 240 against an original of 120
      // gives log2(2) × 50 = 50. Lengths below 1 count as 1, which keeps the logarithm finite and
      // the division away from zero.
      return 50 * std::log2(std::max(length, 1.0) / std::max(original, 1.0));
    }
    case rotateTag:
      return a.resolvedArrowRotation();
    case curvatureTag:
      // The bend carries its direction as a sign, and 0.6 is the slider's full range: −0.3 reads
      // as −50.
      return a.arrowBend() / 0.6 * 100;
    default:
      return 0;
  }
}

// Builds a slider with its tag, range and handler. The object is always a ToolOptionSlider even
// though the return type is its base, and the size row's downcast relies on that.
MagnitudeSlider* EditorToolOptionsView::makeArrowSlider(int tag, double value, double minimum,
                                                        double maximum) {
  auto* slider = new ToolOptionSlider();
  // The arrow's sliders are the platform's plain ones, not the editor's.
  slider->setCell(std::make_unique<SliderCell>());
  slider->setRange(minimum, maximum);
  // A stored value can lie outside the slider's range, such as an arrow grown to more than four
  // times its original length; the knob then rests at the end.
  slider->setValue(std::clamp(value, minimum, maximum));
  slider->setTag(tag);
  slider->setControlSize(ControlSize::small);
  slider->setFixedHeight(24);
  // The column's width decides; the slider takes what the row leaves.
  slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  slider->setMinimumWidth(40);
  slider->onTracking = plainTrackingHandler();
  // The captured pointer is the sender itself, so it is valid whenever this runs. Rotation and
  // curvature go to handlers of their own because they snap to 9-degree steps and to the centre,
  // not to whole numbers.
  QObject::connect(slider, &MagnitudeSlider::triggered, this, [this, slider, tag] {
    if (tag == rotateTag) {
      arrowRotationChanged(*slider);
    } else if (tag == curvatureTag) {
      arrowPathAmountChanged(*slider);
    } else {
      arrowInlineChanged(*slider);
    }
  });
  return slider;
}

ColorPaletteButton* EditorToolOptionsView::makeArrowColorButton(const QString& title, int tag,
                                                                const Ink& color) {
  auto* button = new ColorPaletteButton();
  button->setBorderPreview(tag == borderColorTag);
  button->ownerTool = Tool::arrow;
  setViewTag(*button, tag);
  button->setColor(color.color());
  button->setEnabled(true);
  // A fully transparent colour is shown as None.
  button->setShowsNone(color.a == 0);
  button->setButtonType(ButtonType::toggle);
  button->setAccessibleName(QStringLiteral("Arrow ") + title.toLower() + QStringLiteral(" color"));
  button->setFixedSize(24, 24);
  button->refreshPreview();
  QObject::connect(button, &QAbstractButton::clicked, this,
                   [this, button] { colorPickerClicked(*button); });
  return button;
}

// Puts a label, a slider and an optional colour button in one row, with an optional "Off" caption
// beneath for sliders whose left end switches the effect off.
void EditorToolOptionsView::addArrowSliderRow(const QString& title, MagnitudeSlider* slider,
                                              ColorPaletteButton* colorButton, bool offCaption) {
  ChromeLabel* label = makeOptionLabel(title, 11, QFont::Normal);
  label->setTextColor(SystemColors::label());
  label->setFixedWidth(58);
  // The two cases are separate because horizontalStack would turn a null button into a stretch,
  // which would compete with the slider for the width.
  QWidget* row = colorButton ? horizontalStack({label, slider, colorButton}, 6)
                             : horizontalStack({label, slider}, 6);
  // The stack adds its widgets without stretch, so the slider has to be given the spare width
  // here. The cast holds because horizontalStack always installs a QHBoxLayout.
  static_cast<QHBoxLayout*>(row->layout())->setStretchFactor(slider, 1);
  if (!offCaption) {
    appendToGroup(row);
    return;
  }
  // "Off" sits directly under the slider's left end: the row and its
  // caption share a stack without spacing.
  auto* lead = new QWidget();
  // 64 is the label's 58 plus the row's spacing of 6, which is where the slider begins; change
  // them together.
  lead->setFixedWidth(64);
  lead->setFixedHeight(1);
  ChromeLabel* off = makeOptionLabel(QStringLiteral("Off"), 9, QFont::Normal);
  QWidget* caption = horizontalStack({lead, off, nullptr}, 0);
  auto* pair = new QWidget();
  auto* pairLayout = new QVBoxLayout(pair);
  pairLayout->setContentsMargins(0, 0, 0, 0);
  pairLayout->setSpacing(0);
  pairLayout->addWidget(row);
  pairLayout->addWidget(caption);
  appendToGroup(pair);
}

// Builds the row of an effect whose slider switches it off at 0. The accessible name comes from a
// table keyed by slider tag, so a new effect needs an entry there or its slider goes unnamed.
void EditorToolOptionsView::addArrowEffectRow(const QString& title, int sliderTag, int colorTag,
                                              double value, double maximum, const Ink& color) {
  MagnitudeSlider* slider = makeArrowSlider(sliderTag, value, 0, maximum);
  slider->setEnabled(true);
  slider->setToolTip(QStringLiteral("Slide fully left to turn off ") + title.toLower());
  static const std::pair<int, const char*> names[] = {{borderTag, "Arrow border thickness"},
                                                      {glowTag, "Arrow glow intensity"},
                                                      {shadowTag, "Shadow intensity"}};
  for (const auto& [tag, name] : names) {
    if (tag == sliderTag) slider->setAccessibleName(QString::fromLatin1(name));
  }
  addArrowSliderRow(title, slider, makeArrowColorButton(title, colorTag, color), true);
}

void EditorToolOptionsView::addArrowHint(const QString& hint) {
  ChromeLabel* label = makeOptionLabel(hint, 10, QFont::Normal);
  label->setWordWrap(true);
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  appendToGroup(label);
}

// Builds the rows with their values taken from the displayed arrow. Stroke, border, glow and
// shadow run from 0, meaning off, while size is centred on 0, meaning the original length.
void EditorToolOptionsView::addArrowAppearanceSection() {
  beginSection();
  m_groupContainer->setSpacing(5);
  appendToGroup(makeOptionLabel(QStringLiteral("Appearance"), 12, QFont::DemiBold));

  MagnitudeSlider* stroke =
      makeArrowSlider(strokeTag, arrowSliderValue(strokeTag), 0, ArrowStyle::maximumWidth);
  stroke->setAccessibleName(QStringLiteral("Arrow thickness"));
  stroke->setToolTip(QStringLiteral("Slide fully left to turn off stroke"));
  addArrowSliderRow(QStringLiteral("Stroke"), stroke,
                    makeArrowColorButton(QStringLiteral("Stroke"), strokeTag, m_displayed.color),
                    true);

  addArrowEffectRow(QStringLiteral("Border"), borderTag, borderColorTag,
                    arrowSliderValue(borderTag), ArrowStyle::maximumBorderWidth,
                    m_displayed.arrowBorder);
  // Without a glow colour of its own, the arrow's colour is shown; syncArrowControls uses the same
  // fallback.
  addArrowEffectRow(QStringLiteral("Glow"), glowTag, glowColorTag, arrowSliderValue(glowTag), 100,
                    m_displayed.arrowGlowColor.value_or(m_displayed.color));
  addArrowEffectRow(QStringLiteral("Shadow"), shadowTag, shadowColorTag,
                    arrowSliderValue(shadowTag), 100, m_displayed.effectiveShadow().tint);

  // The ends stand for a quarter and four times the original length. The slider is enabled with a
  // selection only, matching arrowInlineChanged, which ignores a size change without one.
  MagnitudeSlider* size = makeArrowSlider(sizeTag, arrowSliderValue(sizeTag), -100, 100);
  const bool selected = m_displayedSelectionID.has_value();
  size->setEnabled(selected);
  // This downcast is valid because makeArrowSlider creates a ToolOptionSlider.
  static_cast<ToolOptionSlider*>(size)->setRelativeShapeSize(true);
  size->setAccessibleName(QStringLiteral("Arrow size relative to original"));
  size->setToolTip(selected ? QStringLiteral("Resize the arrow around its center")
                            : QStringLiteral("Select an arrow to resize it"));
  addArrowSliderRow(QStringLiteral("Size"), size, nullptr, false);
}

// Renders a sample arrow with the real annotation drawing code. The path argument takes effect for
// the basic preset alone; the other presets keep the path their appearance brings.
ControlImage EditorToolOptionsView::arrowChoicePreview(ArrowPreset preset,
                                                       ArrowPathStyle path) const {
  // The basic sample is laid out in a 640 × 360 space, which the scale of 0.1 below maps onto the
  // 64 × 36 picture.
  Annotation arrow(Tool::arrow, Point{80, 260}, Point{550, 80});
  arrow.apply(appearance(preset));
  if (preset != ArrowPreset::basic) {
    arrow.start = Point{200, 260};
    arrow.end = Point{410, 100};
  } else {
    arrow.arrowPathStyle = path;
  }
  // Set after the preset's appearance is applied, so the preview shows the current arrow colour
  // whatever the preset brings.
  arrow.color = m_displayed.color;
  // The sample is captured by value, so the picture holds its own copy. It does not follow later
  // colour changes; syncArrowControls makes new pictures for that.
  return ControlImage::drawn(QSizeF(64, 36), [arrow, preset](QPainter& painter,
                                                            const QRectF& rect) {
    drawRenderedPreview(painter, rect, QSizeF(64, 36), [&](GraphicsContext& context) {
      context.saveGState();
      if (preset == ArrowPreset::basic) {
        context.scaleBy(0.1, 0.1);
      } else {
        const CompositionRenderer::ArrowPaths paths = CompositionRenderer::arrowPath(arrow);
        // The frame covers the body and the head, then grows by the border width on every side so
        // that the border is not cut off.
        QRectF box = paths.body.boundingRect().united(paths.head.boundingRect());
        const double outset = arrow.arrowBorderWidth;
        box.adjust(-outset, -outset, outset, outset);
        // An empty frame would divide by zero below, so it is drawn unscaled.
        if (box.width() > 0 && box.height() > 0) {
          // Fits the arrow into 50 × 26, leaving margins of 7 and 5 in the picture. A frame of 210
          // × 160 gives min(0.1625, 0.238), so the height decides.
          const double s = std::min(26 / box.height(), 50 / box.width());
          // Moves the frame's centre to (32, 18), the middle of the picture. The centre is
          // multiplied by the scale because the move comes before the scaling.
          context.translateBy(32 - box.center().x() * s, 18 - box.center().y() * s);
          context.scaleBy(s, s);
        }
      }
      CompositionRenderer::drawAnnotation(arrow, AnnotationPieces::all, context,
                                          arrow.arrowBorderWidth,
                                          CompositionRenderer::defaultShadowLighting);
      context.restoreGState();
    });
  });
}

// Builds either the style or the path choices, four captioned preview buttons in a row. The
// buttons' on state is not set here; syncArrowControls sets it from the displayed arrow.
void EditorToolOptionsView::addArrowChoiceSection(ArrowChoiceKind kind) {
  beginSection();
  const bool style = kind == ArrowChoiceKind::style;
  if (style) {
    ChromeLabel* status = makeOptionLabel(QString(), 10, QFont::Normal);
    status->setAccessibleName(QStringLiteral("Arrow style status"));
    // The label is kept in a member because updateArrowPresetStatus, called at the end, needs it
    // after this method's local pointer is gone.
    m_arrowPresetStatus = status;
    appendToGroup(horizontalStack(
        {makeOptionLabel(QStringLiteral("Arrow Style"), 11, QFont::DemiBold), nullptr, status},
        0));
  } else {
    appendToGroup(makeOptionLabel(QStringLiteral("Arrow Path"), 11, QFont::DemiBold));
  }
  auto* choices = new QWidget();
  auto* choicesLayout = new QHBoxLayout(choices);
  choicesLayout->setContentsMargins(0, 0, 0, 0);
  choicesLayout->setSpacing(5);
  for (int raw = 0; raw < 4; ++raw) {
    const QString name = style ? text(title(ArrowPreset(raw))) : text(title(ArrowPathStyle(raw)));
    auto* button = new AnnotationSettingButton();
    // arrowVisualChoiceChanged recovers the choice by subtracting the base, so the raw value must
    // stay within 0 to 3.
    setViewTag(*button, (style ? styleBase : pathBase) + raw);
    button->setBezelStyle(2);
    button->setButtonType(ButtonType::toggle);
    button->setCheckable(true);
    button->setImagePosition(ImagePosition::imageOnly);
    // Each set varies one property: style buttons ignore the path argument, and path buttons use
    // the basic preset, the one that honours it.
    button->setImage(style ? arrowChoicePreview(ArrowPreset(raw), ArrowPathStyle::standard)
                           : arrowChoicePreview(ArrowPreset::basic, ArrowPathStyle(raw)));
    button->setFixedHeight(34);
    // Four equal cells share the column, whatever the preview's own size.
    button->setMinimumWidth(20);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    button->setAccessibleName(name + QStringLiteral(" arrow ") +
                              (style ? QStringLiteral("style") : QStringLiteral("path")));
    button->setToolTip(QStringLiteral("Use ") + name.toLower() + QStringLiteral(" arrows"));
    button->updateAppearance();
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { arrowVisualChoiceChanged(*button); });
    auto* caption = new ChromeLabel(name);
    caption->setFont(systemFont(10));
    caption->setTextColor(SystemColors::secondaryLabel());
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption->setWordWrap(true);
    caption->setMinimumWidth(20);
    caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* cell = new QWidget();
    auto* cellLayout = new QVBoxLayout(cell);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    cellLayout->setSpacing(2);
    cellLayout->addWidget(button);
    cellLayout->addWidget(caption);
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    choicesLayout->addWidget(cell, 1, Qt::AlignTop);
  }
  appendToGroup(choices);
  updateArrowPresetStatus();
}

// Splits one head style over two controls: the segments choose one or two ends and the pop-up
// chooses the shape. Each handler reads the other half from the displayed arrow, so neither choice
// undoes the other.
void EditorToolOptionsView::addArrowHeadSection() {
  beginSection();
  appendToGroup(makeOptionLabel(QStringLiteral("Arrowhead"), 11, QFont::DemiBold));
  const ArrowHeadStyle head = m_displayed.arrowHead;

  auto* ends = new InspectorSegmentedControl();
  ends->setCell(std::make_unique<InspectorChoiceCell>());
  ends->setSegmentCount(2);
  ends->setLabel(0, QStringLiteral("Single"));
  ends->setImage(0, ArrowOptionIcons::headIconImage(ArrowHeadStyle::filled));
  ends->setLabel(1, QStringLiteral("Double"));
  ends->setImage(1, ArrowOptionIcons::headIconImage(ArrowHeadStyle::doubleEnded));
  // An arrow without a head has neither one end nor two, so no segment is selected.
  ends->setSelectedSegment(head == ArrowHeadStyle::none ? -1 : isDoubleEnded(head) ? 1 : 0);
  ends->setAccessibleName(QStringLiteral("Arrowhead ends"));
  ends->setEnabled(true);
  ends->setFixedHeight(28);
  ends->setMinimumWidth(40);
  ends->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QObject::connect(ends, &HandCursorSegmentedControl::activated, this,
                   [this](int segment) { arrowEndsChanged(segment); });
  appendToGroup(ends);

  auto* popup = new ToolOptionPopup();
  // The double-ended styles are left out because the segments above cover them; headChanged adds
  // the doubling back.
  for (const ArrowHeadStyle item :
       {ArrowHeadStyle::filled, ArrowHeadStyle::open, ArrowHeadStyle::none}) {
    popup->addOptionItem(text(title(item)), int(item), ArrowOptionIcons::headIconImage(item));
  }
  setViewTag(*popup, 20);
  popup->setFont(systemFont(13, QFont::Medium));
  popup->setFixedHeight(24);
  popup->setMinimumWidth(40);
  popup->setEnabled(true);
  // A double-ended style has no item of its own, so it is shown by its shape as open or filled.
  popup->selectItemWithTag(head == ArrowHeadStyle::none ? int(ArrowHeadStyle::none)
                           : isOpen(head)               ? int(ArrowHeadStyle::open)
                                                        : int(ArrowHeadStyle::filled));
  popup->setAccessibleName(QStringLiteral("Arrow head"));
  popup->setToolTip(text(title(head)));
  // The signal reports the user's choices and not the selection made in code above, so building
  // the pop-up applies no change. The row index is turned into the item's tag, which holds the
  // head style's raw value.
  QObject::connect(popup, &QComboBox::activated, this,
                   [this, popup](int index) { headChanged(popup->itemTag(index)); });
  addOptionRow(QStringLiteral("Head style"), popup, nullptr, false, 24, 44);
}

// Builds the rotation and curvature rows and then the tail row. The two sliders have separate
// conditions: rotation needs a selected arrow, curvature a bent path.
void EditorToolOptionsView::addArrowPathSection() {
  beginSection();
  appendToGroup(makeOptionLabel(QStringLiteral("Path & Curvature"), 11, QFont::DemiBold));
  const bool selected = m_displayedSelectionID.has_value();

  MagnitudeSlider* rotate = makeArrowSlider(rotateTag, arrowSliderValue(rotateTag), -90, 90);
  rotate->setEnabled(selected);
  // The three marks fall on −90, 0 and 90.
  rotate->setNumberOfTickMarks(3);
  rotate->setAccessibleName(QStringLiteral("Arrow rotation"));
  rotate->setAccessibleDescription(
      QStringLiteral("Zero restores the original direction; rotate up to 90 degrees in either "
                     "direction"));
  rotate->setToolTip(selected ? QStringLiteral("Rotate around the arrow’s center; middle restores "
                                               "its original direction")
                              : QStringLiteral("Select an arrow to rotate it"));
  auto* scale = new QWidget();
  auto* scaleLayout = new QHBoxLayout(scale);
  scaleLayout->setContentsMargins(0, 0, 0, 0);
  scaleLayout->setSpacing(0);
  ChromeLabel* left = makeOptionLabel(QStringLiteral("−90°"), 9, QFont::Normal);
  ChromeLabel* middle = makeOptionLabel(QStringLiteral("0°"), 9, QFont::Normal);
  ChromeLabel* right = makeOptionLabel(QStringLiteral("+90°"), 9, QFont::Normal);
  // Equal side columns keep "0°" centred whatever the width.
  left->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  right->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  left->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  scaleLayout->addWidget(left, 1);
  scaleLayout->addWidget(middle, 0, Qt::AlignHCenter);
  scaleLayout->addWidget(right, 1);

  // Depends on the path style alone, so a bent path that is currently straight can still be
  // adjusted. Choosing another path rebuilds the controls, which brings this state up to date.
  const bool bent = isBent(m_displayed.arrowPathStyle);
  MagnitudeSlider* curvature =
      makeArrowSlider(curvatureTag, arrowSliderValue(curvatureTag), -100, 100);
  curvature->setEnabled(bent);
  curvature->setNumberOfTickMarks(3);
  curvature->setAccessibleName(QStringLiteral("Arrow curvature"));
  curvature->setAccessibleDescription(
      QStringLiteral("Opposite bends at either end; center makes the arrow straight"));
  curvature->setToolTip(bent ? QStringLiteral("Bend either way; center is straight")
                             : QStringLiteral("Choose Curved or Angled to adjust the path"));
  auto* icons = new QWidget();
  auto* iconsLayout = new QHBoxLayout(icons);
  iconsLayout->setContentsMargins(0, 0, 0, 0);
  iconsLayout->setSpacing(0);
  // Runs from −1 to 1 so that the icons stand in the slider's order: negative bend on the left,
  // straight in the middle, positive on the right.
  for (int d = -1; d <= 1; ++d) {
    auto* icon = new ImageView();
    icon->setImage(ArrowOptionIcons::curvatureIcon(d));
    icon->setFixedSize(34, 17);
    icon->setAccessibleName(QString());
    iconsLayout->addWidget(icon, 1, Qt::AlignHCenter);
  }

  // Both rows share one layout, with the scale or the icons stacked inside the slider's column so
  // that they span the same width as the slider.
  for (const auto& [title, slider, below] :
       {std::tuple<QString, MagnitudeSlider*, QWidget*>{QStringLiteral("Rotate"), rotate, scale},
        std::tuple<QString, MagnitudeSlider*, QWidget*>{QStringLiteral("Curvature"), curvature,
                                                        icons}}) {
    ChromeLabel* label = makeOptionLabel(title, 11, QFont::Normal);
    label->setTextColor(SystemColors::label());
    label->setFixedWidth(58);
    auto* column = new QWidget();
    column->setMinimumWidth(40);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(slider);
    columnLayout->addWidget(below);
    QWidget* row = horizontalStack({label, column}, 6);
    // Gives the column the width the fixed label leaves over.
    static_cast<QHBoxLayout*>(row->layout())->setStretchFactor(column, 1);
    appendToGroup(row);
  }
  if (!bent) addArrowHint(QStringLiteral("Choose Curved or Angled to adjust the bend."));
  addArrowTailRow();
}

// Builds the Fade and Solid buttons, which act as a pair showing the single fadeTail flag. A click
// goes to fadeTailChanged, which rebuilds the controls even when nothing changed, so a button
// cannot stay off after a click on the choice already in force.
void EditorToolOptionsView::addArrowTailRow() {
  const ArrowHeadStyle head = m_displayed.arrowHead;
  const bool doubled = isDoubleEnded(head);
  auto make = [this](const QString& title, int tag, ArrowOptionIcon icon) {
    auto* button = new AnnotationSettingButton();
    button->setText(title);
    setViewTag(*button, tag);
    button->setBezelStyle(2);
    button->setButtonType(ButtonType::toggle);
    button->setCheckable(true);
    button->setImage(ArrowOptionIcons::image(icon));
    button->setImagePosition(ImagePosition::imageLeft);
    button->setControlFont(systemFont(12, QFont::Medium));
    button->setFixedSize(94, 32);
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { fadeTailChanged(*button); });
    return button;
  };
  // The tags are the flag's value, 1 for fade and 0 for solid, and fadeTailChanged reads them that
  // way.
  AnnotationSettingButton* fade = make(QStringLiteral("Fade"), 1, ArrowOptionIcon::fade);
  AnnotationSettingButton* solid = make(QStringLiteral("Solid"), 0, ArrowOptionIcon::solid);
  fade->setAccessibleName(QStringLiteral("Fade arrow tail"));
  solid->setAccessibleName(QStringLiteral("Solid arrow tail"));
  // With two heads the pair is locked on Solid. This sets the buttons alone; the arrow's own
  // fadeTail value is not touched here.
  if (doubled) {
    fade->setState(false);
    solid->setState(true);
    fade->setEnabled(false);
    solid->setEnabled(false);
    const QString why = QStringLiteral("Double-ended arrows have no tail to fade");
    fade->setToolTip(why);
    solid->setToolTip(why);
  } else {
    // The states are opposites of one flag, so exactly one button is on.
    fade->setState(m_displayed.fadeTail);
    solid->setState(!m_displayed.fadeTail);
    fade->setEnabled(true);
    solid->setEnabled(true);
    fade->setToolTip(head == ArrowHeadStyle::none
                         ? QStringLiteral("Gradually taper and fade the beginning of the line")
                         : QStringLiteral(
                               "Gradually taper and fade the tail, keeping the arrowhead solid"));
    solid->setToolTip(QStringLiteral("Keep the tail at full width and opacity"));
  }
  fade->updateAppearance();
  solid->updateAppearance();
  addOptionRow(QStringLiteral("Tail"), horizontalStack({fade, solid, nullptr}, 8), nullptr, false,
               32, 44);
  if (doubled) addArrowHint(QStringLiteral("Double-ended arrows have no tail to fade."));
}

// Brings existing controls in step with the displayed arrow without rebuilding them. Widget type
// is tested before the tag because tags repeat across types: 0 is the stroke slider, the stroke
// colour button and the Solid button.
void EditorToolOptionsView::syncArrowControls(QWidget& root) {
  auto update = [this](QWidget& view) {
    const int tag = viewTag(view);
    if (auto* palette = dynamic_cast<ColorPaletteButton*>(&view)) {
      if (tag == borderColorTag) {
        palette->setColor(m_displayed.arrowBorder.color());
        // A transparent border is shown as None, by the same rule makeArrowColorButton uses.
        palette->setShowsNone(m_displayed.arrowBorder.a == 0);
        palette->refreshPreview();
      } else if (tag == glowColorTag) {
        // A glow without its own colour follows the arrow's colour, so this button can change when
        // the arrow is recoloured.
        palette->setColor(m_displayed.arrowGlowColor.value_or(m_displayed.color).color());
        palette->refreshPreview();
      } else if (tag == shadowColorTag) {
        palette->setColor(m_displayed.effectiveShadow().tint.color());
        palette->refreshPreview();
      }
      return true;
    }
    if (auto* button = dynamic_cast<AnnotationSettingButton*>(&view)) {
      bool on = false;
      if (tag >= styleBase && tag < styleBase + 4) {
        const auto preset = ArrowPreset(tag - styleBase);
        // The preview is drawn again because each picture holds a copy of the arrow colour it was
        // made with.
        button->setImage(arrowChoicePreview(preset, ArrowPathStyle::standard));
        on = matches(preset, m_displayed);
      } else if (tag >= pathBase && tag < pathBase + 4) {
        const auto path = ArrowPathStyle(tag - pathBase);
        button->setImage(arrowChoicePreview(ArrowPreset::basic, path));
        on = path == m_displayed.arrowPathStyle;
      } else {
        // The tail buttons, tagged 0 and 1, end up here and keep the state addArrowTailRow gave
        // them.
        return true;
      }
      button->setState(on);
      // The accessibility value is updated together with the state, so that assistive tools report
      // the same selection as the button shows.
      setAccessibilityValue(*button, on ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
      return true;
    }
    if (auto* slider = dynamic_cast<MagnitudeSlider*>(&view)) {
      if (tag == borderTag) {
        syncArrowBorderSlider(*slider);
      } else if (tag == strokeTag || tag == curvatureTag || tag == glowTag || tag == rotateTag ||
                 tag == shadowTag) {
        // Uses the conversion the sliders were built with, so a refresh leaves the knob where a
        // rebuild would place it.
        slider->setValue(arrowSliderValue(tag));
      }
    }
    return true;
  };
  // The root is updated as well as walked, so the method also works when it is handed a single
  // control.
  update(root);
  walkViews(root, update);
}

}  // namespace quillmark
