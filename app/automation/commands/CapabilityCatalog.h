#pragma once

// The style half of the capability report: what an assistant may draw and
// how. Computed afresh from the catalogue tables on each call; never fails.

#include "app/model/Annotation.h"
#include "shared/automation/AutomationValue.h"

#include <optional>
#include <string_view>

namespace quillmark::AutomationCatalog {

struct AnnotationSetting;

// {"annotations", "backgrounds", "borders", "composition", "colors"}: the nine
// tools, the 23 offered backdrops, the 27 frame styles, the composition
// schema and the ten preset colours, each in its own order.
AutomationValue capabilities();

// {"id", "title", "factory_defaults", "settings"}: the settings of the tool's
// factory annotation and one schema per setting the tool takes, by id.
AutomationValue toolCapabilities(Tool tool);

// {"id", "type", "options", "supports_global_default"}, with the properties of
// compound values, a label's maximum length and a number's bounds for the tool.
AutomationValue settingSchema(const AnnotationSetting& setting, Tool tool);

// The members of banner_colors and shadow; none for every other identifier.
std::optional<AutomationValue> properties(std::string_view identifier);

// A new annotation of the tool spanning (0, 0) to (100, 100) with the tool's
// factory style applied, from which the factory defaults are read.
Annotation factoryAnnotation(Tool tool);

}  // namespace quillmark::AutomationCatalog
