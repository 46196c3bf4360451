/*
 * Turns a flat settings object into a changed composition. applyCompositionSettings refuses
 * unknown keys, then works on a copy, testing the keys in a fixed sequence and reading each value
 * through a checked reader or one of the helpers in the unnamed namespace. Bad input makes a
 * reader throw, so a half-changed copy is dropped and the caller's composition stays as it was.
 * The two compositionSelecting functions add the follow-up changes of picking a background or a
 * border, and keys read later overwrite what those set.
 */
#include "app/automation/commands/CompositionSettings.h"

#include "app/automation/commands/SettingValues.h"
#include "app/automation/commands/StyleIdentifiers.h"
#include "app/model/BackgroundBorderDesign.h"
#include "app/model/ImageBorderStyle.h"
#include "app/model/WatermarkPlacement.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationFailure.h"

#include <QString>

#include <array>
#include <cmath>
#include <set>
#include <string>

namespace quillmark::AutomationCatalog {

namespace {

using Object = AutomationValue::Object;
namespace Limits = CompositionLimits;

// The list serves twice: compositionSettingKeys hands it out, and applyCompositionSettings builds
// its set of accepted keys from it. The if blocks there are written out by hand and must follow
// the same sequence. A new key needs an entry here, or it is refused as unknown, and a block
// there, or it is accepted and ignored.
constexpr std::array<std::string_view, 18> keyOrder{
    "presentation_mode",
    "background",
    "floating_shadow",
    "padding",
    "outer_corner_radius",
    "inner_corner_radius",
    "spotlight_dim_background",
    "border_style",
    "border_enabled",
    "border_width",
    "crop",
    "crop_offset",
    "widescreen_level",
    "widescreen_alignment",
    "shadow_lighting",
    "watermark",
    "watermark_intensity",
    "watermark_style",
};

// Copies the keys into owning strings, sorted by their bytes. std::less<> allows lookups with a
// std::string_view without building a std::string first.
template <typename Keys>
std::set<std::string, std::less<>> keySet(const Keys& keys) {
  return {keys.begin(), keys.end()};
}

std::optional<double> optionalNumber(const AutomationValue& value, AutomationArgumentRange range) {
  // Null clears the setting. That differs from a missing key, which never gets here and leaves the
  // stored value alone.
  if (value.isNull()) return std::nullopt;
  return number(value, range);
}

// A value that is not text and a name that offeredBackground does not know end in the same
// UNSUPPORTED_STYLE failure.
Background offeredBackdrop(const AutomationValue& value) {
  if (const std::string* identifier = value.string())
    if (const std::optional<Background> background = offeredBackground(*identifier))
      return *background;
  throw AutomationFailure("UNSUPPORTED_STYLE",
                          "Unknown background. Use the current background catalog.", Committed::no,
                          Retryable::no);
}

Point cropOffset(const AutomationValue& value) {
  const AutomationValue::Array* coordinates = value.array();
  // The size is tested before the elements are read, so [0] and [0,0,0] fail here and the indexing
  // below stays in bounds.
  if (!coordinates || coordinates->size() != 2)
    throw AutomationFailure::invalid("crop_offset must be [x,y].");
  return Point{number((*coordinates)[0], Limits::cropOffset),
               number((*coordinates)[1], Limits::cropOffset)};
}

std::int64_t widescreenLevel(const AutomationValue& value) {
  const double level = number(value, Limits::widescreenLevel);
  // Refuses fractions instead of rounding them: 0.5 truncates to 0, which differs, so it fails,
  // while 0.0 passes. The cast below therefore loses nothing.
  if (level != std::trunc(level))
    throw AutomationFailure::invalid("widescreen_level must be an integer.");
  return static_cast<std::int64_t>(level);
}

std::optional<ShadowLighting> shadowLighting(const AutomationValue& value,
                                             const Composition& composition) {
  if (value.isNull()) return std::nullopt;
  const Object* members = value.object();
  if (!members) throw AutomationFailure::invalid("shadow_lighting must be an object.");
  requireKnownArguments({"angle", "elevation"}, *members);
  // Starts from the lighting in effect, so an object with only "angle" keeps the current
  // elevation. The result holds both values, which makes the lighting explicit even when the
  // object is empty.
  ShadowLighting lighting = composition.effectiveShadowLighting();
  if (const AutomationValue* angle = value["angle"])
    lighting.angle = number(*angle, Limits::lightingAngle);
  if (const AutomationValue* elevation = value["elevation"])
    lighting.elevation = number(*elevation, Limits::lightingElevation);
  return lighting;
}

QString watermarkText(const AutomationValue& value) {
  const std::string* text = value.string();
  // Null is not text and is refused, so it does not clear the watermark the way it clears the
  // optional settings. An empty text passes.
  if (!text || exceedsCharacters(*text, Limits::maximumWatermarkLength))
    throw AutomationFailure::invalid("Watermark must be text of at most 1000 characters.");
  return QString::fromStdString(*text);
}

// One of an enumeration's cases by its identifier, refused with `message`.
template <typename E>
E namedCase(const AutomationValue& value, const char* message) {
  // styleCase returns an optional instead of throwing, which lets each caller supply a message for
  // the member it was reading.
  if (const std::optional<E> found = styleCase<E>(value)) return *found;
  throw AutomationFailure::invalid(message);
}

std::optional<WatermarkStyle> watermarkStyle(const AutomationValue& value,
                                             const Composition& composition) {
  // Null removes the composition's own style; it does not store a copy of the default one.
  if (value.isNull()) return std::nullopt;
  const Object* members = value.object();
  if (!members) throw AutomationFailure::invalid("watermark_style must be an object.");
  requireKnownArguments({"type", "color_mode", "size", "weight", "placement", "insets", "scale",
                         "spacing", "angle", "appearance"},
                        *members);
  // Members left out keep the stored style's values, or the default style's where none is stored.
  // An object with only "type" leaves size, angle and the rest as they were.
  WatermarkStyle style = composition.watermarkStyle.value_or(WatermarkStyle::defaultStyle);
  using W = WatermarkStyle;
  if (const AutomationValue* type = value["type"])
    style.type = namedCase<WatermarkType>(*type, "Watermark type must be single or tiled.");
  if (const AutomationValue* mode = value["color_mode"])
    style.colorMode = namedCase<WatermarkColorMode>(*mode, "Unknown watermark color mode.");
  if (const AutomationValue* appearance = value["appearance"])
    style.appearance = namedCase<WatermarkAppearance>(*appearance, "Unknown watermark appearance.");
  // The local variable style hides the function template of that name, so the reader needs its
  // qualified name here.
  if (const AutomationValue* placement = value["placement"])
    style.placement = AutomationCatalog::style<WatermarkPlacement>(*placement);
  if (const AutomationValue* size = value["size"])
    style.size = number(*size, {W::minimumSize, W::maximumSize});
  if (const AutomationValue* weight = value["weight"])
    style.weight = number(*weight, {0, W::maximumWeight});
  if (const AutomationValue* insets = value["insets"])
    style.insets = number(*insets, {0, W::maximumInsets});
  if (const AutomationValue* scale = value["scale"])
    style.scale = number(*scale, {W::minimumScale, W::maximumScale});
  if (const AutomationValue* spacing = value["spacing"])
    style.spacing = number(*spacing, {W::minimumSpacing, W::maximumSpacing});
  if (const AutomationValue* angle = value["angle"])
    style.angle = number(*angle, {-W::maximumAngle, W::maximumAngle});
  return style;
}

}  // namespace

std::span<const std::string_view> compositionSettingKeys() {
  // The span points into a constexpr array at namespace scope, so it stays valid for the whole run
  // of the program.
  return keyOrder;
}

Composition applyCompositionSettings(const AutomationValue::Object& settings,
                                     const Composition& composition) {
  // Built on the first call and reused by later ones; C++ makes the initialization of a local
  // static thread-safe.
  static const auto known = keySet(keyOrder);
  // Comes before any value is read, so a misspelt key is reported even when another key holds a
  // bad value.
  requireKnownArguments(known, settings);

  Composition result = composition;
  // Gives a null pointer only for a missing key. A key given as null is still present and reaches
  // its reader, which clears the setting or refuses the value.
  const auto present = [&](std::string_view key) -> const AutomationValue* {
    const auto found = settings.find(key);
    return found == settings.end() ? nullptr : &found->second;
  };
  if (const AutomationValue* mode = present("presentation_mode")) {
    const std::string* text = mode->string();
    const auto parsed = text ? presentationModeFromRawText(*text) : std::nullopt;
    if (!parsed) throw AutomationFailure::invalid("presentation_mode must be floating or framed.");
    result.presentationMode = *parsed;
  }
  // Must come before padding, border_style and border_width, because selecting a background may
  // rewrite all three. If the stored padding is 0 and the settings hold a background other than
  // transparent with "padding": 0, the default padding is put in first and the requested 0 then
  // replaces it.
  if (const AutomationValue* background = present("background"))
    result = compositionSelectingBackground(offeredBackdrop(*background), result);
  if (const AutomationValue* shadow = present("floating_shadow"))
    result.floatingShadow = optionalNumber(*shadow, Limits::floatingShadow);
  if (const AutomationValue* padding = present("padding"))
    result.padding = number(*padding, Limits::padding);
  if (const AutomationValue* radius = present("outer_corner_radius"))
    result.cornerRadius = number(*radius, Limits::cornerRadius);
  if (const AutomationValue* radius = present("inner_corner_radius"))
    result.innerCornerRadius = optionalNumber(*radius, Limits::innerCornerRadius);
  if (const AutomationValue* dim = present("spotlight_dim_background"))
    result.spotlightDimBackground = boolean(*dim);
  // Selecting a style also switches the border on, so border_enabled has to be read afterwards: a
  // style sent with "border_enabled": false is stored with the border off.
  if (const AutomationValue* style = present("border_style"))
    result = compositionSelectingBorder(AutomationCatalog::style<ImageBorderStyle>(*style), result);
  if (const AutomationValue* enabled = present("border_enabled"))
    result.borderEnabled = boolean(*enabled);
  // An explicit width survives a change of background in the same object, since the reset has
  // already happened. Null leaves the width to the border style.
  if (const AutomationValue* width = present("border_width"))
    result.borderWidth = optionalNumber(*width, Limits::borderWidth);
  if (const AutomationValue* crop = present("crop")) result.crop = number(*crop, Limits::crop);
  if (const AutomationValue* offset = present("crop_offset"))
    result.cropOffset = cropOffset(*offset);
  if (const AutomationValue* level = present("widescreen_level"))
    result.widescreenLevel = widescreenLevel(*level);
  if (const AutomationValue* alignment = present("widescreen_alignment"))
    result.widescreenAlignment = style<WidescreenAlignment>(*alignment);
  // Passes result, not composition, so a partial object is completed from the lighting in effect
  // after the settings above.
  if (const AutomationValue* lighting = present("shadow_lighting"))
    result.shadowLighting = shadowLighting(*lighting, result);
  if (const AutomationValue* watermark = present("watermark"))
    result.customWatermark = watermarkText(*watermark);
  if (const AutomationValue* intensity = present("watermark_intensity"))
    result.watermarkIntensity = number(*intensity, Limits::watermarkIntensity);
  if (const AutomationValue* style = present("watermark_style"))
    result.watermarkStyle = watermarkStyle(*style, result);
  return result;
}

Composition compositionSelectingBackground(Background background, const Composition& composition) {
  Composition result = composition;
  result.background = background;
  // Compares with the parameter, because result already holds the new background. Choosing the
  // current background again therefore keeps a border style and width set by hand, and so does a
  // background without a border design or a paired style.
  if (background != composition.background && borderDesign(background))
    if (const std::optional<ImageBorderStyle> paired = pairedBorderStyle(background)) {
      result.borderStyle = *paired;
      // The paired style's own width applies again.
      result.borderWidth.reset();
    }
  // Does not ask whether the background changed, so choosing the current one again also restores
  // the padding. Only exactly 0 counts; a padding of 0.5 is kept.
  if (background != Background::transparent && result.padding == 0)
    result.padding = Composition::defaults().padding;
  return result;
}

// Keeps an explicit borderWidth, in contrast to a background that brings its paired style.
Composition compositionSelectingBorder(ImageBorderStyle style, const Composition& composition) {
  Composition result = composition;
  result.borderStyle = style;
  result.borderEnabled = true;
  return result;
}

}  // namespace quillmark::AutomationCatalog
