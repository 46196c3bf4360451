/*
 * Builds the sidebar's cards for presentation, backdrops, geometry and shadow or borders, and
 * keeps them in step with the state it is given. User actions go out through optional callbacks;
 * the composition itself is not changed here. New state comes back through refresh, which updates
 * values, enabled states and number chips in the existing widgets. The last card depends on the
 * presentation mode and the galleries on their expanded flags, both fixed at construction, so a
 * change in either needs a new sidebar.
 */
#include "app/editor/panels/CompositionSidebar.h"

#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/DisclosureAccessibility.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorResetButton.h"
#include "app/chrome/EditorSurface.h"
#include "app/chrome/InspectorCard.h"
#include "app/chrome/InspectorSegmentedControl.h"
#include "app/chrome/ScreenshotPresentationButton.h"
#include "app/chrome/ScrollIndicators.h"
#include "app/editor/panels/CompositionGalleries.h"
#include "app/editor/panels/CompositionSwatches.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/AppearanceManager.h"

#include <QFrame>
#include <QHelpEvent>
#include <QToolTip>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

// Passes the length along, since a string_view need not end in a null character.
QString qtext(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Whole numbers for the chips, halves away from zero.
QString whole(double value) {
  // NaN and infinities become 0 first, because converting them to an integer is undefined.
  return QString::number(static_cast<long long>(std::round(std::isfinite(value) ? value : 0)));
}

void setEnabledIfChanged(QWidget* widget, bool enabled) {
  if (widget && widget->isEnabled() != enabled) widget->setEnabled(enabled);
}

// The value chip behind a slider row's number.
class ValueChip : public QFrame {
 public:
  // The size is fixed, so the chip keeps its width as the number gains a digit, as from 9 px to 10
  // px.
  ValueChip() { setFixedSize(44, 22); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceManager::shared().effectiveAppearance(this) == Appearance::dark;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(dark ? 0x16263F : 0xF5F8FE));
    painter.drawRoundedRect(rect(), 5, 5);
  }
};

// A section header's symbol, tinted as the header's text each time it paints,
// so it follows a switch of appearance.
class SectionSymbol : public RedrawsOnAppearanceChange<QWidget> {
 public:
  explicit SectionSymbol(const QString& name) : m_symbol(ControlImage::symbol(name, 14)) {
    setFixedSize(16, 16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    DrawingAppearanceScope scope(this);
    QPainter painter(this);
    m_symbol.drawTinted(painter, QRectF(0, 0, 16, 16), EditorPalette::primaryText().resolved());
  }

 private:
  ControlImage m_symbol;
};

}  // namespace

