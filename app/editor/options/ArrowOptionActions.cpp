// What the arrow controls send, the rebuilds after choices that change the
// inspector's shape, and the quick-style cycling of the arrow, counter and
// highlight tools.

#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/AnnotationColorPreset.h"
#include "app/model/ArrowStyle.h"
#include "app/model/PresetChangeLists.h"

#include <QAbstractButton>

#include <array>
#include <cmath>

namespace quillmark {

namespace {

// Both a click on a style button and the cycling use this name, so the same preset gets the same
// label either way.
std::string presetActionName(ArrowPreset preset) {
  return "Apply " + std::string(title(preset)) + " Arrow Style";
}

bool isDoubleEnded(ArrowHeadStyle head) {
  return head == ArrowHeadStyle::doubleEnded || head == ArrowHeadStyle::doubleOpen;
}

}  // namespace

// Receives the stroke, border, glow, size and shadow sliders; makeArrowSlider sends rotation and
// curvature to their own handlers because those snap differently. The value is rounded and kept in
// the slider's range before the tag decides which property it changes.
void EditorToolOptionsView::arrowInlineChanged(MagnitudeSlider& slider) {
  if (m_tool != Tool::arrow || !slider.isEnabled() || !contains(&slider)) return;
  // std::round rounds halves away from zero.
  const double t = std::clamp(std::round(slider.value()), slider.minimum(), slider.maximum());
  // The knob is moved to the rounded value, so what it shows agrees with what is applied below.
  slider.setValue(t);
  switch (slider.tag()) {
    case 0:
      // Zero hides the stroke and leaves its width alone, so no width of 0 is applied. A value
      // above zero but under the minimum width is raised to that minimum.
      if (t != 0) {
        applyStyleChanges({ToolStyleChange::arrowStroke(true),
                           ToolStyleChange::width(std::max(t, ArrowStyle::minimumWidth))},
                          "Adjust Arrow Stroke");
      } else {
        applyStyleChanges({ToolStyleChange::arrowStroke(false)}, "Adjust Arrow Stroke");
      }
      break;
    case 2: {
      Ink border = m_displayed.arrowBorder;
      // A border dragged up from an invisible colour shows in that colour.
      if (border.a == 0 && t > 0) border.a = 1;
      applyStyleChanges({ToolStyleChange::arrowBorder(border),
                         ToolStyleChange::arrowBorderWidth(t)},
                        "Adjust Arrow Border");
      break;
    }
    case 4031:
      // The slider runs from 0 to 100 and the amount from 0 to 1: 40 becomes 0.4, and 0 also
      // switches the glow off.
      applyStyleChanges({ToolStyleChange::arrowGlow(t > 0),
                         ToolStyleChange::arrowGlowAmount(t / 100)},
                        "Adjust Arrow Glow");
      break;
    case 4042: {
      if (!m_displayedSelectionID) break;
      const double length = m_displayed.length();
      // An original length that is not positive counts as none, so the
      // arrow scales from what it is now instead of collapsing to a point.
      const std::optional<double>& recorded = m_displayed.arrowOriginalLength;
      const double original =
          recorded && std::isfinite(*recorded) && *recorded > 0 ? *recorded : length;
      // The scale is exponential and the inverse of arrowSliderValue: 0 keeps the original length,
      // 50 doubles it, −50 halves it, and the ends give four times and a quarter. With an original
      // of 120, a value of 50 gives 240.
      const double factor = std::isfinite(t) ? std::exp2(t / 50) : 1;
      // Scaling starts from the recorded original rather than the current length, so repeated
      // drags do not compound.
      applyStyleChange(ToolStyleChange::arrowLength(original * factor));
      break;
    }
    case 4502:
      shadowIntensityChanged(slider);
      break;
    default:
      break;
  }
}

// Rotation acts on a selected arrow and moves in steps of 9 degrees: 40 / 9 is 4.44, which rounds
// to 4 and gives 36.
void EditorToolOptionsView::arrowRotationChanged(MagnitudeSlider& slider) {
  if (m_tool != Tool::arrow || !slider.isEnabled() || !contains(&slider)) return;
  if (!m_isConfigured || !m_displayedSelectionID) return;
  const double v = std::clamp(std::round(slider.value() / 9) * 9, -90.0, 90.0);
  slider.setValue(v);
  applyStyleChange(ToolStyleChange::arrowRotation(v));
}

void EditorToolOptionsView::arrowPathAmountChanged(MagnitudeSlider& slider) {
  if (m_tool != Tool::arrow || !slider.isEnabled() || !contains(&slider)) return;
  if (!m_isConfigured) return;
  const double value = slider.value();
  // Values less than 2 from the centre snap to straight, which makes the middle easy to hit.
  // Beyond that the range of ±100 maps to ±0.6, so 50 becomes 0.3.
  const double bend = std::abs(value) < 2 ? 0 : value / 100 * 0.6;
  slider.setValue(bend / 0.6 * 100);
  // The bend is stored as a size and a direction: −0.3 becomes curvature 0.3 with the curve
  // flipped. Straightening is reset in the same step, since a leftover value of 1 counts as
  // straight.
  applyStyleChanges({ToolStyleChange::arrowCurvature(std::abs(bend)),
                     ToolStyleChange::arrowStraighten(0), ToolStyleChange::flipCurve(bend < 0)},
                    "Adjust Arrow Curve");
}

// Tags 4000 to 4003 are styles and 4010 to 4013 are paths, the offset being the enum's raw value.
// They must agree with styleBase and pathBase, which number the buttons.
void EditorToolOptionsView::arrowVisualChoiceChanged(QAbstractButton& sender) {
  if (m_tool != Tool::arrow || !sender.isEnabled() || !contains(&sender)) return;
  const int tag = viewTag(sender);
  if (tag >= 4000 && tag < 4004) {
    const auto preset = ArrowPreset(tag - 4000);
    applyStyleChanges(styleChanges(preset), presetActionName(preset));
  } else if (tag >= 4010 && tag < 4014) {
    const auto path = ArrowPathStyle(tag - 4010);
    std::vector<ToolStyleChange> changes{ToolStyleChange::arrowPath(path),
                                         ToolStyleChange::flipCurve(false)};
    const bool straight = m_displayed.resolvedArrowStraighten() == 1 ||
                          m_displayed.resolvedArrowCurvature() == 0;
    // A bent path on an arrow without a bend would still look straight, so it gets a starting
    // curvature of 0.28, about 47 on the curvature slider's scale. An arrow that already bends
    // keeps its amount.
    if (isBent(path) && straight) {
      changes.push_back(ToolStyleChange::arrowCurvature(0.28));
      changes.push_back(ToolStyleChange::arrowStraighten(0));
    }
    applyStyleChanges(changes, "Change Arrow Path");
  } else {
    return;
  }
  // The path decides whether the curvature slider is enabled and whether its hint appears, so the
  // controls are rebuilt.
  reconfigure();
}

// Changes the number of ends and keeps the shape: an open head with segment 1 becomes doubleOpen.
// Segment −1, which the control shows for a head of none, is rejected.
void EditorToolOptionsView::arrowEndsChanged(int segment) {
  if (m_tool != Tool::arrow || !m_isConfigured || segment < 0 || segment > 1) return;
  // A head of none counts as filled.
  const bool open = isOpen(m_displayed.arrowHead);
  const ArrowHeadStyle head = segment == 1
                                  ? (open ? ArrowHeadStyle::doubleOpen : ArrowHeadStyle::doubleEnded)
                                  : (open ? ArrowHeadStyle::open : ArrowHeadStyle::filled);
  applyStyleChange(ToolStyleChange::head(head));
  reconfigure();
}

// The counterpart of arrowEndsChanged: it changes the shape and keeps the number of ends, so
// choosing open on a doubleEnded arrow gives doubleOpen. Choosing none forgets the doubling, and
// the next shape comes back single.
void EditorToolOptionsView::headChanged(int itemTag) {
  if (m_tool != Tool::arrow || !m_isConfigured) return;
  ArrowHeadStyle head;
  const bool doubled = isDoubleEnded(m_displayed.arrowHead);
  if (itemTag == int(ArrowHeadStyle::none)) {
    head = ArrowHeadStyle::none;
  } else if (itemTag == int(ArrowHeadStyle::filled)) {
    head = doubled ? ArrowHeadStyle::doubleEnded : ArrowHeadStyle::filled;
  } else if (itemTag == int(ArrowHeadStyle::open)) {
    head = doubled ? ArrowHeadStyle::doubleOpen : ArrowHeadStyle::open;
  } else {
    return;
  }
  applyStyleChange(ToolStyleChange::head(head));
  reconfigure();
}

void EditorToolOptionsView::fadeTailChanged(QAbstractButton& sender) {
  if (m_tool != Tool::arrow || !sender.isEnabled() || !contains(&sender) || !m_isConfigured) {
    return;
  }
  // Tag 1 is the Fade button and 0 the Solid one, as addArrowTailRow sets them.
  const bool fade = viewTag(sender) == 1;
  if (fade != m_displayed.fadeTail) applyStyleChange(ToolStyleChange::fadeTail(fade));
  // Also restores the state of a button clicked while already on.
  reconfigure();
}

void EditorToolOptionsView::cycleArrowPreset(Tool) {
  // The editor passes its active tool; the rows shown decide what cycles.
  if (!m_isConfigured) return;
  switch (m_tool) {
    case Tool::arrow: {
      const int count = EnumerationRange<ArrowPreset>::count;
      const int current = int(m_displayed.arrowPreset);
      // A value outside the enum's range becomes −1, so the step below lands on the first preset;
      // the last preset wraps round to the first.
      const int position = current >= 0 && current < count ? current : -1;
      const auto next = ArrowPreset((position + 1) % count);
      applyStyleChanges(styleChanges(next), presetActionName(next));
      reconfigure();
      break;
    }
    case Tool::counter: {
      const int count = EnumerationRange<CounterTreatment>::count;
      const int current = int(m_displayed.counterTreatment);
      const int position = current >= 0 && current < count ? current : -1;
      applyCounterTreatment(CounterTreatment((position + 1) % count));
      break;
    }
    case Tool::highlight: {
      static constexpr std::array<AnnotationColorPreset, 6> order{
          AnnotationColorPreset::yellow, AnnotationColorPreset::orange,
          AnnotationColorPreset::magenta, AnnotationColorPreset::indigo,
          AnnotationColorPreset::blue,   AnnotationColorPreset::green};
      const Ink shown = m_displayed.resolvedHighlightColor();
      // Stays −1 when the shown colour is none of the six, so the cycle then starts at yellow.
      int position = -1;
      for (std::size_t i = 0; i < order.size(); ++i) {
        const Ink candidate = ink(order[i]);
        // Opacity is left out of the match, so a translucent yellow still counts as yellow. The
        // tolerance absorbs floating-point error yet is finer than one 8-bit step, about 0.004.
        if (std::abs(candidate.r - shown.r) < 0.001 && std::abs(candidate.g - shown.g) < 0.001 &&
            std::abs(candidate.b - shown.b) < 0.001) {
          position = int(i);
          break;
        }
      }
      const Ink next = ink(order[std::size_t((position + 1) % int(order.size()))]);
      // The opacity carries over to the next colour, except that a fully transparent one becomes
      // opaque; otherwise the cycling would show nothing.
      const double alpha = shown.a == 0 ? 1 : shown.a;
      applyStyleChange(ToolStyleChange::highlightColor(Ink{next.r, next.g, next.b, alpha}));
      reconfigure();
      break;
    }
    default:
      break;
  }
}

}  // namespace quillmark
