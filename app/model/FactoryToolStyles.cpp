#include "app/model/ToolStyleChange.h"

#include "app/model/Annotation.h"
#include "app/model/ArrowAppearance.h"
#include "app/model/ArrowStyle.h"
#include "app/model/CounterStyle.h"
#include "app/model/HighlightStyleDefaults.h"
#include "app/model/PresetChangeLists.h"
#include "app/model/ShapeStyle.h"
#include "app/model/SpotlightStyle.h"
#include "platform/text/FontRegistry.h"

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

using Change = ToolStyleChange;
using Kind = ToolStyleChange::Kind;

AnnotationShadow factoryShadow(ShadowElevation elevation, std::optional<double> intensity = {},
                               std::optional<double> extent = {}) {
  AnnotationShadow shadow = AnnotationShadow::defaultShadow;
  shadow.elevation = elevation;
  shadow.intensity = intensity;
  shadow.extent = extent;
  return shadow;
}

// The look every new arrow has; not the basic preset's own look.
ArrowAppearance standardArrowAppearance() {
  ArrowAppearance look;
  look.preset = ArrowPreset::basic;
  look.path = ArrowPathStyle::curved;
  look.curvature = 0.22;
  look.straighten = 0;
  look.shadow = false;
  look.glow = false;
  look.glowColor = std::nullopt;
  look.width = 30;
  look.strokeVisible = true;
  look.glowAmount = 1;
  look.border = ArrowAppearance::defaultBorderColor;
  look.borderWidth = ArrowAppearance::defaultBorderWidth;
  look.reverseCurve = false;
  look.fadeTail = true;
  look.head = ArrowHeadStyle::open;
  return look;
}

std::vector<ToolStyleChange> arrowChanges() {
  std::vector<ToolStyleChange> changes{Change::color(ArrowStyle::defaultColor)};
  const std::vector<ToolStyleChange> look = styleChanges(standardArrowAppearance());
  changes.insert(changes.end(), look.begin(), look.end());
  changes.push_back(Change::shadow(factoryShadow(ShadowElevation::subtle)));
  return changes;
}

// Worked out on every call: whether the factory font has the bold trait
// depends on the fonts installed.
bool factoryFontIsBold() {
  const std::optional<FontFace> face = FontRegistry::face(QStringLiteral("Impact"));
  return face && face->bold();
}

std::vector<ToolStyleChange> textChanges() {
  return {
      Change::color(Ink::defaultMarkup),
      Change::font(QStringLiteral("Impact")),
      Change::size(16),
      Change::textScale(6),
      Change::bold(factoryFontIsBold()),
      Change::italic(false),
      Change::underline(false),
      Change::banner(TextBannerStyle::none),
      Change::bannerColors(std::nullopt, std::nullopt),
      Change::bannerTitleColor(std::nullopt),
      Change::bannerIconColor(std::nullopt),
      Change::bannerIcon(std::nullopt),
      Change::bannerIconVisible(true),
      Change::bannerBorderColor(std::nullopt),
      Change::handwritingWeight(std::nullopt),
      Change::textBackdrop(std::nullopt),
      Change::textBackdropRounding(0.2),
      Change::textAlignment(TextAlignment::left),
      Change::bannerGradient(TextBannerGradient::spectrum),
      Change::textRotation(0),
      Change::shadow(factoryShadow(ShadowElevation::subtle)),
  };
}

std::vector<ToolStyleChange> shapeChanges(bool rounded) {
  std::vector<ToolStyleChange> changes{
      Change::color(ShapeStyle::defaultColor),
      Change::shapeFillColor(Ink::white),
      Change::filled(false),
      Change::width(ShapeStyle::defaultWidth),
      Change::shapeBorderStyle(ShapeBorderStyle::solid),
      Change::shapeSize(60),
  };
  if (rounded) changes.push_back(Change::rectangleRounding(0.2));
  changes.push_back(Change::shapeShadow(0));
  changes.push_back(Change::shapeGlow(0));
  changes.push_back(Change::shapeOpacity(1));
  changes.push_back(Change::shadow(factoryShadow(ShadowElevation::subtle)));
  return changes;
}

std::vector<ToolStyleChange> counterChanges() {
  return {
      Change::color(CounterStyle::defaultBackground),
      Change::foreground(CounterStyle::defaultForeground),
      Change::counterBorder(CounterStyle::defaultBorderColor),
      Change::counterBorderWidth(CounterStyle::defaultBorderWidth),
      Change::counterTreatment(CounterTreatment::filledCircle),
      Change::counterShadow(0),
      Change::counterRotation(0),
      Change::size(30),
      Change::counterScale(18),
      Change::shadow(factoryShadow(ShadowElevation::floating, 4.5, 2)),
  };
}