// Builds the widget tree from top to bottom: the scroll area, then the separator and reset button
// outside it, so that they stay in view while the cards scroll, and last the cards themselves.
// Sliders get first values here; the closing refresh fills the chips and sets the enabled states.
// m_mode is recorded because it decides what the last card holds, and refresh compares later
// states with it.
CompositionSidebar::CompositionSidebar(const CompositionSidebarState& state,
                                       bool backgroundsExpanded, bool bordersExpanded,
                                       QWidget* parent)
    : QWidget(parent), m_mode(state.composition.presentationMode) {
  const Composition& composition = state.composition;
  auto* rootLayout = new QVBoxLayout(this);
  rootLayout->setContentsMargins(0, 0, 0, 12);
  rootLayout->setSpacing(0);

  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Overlay scrollers, as the inspector's: drawn in the editor's look and
  // taking no room.
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The document takes the viewport's width, so the cards fit the column and only their height
  // scrolls.
  m_scroll->setWidgetResizable(true);
  m_scroll->viewport()->setAutoFillBackground(false);
  auto* document = new EditorSurface();
  document->setFlippedCoordinates(true);
  m_scroll->setWidget(document);
  rootLayout->addWidget(m_scroll, 1);
  m_scrollIndicators = new ScrollIndicators(*m_scroll, this);
  // eventFilter uses the resize and move events to keep the overlay scrollers over the scroll
  // area.
  m_scroll->installEventFilter(this);
  rootLayout->addSpacing(8);
  auto* separatorRow = new QHBoxLayout();
  separatorRow->setContentsMargins(12, 0, 12, 0);
  auto* separator = new InspectorSeparator();
  separator->setFixedHeight(1);
  separatorRow->addWidget(separator);
  rootLayout->addLayout(separatorRow);
  rootLayout->addSpacing(8);
  auto* resetRow = new QHBoxLayout();
  resetRow->setContentsMargins(12, 0, 12, 0);
  backgroundResetButton = new EditorResetButton();
  backgroundResetButton->setText(QStringLiteral("Reset Settings"));
  backgroundResetButton->setAttributedTitle(EditorPalette::accent().resolved(),
                                            systemFont(13, QFont::Medium));
  backgroundResetButton->setAccessibleName(QStringLiteral("Reset background and border settings"));
  backgroundResetButton->setToolTip(
      QStringLiteral("Restore default presentation, background, shadow, borders, padding, "
                     "rounding and crop"));
  backgroundResetButton->setFixedHeight(48);
  backgroundResetButton->setEnabled(!state.exporting);
  // The handler is looked up at click time, here and in the connections below, so the owner can
  // set it after construction and detach can silence it.
  connect(backgroundResetButton, &QAbstractButton::clicked, this, [this] {
    if (onReset) onReset();
  });
  resetRow->addWidget(backgroundResetButton);
  rootLayout->addLayout(resetRow);

  auto* main = new QVBoxLayout(document);
  main->setContentsMargins(12, 12, 12, 10);
  main->setSpacing(12);
  main->setAlignment(Qt::AlignTop);
  // Recorded with its spacing, so that applyLayoutMetrics can set it again.
  sidebarStacks.push_back({main, 12});

  // Card A: the presentation.
  auto* cardA = new InspectorCard(InspectorCard::Presentation::section, 12, 10);
  auto* header = makeSectionHeader(QStringLiteral("Background"), QStringLiteral("photo"));
  header->setFixedHeight(28);
  cardA->groups()->addWidget(header);
  auto* presentation = new QWidget();
  presentation->setAccessibleName(QStringLiteral("Screenshot presentation"));
  auto* presentationRow = new QHBoxLayout(presentation);
  presentationRow->setContentsMargins(0, 0, 0, 0);
  presentationRow->setSpacing(8);
  // The index serves as view tag, as the value given to onPresentation and as the position in
  // presentationButtons. refreshPresentationButtons pairs that position with allCases, so the
  // buttons must be made in the order of the enumeration.
  int index = 0;
  for (ScreenshotPresentationMode mode : allCases<ScreenshotPresentationMode>()) {
    auto* button = new ScreenshotPresentationButton(mode);
    setViewTag(*button, index);
    button->setAccessibleName(qtext(title(mode)));
    button->setFixedHeight(56);
    // With the width hint ignored and equal stretch, the buttons share the row evenly whatever
    // their titles need.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    button->setToolTip(mode == ScreenshotPresentationMode::floating
                           ? QStringLiteral("Float the screenshot above its background with a "
                                            "soft shadow")
                           : QStringLiteral("Add a decorative border and adjust the background "
                                            "layout"));
    // index is captured by value, because the local changes with each turn and is gone by the time
    // of a click.
    connect(button, &QAbstractButton::clicked, this, [this, index] {
      if (onPresentation) onPresentation(index);
    });
    presentationRow->addWidget(button, 1);
    presentationButtons.push_back(button);
    ++index;
  }
  cardA->groups()->addWidget(presentation);
  cardA->addToStack(main, 12);

  // Card B: the backdrops.
  auto* cardB = new InspectorCard(InspectorCard::Presentation::section, 8, 10);
  auto* gallery = new QVBoxLayout();
  gallery->setSpacing(6);
  buildBackdropGallery(gallery, state, backgroundsExpanded);
  cardB->groups()->addLayout(gallery);
  cardB->addToStack(main, 12);

  // Card C: the geometry.
  auto* cardC = new InspectorCard(InspectorCard::Presentation::section, 12, 10);
  paddingSlider = new ToolOptionSlider();
  paddingSlider->setRange(0, Composition::maximumPadding);
  paddingSlider->setValue(composition.padding);
  paddingSlider->setAccessibleName(QStringLiteral("Background padding"));
  connect(paddingSlider, &MagnitudeSlider::triggered, this, [this] {
    if (onPadding) onPadding(paddingSlider->value());
  });
  cardC->groups()->addWidget(makeSliderRow(QStringLiteral("Padding"), paddingSlider, nullptr));

  // Makes the outer slider first and then the inner one. The flag is handed to the callbacks too,
  // so one handler serves both sliders.
  for (const bool inner : {false, true}) {
    auto* slider = new SteppedGeometrySlider();
    slider->setRange(0, inner ? Composition::maximumInnerCornerRadius
                              : Composition::maximumCornerRadius);
    // Only a first value: the refresh at the end of the constructor sets the real radius, unless
    // state.roundingTracking is set, when it leaves both sliders alone.
    slider->setValue(0);
    // Counting both ends, 21 marks divide the range into 20 equal steps, so a maximum of 100 would
    // give stops at 0, 5, 10 and so on.
    slider->setNumberOfTickMarks(21);
    slider->setAllowsTickMarkValuesOnly(true);
    const QString name =
        inner ? QStringLiteral("Inner Border Rounding") : QStringLiteral("Outer Border Rounding");
    slider->setAccessibleName(name);
    slider->setToolTip(inner ? QStringLiteral("Round the screenshot and its decorative frame")
                             : QStringLiteral("Round the outer background corners; zero gives "
                                              "square corners"));
    connect(slider, &MagnitudeSlider::triggered, this, [this, slider, inner] {
      if (onRounding) onRounding(slider->value(), inner);
    });
    // Passes on the start (true) and the end (false) of a drag. While state.roundingTracking is
    // set, refreshRoundingControls does not write to the sliders.
    slider->onTracking = [this, inner](bool began) {
      if (onRoundingTracking) onRoundingTracking(began, inner);
    };
    (inner ? innerRoundingSlider : outerRoundingSlider) = slider;
    // The name is also the chip's key in geometryValues, so refreshRoundingControls has to call
    // setChip with exactly the same text.
    cardC->groups()->addWidget(makeSliderRow(name, slider, nullptr));
  }

  cropSlider = new ToolOptionSlider();
  // The crop is a fraction from 0 to 1, which refreshCropControl turns into a percentage for the
  // chip.
  cropSlider->setRange(0, 1);
  cropSlider->setValue(composition.effectiveCrop());
  cropSlider->setAccessibleName(QStringLiteral("Crop"));
  cropSlider->setAccessibleDescription(
      QStringLiteral("Crop the image without moving annotations. Drag inside the image in "
                     "Background mode to pan within the crop, or scroll at reset preview zoom. "
                     "Slide left to restore the full image."));
  cropSlider->setToolTip(QStringLiteral("Crop the image; drag inside it to pan, or scroll at "
                                        "reset preview zoom. Slide left to restore the full "
                                        "image"));
  connect(cropSlider, &MagnitudeSlider::triggered, this, [this] {
    if (onCrop) onCrop(cropSlider->value());
  });
  cropSlider->onTracking = [this](bool began) {
    if (onCropTracking) onCropTracking(began);
  };
  cardC->groups()->addWidget(makeSliderRow(QStringLiteral("Crop"), cropSlider, nullptr));
  // Visible only while there is a crop; refreshCropControl hides it at 0.
  cropHelp = makeLabel(QStringLiteral("Drag the image to adjust its crop."), false, 10);
  cardC->groups()->addWidget(cropHelp);

  widescreenSlider = new WidescreenSlider();
  widescreenSlider->setRange(0, double(Composition::maximumWidescreenLevel));
  widescreenSlider->setValue(composition.effectiveWidescreenLevel());
  // One mark for each whole level including 0, hence the extra one: a maximum level of 5 would
  // need 6 marks.
  widescreenSlider->setNumberOfTickMarks(int(Composition::maximumWidescreenLevel) + 1);
  widescreenSlider->setAllowsTickMarkValuesOnly(true);
  widescreenSlider->setAccessibleName(QStringLiteral("Widescreen"));
  widescreenSlider->setToolTip(QStringLiteral("Widen the background in 10% steps; use the "
                                              "alignment buttons to position the image"));
  widescreenSlider->setAccessibleDescription(
      QStringLiteral("Each step adds 20% of the image's shorter edge to the canvas width. Choose "
                     "left, center or right for the image position. Zero uses uniform padding."));
  connect(widescreenSlider, &MagnitudeSlider::triggered, this, [this] {
    if (onWidescreen) onWidescreen(widescreenSlider->value());
  });
  widescreenSlider->onTracking = [this](bool began) {
    if (onWidescreenTracking) onWidescreenTracking(began);
  };
  widescreenAlignmentControl = new InspectorSegmentedControl();
  widescreenAlignmentControl->setCell(std::make_unique<WidescreenPositionCell>());
  widescreenAlignmentControl->setSegmentCount(3);
  widescreenAlignmentControl->setAccessibleName(
      QStringLiteral("Screenshot position on widescreen canvas"));
  widescreenAlignmentControl->setAccessibleDescription(
      QStringLiteral("Choose where the screenshot appears inside the widescreen canvas."));
  widescreenAlignmentControl->setFixedSize(98, 28);
  // An alignment's raw value is its segment index. refreshWidescreenControls, alignmentToolTip and
  // the handler's argument all rely on this, so the raw values must stay within the three segments
  // set above.
  for (WidescreenAlignment alignment : allCases<WidescreenAlignment>()) {
    const int segment = rawValue(alignment);
    // Drawn as not selected and enabled for now; refreshWidescreenControls replaces the images
    // with those for the real state.
    widescreenAlignmentControl->setImage(segment,
                                         WidescreenPositionIcon::image(alignment, false, true));
    widescreenAlignmentControl->setWidth(segment, 30);
  }
  // For the tooltips, which eventFilter chooses by the segment under the pointer.
  widescreenAlignmentControl->installEventFilter(this);
  connect(widescreenAlignmentControl, &HandCursorSegmentedControl::activated, this,
          [this](int segment) {
            if (onWidescreenAlignment) onWidescreenAlignment(segment);
          });
  // A row with an accessory gets no number chip, so geometryValues has no entry for Widescreen.
  cardC->groups()->addWidget(
      makeSliderRow(QStringLiteral("Widescreen"), widescreenSlider, widescreenAlignmentControl));
  cardC->addToStack(main, 12);

  // Card D: the shadow when floating, otherwise the frame gallery and the border width. Only one
  // set of controls is built, which is why the refresh methods test these pointers before they use
  // them.
  auto* cardD = new InspectorCard(InspectorCard::Presentation::section, 12, 10);
  if (composition.presentationMode == ScreenshotPresentationMode::floating) {
    floatingShadowSlider = new SteppedGeometrySlider();
    floatingShadowSlider->setRange(0, Composition::maximumFloatingShadow);
    floatingShadowSlider->setValue(composition.effectiveFloatingShadow());
    floatingShadowSlider->setNumberOfTickMarks(21);
    floatingShadowSlider->setAllowsTickMarkValuesOnly(true);
    floatingShadowSlider->setAccessibleName(QStringLiteral("Floating Shadow"));
    floatingShadowSlider->setToolTip(
        QStringLiteral("Adjust the floating screenshot shadow; zero removes it"));
    connect(floatingShadowSlider, &MagnitudeSlider::triggered, this, [this] {
      if (onFloatingShadow) onFloatingShadow(floatingShadowSlider->value());
    });
    floatingShadowSlider->onTracking = [this](bool began) {
      if (onFloatingShadowTracking) onFloatingShadowTracking(began);
    };
    cardD->groups()->addWidget(
        makeSliderRow(QStringLiteral("Floating Shadow"), floatingShadowSlider, nullptr));
  } else {
    cardD->groups()->addWidget(makeSectionHeader(QStringLiteral("Borders"), QStringLiteral("seal")));
    buildFrameGallery(cardD->groups(), state, bordersExpanded);
    borderWidthSlider = new BorderWidthSlider();
    // 72 is the widest limit. refreshBorderWidthControl sets the maximum again from the size of
    // the image, which can bring it lower.
    borderWidthSlider->setRange(Composition::minimumBorderWidth, 72);
    borderWidthSlider->setValue(state.snapshot.borderWidth());
    borderWidthSlider->setAccessibleName(QStringLiteral("Border Width"));
    borderWidthSlider->setAccessibleDescription(
        QStringLiteral("Adjust screenshot border thickness. Changing the background restores "
                       "its recommended width; you can adjust it afterward."));
    connect(borderWidthSlider, &MagnitudeSlider::triggered, this, [this] {
      if (onBorderWidth) onBorderWidth(borderWidthSlider->value());
    });
    // The owner learns when a drag begins and ends; refreshBorderWidthControl keeps off the slider
    // and its range while state.borderWidthTracking is set.
    borderWidthSlider->onTracking = [this](bool began) {
      if (onBorderWidthTracking) onBorderWidthTracking(began);
    };
    cardD->groups()->addWidget(
        makeSliderRow(QStringLiteral("Border Width"), borderWidthSlider, nullptr));
  }
  cardD->addToStack(main, 12);
  // Takes up the spare height, so short content does not stretch the cards.
  main->addStretch(1);

  // Has to come last, as it writes to the widgets made above. The mode is the one just stored in
  // m_mode, so the result cannot be false here and is not looked at.
  refresh(state);
}

