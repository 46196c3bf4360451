#pragma once

// The change lists behind an arrow appearance, an arrow preset and a text
// banner style: choosing one applies its list in order, and the settings
// store keeps the same list as the tool's defaults.

#include <vector>

namespace quillmark {

enum class ArrowPreset : int;
enum class TextBannerStyle : int;
struct Annotation;
struct ArrowAppearance;
class ToolStyleChange;

// The fifteen changes of a look, in the order of its fields: preset, path,
// curvature, straighten, shadow, glow, glow colour, glow amount, stroke,
// width, border, border width, reversed curve, faded tail, head.
std::vector<ToolStyleChange> styleChanges(const ArrowAppearance& appearance);

// The preset's look followed by the default shadow: choosing a preset also
// removes a custom shadow.
std::vector<ToolStyleChange> styleChanges(ArrowPreset preset);

// The font, weight and look that choosing a banner style applies. The banner
// change itself is not in the list; callers add it to what they apply.
std::vector<ToolStyleChange> styleChanges(TextBannerStyle style);

// Whether the arrow's look read back from the annotation is the preset's
// exactly, field by field.
bool matches(ArrowPreset preset, const Annotation& annotation);

}  // namespace quillmark
