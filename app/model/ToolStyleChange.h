#pragma once

#include "app/model/AnnotationShadow.h"
#include "app/model/ArrowHeadStyle.h"
#include "app/model/ArrowPathStyle.h"
#include "app/model/ArrowPreset.h"
#include "app/model/BannerIcon.h"
#include "app/model/CounterTreatment.h"
#include "app/model/Enumeration.h"
#include "app/model/FreehandInkStyle.h"
#include "app/model/FreehandMode.h"
#include "app/model/HighlightStyle.h"
#include "app/model/Ink.h"
#include "app/model/RedactionColor.h"
#include "app/model/RedactionTreatment.h"
#include "app/model/ShapeBorderStyle.h"
#include "app/model/TextAlignment.h"
#include "app/model/TextBannerGradient.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/Tool.h"

#include <QString>

#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace quillmark {

struct Annotation;

// The two colours that bannerColors sets together.
struct BannerColors {
  std::optional<Ink> text;
  std::optional<Ink> background;

  bool operator==(const BannerColors&) const = default;
};

// One edit of one style property, carrying the property's new value. Every
// style edit travels as one of these: a control of the tool options, a factory
// style, a preset or a banner style (as lists), an assistant's settings.
// Annotation::apply writes a change into an annotation with its clamps and
// follow-up adjustments; currentValue reads the same property back. A change
// lives only in memory.
class ToolStyleChange {
 public:
  enum class Kind : int {
    freehandStyle = 0,
    freehandMode = 1,
    freehandOpacity = 2,
    freehandSmoothing = 3,
    freehandGlowColor = 4,
    freehandInnerColor = 5,
    redactionPatternSize = 6,
    redactionShowsLabel = 7,
    redactionLabelText = 8,
    redactionCustomColor = 9,
    redactionTextSize = 10,
    highlightColor = 11,
    highlightIntensity = 12,
    highlightStyle = 13,
    highlightSnap = 14,
    bannerColors = 15,
    bannerTitleColor = 16,
    bannerIconColor = 17,
    bannerIcon = 18,
    bannerIconVisible = 19,
    bannerBorderColor = 20,
    textBackdrop = 21,
    textBackdropRounding = 22,
    handwritingWeight = 23,
    shapeBorderStyle = 24,
    shapeKind = 25,
    shapeGlow = 26,
    shapeOpacity = 27,
    shadow = 28,
    arrowGlowColor = 29,
    arrowGlowAmount = 30,
    arrowStroke = 31,
    arrowLength = 32,
    arrowRotation = 33,
    arrowPreset = 34,
    arrowPath = 35,
    arrowCurvature = 36,
    arrowStraighten = 37,
    arrowShadow = 38,
    arrowGlow = 39,
    color = 40,
    font = 41,
    size = 42,
    textScale = 43,
    counterScale = 44,
    width = 45,
    head = 46,
    flipCurve = 47,
    fadeTail = 48,
    filled = 49,
    foreground = 50,
    counterBorder = 51,
    counterBorderWidth = 52,
    counterTreatment = 53,
    counterShadow = 54,
    counterRotation = 55,
    shapeFillColor = 56,
    shapeSize = 57,
    rectangleRounding = 58,
    shapeShadow = 59,
    bold = 60,
    italic = 61,
    underline = 62,
    banner = 63,
    textAlignment = 64,
    bannerGradient = 65,
    redactionTreatment = 66,
    redactionColor = 67,
    redactionPadding = 68,
    spotlightIntensity = 69,
    spotlightFillIntensity = 70,
    spotlightGlowIntensity = 71,
    spotlightZoom = 72,
    textRotation = 73,
    arrowBorder = 74,
    arrowBorderWidth = 75,
  };

  using Value =
      std::variant<double, bool, std::optional<bool>, Ink, std::optional<Ink>, QString,
                   BannerColors, std::optional<BannerIcon>, std::optional<AnnotationShadow>,
                   FreehandInkStyle, FreehandMode, HighlightStyle, ShapeBorderStyle, ArrowPreset,
                   ArrowPathStyle, ArrowHeadStyle, CounterTreatment, TextBannerStyle, TextAlignment,
                   TextBannerGradient, RedactionTreatment, RedactionColor, Tool>;