CompositionSidebar::~CompositionSidebar() {
  // A slider destroyed in the middle of a drag closes its bracket: by then
  // nobody is told.
  detach();
}

// Clears the handlers that the connections and tracking hooks call. The controls keep working
// afterwards but report to nobody, and a second call changes nothing. A callback added to the
// class needs a line here as well, or it could still be called while the sidebar is being
// destroyed.
void CompositionSidebar::detach() {
  onPresentation = nullptr;
  onBackground = nullptr;
  onImageBorder = nullptr;
  onImageBorderNone = nullptr;
  onBackgroundGalleryToggled = nullptr;
  onBorderGalleryToggled = nullptr;
  onPadding = nullptr;
  onRounding = nullptr;
  onCrop = nullptr;
  onWidescreen = nullptr;
  onWidescreenAlignment = nullptr;
  onBorderWidth = nullptr;
  onFloatingShadow = nullptr;
  onReset = nullptr;
  onRoundingTracking = nullptr;
  onCropTracking = nullptr;
  onWidescreenTracking = nullptr;
  onBorderWidthTracking = nullptr;
  onFloatingShadowTracking = nullptr;
}

// Makes a wrapping label in the primary text colour and records its size and weight, so that
// applyLayoutMetrics can set the font again. The label has no parent until the caller adds it to a
// layout. Callers may change wrapping, height or alignment afterwards, as the gallery captions do.
ChromeLabel* CompositionSidebar::makeLabel(const QString& text, bool semibold, double size) {
  auto* label = new ChromeLabel(text);
  label->setWordWrap(true);
  const QFont::Weight weight = semibold ? QFont::DemiBold : QFont::Normal;
  label->setFont(systemFont(size, weight));
  label->setTextColor(EditorPalette::primaryText());
  sidebarLabels.push_back({label, size, weight});
  return label;
}

