/*
 * Translates between the setting values assistants write and the style changes the annotation
 * model applies. Going in, applied walks a settings object, has applySetting read each value into
 * one change, and applies that change to a working copy, so later settings build on earlier ones.
 * applySetting finds most readers in tables keyed by identifier; the few settings that need
 * special reading have their own functions. Going back, settingValue turns a change's value into
 * the form the readers accept.
 */
#include "app/automation/commands/AnnotationSettings.h"

#include "app/automation/commands/AnnotationSettingCatalogue.h"
#include "app/automation/commands/ColorValues.h"
#include "app/automation/commands/SettingValues.h"
#include "app/automation/commands/StyleIdentifiers.h"
#include "app/model/PresetChangeLists.h"
#include "app/model/RedactStyle.h"
#include "platform/text/FontRegistry.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationFailure.h"

#include <map>
#include <string>
#include <type_traits>
#include <utility>

namespace quillmark::AutomationCatalog {

namespace {

using Change = ToolStyleChange;
using Object = AutomationValue::Object;

// Counted in characters, and tested before the font registry is asked for the name.
constexpr std::int64_t maximumFontNameLength = 256;

// Every number setting of the reader tables is a catalogue row with a range.
AutomationArgumentRange numberRange(std::string_view identifier, Tool tool) {
  // The bounds are looked up in the catalogue, not repeated in the reader tables, so a changed row
  // takes effect here too. The tool matters for width alone.
  const AnnotationSetting* setting = annotationSetting(identifier);
  const std::optional<AutomationArgumentRange> range =
      setting ? settingRange(*setting, tool) : std::nullopt;
  return range.value_or(AutomationArgumentRange{0, 0});
}

// Each entry pairs an identifier with the function that makes its change; the value has already
// been read within its range. freehand_glow and shape_glow share one change, so the two names
// reach the same setting on different tools.
const std::map<std::string_view, Change (*)(double)>& numberChanges() {
  static const std::map<std::string_view, Change (*)(double)> table{
      {"freehand_opacity", &Change::freehandOpacity},
      {"freehand_smoothing", &Change::freehandSmoothing},
      {"freehand_glow", &Change::shapeGlow},
      {"highlight_intensity", &Change::highlightIntensity},
      {"shape_glow", &Change::shapeGlow},
      {"shape_opacity", &Change::shapeOpacity},
      {"shape_shadow", &Change::shapeShadow},
      {"shape_size", &Change::shapeSize},
      {"rectangle_rounding", &Change::rectangleRounding},
      {"text_backdrop_rounding", &Change::textBackdropRounding},
      {"text_scale", &Change::textScale},
      {"text_rotation", &Change::textRotation},
      {"size", &Change::size},
      {"arrow_glow_amount", &Change::arrowGlowAmount},
      {"arrow_length", &Change::arrowLength},
      {"arrow_rotation", &Change::arrowRotation},
      {"arrow_curvature", &Change::arrowCurvature},
      {"arrow_straighten", &Change::arrowStraighten},
      {"arrow_border_width", &Change::arrowBorderWidth},
      {"counter_scale", &Change::counterScale},
      {"counter_border_width", &Change::counterBorderWidth},
      {"counter_shadow", &Change::counterShadow},
      {"counter_rotation", &Change::counterRotation},
      {"redaction_padding", &Change::redactionPadding},
      {"redaction_pattern_size", &Change::redactionPatternSize},
      {"redaction_text_size", &Change::redactionTextSize},
      {"spotlight_intensity", &Change::spotlightIntensity},
      {"spotlight_fill_intensity", &Change::spotlightFillIntensity},
      {"spotlight_glow_intensity", &Change::spotlightGlowIntensity},
      {"spotlight_zoom", &Change::spotlightZoom},
      // By the annotation's tool as it stands.
      {"width", &Change::width},
  };
  return table;
}

// Holds plain switches only. handwriting_weight also takes null and is therefore read separately
// in applySetting.
const std::map<std::string_view, Change (*)(bool)>& booleanChanges() {
  static const std::map<std::string_view, Change (*)(bool)> table{
      {"highlight_snap", &Change::highlightSnap},
      {"banner_icon_visible", &Change::bannerIconVisible},
      {"arrow_stroke", &Change::arrowStroke},
      {"arrow_shadow", &Change::arrowShadow},
      {"arrow_glow", &Change::arrowGlow},
      {"flip_curve", &Change::flipCurve},
      {"fade_tail", &Change::fadeTail},
      {"filled", &Change::filled},
      {"bold", &Change::bold},
      {"italic", &Change::italic},
      {"underline", &Change::underline},
      {"redaction_shows_label", &Change::redactionShowsLabel},
  };
  return table;
}

// Colors that must be present. Those that may be cleared with null are in optionalColorChanges.
const std::map<std::string_view, Change (*)(const Ink&)>& colorChanges() {
  static const std::map<std::string_view, Change (*)(const Ink&)> table{
      {"highlight_color", &Change::highlightColor},  {"color", &Change::color},
      {"foreground", &Change::foreground},           {"counter_border", &Change::counterBorder},
      {"shape_fill_color", &Change::shapeFillColor}, {"arrow_border", &Change::arrowBorder},
  };
  return table;
}

const std::map<std::string_view, Change (*)(std::optional<Ink>)>& optionalColorChanges() {
  static const std::map<std::string_view, Change (*)(std::optional<Ink>)> table{
      {"freehand_glow_color", &Change::freehandGlowColor},
      {"freehand_inner_color", &Change::freehandInnerColor},
      {"banner_title_color", &Change::bannerTitleColor},
      {"banner_icon_color", &Change::bannerIconColor},
      {"banner_border_color", &Change::bannerBorderColor},
      {"text_backdrop", &Change::textBackdrop},
      {"arrow_glow_color", &Change::arrowGlowColor},
      {"redaction_custom_color", &Change::redactionCustomColor},
  };
  return table;
}

// The lambdas capture nothing, which lets them be stored as plain function pointers. Called
// without arguments this is the table; the calls in applied that pass a preset or a banner style
// pick other overloads, which give the changes belonging to that style.
const std::map<std::string_view, Change (*)(const AutomationValue&)>& styleChanges() {
  static const std::map<std::string_view, Change (*)(const AutomationValue&)> table{
      {"freehand_mode",
       [](const AutomationValue& v) { return Change::freehandMode(style<FreehandMode>(v)); }},
      {"highlight_style",
       [](const AutomationValue& v) { return Change::highlightStyle(style<HighlightStyle>(v)); }},
      {"banner",
       [](const AutomationValue& v) { return Change::banner(style<TextBannerStyle>(v)); }},
      {"banner_gradient",
       [](const AutomationValue& v) {
         return Change::bannerGradient(style<TextBannerGradient>(v));
       }},
      {"text_alignment",
       [](const AutomationValue& v) { return Change::textAlignment(style<TextAlignment>(v)); }},
      {"shape_border_style",
       [](const AutomationValue& v) {
         return Change::shapeBorderStyle(style<ShapeBorderStyle>(v));
       }},
      {"arrow_path",
       [](const AutomationValue& v) { return Change::arrowPath(style<ArrowPathStyle>(v)); }},
      {"arrow_preset",
       [](const AutomationValue& v) { return Change::arrowPreset(style<ArrowPreset>(v)); }},
      {"head", [](const AutomationValue& v) { return Change::head(style<ArrowHeadStyle>(v)); }},
      {"counter_treatment",
       [](const AutomationValue& v) {
         return Change::counterTreatment(style<CounterTreatment>(v));
       }},
      {"redaction_treatment",
       [](const AutomationValue& v) {
         return Change::redactionTreatment(style<RedactionTreatment>(v));
       }},
      {"redaction_color",
       [](const AutomationValue& v) { return Change::redactionColor(style<RedactionColor>(v)); }},
  };
  return table;
}

// Null stands for no color of its own; everything else must parse as a color.
std::optional<Ink> optionalColor(const AutomationValue& value) {
  if (value.isNull()) return std::nullopt;
  return parseColor(value);
}

// The reference points into value, so it must not be used after value is gone.
const Object& requireObject(const AutomationValue& value, const char* message) {
  if (const Object* members = value.object()) return *members;
  throw AutomationFailure::invalid(message);
}

Change fontChange(const AutomationValue& value, FontCheck fontCheck) {
  const std::string* name = value.string();
  // With the check skipped any string passes, whatever its length and whether or not such a font
  // exists. A value that is no string fails either way, in the test below.
  if (name && fontCheck == FontCheck::skipped) return Change::font(QString::fromStdString(*name));
  if (!name || exceedsCharacters(*name, maximumFontNameLength) ||
      !FontRegistry::exists(QString::fromStdString(*name)))
    throw AutomationFailure::invalid("Font is not installed on this Mac.");
  return Change::font(QString::fromStdString(*name));
}

Change redactionLabelChange(const AutomationValue& value) {
  const std::string* text = value.string();
  // The length is tested on the text as sent, before sanitizing, so characters that sanitizing
  // might remove still count.
  if (!text || exceedsCharacters(*text, RedactStyle::maximumLabelLength))
    throw AutomationFailure::invalid("Redaction labels must contain at most " +
                                     std::to_string(RedactStyle::maximumLabelLength) +
                                     " characters.");
  return Change::redactionLabelText(RedactStyle::sanitizedLabelText(QString::fromStdString(*text)));
}

Change bannerColorsChange(const AutomationValue& value, const Annotation& annotation) {
  const Object& members = requireObject(value, "banner_colors must be an object.");
  requireKnownArguments({"text", "background"}, members);
  // Tells an absent member from a null one: absent keeps the current color, null clears it. An
  // object holding only "text" as null thus clears the text color and leaves the background alone.
  const auto read = [&](std::string_view key, const std::optional<Ink>& current) {
    const AutomationValue* member = value[key];
    return member ? optionalColor(*member) : current;
  };
  const std::optional<Ink> text = read("text", annotation.bannerTextColor);
  const std::optional<Ink> background = read("background", annotation.bannerBackgroundColor);
  // Both colors travel in a single change, which is why the one not mentioned has to be filled in
  // from the annotation.
  return Change::bannerColors(text, background);
}

Change shadowChange(const AutomationValue& value, const Annotation& annotation) {
  if (value.isNull()) return Change::shadow(std::nullopt);
  const Object& members = requireObject(value, "shadow must be an object or null.");
  requireKnownArguments({"elevation", "intensity", "extent", "blur", "distance", "opacity", "tint"},
                        members);
  // A partial object edits the shadow the annotation has in effect: sending only a "blur" of 12
  // keeps elevation, distance, tint and the rest. Only null in place of the object removes the
  // explicit shadow.
  AnnotationShadow shadow = annotation.effectiveShadow();
  if (const AutomationValue* elevation = value["elevation"])
    shadow.elevation = style<ShadowElevation>(*elevation);
  // Each amount has its own bounds, written here because the catalogue row for shadow carries no
  // range.
  if (const AutomationValue* intensity = value["intensity"])
    shadow.intensity = number(*intensity, {0, 15});
  if (const AutomationValue* extent = value["extent"]) shadow.extent = number(*extent, {1, 3});
  if (const AutomationValue* blur = value["blur"]) shadow.blur = number(*blur, {0, 48});
  if (const AutomationValue* distance = value["distance"])
    shadow.distance = number(*distance, {0, 24});
  if (const AutomationValue* opacity = value["opacity"])
    shadow.opacity = number(*opacity, {0, 0.4});
  if (const AutomationValue* tint = value["tint"]) shadow.tint = parseColor(*tint);
  return Change::shadow(shadow);
}

// Returns the stored function pointer, or null when the identifier is not in the table, so that
// applySetting can look up and test in one condition.
template <typename Table>
auto findIn(const Table& table, std::string_view identifier) {
  const auto found = table.find(identifier);
  return found == table.end() ? nullptr : found->second;
}

// The one algorithm behind applySettings and applyingSettings.
std::pair<Annotation, std::vector<Change>> applied(const Object& settings,
                                                   const Annotation& annotation) {
  std::pair<Annotation, std::vector<Change>> result{annotation, {}};
  // Both names refer into result, so what append does to them is what is returned.
  auto& [working, changes] = result;
  // The only way a change is recorded, which keeps the two halves in step: the listed changes,
  // applied in order to the original annotation, lead to the working copy.
  const auto append = [&](const Change& change) {
    changes.push_back(change);
    working.apply(change);
  };

  // A preset goes first whatever its place among the keys, so that single settings refine it.
  // Otherwise arrow_border_width, which sorts before arrow_preset, would be applied first and
  // could be overwritten by the preset.
  if (const auto preset = settings.find("arrow_preset"); preset != settings.end()) {
    // Tested here because the loop below skips this key before it reaches the accepts test.
    if (annotation.tool != Tool::arrow)
      throw AutomationFailure::invalid("arrow_preset applies to arrows.");
    for (const Change& change : styleChanges(style<ArrowPreset>(preset->second))) append(change);
  }
  // The object holds its keys in byte order, the order settings apply in;
  // an explicit shadow alone waits for the end. The simple shadow amounts
  // clear an explicit shadow when applied, and shape_shadow sorts after
  // shadow: in its turn the shadow would be lost again, and a shape's
  // read-back settings would not apply back unchanged.
  const AutomationValue* explicitShadow = nullptr;
  for (const auto& [identifier, value] : settings) {
    if (identifier == "arrow_preset") continue;
    // Judged by the tool the annotation came with, not by the working copy. A rectangle can
    // therefore be given rectangle_rounding and shape_kind "circle" in one object, and the switch
    // does not alter which identifiers are accepted.
    if (!accepts(annotation.tool, identifier))
      throw AutomationFailure::invalid("Setting " + identifier + " is not supported for " +
                                       styleID(annotation.tool) + ".");
    if (identifier == "shadow") {
      explicitShadow = &value;
      continue;
    }
    // Read against the working copy, so a banner_colors object without "background" keeps the
    // background as earlier settings left it.
    const Change change = applySetting(identifier, value, working);
    append(change);
    // A banner style brings further changes with it, applied at once. Keys such as
    // banner_border_color and banner_colors sort after "banner", so an explicit value for them
    // still wins over what the style brought.
    if (change.kind() == Change::Kind::banner)
      for (const Change& follow : styleChanges(change.valueAs<TextBannerStyle>())) append(follow);
  }
  // Being last, a partial shadow fills its missing members from the shadow in effect after all
  // other settings.
  if (explicitShadow) append(applySetting("shadow", *explicitShadow, working));
  return result;
}

// Joins several lambdas into one object whose call operators overload each other, so that
// std::visit can choose by the type of the value.
template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};

}  // namespace

