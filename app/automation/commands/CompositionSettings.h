#pragma once

// How assistants change a composition: a flat settings object of 18 keys,
// validated and applied in a fixed order so that explicit keys win over the
// follow-up changes of earlier ones (a chosen backdrop's border and padding).
// Choosing a backdrop or a border style is shared with the composition
// sidebar, so both give the same result for the same choice.

#include "app/model/Composition.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationValue.h"

#include <span>
#include <string_view>

namespace quillmark::AutomationCatalog {

// The ranges of the composition's numbers, shared by the reader and the schema.
namespace CompositionLimits {
inline constexpr AutomationArgumentRange padding{0, Composition::maximumPadding};
inline constexpr AutomationArgumentRange cornerRadius{0, Composition::maximumCornerRadius};
inline constexpr AutomationArgumentRange innerCornerRadius{0,
                                                           Composition::maximumInnerCornerRadius};
inline constexpr AutomationArgumentRange floatingShadow{0, Composition::maximumFloatingShadow};
inline constexpr AutomationArgumentRange borderWidth{Composition::minimumBorderWidth, 72};
inline constexpr AutomationArgumentRange crop{0, 1};
inline constexpr AutomationArgumentRange cropOffset{-1, 1};
inline constexpr AutomationArgumentRange widescreenLevel{
    0, double(Composition::maximumWidescreenLevel)};
inline constexpr AutomationArgumentRange watermarkIntensity{0, 1};
inline constexpr AutomationArgumentRange lightingAngle{0, 180};
inline constexpr AutomationArgumentRange lightingElevation{0.25, 2};
inline constexpr std::int64_t maximumWatermarkLength = 1000;
}  // namespace CompositionLimits

// The 18 keys, in the order they are applied.
std::span<const std::string_view> compositionSettingKeys();

// The composition with the settings applied. INVALID_ARGUMENT "Unknown
// parameter: <key>." for the first key (in byte order) that is not one of the
// 18; UNSUPPORTED_STYLE for an unknown or unoffered backdrop or style; the
// number and boolean readers' messages; on any failure nothing changes.
Composition applyCompositionSettings(const AutomationValue::Object& settings,
                                     const Composition& composition);

// The backdrop set; a different backdrop with a border design brings its
// paired border style and drops an explicit border width (borderEnabled stays
// as it is); any backdrop but transparent restores the default padding where
// the padding is exactly 0.
Composition compositionSelectingBackground(Background background, const Composition& composition);
// The border style set and the border switched on.
Composition compositionSelectingBorder(ImageBorderStyle style, const Composition& composition);

// The composition as the same 18-key object applyCompositionSettings reads.
// Numbers as stored, except that floating_shadow, widescreen_level and
// widescreen_alignment are their effective values (so applying a description
// back sets them explicitly); null for an absent optional.
AutomationValue::Object compositionSettings(const Composition& composition);

// One schema object per key, in ascending key order: "id", "default" (from the
// default composition), the type with its range, units or options, and for
// the nullable kinds a "clear" sentence.
AutomationValue::Array compositionSchema();

}  // namespace quillmark::AutomationCatalog