// Fixes the view at 32 and records that height for applyLayoutMetrics. That method takes the
// larger of two heights, and both are 32 here, so the result is the same.
void CompositionSidebar::registerSwatchHeight(QWidget* view) {
  view->setFixedHeight(32);
  sidebarHeights.push_back({view, 32, 32});
}

// Sets the recorded fonts, heights and spacings again. It works only from the values noted when
// the widgets were built, so repeated calls do not add up. Entries whose widget pointer is null
// are skipped.
void CompositionSidebar::applyLayoutMetrics() {
  for (const SidebarLabel& entry : sidebarLabels) {
    if (entry.label) entry.label->setFont(systemFont(entry.pointSize, entry.weight));
  }
  for (const SidebarHeight& entry : sidebarHeights) {
    if (entry.view)
      entry.view->setFixedHeight(int(std::round(std::max(entry.height, entry.otherHeight))));
  }
  for (const SidebarStack& entry : sidebarStacks) {
    if (entry.stack) entry.stack->setSpacing(entry.spacing);
  }
}

// The symbol keeps its size and the title takes the rest of the width. The title comes from
// makeLabel, so its font is among those that applyLayoutMetrics sets again.
QWidget* CompositionSidebar::makeSectionHeader(const QString& title, const QString& symbol) {
  auto* row = new QWidget();
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  auto* icon = new SectionSymbol(symbol);
  layout->addWidget(icon, 0, Qt::AlignVCenter);
  layout->addWidget(makeLabel(title, true, 13), 1, Qt::AlignVCenter);
  return row;
}

