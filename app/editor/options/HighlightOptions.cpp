// The highlight tool's rows: the two styles as rendered cards, the colour,
// the intensity, square or soft corners, snapping to recognised text, and a
// status line that says whether text is being found or was found at all.

#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/OptionPreviews.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/AnnotationColorPreset.h"
#include "app/model/HighlightStyle.h"
#include "app/render/HighlightDrawing.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/SystemColors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quillmark {

namespace {

// Builds the highlight rows, fills in their selected states and card images in a separate refresh,
// and sends each accepted action to applyStyleChange. Widgets are found again by tag, both when a
// handler decodes its sender and when a label's text is replaced. The builder ends by calling
// refreshHighlightChoices, because the style cards have no picture and the corner buttons no
// checked state until then. Recognition progress comes in separately and only changes the status
// line.
constexpr int intensitySliderTag = 711;
constexpr int intensityReadOutTag = 712;
constexpr int snapTag = 714;
constexpr int statusTag = 715;
// The two styles use 716 and 717, right below squareTag at 718. A third style would collide with
// the corner buttons, so move the tags apart before adding one.
constexpr int styleBase = 716;
constexpr int squareTag = 718;
constexpr int softTag = 719;

QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

QString styleDescription(HighlightStyle style) {
  return style == HighlightStyle::clean ? QStringLiteral("Smooth, even color.")
                                        : QStringLiteral("Textured ink with varied pressure.");
}

// The value is already a percentage, not a fraction: 79.6 gives "80%".
QString percentText(double value) {
  return QString::number(static_cast<long long>(std::round(value))) + QStringLiteral("%");
}

QString selectionValue(bool on) {
  return on ? QStringLiteral("Selected") : QStringLiteral("Not selected");
}

}  // namespace

// Recognition in progress comes first, so hasLines has no effect until it is over.
QString EditorToolOptionsView::highlightStatusText(bool recognizing, bool hasLines) {
  if (recognizing) {
    return QStringLiteral("Finding words and lines\u2026 You can draw an area while this finishes.");
  }
  return hasLines
             ? QStringLiteral(
                   "Click a word or drag across lines. Hold Alt to highlight an image area.")
             : QStringLiteral("No text detected. Drag to highlight an area.");
}

