#pragma once

// Colours as assistants write them: a preset name in any letter case,
// "#RRGGBB" or "#RRGGBBAA" (the "#" may be left out), or [r, g, b, a] with
// each component in 0...1. Colours always go back as the component array.

#include "app/model/Ink.h"
#include "shared/automation/AutomationValue.h"

#include <optional>

namespace quillmark::AutomationCatalog {

// INVALID_ARGUMENT on any other value; null is never a colour here (optional
// colour settings test for it first).
Ink parseColor(const AutomationValue& value);

// null for no colour, else [r, g, b, a] with the components as stored.
AutomationValue colorValue(const std::optional<Ink>& color);

}  // namespace quillmark::AutomationCatalog