// Lays out a titled slider in one of two forms. With an accessory, that widget stands to the right
// of the slider and there is no chip. Without one, the title line ends in a chip whose label goes
// into geometryValues under the title. The title is thus both visible text and lookup key, and a
// second row of the same title would take over the first one's entry.
QWidget* CompositionSidebar::makeSliderRow(const QString& title, QWidget* slider,
                                           QWidget* accessory) {
  QLabel* titleLabel = makeLabel(title, false, 13);
  // Recognised by its text, so the title used in the constructor and this one must change
  // together, or refreshRoundingControls gets no label to update.
  if (title == QStringLiteral("Inner Border Rounding")) innerRoundingLabel = titleLabel;
  slider->setFixedHeight(20);
  auto* row = new QWidget();
  auto* layout = new QVBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  if (accessory) {
    layout->addWidget(titleLabel);
    auto* inner = new QHBoxLayout();
    inner->setSpacing(8);
    inner->addWidget(slider, 1, Qt::AlignVCenter);
    inner->addWidget(accessory, 0, Qt::AlignVCenter);
    layout->addLayout(inner);
    return row;
  }
  // Empty until a refresh method gives it text through setChip.
  auto* value = new ChromeLabel(QString());
  value->setFont(systemFont(10));
  value->setAlignment(Qt::AlignCenter);
  value->setTextColor(EditorPalette::secondaryText());
  value->setAccessibleName(title + QStringLiteral(" value"));
  geometryValues[title] = value;
  auto* chip = new ValueChip();
  auto* chipLayout = new QHBoxLayout(chip);
  chipLayout->setContentsMargins(2, 0, 2, 0);
  chipLayout->addWidget(value);
  auto* headerRow = new QHBoxLayout();
  headerRow->setSpacing(8);
  headerRow->addWidget(titleLabel, 0, Qt::AlignVCenter);
  // Pushes the chip to the right edge, so the chips of all rows line up.
  headerRow->addStretch(1);
  headerRow->addWidget(chip, 0, Qt::AlignVCenter);
  layout->addLayout(headerRow);
  layout->addWidget(slider);
  return row;
}

void CompositionSidebar::addSwatchRow(const std::vector<QWidget*>& views, QVBoxLayout* stack) {
  auto* row = new QHBoxLayout();
  row->setSpacing(6);
  for (QWidget* view : views) {
    // A cell takes a quarter of the card, whatever its contents would like.
    view->setSizePolicy(QSizePolicy::Ignored, view->sizePolicy().verticalPolicy());
    row->addWidget(view, 1, Qt::AlignTop);
  }
  // Empty widgets with the same stretch fill the row up to four places. A last row of three cells
  // gets one filler, which keeps its cells as wide as those in the rows above.
  for (std::size_t filler = views.size(); filler < 4; ++filler) row->addWidget(new QWidget(), 1);
  stack->addLayout(row);
}

// Makes the button that asks for the other length of a gallery. The click only tells the owner;
// the gallery and the button's own text stay as they were built, since both follow the expanded
// flag given at construction.
AnnotationSettingButton* CompositionSidebar::makeDisclosure(bool backdrops, bool expanded,
                                                            bool exporting) {
  auto* button = new AnnotationSettingButton();
  button->setText(expanded ? QStringLiteral("Less") : QStringLiteral("More…"));
  button->setControlFont(systemFont(11, QFont::Medium));
  const QString noun = backdrops ? QStringLiteral("backgrounds") : QStringLiteral("borders");
  button->setObjectName(backdrops ? QStringLiteral("background-gallery-disclosure")
                                  : QStringLiteral("border-gallery-disclosure"));
  button->setAccessibleName((expanded ? QStringLiteral("Show fewer ") : QStringLiteral("More ")) +
                            noun);
  button->setToolTip(expanded ? QStringLiteral("Show fewer ") + noun
                              : QStringLiteral("Show all ") + noun + QStringLiteral(" in this tab"));
  setAccessibilityExpanded(*button, expanded);
  button->setEnabled(!exporting);
  registerSwatchHeight(button);
  connect(button, &QAbstractButton::clicked, this, [this, backdrops] {
    // The flag picks the member at click time, so the handler in force at that moment is called.
    const auto& handler = backdrops ? onBackgroundGalleryToggled : onBorderGalleryToggled;
    if (handler) handler();
  });
  return button;
}

// Makes one captioned cell for each backdrop, adds the disclosure button as the last cell and cuts
// the whole into rows of four. Collapsed, that is at most 11 + 1 = 12 cells, which fill three rows
// exactly. The swatches are also kept in a list, through which refresh moves the selection.
void CompositionSidebar::buildBackdropGallery(QVBoxLayout* stack,
                                              const CompositionSidebarState& state,
                                              bool expanded) {
  // Taken from the snapshot, as in refresh, so the first selection and later ones follow the same
  // rule.
  const Background current = state.snapshot.effectiveBackground();
  std::vector<QWidget*> cells;
  for (Background backdrop : galleryBackdrops(expanded)) {
    auto* swatch = new GradientSwatch(backdrop);
    swatch->setState(backdrop == current);
    // A backdrop with a paired border style also changes the border, so the description says so.
    swatch->setAccessibleDescription(pairedBorderStyle(backdrop)
                                         ? QStringLiteral("Apply this background and select its "
                                                          "matching border")
                                         : QStringLiteral("Apply this background"));
    registerSwatchHeight(swatch);
    swatch->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(swatch, &QAbstractButton::clicked, this, [this, backdrop] {
      if (onBackground) onBackground(rawValue(backdrop));
    });
    auto* cell = new QWidget();
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(swatch);
    ChromeLabel* caption = makeLabel(qtext(title(backdrop)), false, 9);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(caption);
    // With the width hint ignored, a long name wraps inside its quarter of the row instead of
    // widening the cell.
    caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    swatch->setCaption(caption);
    swatches.push_back(swatch);
    cells.push_back(cell);
  }
  if (backdropGalleryCollapses()) {
    backgroundDisclosure = makeDisclosure(true, expanded, state.exporting);
    // Goes in without a wrapper or caption and takes one place in the grid like any backdrop.
    cells.push_back(backgroundDisclosure);
  }
  // Ten cells give the ranges 0 to 4, 4 to 8 and 8 to 10; std::min keeps the last end inside the
  // vector.
  for (std::size_t start = 0; start < cells.size(); start += 4) {
    addSwatchRow({cells.begin() + std::ptrdiff_t(start),
                  cells.begin() + std::ptrdiff_t(std::min(start + 4, cells.size()))},
                 stack);
  }
}

