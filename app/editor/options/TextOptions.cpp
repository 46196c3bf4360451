// The text tool's rows: the banner style grid, the icon of titled banners,
// the colour cells each style lets the user change, typography (font,
// emphasis, size, gradient palette) and layout. The rows depend on the
// banner style, so a new style rebuilds the column; every other edit only
// refreshes the controls in place.

#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/InspectorSegmentedControl.h"
#include "app/chrome/StackSpacing.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/PopoverHost.h"
#include "app/editor/options/ToolOptionBannerButton.h"
#include "app/editor/options/ToolOptionPopup.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/BannerIcon.h"
#include "app/model/Enumeration.h"
#include "app/model/NeonBorderPalette.h"
#include "app/model/PresetChangeLists.h"
#include "app/model/TextAlignment.h"
#include "app/model/TextBannerGradient.h"
#include "app/model/TextSizing.h"
#include "platform/appearance/SystemColors.h"
#include "platform/text/FontRegistry.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmark {

namespace {

QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

ChromeLabel* makeWrappingHint(const QString& message) {
  auto* label = new ChromeLabel(message);
  label->setFont(systemFont(11));
  label->setTextColor(SystemColors::secondaryLabel());
  label->setWordWrap(true);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return label;
}

ChromeLabel* makeRowHeading(const EditorToolOptionsView& view, const QString& title) {
  ChromeLabel* label = view.makeOptionLabel(title, 13, QFont::DemiBold);
  label->setFont(systemFont(13, QFont::DemiBold));
  label->setTextColor(SystemColors::label());
  return label;
}

struct EmphasisSegment {
  const char* symbol;
  const char* title;
};
// The position in this array is the segment number: emphasisAvailable and emphasisChanged rely on
// 0 being bold, 1 italic and 2 underline, so reordering it means changing them too.
constexpr EmphasisSegment emphasisSegments[] = {
    {"bold", "Bold"}, {"italic", "Italic"}, {"underline", "Underline"}};

// One colour button to be built by addBannerColorRows. The tag decides which ink of the annotation
// the button previews, and the name supplies the caption once its " Color" ending is removed.
struct ColorCell {
  QString name;
  int tag;
  QString accessibilityLabel;
  QString toolTip;
};

// The colour cells a style shows, in the order they are laid out.
std::vector<ColorCell> colorCells(TextBannerStyle s) {
  std::vector<ColorCell> cells;
  const auto choose = [](const QString& label) { return QStringLiteral("Choose ") + label.toLower(); };
  const QString opacity = QStringLiteral("Choose color and opacity");
  if (hasTitle(s)) {
    cells.push_back({QStringLiteral("Title Color"), 9, QStringLiteral("Banner title color"),
                     choose(QStringLiteral("Banner title color"))});
  }
  // The text cell is present for every style, but its wording varies: lockCard speaks of a
  // description, other titled banners of content, the rest of text. lockCard is tested ahead of
  // hasTitle so that the general titled wording cannot claim it.
  QString name = QStringLiteral("Text Color");
  QString label = QStringLiteral("Text color");
  if (s == TextBannerStyle::lockCard) {
    name = QStringLiteral("Description Color");
    label = QStringLiteral("Banner description color");
  } else if (hasTitle(s)) {
    name = QStringLiteral("Content Color");
    label = QStringLiteral("Banner content color");
  }
  // Unboxed text uses tag 0 and the other styles tag 7. Both preview the same ink in
  // addBannerColorRows; the differing tag is what tells the two kinds of button apart.
  cells.push_back({name, isUnboxed(s) ? 0 : 7, label, choose(label)});
  // A style gets at most one background cell: tag 6 for the backdrop of unboxed text, or tag 8 for
  // a banner with a backdrop. Styles that are neither get none.
  if (isUnboxed(s)) {
    cells.push_back(
        {QStringLiteral("Background Color"), 6, QStringLiteral("Text backdrop color"), opacity});
  } else if (hasBackdrop(s)) {
    QString tip = opacity;
    if (s == TextBannerStyle::holographic) {
      tip = QStringLiteral("Choose a color theme and opacity for the holographic background");
    } else if (s == TextBannerStyle::retroLetterpress) {
      tip = QStringLiteral("Color the layered edges and tint the textured paper");
    }
    cells.push_back(
        {QStringLiteral("Background Color"), 8, QStringLiteral("Banner background color"), tip});
  }
  if (hasTitle(s)) {
    cells.push_back({QStringLiteral("Icon Color"), 11, QStringLiteral("Banner icon color"),
                     choose(QStringLiteral("Banner icon color"))});
  }
  // A titled style with both a backdrop and a border colour ends up with five cells (title, text,
  // background, icon, border); an untitled one reaches three at most.
  if (hasBorderColor(s)) {
    cells.push_back({QStringLiteral("Border Color"), 12, QStringLiteral("Banner border color"),
                     s == TextBannerStyle::neon
                         ? QStringLiteral("Choose a color theme and opacity for the multicolor border")
                         : opacity});
  }
  return cells;
}

}  // namespace

