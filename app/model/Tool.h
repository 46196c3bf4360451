#pragma once

#include "app/model/Enumeration.h"

#include <optional>
#include <span>
#include <string_view>

namespace quillmark {

// The nine annotation tools. Raw values are position + 1: no tool is 0.
enum class Tool : int {
  arrow = 1,
  text = 2,
  rectangle = 3,
  counter = 4,
  circle = 5,
  spotlight = 6,
  redact = 7,
  highlight = 8,
  freehand = 9,
};

template <>
struct EnumerationRange<Tool> {
  static constexpr int first = 1;
  static constexpr int count = 9;
};

std::string_view title(Tool tool);
// A system symbol name (see platform/symbols).
std::string_view symbolName(Tool tool);

// Rectangle and circle, which share the "Shapes" dock entry.
bool isShape(Tool tool);
// Tools whose mark is the box spanned by start and end.
bool isBoxTool(Tool tool);
// Box tools drawn and hit-tested as an ellipse.
bool isElliptical(Tool tool);

// The dock entry standing for the tool: circle maps to rectangle.
Tool dockTool(Tool tool);
std::string_view dockTitle(Tool tool);
std::string_view dockSymbolName(Tool tool);

// The number shown on the tool's dock entry (1...10, shared by both shapes).
int shortcutNumber(Tool tool);
// The letter of the tool's own number.
std::string_view shortcutKey(Tool tool);
// The letter for a dock number; 3 and 9 belong to the editor's Background and
// Watermark entries. None outside 1...10.
std::optional<std::string_view> toolShortcutKey(int number);
// The first dock entry with that number: 4 gives rectangle, 3 and 9 give none.
std::optional<Tool> toolForShortcutNumber(int number);

// The eight entries of the tool dock and the Tools menu; circle has none.
std::span<const Tool> toolDockOrder();

}  // namespace quillmark