  // One constructor per case, named after it; numbers are carried as given
  // (Annotation::apply clamps them).
  static ToolStyleChange freehandStyle(FreehandInkStyle style);
  static ToolStyleChange freehandMode(FreehandMode mode);
  static ToolStyleChange freehandOpacity(double opacity);
  static ToolStyleChange freehandSmoothing(double smoothing);
  static ToolStyleChange freehandGlowColor(std::optional<Ink> color);
  static ToolStyleChange freehandInnerColor(std::optional<Ink> color);
  static ToolStyleChange redactionPatternSize(double size);
  static ToolStyleChange redactionShowsLabel(bool shows);
  static ToolStyleChange redactionLabelText(const QString& text);
  static ToolStyleChange redactionCustomColor(std::optional<Ink> color);
  static ToolStyleChange redactionTextSize(double size);
  static ToolStyleChange highlightColor(const Ink& color);
  static ToolStyleChange highlightIntensity(double intensity);
  static ToolStyleChange highlightStyle(HighlightStyle style);
  static ToolStyleChange highlightSnap(bool snaps);
  static ToolStyleChange bannerColors(std::optional<Ink> text, std::optional<Ink> background);
  static ToolStyleChange bannerTitleColor(std::optional<Ink> color);
  static ToolStyleChange bannerIconColor(std::optional<Ink> color);
  static ToolStyleChange bannerIcon(std::optional<BannerIcon> icon);
  static ToolStyleChange bannerIconVisible(bool visible);
  static ToolStyleChange bannerBorderColor(std::optional<Ink> color);
  static ToolStyleChange textBackdrop(std::optional<Ink> color);
  static ToolStyleChange textBackdropRounding(double rounding);
  static ToolStyleChange handwritingWeight(std::optional<bool> bold);
  static ToolStyleChange shapeBorderStyle(ShapeBorderStyle style);
  static ToolStyleChange shapeKind(Tool tool);
  static ToolStyleChange shapeGlow(double glow);
  static ToolStyleChange shapeOpacity(double opacity);
  static ToolStyleChange shadow(const std::optional<AnnotationShadow>& shadow);
  static ToolStyleChange arrowGlowColor(std::optional<Ink> color);
  static ToolStyleChange arrowGlowAmount(double amount);
  static ToolStyleChange arrowStroke(bool visible);
  static ToolStyleChange arrowLength(double length);
  static ToolStyleChange arrowRotation(double degrees);
  static ToolStyleChange arrowPreset(ArrowPreset preset);
  static ToolStyleChange arrowPath(ArrowPathStyle path);
  static ToolStyleChange arrowCurvature(double curvature);
  static ToolStyleChange arrowStraighten(double straighten);
  static ToolStyleChange arrowShadow(bool shadow);
  static ToolStyleChange arrowGlow(bool glow);
  static ToolStyleChange color(const Ink& color);
  static ToolStyleChange font(const QString& name);
  static ToolStyleChange size(double size);
  static ToolStyleChange textScale(double percent);
  static ToolStyleChange counterScale(double percent);
  static ToolStyleChange width(double width);
  static ToolStyleChange head(ArrowHeadStyle head);
  static ToolStyleChange flipCurve(bool flip);
  static ToolStyleChange fadeTail(bool fade);
  static ToolStyleChange filled(bool filled);
  static ToolStyleChange foreground(const Ink& color);
  static ToolStyleChange counterBorder(const Ink& color);
  static ToolStyleChange counterBorderWidth(double width);
  static ToolStyleChange counterTreatment(CounterTreatment treatment);
  static ToolStyleChange counterShadow(double amount);
  static ToolStyleChange counterRotation(double degrees);
  static ToolStyleChange shapeFillColor(const Ink& color);
  static ToolStyleChange shapeSize(double size);
  static ToolStyleChange rectangleRounding(double rounding);
  static ToolStyleChange shapeShadow(double amount);
  static ToolStyleChange bold(bool bold);
  static ToolStyleChange italic(bool italic);
  static ToolStyleChange underline(bool underline);
  static ToolStyleChange banner(TextBannerStyle style);
  static ToolStyleChange textAlignment(TextAlignment alignment);
  static ToolStyleChange bannerGradient(TextBannerGradient gradient);
  static ToolStyleChange redactionTreatment(RedactionTreatment treatment);
  static ToolStyleChange redactionColor(RedactionColor color);
  static ToolStyleChange redactionPadding(double padding);
  static ToolStyleChange spotlightIntensity(double intensity);
  static ToolStyleChange spotlightFillIntensity(double intensity);
  static ToolStyleChange spotlightGlowIntensity(double intensity);
  static ToolStyleChange spotlightZoom(double zoom);
  static ToolStyleChange textRotation(double degrees);
  static ToolStyleChange arrowBorder(const Ink& color);
  static ToolStyleChange arrowBorderWidth(double width);

  Kind kind() const { return m_kind; }
  const Value& value() const { return m_value; }
  // The carried value as the type of its case (double for numbers, bool for
  // flags, std::optional<Ink> for "colour or none", ...).
  template <typename T>
  const T& valueAs() const {
    return std::get<T>(m_value);
  }

  // A change of the same case carrying the annotation's current value of the
  // property, resolved as the inspector shows it; the receiver's own value is
  // ignored.
  ToolStyleChange currentValue(const Annotation& annotation) const;

  // Same case and equal values: numbers by floating-point equality (a NaN is
  // never equal), colours component by component, absent only equals absent.
  bool operator==(const ToolStyleChange&) const = default;

  // The factory style of a tool: applied in order to an annotation of the
  // tool, these give it the tool's factory look.
  static std::vector<ToolStyleChange> defaultChanges(Tool tool);
  // The factory style without what a reset leaves alone: the absolute size of
  // text and counters, and the colour, width and fill of a spotlight.
  static std::vector<ToolStyleChange> resetChanges(Tool tool);
  // The reset list adapted to one annotation: shapes and redactions keep their
  // drawn size, and an arrow returns to its drawn length and direction.
  static std::vector<ToolStyleChange> resetChanges(Tool tool, const Annotation& annotation);

 private:
  ToolStyleChange(Kind kind, Value value);

  Kind m_kind;
  Value m_value;
};

template <>
struct EnumerationRange<ToolStyleChange::Kind> {
  static constexpr int first = 0;
  static constexpr int count = 76;
};

// Whether the annotation already shows the change: it equals the change's
// currentValue. A list is carried when every element is.
bool carries(const Annotation& annotation, const ToolStyleChange& change);
bool carries(const Annotation& annotation, std::span<const ToolStyleChange> changes);

}  // namespace quillmark
