// The freehand tool's rows: six brushes with drawn samples, the drawing
// mode, the stroke colour (inner and outer for the glow brush), size,
// opacity and smoothing, and the glow and shadow effects.
//
// Brush samples are drawn once per brush, appearance and pixel density and
// kept for the process: every refresh, including each step of a slider
// drag, sets all six images again.

#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorSurface.h"
#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/PopoverHost.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/AnnotationShadow.h"
#include "app/model/FreehandInkStyle.h"
#include "app/model/FreehandMode.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/BannerSampleDrawing.h"
#include "app/render/CompositionRenderer.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/graphics/GraphicsContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

namespace quillmark {

namespace {

// Builds the freehand rows from m_displayed, keeps them current in place, and turns clicks and
// drags into ToolStyleChange values for applyStyleChange. The tags below tie these steps together:
// the builder sets them, refreshFreehandControls uses them to choose what each widget shows, and
// the handlers decode them to tell which setting was touched. A slider's read-out has the slider's
// tag plus 10, so 742 pairs with 752. The rows differ between the glow brush and the others, so
// crossing that line rebuilds them instead of refreshing.
constexpr int modeTag = 740;
constexpr int sizeTag = 742;
constexpr int glowTag = 743;
constexpr int shadowTag = 744;
constexpr int opacityTag = 745;
constexpr int smoothingTag = 746;
// A brush button's tag is this base plus the brush's enum value. The slider read-outs end at 756,
// just below it, so a new slider tag must not push its read-out to 760 or above.
constexpr int brushBase = 760;
constexpr int shadowColorTag = 680;
constexpr int glowColorTag = 681;
constexpr int innerColorTag = 682;

QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// Rounds to the nearest whole number, with halves going away from zero, so 49.5 with "%" reads
// "50%". The unit has to be Latin-1 text.
QString whole(double value, const char* unit) {
  return QString::number(static_cast<long long>(std::round(value))) + QString::fromLatin1(unit);
}

QString selectionValue(bool on) {
  return on ? QStringLiteral("Selected") : QStringLiteral("Not selected");
}

// Maps a shadow intensity of 0 to 3 onto the slider's 0 to 100: 1.5 gives 50, and 4.5 is capped at
// 100. The factor 3 must match the one in freehandSliderChanged, which does the reverse.
double shadowPercent(const Annotation& a) {
  return std::min(a.effectiveShadow().resolvedIntensity() / 3, 1.0) * 100;
}

using BrushKey = std::tuple<int, bool, int>;

// Keyed by brush, dark or light, and scale in hundredths. Entries stay until
// forgetFreehandBrushSamples clears them, so each new pixel density adds its own set.
std::map<BrushKey, QImage>& brushSampleCache() {
  static std::map<BrushKey, QImage> cache;
  return cache;
}

// Counts samples that were really drawn and stored. Cache hits and failed attempts leave it alone,
// and so does clearing the cache.
int brushSampleDraws = 0;

}  // namespace

int EditorToolOptionsView::freehandBrushSampleDraws() {
  return brushSampleDraws;
}

// The next preview of each brush is drawn afresh and raises the draw count again, since the count
// is not reset here.
void EditorToolOptionsView::forgetFreehandBrushSamples() {
  brushSampleCache().clear();
}

bool EditorToolOptionsView::freehandAppearanceIsDark() const {
  return AppearanceManager::shared().effectiveAppearance(this) == Appearance::dark;
}

// Falls back to 1 when the ratio is zero or negative, so the caller gets a usable scale.
double EditorToolOptionsView::freehandSampleRatio() const {
  const double ratio = devicePixelRatioF();
  return ratio > 0 ? ratio : 1;
}

// Looks the sample up first and draws it only on a miss. An empty result means that the bitmap or
// the image could not be made; both callers then leave the button's image as it is.
std::optional<ControlImage> EditorToolOptionsView::freehandBrushPreview(FreehandInkStyle brush,
                                                                        bool dark,
                                                                        double ratio) {
  // The finite check comes before the clamp because a NaN would pass through std::clamp unchanged
  // and spoil the key and the bitmap size. NaN and infinity both become 1, and other ratios are
  // held between 1 and 4.
  const double scale = std::clamp(std::isfinite(ratio) ? ratio : 1.0, 1.0, 4.0);
  // Rounding to hundredths gives a whole number to compare: a ratio of 1.5 is stored under 150,
  // and ratios that round to the same hundredth share one image.
  const BrushKey key{int(brush), dark, int(std::lround(scale * 100))};
  auto& cache = brushSampleCache();
  if (auto found = cache.find(key); found != cache.end()) {
    return ControlImage::fromImage(found->second, QSizeF(72, 32));
  }
  // Rounds up so that a fractional scale doesn't cut off the edge. At 1.5 the bitmap is 108 by 48
  // pixels; at 1.1 the exact 79.2 by 35.2 becomes 80 by 36.
  const auto width = std::int64_t(std::ceil(72 * scale));
  const auto height = std::int64_t(std::ceil(32 * scale));
  auto made = CompositionRenderer::makeBitmapContext(width, height);
  if (!made) return std::nullopt;
  GraphicsContext& context = *made;
  // Points, y downwards, as the canvas draws.
  context.translateBy(0, double(height));
  // The scale comes from the rounded pixel size, not from the ratio, so that 72 by 32 points fill
  // the bitmap exactly: 80 / 72 at a ratio of 1.1. The negative y factor, together with the shift
  // by the full height, turns the axis over.
  context.scaleBy(double(width) / 72, -double(height) / 32);

  Annotation stroke(Tool::freehand, Point{7, 16}, Point{65, 16});
  stroke.color = dark ? Ink{0.72, 0.83, 1.0, 1} : Ink{0.22, 0.40, 0.68, 1};
  stroke.freehandStyle = brush;
  // A line weight that reads at sample size (the stored default is a canvas one).
  stroke.shapeWidth = 4;
  // The glow brush takes the default freehand ink in place of the blue chosen above, so this must
  // come after that colour is set. It still gets separate dark and light cache entries, because
  // the key doesn't look at the brush's colour.
  if (brush == FreehandInkStyle::atomicGlow) stroke.color = Ink::defaultFreehand;
  // Every shadow value is given here, with an intensity of 0, instead of leaving the sample to the
  // annotation's defaults.
  AnnotationShadow shadow;
  shadow.elevation = ShadowElevation::custom;
  shadow.intensity = 0;
  shadow.blur = 12;
  shadow.distance = 4;
  shadow.opacity = AnnotationShadow::defaultOpacity;
  shadow.tint = AnnotationShadow::defaultTint;
  stroke.shadow = shadow;
  std::vector<Point> points;
  // Makes 33 points along one full sine wave, 58 wide like the span from x 7 to 65 above. Step 0
  // is (0, 0), step 8 is (14.5, 5), step 16 is back at height 0, step 24 is (43.5, -5) and step 32
  // ends at (58, 0).
  for (int i = 0; i <= 32; ++i) {
    const double t = double(i) / 32;
    points.push_back(Point{58 * t, 5 * std::sin(2 * std::numbers::pi * t)});
  }
  stroke.freehandPoints = std::move(points);
  CompositionRenderer::drawAnnotation(stroke, AnnotationPieces::all, context, 0,
                                      CompositionRenderer::defaultShadowLighting);
  QImage image = context.makeImage();
  // A failure is not cached, so the next refresh tries to draw this brush again.
  if (image.isNull()) return std::nullopt;
  // Set before the image goes into the cache, so that later hits carry the same ratio as the first
  // use.
  image.setDevicePixelRatio(scale);
  ++brushSampleDraws;
  cache.emplace(key, image);
  return ControlImage::fromImage(image, QSizeF(72, 32));
}

// The handler holds a QPointer, which becomes null when the view is destroyed, so a late call from
// a slider does nothing. m_isChanging is set before onTracking runs, so a listener already sees
// the new state.
std::function<void(bool)> EditorToolOptionsView::freehandTrackingHandler() {
  QPointer<EditorToolOptionsView> weak(this);
  return [weak](bool on) {
    if (!weak) return;
    weak->m_isChanging = on;
    if (weak->onTracking) weak->onTracking(on);
  };
}

// Creates the slider without a parent; the caller has to place it in a row. The tag set here is
// the one that freehandSliderChanged switches on.
ToolOptionSlider* EditorToolOptionsView::makeFreehandSlider(const QString& title, int tag,
                                                            double value, double minimum,
                                                            double maximum) {
  auto* slider = new ToolOptionSlider();
  slider->setRange(minimum, maximum);
  slider->setValue(value);
  slider->setTag(tag);
  slider->setAccessibleName(QStringLiteral("Freehand ") + title.toLower());
  slider->setFixedHeight(28);
  slider->onTracking = freehandTrackingHandler();
  // Connected after setValue, so putting in the starting value can't come back as a style change.
  QObject::connect(slider, &MagnitudeSlider::triggered, this,
                   [this, slider] { freehandSliderChanged(*slider); });
  return slider;
}

ColorPaletteButton* EditorToolOptionsView::makeFreehandColorButton(int tag, const Ink& color,
                                                                   const QString& name,
                                                                   const QString& tip) {
  auto* button = new ColorPaletteButton();
  button->setBorderPreview(false);
  button->setCircularBorderPreview(false);
  button->ownerTool = Tool::freehand;
  setViewTag(*button, tag);
  button->setColor(color.color());
  // An ink with zero alpha is shown as "none". refreshFreehandControls applies the same test, so
  // the two must stay alike.
  button->setShowsNone(color.a == 0);
  button->setButtonType(ButtonType::toggle);
  button->setAccessibleName(name);
  button->setToolTip(tip);
  button->setFixedSize(30, 30);
  button->refreshPreview();
  QObject::connect(button, &QAbstractButton::clicked, this,
                   [this, button] { colorPickerClicked(*button); });
  return button;
}

// Appends to m_row without clearing it, so old rows must be removed first, as freehandBrushClicked
// does. Each beginSection opens the group that the following rows go into, and endSection closes
// the last one.
void EditorToolOptionsView::buildFreehandOptions() {
  const Annotation& a = m_displayed;
  const FreehandInkStyle current = a.resolvedFreehandStyle();
  const bool glowBrush = current == FreehandInkStyle::atomicGlow;
  m_row->addWidget(makeDescriptionLabel(QStringLiteral(
      "High smoothing straightens wobbly lines and rounds rough loops when you finish drawing.")));

  beginSection();
  m_groupContainer->addWidget(makeOptionLabel(QStringLiteral("Brush"), 12, QFont::DemiBold));
  const auto order = freehandInkStylePickerOrder();
  const bool dark = freehandAppearanceIsDark();
  // Lays the brushes out three to a line, so six make two lines, starting at 0 and 3. The std::min
  // in the inner loop keeps a short last line within the list if the number of brushes stops being
  // a multiple of three.
  for (std::size_t first = 0; first < order.size(); first += 3) {
    auto* line = new QWidget();
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (std::size_t i = first; i < std::min(first + 3, order.size()); ++i) {
      const FreehandInkStyle brush = order[i];
      const QString title = text(quillmark::title(brush));
      auto* button = new AnnotationSettingButton();
      button->setText(title);
      // Uses the enum value, not the position in the picker order, so the order can change without
      // a click choosing the wrong brush.
      setViewTag(*button, brushBase + int(brush));
      button->setButtonType(ButtonType::toggle);
      button->setCheckable(true);
      button->setControlFont(systemFont(11, QFont::Medium));
      button->setImagePosition(ImagePosition::imageAbove);
      button->setFixedHeight(60);
      // With no minimum width, an ignored size hint and equal stretch, the three buttons share the
      // line evenly and a long title can't widen the panel.
      button->setMinimumWidth(0);
      button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      if (auto sample = freehandBrushPreview(brush, dark, freehandSampleRatio())) {
        button->setImage(*sample);
      }
      button->setChecked(brush == current);
      button->setAccessibleName(title + QStringLiteral(" brush"));
      button->setToolTip(title + QStringLiteral(" brush"));
      button->updateAppearance();
      QObject::connect(button, &QAbstractButton::clicked, this,
                       [this, button] { freehandBrushClicked(*button); });
      layout->addWidget(button, 1);
    }
    m_groupContainer->addWidget(line);
  }

  beginSection();
  auto* mode = new HandCursorSegmentedControl();
  mode->setSegmentCount(2);
  mode->setLabel(0, QStringLiteral("Freehand"));
  mode->setLabel(1, QStringLiteral("Straight Line"));
  mode->setToolTip(QStringLiteral("Draw a continuous brush stroke"), 0);
  mode->setToolTip(QStringLiteral("Lock the stroke horizontally or vertically"), 1);
  // Segment numbers are FreehandMode values: this cast and the one in freehandModeChanged rely on
  // 0 being freehand and 1 the straight line.
  mode->setSelectedSegment(int(a.resolvedFreehandMode()));
  setViewTag(*mode, modeTag);
  mode->setAccessibleName(QStringLiteral("Freehand drawing mode"));
  mode->setFixedHeight(30);
  mode->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  QObject::connect(mode, &HandCursorSegmentedControl::activated, this,
                   [this, mode] { freehandModeChanged(*mode); });
  m_groupContainer->addWidget(mode);

  if (glowBrush) {
    addOptionRow(QStringLiteral("Inner Color"),
                 makeFreehandColorButton(innerColorTag, a.resolvedFreehandInnerColor(),
                                         QStringLiteral("Atomic Glow inner color"),
                                         QStringLiteral("Choose color and opacity")),
                 nullptr, true, 30, 34);
    // Edits the glow colour, under the same tag as the button in the Glow row. That row is
    // therefore built without a button while this brush is current.
    addOptionRow(QStringLiteral("Outer Color"),
                 makeFreehandColorButton(glowColorTag, a.resolvedFreehandGlowColor(),
                                         QStringLiteral("Atomic Glow outer color"),
                                         QStringLiteral("Choose color and opacity")),
                 nullptr, true, 30, 34);
  } else {
    // Tag 0 matches none of the special colour tags, so a refresh gives this button the plain
    // stroke colour.
    addOptionRow(QStringLiteral("Color"),
                 makeFreehandColorButton(0, a.color, QStringLiteral("Freehand stroke color"),
                                         QStringLiteral("Choose color and opacity")),
                 nullptr, true, 30, 34);
  }

  struct SliderRow {
    const char* title;
    int tag;
    double value;
    double minimum, maximum;
    const char* unit;
  };
  // Values are in slider units: opacity and smoothing are stored as fractions, so 0.4 becomes 40,
  // while size is already in pixels.
  const SliderRow rows[] = {
      {"Size", sizeTag, a.shapeWidth, 1, 64, " px"},
      {"Opacity", opacityTag, a.resolvedFreehandOpacity() * 100, 0, 100, "%"},
      {"Smoothing", smoothingTag, a.resolvedFreehandSmoothing() * 100, 0, 100, "%"},
  };
  for (const SliderRow& r : rows) {
    const QString title = QString::fromLatin1(r.title);
    ToolOptionSlider* slider = makeFreehandSlider(title, r.tag, r.value, r.minimum, r.maximum);
    ChromeLabel* readOut = makeOptionLabel(whole(r.value, r.unit), 11, QFont::Normal);
    setViewTag(*readOut, r.tag + 10);
    addOptionRow(title, slider, readOut, false, 28, 44);
  }

  beginSection();
  m_groupContainer->addWidget(makeOptionLabel(QStringLiteral("Effects"), 12, QFont::DemiBold));
  // An empty colour leaves out the colour button, since the Outer Color row above already offers
  // that ink.
  addFreehandEffectRow(QStringLiteral("Glow"), glowTag,
                       glowBrush ? std::nullopt
                                 : std::optional<Ink>(a.resolvedFreehandGlowColor()),
                       glowColorTag, a.resolvedShapeGlow() * 100);
  addFreehandEffectRow(QStringLiteral("Shadow"), shadowTag, a.effectiveShadow().tint,
                       shadowColorTag, shadowPercent(a));
  endSection();
}

// Without a colour the slider fills the row alone. With one, a colour button and the slider share
// a small container, and the slider takes the remaining width.
void EditorToolOptionsView::addFreehandEffectRow(const QString& title, int sliderTag,
                                                 const std::optional<Ink>& color, int colorTag,
                                                 double value) {
  ToolOptionSlider* slider = makeFreehandSlider(title, sliderTag, value, 0, 100);
  ChromeLabel* readOut = makeOptionLabel(whole(value, "%"), 11, QFont::Normal);
  setViewTag(*readOut, sliderTag + 10);
  if (!color) {
    addOptionRow(title, slider, readOut, false, 28, 44);
    return;
  }
  const QString lowered = title.toLower();
  auto* stack = new QWidget();
  auto* layout = new QHBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(makeFreehandColorButton(colorTag, *color,
                                            QStringLiteral("Freehand ") + lowered +
                                                QStringLiteral(" color"),
                                            QStringLiteral("Choose ") + lowered +
                                                QStringLiteral(" color and opacity")),
                    0, Qt::AlignVCenter);
  slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  layout->addWidget(slider, 1, Qt::AlignVCenter);
  stack->setProperty("quillmarkSpansRow", true);
  addOptionRow(title, stack, readOut, false, 30, 44);
}

// Changes the existing widgets in place and creates none, so it can run during a drag without
// replacing the slider being held. It has no branch for sliders or the mode control.
void EditorToolOptionsView::refreshFreehandControls(QWidget& root) {
  const Annotation& a = m_displayed;
  const FreehandInkStyle current = a.resolvedFreehandStyle();
  const bool dark = freehandAppearanceIsDark();
  const double ratio = freehandSampleRatio();
  auto update = [&](QWidget& view) {
    const int tag = viewTag(view);
    if (auto* palette = dynamic_cast<ColorPaletteButton*>(&view)) {
      // Any tag other than the three special ones falls through to the stroke colour, so a new
      // colour button needs its own case here.
      const Ink color = tag == innerColorTag    ? a.resolvedFreehandInnerColor()
                        : tag == glowColorTag   ? a.resolvedFreehandGlowColor()
                        : tag == shadowColorTag ? a.effectiveShadow().tint
                                                : a.color;
      palette->setColor(color.color());
      palette->setShowsNone(color.a == 0);
      palette->refreshPreview();
      return true;
    }
    if (auto* button = dynamic_cast<AnnotationSettingButton*>(&view)) {
      const int raw = tag - brushBase;
      // Setting buttons that are not brushes are passed over: a tag of 759 gives -1, and one past
      // the last brush is out of range too.
      if (raw < 0 || raw >= EnumerationRange<FreehandInkStyle>::count) return true;
      const auto brush = FreehandInkStyle(raw);
      const bool on = brush == current;
      button->setChecked(on);
      // Normally a cache lookup. It draws only when the appearance or pixel density has changed,
      // or the cache was cleared.
      if (auto sample = freehandBrushPreview(brush, dark, ratio)) button->setImage(*sample);
      setAccessibilityValue(*button, selectionValue(on));
      return true;
    }
    if (auto* label = dynamic_cast<QLabel*>(&view)) {
      // Titles and descriptions are labels too; their tags match no case, so they keep their text.
      switch (tag) {
        case opacityTag + 10:
          label->setText(whole(a.resolvedFreehandOpacity() * 100, "%"));
          break;
        case smoothingTag + 10:
          label->setText(whole(a.resolvedFreehandSmoothing() * 100, "%"));
          break;
        case sizeTag + 10:
          label->setText(whole(a.shapeWidth, " px"));
          break;
        case glowTag + 10:
          label->setText(whole(a.resolvedShapeGlow() * 100, "%"));
          break;
        case shadowTag + 10:
          label->setText(whole(shadowPercent(a), "%"));
          break;
        default:
          break;
      }
    }
    return true;
  };
  // Each branch only writes values taken from m_displayed, so it does no harm if a widget is
  // visited twice.
  update(root);
  walkViews(root, update);
}

// Shared by all the freehand handlers: an action counts only while freehand is the current tool
// and the sender is enabled and still inside this view.
bool EditorToolOptionsView::acceptsFreehandAction(const QWidget& sender) const {
  return m_tool == Tool::freehand && sender.isEnabled() && contains(&sender);
}

// Applies the brush, then rebuilds the rows only when the choice moves to or from the glow brush,
// because that changes which colour rows exist. Going from one ordinary brush to another needs no
// rebuild.
void EditorToolOptionsView::freehandBrushClicked(QAbstractButton& sender) {
  if (!acceptsFreehandAction(sender)) return;
  const int raw = viewTag(sender) - brushBase;
  if (raw < 0 || raw >= EnumerationRange<FreehandInkStyle>::count) return;
  const auto brush = FreehandInkStyle(raw);
  // Read before applyStyleChange, which may update m_displayed; afterwards the old brush could no
  // longer be told from the new one.
  const bool wasGlow = m_displayed.resolvedFreehandStyle() == FreehandInkStyle::atomicGlow;
  const bool isGlow = brush == FreehandInkStyle::atomicGlow;
  heading().setText(text(quillmark::title(brush)));
  applyStyleChange(ToolStyleChange::freehandStyle(brush));
  if (wasGlow != isGlow && m_tool == Tool::freehand) {
    // The colour session and popover are ended before the rows go, since they may belong to a
    // colour button that is about to be removed. The sender is one of those rows' widgets, so
    // don't use it after removeRows.
    endColorPickerSession();
    m_colorPopover->close();
    removeRows();
    buildFreehandOptions();
    m_optionsContent->updateGeometry();
    updateGeometry();
  }
}

void EditorToolOptionsView::freehandModeChanged(HandCursorSegmentedControl& sender) {
  if (!acceptsFreehandAction(sender)) return;
  const int segment = sender.selectedSegment();
  // Also turns away a negative index, so the cast below only sees 0 or 1.
  if (segment < 0 || segment >= 2) return;
  applyStyleChange(ToolStyleChange::freehandMode(FreehandMode(segment)));
}

// Converts slider units back to stored ones. Opacity, smoothing and glow are not rounded: 37.4 is
// stored as 0.374 while the read-out shows 37%.
void EditorToolOptionsView::freehandSliderChanged(MagnitudeSlider& slider) {
  if (!acceptsFreehandAction(slider)) return;
  const double value = slider.value();
  switch (slider.tag()) {
    case sizeTag:
      // Size is kept in whole pixels, so 12.6 becomes 13.
      applyStyleChange(ToolStyleChange::width(std::round(value)));
      break;
    case opacityTag:
      applyStyleChange(ToolStyleChange::freehandOpacity(value / 100));
      break;
    case smoothingTag:
      applyStyleChange(ToolStyleChange::freehandSmoothing(value / 100));
      break;
    case glowTag:
      applyStyleChange(ToolStyleChange::shapeGlow(value / 100));
      break;
    case shadowTag: {
      // Starts from the current shadow so that blur, distance, opacity and tint survive, and only
      // the intensity and elevation change. A slider value of 50 gives 1.5, which shadowPercent
      // turns back into 50.
      AnnotationShadow shadow = m_displayed.effectiveShadow();
      shadow.elevation = ShadowElevation::custom;
      shadow.intensity = value / 100 * 3;
      applyStyleChange(ToolStyleChange::shadow(shadow));
      break;
    }
    default:
      break;
  }
}

}  // namespace quillmark
