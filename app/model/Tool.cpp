#include "app/model/Tool.h"

#include <array>

namespace quillmark {

namespace {

struct ToolTraits {
  std::string_view title;
  std::string_view symbolName;
  int shortcutNumber;
};

const ToolTraits& traits(Tool tool) {
  static constexpr std::array<ToolTraits, 9> table{{
      {"Arrow", "arrow.up.right", 2},
      {"Text", "textformat", 1},
      {"Rectangle", "rectangle", 4},
      {"Counter", "number.circle", 5},
      {"Circle", "circle", 4},
      {"Spotlight", "circle.inset.filled", 6},
      {"Redact", "rectangle.fill", 7},
      {"Highlight", "highlighter", 8},
      {"Freehand", "pencil.tip", 10},
  }};
  return table[static_cast<std::size_t>(rawValue(tool) - 1)];
}

constexpr std::array<std::string_view, 10> shortcutLetters{"t", "a", "b", "s", "c",
                                                           "p", "r", "h", "w", "f"};

}  // namespace

std::string_view title(Tool tool) {
  return traits(tool).title;
}

std::string_view symbolName(Tool tool) {
  return traits(tool).symbolName;
}

bool isShape(Tool tool) {
  return tool == Tool::rectangle || tool == Tool::circle;
}

bool isBoxTool(Tool tool) {
  switch (tool) {
    case Tool::rectangle:
    case Tool::circle:
    case Tool::spotlight:
    case Tool::redact:
      return true;
    default:
      return false;
  }
}

bool isElliptical(Tool tool) {
  return tool == Tool::circle || tool == Tool::spotlight;
}

Tool dockTool(Tool tool) {
  return tool == Tool::circle ? Tool::rectangle : tool;
}

std::string_view dockTitle(Tool tool) {
  return isShape(tool) ? "Shapes" : title(tool);
}

std::string_view dockSymbolName(Tool tool) {
  return isShape(tool) ? "square.on.circle" : symbolName(tool);
}

int shortcutNumber(Tool tool) {
  return traits(tool).shortcutNumber;
}

std::string_view shortcutKey(Tool tool) {
  return toolShortcutKey(shortcutNumber(tool)).value_or(std::string_view{});
}

std::optional<std::string_view> toolShortcutKey(int number) {
  if (number < 1 || number > int(shortcutLetters.size())) return std::nullopt;
  return shortcutLetters[static_cast<std::size_t>(number - 1)];
}

std::optional<Tool> toolForShortcutNumber(int number) {
  for (Tool tool : toolDockOrder()) {
    if (shortcutNumber(tool) == number) return tool;
  }
  return std::nullopt;
}

std::span<const Tool> toolDockOrder() {
  static constexpr std::array<Tool, 8> order{Tool::text,    Tool::arrow,    Tool::rectangle,
                                             Tool::counter, Tool::freehand, Tool::spotlight,
                                             Tool::redact,  Tool::highlight};
  return order;
}

}  // namespace quillmark