TextFontPicker* EditorToolOptionsView::fontPicker() const {
  return m_fontPicker;
}

// Builds the column for the current banner style from top to bottom. The title help and the icon
// row appear for titled banners alone, and addBackdropRoundingRow adds nothing unless the text is
// unboxed. refreshOptionControls runs last, when the controls have been created.
void EditorToolOptionsView::addTextRows() {
  ChromeLabel* intro =
      makeWrappingHint(QStringLiteral("Add and style text or banners for your design."));
  m_row->addWidget(intro);
  addBannerStyleRow();
  const TextBannerStyle style = m_displayed.textBanner;
  if (hasTitle(style)) {
    ChromeLabel* hint = makeWrappingHint(
        style == TextBannerStyle::lockCard
            ? QStringLiteral("Double-click the title or description to edit inline. Tab switches "
                             "between them.")
            : QStringLiteral("Double-click the title or content to edit inline. Tab switches "
                             "between them."));
    hint->setAccessibleName(QStringLiteral("Title banner editing help"));
    m_row->addWidget(hint);
    addSeparatorLine();
    addBannerIconRow();
    addSeparatorLine();
  }
  addBannerColorRows();
  addSeparatorLine();
  addTypographyRows();
  addSeparatorLine();
  addSectionTitle(QStringLiteral("Layout"));
  addAlignmentRow();
  addAngleRow();
  addShadowIntensityRow();
  addBackdropRoundingRow();
  refreshOptionControls();
}

void EditorToolOptionsView::addBannerStyleRow() {
  const std::span<const TextBannerStyle> menu = textBannerMenuStyles();
  std::vector<TextBannerStyle> entries(menu.begin(), menu.end());
  // The annotation's own style always has a card.
  if (std::find(entries.begin(), entries.end(), m_displayed.textBanner) == entries.end() &&
      !entries.empty()) {
    // The last menu entry gives way instead of a card being appended, so the number of cards stays
    // the same and the cell for the More button is not used up.
    entries.back() = m_displayed.textBanner;
  }
  const TextBannerStyle selected = galleryRepresentative(m_displayed.textBanner);

  auto* grid = new QWidget();
  auto* lines = new QVBoxLayout(grid);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(4);
  for (int line = 0; line < 4; ++line) {
    auto* cells = new QHBoxLayout();
    cells->setSpacing(4);
    for (int column = 0; column < 4; ++column) {
      const std::size_t index = static_cast<std::size_t>(line * 4 + column);
      if (index < entries.size()) {
        const TextBannerStyle style = entries[index];
        ToolOptionBannerButton* card =
            ToolOptionBannerButton::makeCard(style, style == selected, true, false, 0, 30);
        QObject::connect(card, &QAbstractButton::clicked, this,
                         [this, card] { bannerChanged(*card); });
        cells->addWidget(card, 1, Qt::AlignTop);
        continue;
      }
      auto* more = new AnnotationSettingButton();
      more->setText(QStringLiteral("•••"));
      more->setControlFont(systemFont(15, QFont::Bold));
      more->setBezelStyle(2);
      more->setFixedHeight(30);
      more->setObjectName(QStringLiteral("bannerGalleryButton"));
      more->setAccessibleName(QStringLiteral("Banner Styles: ") +
                              text(title(m_displayed.textBanner)));
      more->setToolTip(QStringLiteral("More text and banner styles"));
      more->updateAppearance();
      QObject::connect(more, &QAbstractButton::clicked, this, [this, more] {
        bannerGalleryClicked(*more);
      });
      ChromeLabel* caption = makeOptionLabel(QStringLiteral("More…"), 9, QFont::Normal);
      caption->setAlignment(Qt::AlignCenter);
      caption->setFixedHeight(16);
      caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      auto* cell = new QWidget();
      auto* stack = new QVBoxLayout(cell);
      stack->setContentsMargins(0, 0, 0, 0);
      stack->setSpacing(2);
      stack->addWidget(more);
      stack->addWidget(caption);
      cells->addWidget(cell, 1, Qt::AlignTop);
    }
    lines->addLayout(cells);
  }
  m_row->addWidget(grid);
}