// Gives the changes only, for callers that apply them by a route of their own, as
// runContentOperation does to respect the canvas. The settings are nevertheless tried out in full
// on a copy, so a bad value fails here.
std::vector<ToolStyleChange> applySettings(const AutomationValue::Object& settings,
                                           const Annotation& annotation) {
  return applied(settings, annotation).second;
}

// Gives the finished annotation and leaves the one passed in as it was. Accepts and refuses the
// same settings as applySettings.
Annotation applyingSettings(const AutomationValue::Object& settings, const Annotation& annotation) {
  return applied(settings, annotation).first;
}

// Reads one value into one change without applying it. It does not test whether the annotation's
// tool takes the setting; applied does that beforehand. The annotation supplies the tool for
// number ranges and the current values that partial banner_colors and shadow objects build on.
// fontCheck affects "font" alone.
ToolStyleChange applySetting(std::string_view identifier, const AutomationValue& value,
                             const Annotation& annotation, FontCheck fontCheck) {
  if (const auto make = findIn(numberChanges(), identifier))
    return make(number(value, numberRange(identifier, annotation.tool)));
  if (const auto make = findIn(booleanChanges(), identifier)) return make(boolean(value));
  if (const auto make = findIn(colorChanges(), identifier)) return make(parseColor(value));
  // Must stay ahead of the optionalColorChanges lookup, which knows the same identifier: here a
  // custom redaction color is made opaque, so a translucent one cannot let the covered content
  // show through.
  if (identifier == "redaction_custom_color") {
    if (value.isNull()) return Change::redactionCustomColor(std::nullopt);
    const Ink color = parseColor(value);
    return Change::redactionCustomColor(Ink::opaque(color.r, color.g, color.b));
  }
  if (const auto make = findIn(optionalColorChanges(), identifier))
    return make(optionalColor(value));
  if (identifier == "freehand_style") {
    // An older name of the glow ink, still accepted.
    if (const std::string* text = value.string(); text && *text == "airbrush")
      return Change::freehandStyle(FreehandInkStyle::atomicGlow);
    return Change::freehandStyle(style<FreehandInkStyle>(value));
  }
  // Separate from the style table because null is a value here, meaning no icon.
  if (identifier == "banner_icon") {
    if (value.isNull()) return Change::bannerIcon(std::nullopt);
    return Change::bannerIcon(style<BannerIcon>(value));
  }
  if (const auto make = findIn(styleChanges(), identifier)) return make(value);
  // Three states: null leaves the weight unset, which is not the same as false.
  if (identifier == "handwriting_weight") {
    if (value.isNull()) return Change::handwritingWeight(std::nullopt);
    return Change::handwritingWeight(boolean(value));
  }
  // The value becomes a tool, so only the two shapes are let through. Any other tool name, or a
  // value that is no string, is refused.
  if (identifier == "shape_kind") {
    if (const std::string* kind = value.string()) {
      if (*kind == "rectangle") return Change::shapeKind(Tool::rectangle);
      if (*kind == "circle") return Change::shapeKind(Tool::circle);
    }
    throw AutomationFailure::invalid("shape_kind must be rectangle or circle.");
  }
  if (identifier == "font") return fontChange(value, fontCheck);
  if (identifier == "redaction_label_text") return redactionLabelChange(value);
  if (identifier == "banner_colors") return bannerColorsChange(value, annotation);
  if (identifier == "shadow") return shadowChange(value, annotation);
  // Also reached by a setting that has a catalogue row but no reader above, so a new row needs
  // one.
  throw AutomationFailure::invalid("Unknown annotation setting: " + std::string(identifier) + ".");
}