// Wraps to the width it is given: the ignored horizontal size hint keeps a long sentence from
// widening the panel. The freehand rows use it too.
ChromeLabel* EditorToolOptionsView::makeDescriptionLabel(const QString& description) const {
  auto* label = new ChromeLabel(description);
  label->setFont(systemFont(11));
  label->setTextColor(SystemColors::secondaryLabel());
  label->setWordWrap(true);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

// Adds the rows in order and relies on the refresh at the end to complete them. Buttons are
// created without a parent and belong to the layout's widget once added.
void EditorToolOptionsView::buildHighlightOptions() {
  m_row->addWidget(makeDescriptionLabel(
      QStringLiteral("Emphasize important text and areas with a highlighter.")));

  beginSection();
  m_groupContainer->addWidget(makeOptionLabel(QStringLiteral("Highlight Style"), 12,
                                              QFont::DemiBold));
  auto* styles = new QWidget();
  auto* styleLayout = new QHBoxLayout(styles);
  styleLayout->setContentsMargins(0, 0, 0, 0);
  styleLayout->setSpacing(6);
  for (HighlightStyle style : allCases<HighlightStyle>()) {
    const QString title = text(quillmark::title(style));
    auto* button = new AnnotationSettingButton();
    setViewTag(*button, styleBase + int(style));
    button->setButtonType(ButtonType::toggle);
    button->setCheckable(true);
    // The card shows only its image, and the visible title is painted into that image. The
    // accessible name and description below are what give the same information to assistive tools.
    button->setImagePosition(ImagePosition::imageOnly);
    button->setFixedHeight(138);
    button->setMinimumWidth(0);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    button->setAccessibleName(title + QStringLiteral(" highlight style preview"));
    button->setToolTip(style == HighlightStyle::clean
                           ? QStringLiteral("Clean, precise and smooth")
                           : QStringLiteral("Natural, uneven marker strokes"));
    button->setAccessibleDescription(styleDescription(style));
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { highlightPreviewClicked(*button); });
    styleLayout->addWidget(button, 1, Qt::AlignTop);
  }
  m_groupContainer->addWidget(styles);

  beginSection();
  addShapeColorRow(true);

  beginSection();
  auto* slider = new NativeTextSizeSlider();
  // The lowest value is 5, so the slider can't make a highlight vanish completely. The stored
  // fraction is multiplied by 100, so 0.8 stands at 80.
  slider->setRange(5, 100);
  slider->setValue(m_displayed.resolvedHighlightIntensity() * 100);
  slider->setTag(intensitySliderTag);
  slider->setAccessibleName(QStringLiteral("Highlight intensity"));
  slider->setFixedHeight(28);
  slider->onTracking = plainTrackingHandler();
  QObject::connect(slider, &MagnitudeSlider::triggered, this,
                   [this, slider] { highlightIntensityChanged(*slider); });
  ChromeLabel* readOut = makeOptionLabel(
      percentText(m_displayed.resolvedHighlightIntensity() * 100), 11, QFont::Normal);
  setViewTag(*readOut, intensityReadOutTag);
  addOptionRow(QStringLiteral("Intensity"), slider, readOut, false, 28, 44);

  beginSection();
  auto* corners = new QWidget();
  auto* cornerLayout = new QHBoxLayout(corners);
  cornerLayout->setContentsMargins(0, 0, 0, 0);
  cornerLayout->setSpacing(6);
  corners->setFixedHeight(32);
  corners->setProperty("quillmarkSpansRow", true);
  // One loop builds both buttons; the tag decides title, symbol and tooltip, and
  // highlightCornerClicked later reads it to choose the rounding.
  for (int tag : {squareTag, softTag}) {
    const bool soft = tag == softTag;
    const QString title = soft ? QStringLiteral("Soft") : QStringLiteral("Square");
    auto* button = new AnnotationSettingButton();
    button->setText(title);
    setViewTag(*button, tag);
    button->setButtonType(ButtonType::toggle);
    button->setCheckable(true);
    button->setImagePosition(ImagePosition::imageLeft);
    button->setControlFont(systemFont(12));
    button->setImage(ControlImage::symbol(soft ? QStringLiteral("capsule.fill")
                                               : QStringLiteral("square.fill"),
                                          12));
    button->setAccessibleName(title + QStringLiteral(" highlight corners"));
    button->setToolTip(soft ? QStringLiteral("Fully rounded ends")
                            : QStringLiteral("Crisp, angled ends"));
    button->setMinimumWidth(0);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    button->updateAppearance();
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { highlightCornerClicked(*button); });
    cornerLayout->addWidget(button, 1);
  }
  addOptionRow(QStringLiteral("Corners"), corners, nullptr, false, 32, 44);
  m_groupContainer->addWidget(makeDescriptionLabel(
      QStringLiteral("Square keeps crisp ends. Soft uses fully rounded ends.")));

  beginSection();
  auto* snap = new QCheckBox(QStringLiteral("Snap to text"));
  setViewTag(*snap, snapTag);
  // Qt emits clicked for user clicks but not for setChecked, so setting the starting state doesn't
  // trigger a style change.
  snap->setChecked(m_displayed.resolvedHighlightSnap());
  snap->setFont(systemFont(13));
  snap->setAccessibleDescription(
      QStringLiteral("Fit highlights to words and lines. Hold Alt while drawing to mark a "
                     "free area."));
  snap->setFixedSize(240, 24);
  QObject::connect(snap, &QAbstractButton::clicked, this,
                   [this, snap] { highlightSnapChanged(*snap); });
  addOptionRow(QStringLiteral("Selection"), snap, nullptr, false, 24, 44);
  // Starts with the text for an image whose lines were found, until
  // updateHighlightRecognitionStatus replaces it.
  ChromeLabel* status = makeDescriptionLabel(highlightStatusText(false, true));
  setViewTag(*status, statusTag);
  m_groupContainer->addWidget(status);
  endSection();

  // Gives the cards their pictures and marks the current style and corners. It is skipped if
  // highlight is not the current tool.
  if (m_tool == Tool::highlight) refreshHighlightChoices(optionsRoot());
}

