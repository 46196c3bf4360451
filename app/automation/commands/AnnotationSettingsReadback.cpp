#include "app/automation/commands/AnnotationSettingCatalogue.h"
#include "app/automation/commands/AnnotationSettings.h"
#include "shared/automation/AutomationFailure.h"

namespace quillmark::AutomationCatalog {

namespace {

// A value of the right kind for the setting, used only to learn which change
// case it maps to; the read-back then takes the annotation's own value.
AutomationValue placeholder(const AnnotationSetting& setting, Tool tool) {
  if (setting.identifier == "width" && tool == Tool::freehand) return 1.0;
  if (setting.identifier == "width" && tool == Tool::arrow) return 3.0;
  if (setting.range) return setting.range->lowerBound;
  const std::string_view kind = setting.kind;
  if (kind == SettingKind::color || kind == SettingKind::optionalColor) return "red";
  if (kind == SettingKind::boolean || kind == SettingKind::optionalBoolean) return false;
  if (kind == SettingKind::colors) return AutomationValue::Object{};
  if (kind == SettingKind::shadow || kind == SettingKind::bannerIcon) return nullptr;
  if (kind == SettingKind::font) return "Helvetica";
  if (kind == SettingKind::string) return "";
  if (kind == SettingKind::shapeKind) return "rectangle";
  AutomationValue::Array choices = options(kind);
  return choices.empty() ? AutomationValue(nullptr) : std::move(choices.front());
}

}  // namespace

AutomationValue::Object settings(const Annotation& annotation) {
  AutomationValue::Object result;
  for (const AnnotationSetting& setting : annotationSettings()) {
    if (!setting.tools.contains(annotation.tool)) continue;
    std::optional<ToolStyleChange> change;
    try {
      // The placeholder only picks the case: a font check would drop the
      // setting wherever the placeholder font is not installed.
      change = applySetting(setting.identifier, placeholder(setting, annotation.tool), annotation,
                            FontCheck::skipped);
    } catch (const AutomationFailure&) {
      continue;
    }
    result.emplace(std::string(setting.identifier), settingValue(change->currentValue(annotation)));
  }
  return result;
}

AutomationValue::Object toolDefaultSettings(const Annotation& annotation) {
  AutomationValue::Object result = settings(annotation);
  std::erase_if(result, [&](const auto& member) {
    return !supportsGlobalDefault(member.first, annotation.tool);
  });
  return result;
}

bool supportsGlobalDefault(std::string_view identifier, Tool tool) {
  if (identifier == "arrow_length" || identifier == "arrow_rotation" || identifier == "shape_kind")
    return false;
  if (tool == Tool::highlight) return identifier != "color" && identifier != "shape_size";
  return true;
}

}  // namespace quillmark::AutomationCatalog