std::vector<ToolStyleChange> spotlightChanges() {
  return {
      Change::color(SpotlightStyle::defaultColor),
      Change::shapeFillColor(SpotlightStyle::defaultFillColor),
      Change::filled(true),
      Change::width(SpotlightStyle::defaultWidth),
      Change::spotlightZoom(1),
      Change::shapeSize(SpotlightStyle::defaultSize),
      Change::spotlightIntensity(0.7),
      Change::spotlightFillIntensity(SpotlightStyle::defaultFillIntensity),
      Change::spotlightGlowIntensity(SpotlightStyle::defaultGlowIntensity),
      Change::shadow(factoryShadow(ShadowElevation::none)),
  };
}

std::vector<ToolStyleChange> redactChanges() {
  return {
      Change::shapeSize(60),
      Change::rectangleRounding(0),
      Change::redactionTreatment(RedactionTreatment::solid),
      Change::redactionColor(RedactionColor::black),
      Change::redactionCustomColor(std::nullopt),
      Change::redactionPadding(0),
      Change::redactionPatternSize(0.5),
      Change::redactionShowsLabel(false),
      Change::redactionLabelText(QStringLiteral("Redacted")),
      Change::redactionTextSize(1),
  };
}

std::vector<ToolStyleChange> highlightChanges() {
  return {
      Change::highlightColor(HighlightStyleDefaults::color),
      Change::highlightIntensity(HighlightStyleDefaults::intensity),
      Change::highlightStyle(HighlightStyle::clean),
      Change::highlightSnap(true),
      Change::rectangleRounding(0.15),
  };
}

std::vector<ToolStyleChange> freehandChanges() {
  return {
      Change::freehandOpacity(1),
      Change::freehandSmoothing(0.75),
      Change::freehandGlowColor(std::nullopt),
      Change::freehandInnerColor(std::nullopt),
      Change::freehandStyle(FreehandInkStyle::pen),
      Change::freehandMode(FreehandMode::freehand),
      Change::width(8),
      Change::color(Ink::defaultFreehand),
      Change::shapeGlow(0),
      Change::shadow(factoryShadow(ShadowElevation::custom, 0)),
  };
}

// Cases a reset leaves alone for the tool.
bool keptByReset(Tool tool, Kind kind) {
  switch (tool) {
    case Tool::text:
    case Tool::counter:
      return kind == Kind::size;
    case Tool::spotlight:
      return kind == Kind::color || kind == Kind::width || kind == Kind::filled;
    default:
      return false;
  }
}

}  // namespace

std::vector<ToolStyleChange> ToolStyleChange::defaultChanges(Tool tool) {
  switch (tool) {
    case Tool::arrow:
      return arrowChanges();
    case Tool::text:
      return textChanges();
    case Tool::rectangle:
      return shapeChanges(true);
    case Tool::circle:
      return shapeChanges(false);
    case Tool::counter:
      return counterChanges();
    case Tool::spotlight:
      return spotlightChanges();
    case Tool::redact:
      return redactChanges();
    case Tool::highlight:
      return highlightChanges();
    case Tool::freehand:
      return freehandChanges();
  }
  return {};
}

std::vector<ToolStyleChange> ToolStyleChange::resetChanges(Tool tool) {
  std::vector<ToolStyleChange> changes = defaultChanges(tool);
  std::erase_if(changes,
                [tool](const ToolStyleChange& change) { return keptByReset(tool, change.kind()); });
  return changes;
}

std::vector<ToolStyleChange> ToolStyleChange::resetChanges(Tool tool,
                                                           const Annotation& annotation) {
  std::vector<ToolStyleChange> changes = resetChanges(tool);
  if (tool == Tool::rectangle || tool == Tool::circle || tool == Tool::redact) {
    for (ToolStyleChange& change : changes) {
      if (change.kind() == Kind::shapeSize) change = shapeSize(annotation.referenceShapeSize());
    }
  }
  if (tool == Tool::arrow) {
    // A recorded length that cannot be restored (not finite or not above 0)
    // gives way to the current one.
    const std::optional<double>& recorded = annotation.arrowOriginalLength;
    const bool usable = recorded && std::isfinite(*recorded) && *recorded > 0;
    changes.push_back(arrowLength(usable ? *recorded : annotation.length()));
    changes.push_back(arrowRotation(0));
  }
  return changes;
}

}  // namespace quillmark