// Sorts the frames into a leading and a trailing group and cuts each into rows of its own, so the
// trailing styles start on a new row even when the leading group ends in a short one. Within a
// group the order is that of galleryFrames. An absent entry becomes the None cell.
void CompositionSidebar::buildFrameGallery(QVBoxLayout* stack,
                                           const CompositionSidebarState& state, bool expanded) {
  const Composition& composition = state.composition;
  std::vector<QWidget*> leading;
  std::vector<QWidget*> trailing;
  for (const std::optional<ImageBorderStyle>& entry : galleryFrames(expanded)) {
    auto* cell = new QWidget();
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    ChromeLabel* caption = nullptr;
    CompositionSwatch* swatch = nullptr;
    if (!entry) {
      borderNoneSwatch = new NoneBorderSwatch();
      borderNoneSwatch->setObjectName(QStringLiteral("image-border-none"));
      // None counts as selected when the border is switched off, whatever style the composition
      // still holds.
      borderNoneSwatch->setState(!composition.borderEnabled);
      connect(borderNoneSwatch, &QAbstractButton::clicked, this, [this] {
        if (onImageBorderNone) onImageBorderNone();
      });
      caption = makeLabel(QStringLiteral("None"), false, 9);
      caption->setFixedHeight(12);
      swatch = borderNoneSwatch;
    } else {
      const ImageBorderStyle style = *entry;
      auto* frame = new ImageBorderSwatch(style);
      // The swatch gets the current backdrop and border width as context; refresh and
      // refreshBorderWidthControl pass on later values.
      frame->setContextBackground(state.snapshot.effectiveBackground());
      frame->setContextBorderWidth(state.snapshot.borderWidth());
      frame->setState(composition.borderEnabled && state.snapshot.effectiveBorderStyle() == style);
      frame->setAccessibleDescription(QStringLiteral("Apply this image border. ") +
                                      QString::fromStdString(pairingDescription(style)));
      connect(frame, &QAbstractButton::clicked, this, [this, style] {
        if (onImageBorder) onImageBorder(style);
      });
      QString name = qtext(title(style));
      const bool grouped = isTrailingFrameStyle(style);
      // A grouped name breaks at each space, so a name of two words takes two lines.
      if (grouped) name.replace(QLatin1Char(' '), QLatin1Char('\n'));
      caption = makeLabel(name, false, rawValue(style) == 6 ? 8 : 9);
      // Set from the plain title, because the visible text may now contain line breaks.
      caption->setAccessibleName(qtext(title(style)));
      // Captions that may need two lines get a height of 22. The others stay on one unwrapped line
      // of 12, which keeps their rows lower.
      if (grouped || matchingBackground(style)) {
        caption->setFixedHeight(22);
      } else {
        caption->setWordWrap(false);
        caption->setFixedHeight(12);
      }
      borderSwatches.push_back(frame);
      swatch = frame;
      (grouped ? trailing : leading).push_back(cell);
    }
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption->setSizePolicy(QSizePolicy::Ignored, caption->sizePolicy().verticalPolicy());
    registerSwatchHeight(swatch);
    swatch->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    swatch->setCaption(caption);
    layout->addWidget(swatch);
    layout->addWidget(caption);
    // The styled frames joined their group above, so only the None cell is left to add, at the
    // place where galleryFrames lists it.
    if (!entry) leading.push_back(cell);
  }
  // Six leading and five trailing cells give rows of 4, 2, 4 and 1: the groups do not share a row.
  std::vector<std::vector<QWidget*>> rows;
  for (const auto* group : {&leading, &trailing}) {
    for (std::size_t start = 0; start < group->size(); start += 4) {
      rows.emplace_back(group->begin() + std::ptrdiff_t(start),
                        group->begin() + std::ptrdiff_t(std::min(start + 4, group->size())));
    }
  }
  if (frameGalleryCollapses()) {
    borderDisclosure = makeDisclosure(false, expanded, state.exporting);
    // The button takes the next free place after the last frame. Only when that row is full, or
    // there is none, does it start a row of its own; with a last row of one cell it becomes the
    // second.
    if (!rows.empty() && rows.back().size() < 4) {
      rows.back().push_back(borderDisclosure);
    } else {
      rows.push_back({borderDisclosure});
    }
  }
  // The rows are added only now, since the disclosure may have lengthened the last one and
  // addSwatchRow fills up what is missing.
  for (const auto& row : rows) addSwatchRow(row, stack);
}

// Returns an empty string for an index that is no alignment, which eventFilter takes as a sign to
// hide the tooltip. The check must come before the cast, so that title only receives values of the
// enumeration. The title is put in lower case because it stands inside a sentence.
QString CompositionSidebar::alignmentToolTip(int segment) {
  if (!isRawValue<WidescreenAlignment>(segment)) return {};
  return QStringLiteral("Show screenshot at the ") +
         qtext(title(static_cast<WidescreenAlignment>(segment))).toLower() +
         QStringLiteral(" of the widescreen canvas");
}