// Brings the check box colours, corner buttons and style cards in line with m_displayed. Intensity
// and the status line have their own update methods.
void EditorToolOptionsView::refreshHighlightChoices(QWidget& root) {
  // Held for the whole pass, so the system colours below are resolved while this view's appearance
  // is in force.
  DrawingAppearanceScope scope(this);
  const double rounding = m_displayed.resolvedRectangleRounding();
  // Any rounding above 0 counts as soft, not just the 0.15 that the Soft button sets.
  const bool soft = rounding > 0;
  const HighlightStyle current = m_displayed.resolvedHighlightStyle();
  auto update = [&](QWidget& view) {
    auto* button = dynamic_cast<QAbstractButton*>(&view);
    if (!button) return true;
    const int tag = viewTag(view);
    if (tag == snapTag) {
      // A plain check box takes its title colour from the palette.
      QPalette palette = button->palette();
      palette.setColor(QPalette::WindowText, SystemColors::label().resolved());
      palette.setColor(QPalette::ButtonText, SystemColors::label().resolved());
      button->setPalette(palette);
    } else if (tag == squareTag || tag == softTag) {
      // True for the button that matches the state: with rounding 0, Square compares false with
      // false and is on, while Soft compares true with false and is off.
      const bool on = (tag == softTag) == soft;
      button->setChecked(on);
      setAccessibilityValue(*button, selectionValue(on));
    } else if (tag - styleBase >= 0 && tag - styleBase < EnumerationRange<HighlightStyle>::count) {
      // The range check above makes this cast valid. The corner tags are tested in an earlier
      // branch, so 718 and 719 never get here.
      const auto style = HighlightStyle(tag - styleBase);
      const bool on = style == current;
      button->setChecked(on);
      setAccessibilityValue(*button, selectionValue(on));
      if (auto* card = dynamic_cast<AnnotationSettingButton*>(button)) {
        // The drawing function holds its own copies of style and rounding, so it doesn't depend on
        // the view when it runs. A new image is set on each refresh because the rounding may have
        // changed.
        card->setImage(ControlImage::drawn(
            QSizeF(112, 132), [style, rounding](QPainter& painter, const QRectF& rect) {
              painter.save();
              painter.translate(rect.topLeft());
              // The preview is laid out in a fixed 112 by 132 space and stretched to the target: a
              // rect of 56 by 66 scales it by half.
              painter.scale(rect.width() / 112, rect.height() / 132);
              drawHighlightStylePreview(painter, style, rounding);
              painter.restore();
            }));
      }
    }
    return true;
  };
  update(root);
  walkViews(root, update);
}

// Draws the sample mark first, then the title and description below it. If the mark can't be
// rendered it returns false and leaves the text out as well.
bool EditorToolOptionsView::drawHighlightStylePreview(QPainter& painter, HighlightStyle style,
                                                      double rounding) {
  const bool drawn = drawRenderedPreview(
      painter, QRectF(0, 0, 112, 132), QSizeF(112, 132), [style, rounding](GraphicsContext& context) {
        Annotation mark(Tool::highlight, Point{8, 14}, Point{104, 40});
        // A fixed id keeps the sample the same from one drawing to the next. If parsing gives
        // nothing, the mark keeps the id it was created with.
        mark.id = Uuid::parse("00000000-0000-0000-0000-000000000001")
                      .value_or(mark.id);
        mark.highlightStyle = style;
        mark.rectangleRounding = rounding;
        // Colour and intensity are constants, so the cards reflect the chosen corners but not the
        // user's own colour or strength.
        mark.highlightColor = ink(AnnotationColorPreset::yellow);
        mark.highlightIntensity = 0.8;
        CompositionRenderer::drawHighlight(mark, context);
      });
  if (!drawn) return false;
  // The mark ends at y 40, the title starts at 50 and the description at 72, with room to wrap
  // down to 130 of the 132 available. Saving and restoring keeps the pen and font changes from
  // reaching the caller's painter.
  painter.save();
  painter.setPen(SystemColors::label().resolved());
  painter.setFont(systemFont(12, QFont::DemiBold));
  painter.drawText(QRectF(8, 50, 96, 18), Qt::AlignLeft | Qt::AlignTop,
                   text(quillmark::title(style)));
  painter.setPen(SystemColors::secondaryLabel().resolved());
  painter.setFont(systemFont(10));
  painter.drawText(QRectF(8, 72, 96, 58), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   styleDescription(style));
  painter.restore();
  return true;
}