void EditorToolOptionsView::addBannerIconRow() {
  m_row->addWidget(makeRowHeading(*this, QStringLiteral("Icon")));
  addCustomSpacing(*m_row, 8);
  auto* popup = new BannerIconPopup();
  setViewTag(*popup, 4604);
  popup->setFont(systemFont(13));
  popup->setAccessibleName(QStringLiteral("Banner icon"));
  popup->setToolTip(QStringLiteral("Choose an annotation icon, or None to hide it"));
  // The tag -1 marks None, while icons use their enum value. bannerIconChanged reads the tag
  // rather than the row, because None takes the first row and the picker order need not follow the
  // enum.
  popup->addOptionItem(QStringLiteral("None"), -1, ControlImage::symbol(QStringLiteral("nosign"), 13));
  for (const BannerIcon icon : bannerIconPickerOrder()) {
    popup->addOptionItem(text(title(icon)), int(icon),
                         ControlImage::symbol(text(symbolName(icon)), 13));
  }
  // An annotation with no stored visibility shows its icon, so None is selected only when
  // visibility is explicitly false.
  const bool visible = m_displayed.bannerIconVisible.value_or(true);
  popup->selectItemWithTag(visible ? int(m_displayed.resolvedBannerIcon()) : -1);
  popup->setFixedHeight(32);
  popup->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QObject::connect(popup, &QComboBox::activated, this,
                   [this, popup](int) { bannerIconChanged(*popup); });
  m_row->addWidget(popup);
}

// Segment numbers are the TextAlignment values themselves: the selection here casts the enum to a
// segment, and alignmentChanged casts the segment back. The names go into the tool tip and the
// image description because the segments carry no text.
void EditorToolOptionsView::addAlignmentRow() {
  auto* control = new InspectorSegmentedControl();
  control->setCell(std::make_unique<AnnotationEmphasisCell>());
  control->setSegmentCount(3);
  setViewTag(*control, 301);
  control->setAccessibleName(QStringLiteral("Text alignment"));
  static const char* const symbols[] = {"text.alignleft", "text.aligncenter", "text.alignright"};
  for (const TextAlignment alignment : allCases<TextAlignment>()) {
    const int segment = int(alignment);
    // Guards the three-entry symbols array and the three segments against an alignment value
    // outside 0 to 2.
    if (segment < 0 || segment > 2) continue;
    const QString name = text(title(alignment));
    ControlImage image = ControlImage::symbol(QString::fromLatin1(symbols[segment]), 13);
    image.setAccessibilityDescription(name);
    control->setLabel(segment, QString());
    control->setImage(segment, image);
    control->setToolTip(name, segment);
  }
  control->setSelectedSegment(int(m_displayed.textAlignment));
  control->setFixedSize(175, 28);
  QObject::connect(control, &HandCursorSegmentedControl::activated, this,
                   [this, control](int) { alignmentChanged(*control); });
  addOptionRow(QStringLiteral("Alignment"), control, nullptr, true, 28, 175);
}