// Handles events of the two objects the constructor installed it on. Resize and move events of the
// scroll area are acted on and then passed along, while the tooltip events of the alignment
// control end here.
bool CompositionSidebar::eventFilter(QObject* watched, QEvent* event) {
  // The scrollers lie over the scroll area wherever the layout puts it.
  if (watched == m_scroll && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    m_scrollIndicators->setGeometry(m_scroll->geometry());
    m_scrollIndicators->raise();
  }
  // Each alignment segment has a tooltip of its own.
  if (watched == widescreenAlignmentControl && event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = alignmentToolTip(widescreenAlignmentControl->segmentAt(help->pos()));
    // Away from the segments, a tip still showing for one of them is taken down.
    if (tip.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), tip, widescreenAlignmentControl);
    }
    // Reports the event as handled, so Qt does not go on to show the control's ordinary tooltip.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The policy hides the scroll bar, but it still holds the position.
int CompositionSidebar::scrollPosition() const { return m_scroll->verticalScrollBar()->value(); }

void CompositionSidebar::setScrollPosition(int position) {
  // The bar limits the value to its current range, so a position set before the layout has given
  // the document its height can come out smaller.
  m_scroll->verticalScrollBar()->setValue(position);
}

// Does nothing when no row has this title, so the refresh methods can call it for a control that
// the current mode lacks, such as Floating Shadow in a framed sidebar. Text that has not changed
// is not set again.
void CompositionSidebar::setChip(const QString& title, const QString& text) {
  const auto found = geometryValues.find(title);
  if (found != geometryValues.end() && found->second->text() != text) found->second->setText(text);
}

// --- Refresh ---

bool CompositionSidebar::refresh(const CompositionSidebarState& state) {
  const Composition& composition = state.composition;
  // The last card was built for m_mode and cannot turn into the other kind. False tells the caller
  // that this sidebar does not fit the state, and no widget has been touched by then.
  if (composition.presentationMode != m_mode) return false;
  refreshPresentationButtons(state);
  refreshFloatingShadowControl(state);
  // Read from the snapshot's own composition, while the test above used state.composition; frame
  // swatches can be clicked only if the snapshot is framed too.
  const bool framed = state.snapshot.composition.presentationMode == ScreenshotPresentationMode::framed;
  const Background backdrop = state.snapshot.effectiveBackground();
  for (GradientSwatch* swatch : swatches) {
    const bool on = swatch->background() == backdrop;
    if (swatch->state() != on) swatch->setState(on);
  }
  // Without an effective style no frame swatch is selected, and the None swatch is judged
  // separately by borderEnabled.
  const std::optional<ImageBorderStyle> style = state.snapshot.effectiveBorderStyle();
  for (ImageBorderSwatch* swatch : borderSwatches) {
    setEnabledIfChanged(swatch, framed && !state.exporting);
    swatch->setContextBackground(backdrop);
    const bool on = style && *style == swatch->style();
    if (swatch->state() != on) swatch->setState(on);
  }
  // Present only where a frame gallery was built and contained the absent entry.
  if (borderNoneSwatch) {
    const bool on = !composition.borderEnabled;
    if (borderNoneSwatch->state() != on) borderNoneSwatch->setState(on);
    setEnabledIfChanged(borderNoneSwatch, framed && !state.exporting);
  }
  if (paddingSlider) paddingSlider->setValue(composition.padding);
  refreshPaddingControl(state);
  refreshRoundingControls(state);
  refreshCropControl(state);
  refreshWidescreenControls(state);
  refreshBorderWidthControl(state);
  setEnabledIfChanged(backgroundResetButton, !state.exporting);
  // The disclosure buttons exist only for galleries that have something to collapse, and the one
  // for borders only in the framed sidebar.
  if (backgroundDisclosure) setEnabledIfChanged(backgroundDisclosure, !state.exporting);
  if (borderDisclosure) setEnabledIfChanged(borderDisclosure, !state.exporting);
  return true;
}

// Pairs buttons with modes by position. Testing both sizes keeps the loop inside both lists should
// their lengths differ.
void CompositionSidebar::refreshPresentationButtons(const CompositionSidebarState& state) {
  const auto modes = allCases<ScreenshotPresentationMode>();
  for (std::size_t i = 0; i < presentationButtons.size() && i < modes.size(); ++i) {
    const bool on = modes[i] == state.composition.presentationMode;
    if (presentationButtons[i]->state() != on) presentationButtons[i]->setState(on);
    setEnabledIfChanged(presentationButtons[i], !state.exporting);
  }
}

// A transparent background switches the slider off. The slider keeps the stored padding, while the
// chip shows the effective one, so the two can differ.
void CompositionSidebar::refreshPaddingControl(const CompositionSidebarState& state) {
  const bool none = state.composition.background == Background::transparent;
  setEnabledIfChanged(paddingSlider, !none);
  setChip(QStringLiteral("Padding"), whole(state.composition.effectivePadding()) + " px");
}

