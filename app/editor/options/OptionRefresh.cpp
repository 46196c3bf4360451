// The passes that bring the controls on screen in line with `displayed`
// after each change, without rebuilding a row. They find controls by class
// and tag and write only what the control shows.

#include "app/chrome/ChromeLabel.h"
#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/ToolOptionBannerButton.h"
#include "app/editor/options/ToolOptionPopup.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/NeonBorderPalette.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/PresetChangeLists.h"
#include "platform/appearance/SystemColors.h"

#include <QAbstractButton>
#include <QLabel>

#include <cmath>

namespace quillmark {

namespace {

QString selectionValue(bool on) {
  return on ? QStringLiteral("Selected") : QStringLiteral("Not selected");
}

}  // namespace

// Covers only the tools whose rows syncControls can bring up to date. The spotlight and arrow
// tools have passes of their own below, and for them this call does nothing.
void EditorToolOptionsView::refreshOptionControls() {
  switch (m_tool) {
    case Tool::text:
    case Tool::counter:
    case Tool::rectangle:
    case Tool::circle:
      syncControls(optionsRoot());
      break;
    default:
      break;
  }
}

// Tests each view by class first and by tag second, because the tag numbers alone do not say what
// kind of control carries them. Shape sliders and the percent label are settled first, then the
// text tool's own controls, and what is left is tried as a rotation button.
void EditorToolOptionsView::syncControls(QWidget& root) {
  const bool shape = m_tool == Tool::rectangle || m_tool == Tool::circle;
  const bool textTool = m_tool == Tool::text;
  const double rotation = m_tool == Tool::counter ? m_displayed.resolvedCounterRotation()
                                                  : m_displayed.resolvedTextRotation();
  auto update = [&](QWidget& view) {
    const int tag = viewTag(view);
    if (shape) {
      if (auto* slider = dynamic_cast<MagnitudeSlider*>(&view)) {
        // The annotation keeps glow and opacity as fractions while the sliders run in percent, so
        // 0.35 is shown as 35.
        if (tag == 4610) slider->setValue(m_displayed.resolvedShapeGlow() * 100);
        if (tag == 4611) slider->setValue(m_displayed.resolvedShapeOpacity() * 100);
        return true;
      }
      if (auto* label = dynamic_cast<QLabel*>(&view); label && tag == 4612) {
        // std::round rounds halves away from zero.
        const auto percent = static_cast<long long>(std::round(m_displayed.resolvedShapeOpacity() * 100));
        label->setText(QString::number(percent) + QStringLiteral("%"));
        return true;
      }
    }
    if (textTool && syncTextControl(view, tag)) return true;
    // Rotation buttons carry their angle in the tag, offset by 500 so that negative angles still
    // give positive tags: 470 is -30, 500 is 0 and 530 is 30. The comparison is exact, so a
    // rotation of 12.5 leaves every button unchecked.
    if (auto* button = dynamic_cast<QAbstractButton*>(&view); button && tag >= 470 && tag <= 530) {
      const bool on = double(tag - 500) == rotation;
      button->setChecked(on);
      setAccessibilityValue(*button, selectionValue(on));
    }
    return true;
  };
  update(root);
  walkViews(root, update);
}

// Returns true when the view was one of the text tool's controls and has been written. On false
// the caller goes on to test it as a rotation button, so a new control handled here needs to
// return true as well.
bool EditorToolOptionsView::syncTextControl(QWidget& view, int tag) {
  const Annotation& a = m_displayed;
  const TextBannerStyle style = a.textBanner;
  if (auto* popup = dynamic_cast<ToolOptionPopup*>(&view)) {
    if (tag == 4604) {
      const bool visible = a.bannerIconVisible.value_or(true);
      // An unset visibility counts as visible. A hidden icon selects the entry tagged -1 instead
      // of the icon that is still stored.
      popup->selectItemWithTag(visible ? int(a.resolvedBannerIcon()) : -1);
      popup->setEnabled(true);
      popup->update();
      return true;
    }
    if (tag == 22) {
      // A custom colour on the part that carries the gradient takes the gradient's place, so the
      // pop-up has nothing to choose. The same colour under another style does not disable it: a
      // custom border colour matters for gradientBorder but not for gradientFill.
      const bool fixedByColor =
          (style == TextBannerStyle::gradientFill && a.bannerBackgroundColor) ||
          (style == TextBannerStyle::gradientBorder && a.bannerBorderColor) ||
          (style == TextBannerStyle::gradientText && a.bannerTextColor);
      popup->setEnabled(!fixedByColor);
      return true;
    }
    return false;
  }
  if (auto* card = dynamic_cast<ToolOptionBannerButton*>(&view)) {
    // Compared with the style's gallery representative, not with the style itself, so a style
    // without a card of its own can still light one.
    const bool on = card->preset() == galleryRepresentative(style);
    // Only a changed state is written, so unchanged cards are not redrawn.
    if (card->state() != on) card->setState(on);
    setAccessibilityValue(*card, on ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
    return true;
  }
  if (auto* palette = dynamic_cast<ColorPaletteButton*>(&view)) {
    switch (tag) {
      // This case and 6, 11 and 9 break out to the shared refresh after the switch. Cases 12, 7
      // and 8 have more to set, so they refresh and return by themselves.
      case 0:
        palette->setColor(a.bannerTextInk().color());
        break;
      case 6: {
        const Ink backdrop = a.textBackdrop.value_or(Ink::clear);
        palette->setColor(backdrop.color());
        palette->setShowsNone(backdrop.a == 0);
        break;
      }
      case 12: {
        const Ink border = a.bannerBorderInk();
        palette->setColor(border.color());
        palette->setShowsNone(border.a == 0);
        // A fully transparent border is not shown as neon. For any other style nullopt is written,
        // so the colours of an earlier neon style do not stay on the button.
        const bool neon = style == TextBannerStyle::neon && border.a > 0;
        palette->setBorderGradientColors(
            neon ? std::optional(NeonBorderPalette::colors(a.bannerBorderColor)) : std::nullopt);
        // The spectrum stands for the preset gradient, so it goes away as soon as a custom border
        // colour is set.
        const bool spectrum = style == TextBannerStyle::gradientBorder && !a.bannerBorderColor;
        palette->setShowsSpectrum(spectrum);
        palette->refreshPreview();
        if (neon) {
          setAccessibilityValue(*palette, a.bannerBorderColor
                                              ? QStringLiteral("Custom multicolor border theme")
                                              : QStringLiteral("Preset multicolor border"));
        } else if (spectrum) {
          setAccessibilityValue(*palette, QStringLiteral("Preset gradient"));
        }
        palette->update();
        return true;
      }
      case 11:
        palette->setColor(a.bannerIconInk().color());
        break;
      case 9:
        palette->setColor(a.bannerTitleInk().color());
        break;
      case 7: {
        palette->setColor(a.bannerTextInk().color());
        // No gradient is passed on as an empty optional too, which clears the one shown for the
        // previous style.
        const std::optional<TextBannerGradient> gradient = a.resolvedBannerGradient();
        palette->setTextGradient(gradient);
        palette->setTextGradientTint(a.textGradientTint());
        palette->refreshPreview();
        if (gradient) {
          setAccessibilityValue(*palette, a.textGradientTint()
                                              ? QStringLiteral("Custom color gradient")
                                              : QStringLiteral("Preset gradient"));
        }
        palette->update();
        return true;
      }
      case 8: {
        // Without a custom colour, bracket and underline start from a clear background and the
        // other styles from their own default. A custom colour wins in both cases.
        const bool clearBase =
            style == TextBannerStyle::bracket || style == TextBannerStyle::underline;
        const Ink background =
            a.bannerBackgroundColor.value_or(clearBase ? Ink::clear : defaultBackgroundInk(style));
        const bool holographic = style == TextBannerStyle::holographic;
        palette->setColor(background.color());
        palette->setShowsNone(background.a == 0);
        palette->setHolographicBackground(holographic);
        palette->setHolographicSeed(a.bannerBackgroundColor);
        palette->refreshPreview();
        if (holographic && background.a > 0) {
          setAccessibilityValue(*palette, a.bannerBackgroundColor
                                              ? QStringLiteral("Custom holographic color theme")
                                              : QStringLiteral("Preset holographic background"));
        }
        palette->update();
        return true;
      }
      default:
        return false;
    }
    palette->refreshPreview();
    palette->update();
    return true;
  }
  if (auto* button = dynamic_cast<QAbstractButton*>(&view); button && tag == 4602) {
    // The button is enabled only while there is something to undo. Unboxed styles look at the
    // markup colour and the backdrop, boxed ones at the five banner colours. Presence counts, not
    // visibility: a stored backdrop enables the button even if it is transparent.
    const bool unboxed = style == TextBannerStyle::none || style == TextBannerStyle::handwritten;
    if (unboxed) {
      button->setEnabled(!(a.color == Ink::defaultMarkup && !a.textBackdrop));
    } else {
      button->setEnabled(a.bannerTextColor || a.bannerBackgroundColor || a.bannerTitleColor ||
                         a.bannerIconColor || a.bannerBorderColor);
    }
    return true;
  }
  if (auto* segments = dynamic_cast<HandCursorSegmentedControl*>(&view); segments && tag == 301) {
    segments->setSelectedSegment(int(a.textAlignment));
    return true;
  }
  return false;
}

// Tints only sliders with notches, and only for the spotlight tool. A fill with zero alpha would
// give an invisible tint, so the secondary label colour stands in for it.
void EditorToolOptionsView::syncMagnitudeColors(QWidget& root) {
  if (m_tool != Tool::spotlight) return;
  const Ink fill = m_displayed.resolvedShapeFillColor();
  const DynamicColor tint =
      fill.a == 0 ? SystemColors::secondaryLabel() : DynamicColor::fixed(fill.color());
  auto update = [&](QWidget& view) {
    auto* slider = dynamic_cast<MagnitudeSlider*>(&view);
    if (!slider || slider->notchCount() <= 0) return true;
    // An unchanged tint is not written, so the slider is not redrawn.
    const DynamicColor& current = slider->magnitudeColor();
    if (!(current == tint)) slider->setMagnitudeColor(tint);
    return true;
  };
  update(root);
  walkViews(root, update);
}

void EditorToolOptionsView::updateArrowPresetStatus() {
  if (m_tool != Tool::arrow) return;
  // The status label may be absent; the arrow controls are synced either way. The label reads
  // "Custom" once a value differs from the named preset, and is empty while they agree.
  if (m_arrowPresetStatus) {
    const bool same = matches(m_displayed.arrowPreset, m_displayed);
    m_arrowPresetStatus->setText(same ? QString() : QStringLiteral("Custom"));
  }
  syncArrowControls(optionsRoot());
}

}  // namespace quillmark