// Adds the rounding slider for unboxed text and nothing at all, not even a separator, for other
// styles. The stored fraction is shown as a percentage: 0.35 puts the slider at 35, and
// textBackdropRoundingChanged divides by 100 to send 0.35 again.
void EditorToolOptionsView::addBackdropRoundingRow() {
  if (!isUnboxed(m_displayed.textBanner)) return;
  addSeparatorLine();
  m_row->addWidget(makeRowHeading(*this, QStringLiteral("Background")));
  addCustomSpacing(*m_row, 8);
  auto* slider = new ToolOptionSlider();
  slider->setRange(0, 100);
  slider->setValue(m_displayed.resolvedTextBackdropRounding() * 100);
  slider->setTag(4601);
  slider->setEnabled(true);
  slider->setAccessibleName(QStringLiteral("Backdrop Rounding"));
  slider->setToolTip(QStringLiteral("Adjust backdrop corner rounding"));
  slider->onTracking = sliderTrackingHandler();
  slider->setFixedHeight(28);
  QObject::connect(slider, &MagnitudeSlider::triggered, this,
                   [this, slider] { textBackdropRoundingChanged(*slider); });
  addOptionRow(QStringLiteral("Rounding"), slider, nullptr, true, 28, 175);
}

// Turns the cells from colorCells into captioned palette buttons, each previewing the ink that its
// tag selects, followed by the button that resets them. The click handler gets the button alone,
// so the owner tool and the tag must be set on it.
void EditorToolOptionsView::addBannerColorRows() {
  addSectionTitle(QStringLiteral("Colors"));
  const Annotation& a = m_displayed;
  const TextBannerStyle s = a.textBanner;
  auto* line = new QWidget();
  auto* cellsLayout = new QHBoxLayout(line);
  cellsLayout->setContentsMargins(0, 0, 0, 0);
  cellsLayout->setSpacing(8);
  const std::vector<ColorCell> cells = colorCells(s);
  int count = 0;
  for (const ColorCell& cell : cells) {
    auto* button = new ColorPaletteButton();
    button->ownerTool = m_tool;
    setViewTag(*button, cell.tag);
    button->setBorderPreview(cell.tag == 12);
    button->setCircularBorderPreview(false);
    Ink color = Ink::clear;
    // The tags match those given out in colorCells. Tags 0 and 7 share the text ink, and the
    // default branch is reached by tag 12, the border.
    switch (cell.tag) {
      case 9: color = a.bannerTitleInk(); break;
      case 0:
      case 7: color = a.bannerTextInk(); break;
      case 6: color = a.textBackdrop.value_or(Ink::clear); break;
      case 8: {
        // Bracket and underline banners have no fill until the user picks one, so their button
        // shows none, while other styles fall back to their default background.
        const bool clearBase = s == TextBannerStyle::bracket || s == TextBannerStyle::underline;
        color = a.bannerBackgroundColor.value_or(clearBase ? Ink::clear : defaultBackgroundInk(s));
        break;
      }
      case 11: color = a.bannerIconInk(); break;
      default: color = a.bannerBorderInk(); break;
    }
    button->setColor(color.color());
    button->setShowsNone(color.a == 0);
    // The name is compared rather than the tag, because tag 7 is also used by the description and
    // content cells, which do not take the gradient preview.
    if (cell.name == QStringLiteral("Text Color")) {
      button->setTextGradient(a.resolvedBannerGradient());
      button->setTextGradientTint(a.textGradientTint());
    }
    if (cell.tag == 8 && s == TextBannerStyle::holographic) {
      button->setHolographicBackground(true);
      button->setHolographicSeed(a.bannerBackgroundColor);
    }
    // With a fully transparent border the multicolour preview is left out, so the button stays at
    // none.
    if (cell.tag == 12 && s == TextBannerStyle::neon && color.a > 0) {
      button->setBorderGradientColors(NeonBorderPalette::colors(a.bannerBorderColor));
    }
    button->setBezelStyle(2);
    button->setImagePosition(ImagePosition::imageOnly);
    button->setButtonType(ButtonType::toggle);
    button->setAccessibleName(cell.accessibilityLabel);
    button->setToolTip(cell.toolTip);
    button->setFixedSize(30, 30);
    button->refreshPreview();
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { colorPickerClicked(*button); });

    // "Text Color" becomes "Text", as the section heading already says colours. A titled banner
    // that shows a background among fewer than five cells keeps "Background" as its caption.
    QString caption = cell.name;
    caption.remove(QStringLiteral(" Color"));
    // Titled banners call their background the fill.
    if (cells.size() == 5 && caption == QStringLiteral("Background")) caption = QStringLiteral("Fill");
    auto* label = new ChromeLabel(caption);
    label->setFont(systemFont(10));
    label->setTextColor(SystemColors::secondaryLabel());
    label->setFixedHeight(14);
    label->setTextFormat(Qt::PlainText);
    auto* column = new QWidget();
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    stack->addWidget(label);
    stack->addWidget(button, 0, Qt::AlignLeft);
    // The second column is wider because longer captions can fall there: Description or Content
    // after the title, Background after untitled text. The label takes the column's width so that
    // both stay aligned.
    column->setFixedWidth(count == 1 ? 60 : 40);
    label->setFixedWidth(column->width());
    cellsLayout->addWidget(column, 0, Qt::AlignTop);
    ++count;
  }
  cellsLayout->addStretch(1);
  m_row->addWidget(line);

  auto* preset = new AnnotationSettingButton();
  preset->setText(QStringLiteral("Use Preset Colors"));
  preset->setBezelStyle(1);
  preset->setControlSize(ControlSize::small);
  preset->setControlFont(systemFont(11));
  setViewTag(*preset, 4602);
  preset->setAccessibleName(QStringLiteral("Use preset banner colors"));
  preset->setFixedHeight(22);
  preset->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  preset->updateAppearance();
  QObject::connect(preset, &QAbstractButton::clicked, this,
                   [this, preset] { resetBannerColors(*preset); });
  m_row->addWidget(preset);
}