void CompositionSidebar::refreshRoundingControls(const CompositionSidebarState& state) {
  const Composition& composition = state.composition;
  const bool floating = composition.presentationMode == ScreenshotPresentationMode::floating;
  // During a drag the sliders are left alone, so that a refresh does not move the knob under the
  // pointer. The chips further down are still updated and follow the drag.
  if (!state.roundingTracking) {
    const bool none = composition.background == Background::transparent;
    if (innerRoundingSlider) {
      innerRoundingSlider->setRange(0, Composition::maximumInnerCornerRadius);
      innerRoundingSlider->setValue(composition.effectiveInnerCornerRadius());
      // Inner rounding works when the screenshot floats or has an effective border. Unlike the
      // outer slider, it does not depend on the background.
      setEnabledIfChanged(innerRoundingSlider,
                          !state.exporting &&
                              (floating || state.snapshot.effectiveBorderStyle().has_value()));
    }
    if (outerRoundingSlider) {
      outerRoundingSlider->setValue(composition.effectiveCornerRadius());
      setEnabledIfChanged(outerRoundingSlider, !none && !state.exporting);
    }
  }
  if (innerRoundingLabel) innerRoundingLabel->setText(QStringLiteral("Inner Border Rounding"));
  if (innerRoundingSlider) {
    innerRoundingSlider->setAccessibleName(QStringLiteral("Inner Border Rounding"));
    innerRoundingSlider->setToolTip(
        floating ? QStringLiteral("Round the screenshot corners; its shadow follows the same shape")
                 : QStringLiteral("Round the screenshot and its decorative frame"));
  }
  setChip(QStringLiteral("Outer Border Rounding"),
          whole(composition.effectiveCornerRadius()) + " px");
  setChip(QStringLiteral("Inner Border Rounding"),
          whole(composition.effectiveInnerCornerRadius()) + " px");
}

void CompositionSidebar::refreshCropControl(const CompositionSidebarState& state) {
  const double crop = state.composition.effectiveCrop();
  if (cropSlider) {
    cropSlider->setValue(crop);
    setEnabledIfChanged(cropSlider, !state.exporting);
  }
  // Scaled before rounding, so 0.125 becomes 12.5 and shows as 13%.
  setChip(QStringLiteral("Crop"), whole(crop * 100) + "%");
  // Compared with exactly 0, so a crop of 0.004 shows the help although its chip reads 0%.
  if (cropHelp) cropHelp->setVisible(crop != 0);
}

void CompositionSidebar::refreshWidescreenControls(const CompositionSidebarState& state) {
  const Composition& composition = state.composition;
  const bool none = composition.background == Background::transparent;
  if (widescreenSlider) {
    widescreenSlider->setValue(composition.effectiveWidescreenLevel());
    setEnabledIfChanged(widescreenSlider, !none && !state.exporting);
  }
  if (!widescreenAlignmentControl) return;
  const int selected = rawValue(composition.effectiveWidescreenAlignment());
  widescreenAlignmentControl->setSelectedSegment(selected);
  // The alignment needs a widened canvas as well, so at level zero the slider can be enabled while
  // this control is not.
  const bool enabled = composition.hasWidescreen() && !state.exporting;
  setEnabledIfChanged(widescreenAlignmentControl, enabled);
  // An image carries both the selected and the enabled look, so all segments are given new ones,
  // including the segment that has just lost the selection.
  for (WidescreenAlignment alignment : allCases<WidescreenAlignment>()) {
    const int segment = rawValue(alignment);
    widescreenAlignmentControl->setImage(
        segment, WidescreenPositionIcon::image(alignment, segment == selected, enabled));
    widescreenAlignmentControl->setEnabledForSegment(segment, enabled);
  }
}

// In a framed sidebar there is neither slider nor chip, and the call has no effect. In a floating
// one the slider rests while state.floatingShadowTracking is set, but the chip keeps following the
// value.
void CompositionSidebar::refreshFloatingShadowControl(const CompositionSidebarState& state) {
  const Composition& composition = state.composition;
  if (floatingShadowSlider && !state.floatingShadowTracking) {
    floatingShadowSlider->setValue(composition.effectiveFloatingShadow());
    setEnabledIfChanged(floatingShadowSlider,
                        !state.exporting && composition.background != Background::transparent);
  }
  setChip(QStringLiteral("Floating Shadow"), whole(composition.effectiveFloatingShadow()) + "%");
}

void CompositionSidebar::refreshBorderWidthControl(const CompositionSidebarState& state) {
  const double width = state.snapshot.borderWidth();
  // During a drag the range stays as it is too, since a new maximum would change what the knob's
  // place stands for. The swatches get the new width once tracking is over.
  if (borderWidthSlider && !state.borderWidthTracking) {
    const Size image = state.snapshot.imageSize();
    const double shorter = std::min(image.width, image.height);
    // The limit is a fifth of the image's shorter side, at most 72 and at least the default width,
    // rounded down. A shorter side of 1000 gives 200 and so 72; one of 208 gives 41.6 and so 41,
    // provided the default is not larger.
    const double maximum = std::floor(std::max(Composition::defaultBorderWidth,
                                               std::min(shorter * 0.2, 72.0)));
    // The range goes first, so that the value is set against the new maximum and not the previous
    // one.
    borderWidthSlider->setRange(Composition::minimumBorderWidth, maximum);
    // Rounded to whole pixels, to agree with the number that the chip shows.
    borderWidthSlider->setValue(std::round(width));
    setEnabledIfChanged(borderWidthSlider,
                        state.snapshot.effectiveBorderStyle().has_value() && !state.exporting);
    for (ImageBorderSwatch* swatch : borderSwatches) swatch->setContextBorderWidth(width);
  }
  setChip(QStringLiteral("Border Width"), whole(width) + " px");
}

}  // namespace quillmark