// Takes the number from the slider, not from m_displayed, so the read-out follows the knob
// directly.
void EditorToolOptionsView::refreshHighlightIntensityLabel(QWidget& root, MagnitudeSlider& slider) {
  walkViews(root, [&](QWidget& view) {
    if (auto* label = dynamic_cast<QLabel*>(&view); label && viewTag(view) == intensityReadOutTag) {
      label->setText(percentText(slider.value()));
    }
    return true;
  });
}

// Lets an action through only while highlight is the current tool and the sender is enabled and
// inside this view.
bool EditorToolOptionsView::acceptsHighlightAction(const QWidget& sender) const {
  return m_tool == Tool::highlight && sender.isEnabled() && contains(&sender);
}

void EditorToolOptionsView::highlightPreviewClicked(QAbstractButton& sender) {
  if (!acceptsHighlightAction(sender)) return;
  const int raw = viewTag(sender) - styleBase;
  // Keeps the cast below within the enum: a corner tag such as 718 would give 2, which is past the
  // two styles.
  if (raw < 0 || raw >= EnumerationRange<HighlightStyle>::count) return;
  applyStyleChange(ToolStyleChange::highlightStyle(HighlightStyle(raw)));
}

// Writes the rounded value back to the slider so that knob, read-out and stored intensity agree:
// 62.4 becomes 62 on the slider, 0.62 in the style and "62%" in the label.
void EditorToolOptionsView::highlightIntensityChanged(MagnitudeSlider& slider) {
  if (!acceptsHighlightAction(slider)) return;
  const double whole = std::round(slider.value());
  slider.setValue(whole);
  applyStyleChange(ToolStyleChange::highlightIntensity(whole / 100));
  refreshHighlightIntensityLabel(optionsRoot(), slider);
}

void EditorToolOptionsView::highlightCornerClicked(QAbstractButton& sender) {
  if (!acceptsHighlightAction(sender)) return;
  const int tag = viewTag(sender);
  if (tag != squareTag && tag != softTag) return;
  // Stores a rounding instead of a flag. Only whether it is above 0 decides which button is shown
  // as selected.
  applyStyleChange(ToolStyleChange::rectangleRounding(tag == softTag ? 0.15 : 0));
}

void EditorToolOptionsView::highlightSnapChanged(QAbstractButton& sender) {
  if (!acceptsHighlightAction(sender)) return;
  // Qt has already toggled the box when clicked is emitted, so isChecked gives the new state.
  applyStyleChange(ToolStyleChange::highlightSnap(sender.isChecked()));
}

// Replaces the status text in place without rebuilding any rows, and does nothing while another
// tool is current.
void EditorToolOptionsView::updateHighlightRecognitionStatus(bool recognizing, bool foundLines) {
  if (m_tool != Tool::highlight) return;
  const QString status = highlightStatusText(recognizing, foundLines);
  walkViews(optionsRoot(), [&](QWidget& view) {
    if (auto* label = dynamic_cast<QLabel*>(&view); label && viewTag(view) == statusTag) {
      label->setText(status);
    }
    return true;
  });
}

}  // namespace quillmark