// The annotation is taken by value, so the caller's own stays unchanged. The changes apply in the
// order given, a later one overriding an earlier one that sets the same thing.
Annotation applyChanges(std::span<const ToolStyleChange> changes, Annotation annotation) {
  annotation.apply(changes);
  return annotation;
}

AutomationValue settingValue(const ToolStyleChange& change) {
  // A lambda naming the exact type is preferred to the generic one at the end, which takes all
  // remaining types. A new value type without a lambda of its own lands there and compiles only if
  // styleID accepts it.
  return std::visit(
      Overloaded{
          [](double number) { return AutomationValue(number); },
          [](bool flag) { return AutomationValue(flag); },
          [](const std::optional<bool>& flag) {
            return flag ? AutomationValue(*flag) : AutomationValue(nullptr);
          },
          [](const Ink& color) { return colorValue(color); },
          [](const std::optional<Ink>& color) { return colorValue(color); },
          [](const QString& text) { return AutomationValue(text.toStdString()); },
          [](const BannerColors& colors) {
            // Written with the two member names bannerColorsChange accepts, and always with both
            // of them, so reading the object back depends on no current color.
            return AutomationValue(Object{{"text", colorValue(colors.text)},
                                          {"background", colorValue(colors.background)}});
          },
          [](const std::optional<BannerIcon>& icon) {
            return icon ? AutomationValue(styleID(*icon)) : AutomationValue(nullptr);
          },
          [](const std::optional<AnnotationShadow>& shadow) {
            if (!shadow) return AutomationValue(nullptr);
            // The names are those shadowChange reads. The resolved amounts are written, so the
            // object states every number outright, including those the shadow leaves to its
            // elevation.
            return AutomationValue(Object{
                {"elevation", styleID(shadow->elevation)},
                {"intensity", shadow->resolvedIntensity()},
                {"extent", shadow->resolvedExtent()},
                {"blur", shadow->resolvedBlur()},
                {"distance", shadow->resolvedDistance()},
                {"opacity", shadow->resolvedOpacity()},
                {"tint", colorValue(shadow->tint)},
            });
          },
          // Every enumeration, the shape kind's tool among them.
          [](auto value) { return AutomationValue(styleID(value)); },
      },
      change.value());
}

}  // namespace quillmark::AutomationCatalog