// Tells whether the segment can be switched from its current state, not whether it is on. For a
// bold face, segment 0 asks for a non-bold sibling; for a regular one it asks for a bold sibling.
// Underline needs no matching face and is available throughout.
bool EditorToolOptionsView::emphasisAvailable(const Annotation& annotation, int segment) {
  if (segment == 2) return true;
  const bool handwritten = annotation.textBanner == TextBannerStyle::handwritten;
  // The handwriting font has a bold weight and no italic.
  if (handwritten) return segment == 0;
  const std::optional<FontFace> face = annotation.textFace();
  if (!face) return false;
  FontTraits flipped;
  if (segment == 0) flipped.bold = !face->bold();
  else flipped.italic = !face->italic;
  return FontRegistry::withTraits(*face, flipped).has_value();
}

void EditorToolOptionsView::addTypographyRows() {
  const Annotation& a = m_displayed;
  const TextBannerStyle s = a.textBanner;
  const bool handwritten = s == TextBannerStyle::handwritten;
  addSectionTitle(QStringLiteral("Typography"));

  auto* picker = new TextFontPicker();
  setViewTag(*picker, 10);
  picker->setFont(systemFont(11));
  // Handwritten text is drawn in a face that can differ from the stored fontName, so the picker
  // names the resolved face, or the stored name if none resolves. fontName itself is left alone.
  QString shown = a.fontName;
  if (handwritten) {
    if (const std::optional<FontFace> face = a.textFace()) shown = face->postScriptName;
  }
  picker->selectFont(shown);
  picker->setEnabled(!handwritten);
  picker->setToolTip(handwritten ? QStringLiteral("Handwritten uses a natural handwriting font. "
                                                  "Choose another banner style to change fonts.")
                                 : QStringLiteral("Choose a font family"));
  picker->setAccessibleName(QStringLiteral("Text font family"));
  // The callback belongs to the picker and may outlive the view; the QPointer turns null when the
  // view is destroyed, and the callback then does nothing.
  QPointer<EditorToolOptionsView> weak(this);
  // The colour popover never stays open under the font menu.
  picker->onOpen = [weak] {
    if (!weak) return;
    weak->endColorPickerSession();
    weak->colorPopover().close();
  };
  picker->setFixedHeight(28);
  QObject::connect(picker, &QComboBox::activated, this,
                   [this, picker](int) { fontChanged(*picker); });
  m_fontPicker = picker;

  auto* emphasis = new InspectorSegmentedControl();
  emphasis->setCell(std::make_unique<AnnotationEmphasisCell>());
  emphasis->setSegmentCount(3);
  // Any mix of segments can be on at once, so selection is tracked per segment; alignment, by
  // contrast, has a single selected segment.
  emphasis->setTrackingMode(HandCursorSegmentedControl::TrackingMode::selectAny);
  setViewTag(*emphasis, 300);
  emphasis->setAccessibleName(QStringLiteral("Text emphasis"));
  for (int i = 0; i < 3; ++i) {
    const QString name = QString::fromLatin1(emphasisSegments[i].title);
    ControlImage image = ControlImage::symbol(QString::fromLatin1(emphasisSegments[i].symbol), 13);
    image.setAccessibilityDescription(name);
    emphasis->setImage(i, image);
    const bool available = emphasisAvailable(a, i);
    emphasis->setEnabledForSegment(i, available);
    emphasis->setToolTip(available ? name
                                   : QStringLiteral("This font family has no ") + name.toLower() +
                                         QStringLiteral(" variant"),
                         i);
    emphasis->setWidth(i, 30);
  }
  // Handwritten text keeps its weight in handwritingBold, with unset meaning not bold, and never
  // shows italic as selected. Other styles use the effective traits. emphasisChanged makes the
  // same split when it writes the weight.
  emphasis->setSelected(handwritten ? a.handwritingBold.value_or(false) : a.effectiveBold(), 0);
  emphasis->setSelected(!handwritten && a.effectiveItalic(), 1);
  emphasis->setSelected(a.underline, 2);
  emphasis->setFixedSize(90, 28);
  QObject::connect(emphasis, &HandCursorSegmentedControl::activated, this,
                   [this, emphasis](int) { emphasisChanged(*emphasis); });

  auto* fontLine = new QWidget();
  auto* lineLayout = new QHBoxLayout(fontLine);
  lineLayout->setContentsMargins(0, 0, 0, 0);
  lineLayout->setSpacing(12);
  lineLayout->addWidget(makeCaptionedControl(QStringLiteral("Font"), picker), 1, Qt::AlignTop);
  lineLayout->addWidget(makeCaptionedControl(QStringLiteral("Style"), emphasis), 0, Qt::AlignTop);
  m_row->addWidget(fontLine);

  const double value = a.textSizePercent
                           ? *a.textSizePercent
                           : TextSizing::percent(a.fontSize, m_imageSize.width, m_imageSize.height);
  const double minimum = TextSizing::minimumPercentFor(m_imageSize.width, m_imageSize.height, m_density);
  // The top of the range is the largest of the normal maximum, the current value and the minimum.
  // A value above the maximum stretches the slider to itself, and a minimum above it cannot turn
  // the range upside down.
  addSizeSliderRow(QStringLiteral("Size"), true, false, value, minimum,
                   std::max({TextSizing::maximumPercent, value, minimum}));

  if (!usesGradient(s)) return;
  auto* gradient = new ToolOptionPopup();
  for (const TextBannerGradient item : allCases<TextBannerGradient>()) {
    gradient->addOptionItem(text(title(item)), int(item));
  }
  setViewTag(*gradient, 22);
  gradient->setFont(systemFont(13, QFont::Medium));
  gradient->setFixedHeight(28);
  gradient->selectItemWithTag(int(a.bannerGradient));
  gradient->setAccessibleName(QStringLiteral("Banner gradient palette"));
  // A colour chosen by the user takes the place of the gradient, and which colour counts depends
  // on the style: background for gradientFill, border for gradientBorder, text for gradientText.
  // While it is set the popup is disabled, and the tool tip names the way back.
  const bool fixedByColor = (s == TextBannerStyle::gradientFill && a.bannerBackgroundColor) ||
                            (s == TextBannerStyle::gradientBorder && a.bannerBorderColor) ||
                            (s == TextBannerStyle::gradientText && a.bannerTextColor);
  gradient->setEnabled(!fixedByColor);
  gradient->setToolTip(
      s == TextBannerStyle::gradientText
          ? QStringLiteral("Use Preset Colors to restore the palette after choosing a custom "
                           "gradient color.")
          : QStringLiteral("Use Preset Colors to restore a gradient after choosing a solid color."));
  QObject::connect(gradient, &QComboBox::activated, this,
                   [this, gradient](int) { bannerGradientChanged(*gradient); });
  addOptionRow(QStringLiteral("Gradient"), gradient, nullptr, false, 28, 44);
}

