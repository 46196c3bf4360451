#pragma once

// The vocabulary in which assistants style annotations: every setting
// identifier, the kind of value it takes, the tools that accept it and, for
// numbers, the general range. The catalogue holds no behaviour; how a setting
// is read and what it changes belongs to AnnotationSettings.

#include "app/model/Tool.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationValue.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

namespace quillmark::AutomationCatalog {

// The kinds of setting value, reported verbatim as a setting's "type". An
// enumeration's kind is its type name ("ArrowHeadStyle" ...).
namespace SettingKind {
inline constexpr std::string_view number = "number";
inline constexpr std::string_view boolean = "bool";
inline constexpr std::string_view optionalBoolean = "optional_bool";
inline constexpr std::string_view color = "color";
inline constexpr std::string_view optionalColor = "optional_color";
inline constexpr std::string_view font = "font";
inline constexpr std::string_view string = "string";
inline constexpr std::string_view colors = "colors";
inline constexpr std::string_view shadow = "shadow";
inline constexpr std::string_view shapeKind = "ShapeKind";
inline constexpr std::string_view bannerIcon = "BannerIcon";
}  // namespace SettingKind

class ToolSet {
 public:
  constexpr ToolSet(std::initializer_list<Tool> tools) {
    for (Tool tool : tools) m_bits |= bit(tool);
  }
  constexpr bool contains(Tool tool) const { return (m_bits & bit(tool)) != 0; }

 private:
  static constexpr std::uint32_t bit(Tool tool) { return std::uint32_t{1} << rawValue(tool); }
  std::uint32_t m_bits = 0;
};

struct AnnotationSetting {
  std::string_view identifier;
  std::string_view kind;
  ToolSet tools;
  // Present exactly for numbers; width's bounds depend on the tool besides.
  std::optional<AutomationArgumentRange> range;
};

// The 77 settings in the order the list declares them; identifiers are unique.
std::span<const AnnotationSetting> annotationSettings();
// The setting of an identifier, or none.
const AnnotationSetting* annotationSetting(std::string_view identifier);
// Whether annotations of the tool take the setting: it is listed and the tool
// is among its tools.
bool accepts(Tool tool, std::string_view identifier);

// The range a number setting holds to on annotations of the tool: the row's,
// except that width is 3...72 on arrows and 1...64 on freehand strokes. None
// for settings that are no numbers.
std::optional<AutomationArgumentRange> settingRange(const AnnotationSetting& setting, Tool tool);

// The values an assistant may choose among for a kind: null then the 37 icons
// for banner icons; the 29 banner styles of the gallery, in gallery order;
// rectangle and circle for shape kinds; the identifiers of the other
// enumerations in declaration order; nothing for every other kind.
AutomationValue::Array options(std::string_view kind);

}  // namespace quillmark::AutomationCatalog