// --- Actions ---------------------------------------------------------------

void EditorToolOptionsView::applyBannerStyle(TextBannerStyle style) {
  if (m_tool != Tool::text || !m_isConfigured) return;
  // Read before the change, as applyStyleChange can already replace the style in m_displayed; the
  // shadow test below needs the old one.
  const TextBannerStyle before = m_displayed.textBanner;
  // The editor reports banner(style) first and expands it afterwards; the
  // shown copy takes the same steps in the same order, so the inspector and
  // the canvas agree on title, text and emphasis.
  applyStyleChange(ToolStyleChange::banner(style));
  // The icon choice is cleared and the icon made visible, so one hidden under the previous style
  // does not stay hidden.
  m_displayed.apply(ToolStyleChange::bannerIcon(std::nullopt));
  m_displayed.apply(ToolStyleChange::bannerIconVisible(true));
  m_displayed.apply(styleChanges(style));
  // Custom colours are dropped for styles with a backdrop and for gradientText, so that their
  // presets show. For other styles they are not cleared here.
  if (hasBackdrop(style) || style == TextBannerStyle::gradientText) {
    m_displayed.apply(ToolStyleChange::bannerColors(std::nullopt, std::nullopt));
    m_displayed.apply(ToolStyleChange::bannerTitleColor(std::nullopt));
    m_displayed.apply(ToolStyleChange::bannerIconColor(std::nullopt));
    m_displayed.apply(ToolStyleChange::bannerBorderColor(std::nullopt));
  }
  // The default shadow is given on entering handwritten. Applying handwritten again does not reset
  // a shadow the user has since adjusted.
  if (style == TextBannerStyle::handwritten && before != TextBannerStyle::handwritten) {
    m_displayed.apply(ToolStyleChange::shadow(AnnotationShadow::defaultShadow));
  }
  reconfigure();
}

// The popover is closed before the style is applied, because applying it rebuilds the column from
// which it was opened.
void EditorToolOptionsView::chooseGalleryBanner(TextBannerStyle style) {
  m_bannerPopover->close();
  applyBannerStyle(style);
}

void EditorToolOptionsView::bannerChanged(ToolOptionBannerButton& sender) {
  if (!sender.isEnabled() || !contains(&sender)) return;
  // Clicking the card of the current style changes nothing, so a refresh of the controls is enough
  // and the column is not rebuilt.
  if (sender.preset() == m_displayed.textBanner) {
    refreshOptionControls();
    return;
  }
  applyBannerStyle(sender.preset());
}

// Ignores choices when the current style has no title, as such banners have no icon row. None
// sends a visibility change and no icon change; other tags must be within the enum before the
// cast.
void EditorToolOptionsView::bannerIconChanged(ToolOptionPopup& sender) {
  if (m_tool != Tool::text || !m_isConfigured || !hasTitle(m_displayed.textBanner) ||
      !sender.isEnabled() || !contains(&sender) || sender.currentIndex() < 0) {
    return;
  }
  const int tag = sender.selectedTag();
  if (tag == -1) {
    applyStyleChange(ToolStyleChange::bannerIconVisible(false));
    return;
  }
  if (tag < 0 || tag >= EnumerationRange<BannerIcon>::count) return;
  applyStyleChange(ToolStyleChange::bannerIcon(BannerIcon(tag)));
}

void EditorToolOptionsView::alignmentChanged(HandCursorSegmentedControl& sender) {
  if (!sender.isEnabled() || !contains(&sender) || m_tool != Tool::text) return;
  const int segment = sender.selectedSegment();
  if (segment < 0 || segment >= EnumerationRange<TextAlignment>::count) return;
  const auto alignment = TextAlignment(segment);
  if (alignment == m_displayed.textAlignment) return;
  applyStyleChange(ToolStyleChange::textAlignment(alignment));
}

void EditorToolOptionsView::textBackdropRoundingChanged(MagnitudeSlider& slider) {
  if (m_tool != Tool::text || !isUnboxed(m_displayed.textBanner) || !m_isConfigured ||
      !slider.isEnabled() || !contains(&slider)) {
    return;
  }
  applyStyleChange(ToolStyleChange::textBackdropRounding(slider.value() / 100));
}

void EditorToolOptionsView::bannerGradientChanged(ToolOptionPopup& sender) {
  if (!sender.isEnabled() || !contains(&sender) || m_tool != Tool::text) return;
  // The row index serves as the enum value here. This holds because addTypographyRows adds the
  // rows in allCases order, so that order has to match the enum's values.
  const int index = sender.currentIndex();
  if (index < 0 || index >= EnumerationRange<TextBannerGradient>::count) return;
  const auto gradient = TextBannerGradient(index);
  if (gradient == m_displayed.bannerGradient) return;
  applyStyleChange(ToolStyleChange::bannerGradient(gradient));
}

// Clears the custom colours in steps on m_displayed and sends one change at the end, so the copy
// already has the other resets when applyStyleChange runs. Unboxed text also gets the default
// markup colour back and loses its backdrop.
void EditorToolOptionsView::resetBannerColors(QAbstractButton& sender) {
  if (!sender.isEnabled() || !contains(&sender) || m_tool != Tool::text) return;
  if (isUnboxed(m_displayed.textBanner)) {
    m_displayed.apply(ToolStyleChange::color(Ink::defaultMarkup));
    m_displayed.apply(ToolStyleChange::textBackdrop(std::nullopt));
  }
  m_displayed.apply(ToolStyleChange::bannerTitleColor(std::nullopt));
  m_displayed.apply(ToolStyleChange::bannerIconColor(std::nullopt));
  m_displayed.apply(ToolStyleChange::bannerBorderColor(std::nullopt));
  applyStyleChange(ToolStyleChange::bannerColors(std::nullopt, std::nullopt));
}

// Maps the chosen tag to an entry of TextFontChoice::all and sends that entry's PostScript name.
// Picking the current face stops early, which saves a rebuild. If the stored font name matches no
// entry, there is no current choice and any valid pick goes through.
void EditorToolOptionsView::fontChanged(TextFontPicker& sender) {
  if (!sender.isEnabled() || !contains(&sender) || m_tool != Tool::text || !m_isConfigured) return;
  if (sender.currentIndex() < 0) return;
  // The item's title names the face it draws; its tag is its entry.
  const int tag = sender.selectedTag();
  const std::vector<TextFontChoice>& fonts = TextFontChoice::all();
  if (tag < 0 || std::size_t(tag) >= fonts.size()) return;
  const auto choice = fonts.begin() + tag;
  const std::optional<TextFontChoice> current = TextFontChoice::matching(m_displayed.fontName);
  if (current && current->postScriptName == choice->postScriptName) return;
  applyStyleChange(ToolStyleChange::font(choice->postScriptName));
  // The emphasis segments depend on the family's faces.
  reconfigure();
}

// selectedSegment gives the segment to act on, and isSelectedForSegment tells whether it is now on
// or off. For handwritten text, bold is sent as handwritingWeight, apart from the bold change that
// other styles use.
void EditorToolOptionsView::emphasisChanged(HandCursorSegmentedControl& sender) {
  const int segment = sender.selectedSegment();
  if (segment < 0) return;
  const bool on = sender.isSelectedForSegment(segment);
  if (segment == 1) {
    applyStyleChange(ToolStyleChange::italic(on));
  } else if (segment == 0) {
    applyStyleChange(m_displayed.textBanner == TextBannerStyle::handwritten
                         ? ToolStyleChange::handwritingWeight(on)
                         : ToolStyleChange::bold(on));
  } else {
    applyStyleChange(ToolStyleChange::underline(on));
  }
}

}  // namespace quillmark
