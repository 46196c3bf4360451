/*
 * Checks a loosely typed set of arguments and turns it into a typed view request, fits a wanted
 * window frame onto the screens, and writes a view state back out as a value object. validate only
 * reads its inputs and throws at the first failed check, so a caller gets a complete request or
 * none. The inspectors table serves both directions: namedCase looks up incoming words in it and
 * nameOf finds the word to report.
 */
#include "app/editor/EditorViewRequest.h"

#include "app/automation/commands/SettingValues.h"
#include "app/automation/commands/StyleIdentifiers.h"
#include "app/model/Annotation.h"
#include "app/model/AutomationGeometry.h"
#include "shared/automation/AutomationFailure.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quillmark {
namespace {

AutomationFailure invalid(const char* message) {
  return AutomationFailure::invalid(message);
}

// Committed::no holds because validate only fills a local request. Each call chooses retryable: a
// running interaction can end by itself, while a minimized window has to be restored first.
AutomationFailure busy(const char* message, Retryable retryable) {
  return AutomationFailure("DOCUMENT_BUSY", message, Committed::no, retryable);
}

template <typename E, std::size_t N>
std::optional<E> namedCase(const AutomationValue& value,
                           const std::array<std::pair<std::string_view, E>, N>& cases) {
  // A value that is not a string and an unknown word both give nullopt, so callers report them
  // with the same message. The match is exact, including case.
  const std::string* text = value.string();
  if (!text) return std::nullopt;
  for (const auto& [name, candidate] : cases) {
    if (*text == name) return candidate;
  }
  return std::nullopt;
}

constexpr std::array<std::pair<std::string_view, EditorInspector>, 3> inspectors{{
    {"annotation", EditorInspector::annotation},
    {"composition", EditorInspector::composition},
    {"watermark", EditorInspector::watermark},
}};

constexpr std::array<std::pair<std::string_view, EditorWindowState>, 4> windowStates{{
    {"normal", EditorWindowState::normal},
    {"minimized", EditorWindowState::minimized},
    {"maximized", EditorWindowState::maximized},
    {"fullscreen", EditorWindowState::fullscreen},
}};

std::string_view nameOf(EditorInspector inspector) {
  for (const auto& [name, candidate] : inspectors) {
    if (candidate == inspector) return name;
  }
  return "annotation";
}

}  // namespace

EditorViewRequest EditorViewRequest::validate(const AutomationValue& arguments, bool isBusy,
                                              const std::vector<Annotation>& annotations,
                                              const EditorWindowFacts& window) {
  using AutomationCatalog::number;
  if (isBusy) {
    throw busy(
        "Finish the native interaction or window transition before changing the editor "
        "view.",
        Retryable::yes);
  }
  EditorViewRequest request;
  if (const AutomationValue* tool = arguments["tool"]) {
    const std::string* text = tool->string();
    const auto& tools = AutomationCatalog::tools();
    auto found = text ? tools.find(*text) : tools.end();
    if (found == tools.end()) throw invalid("Unknown native drawing tool.");
    request.tool = found->second;
  }
  if (const AutomationValue* selection = arguments["selection_id"]) {
    if (selection->isNull()) {
      // The inner optional is spelled out because assigning std::nullopt would empty the outer
      // one, and the request would look as if no selection had been named.
      request.selection = std::optional<Uuid>();
    } else {
      const std::string* text = selection->string();
      const std::optional<Uuid> id = text ? Uuid::parse(*text) : std::nullopt;
      const bool current = id && std::any_of(annotations.begin(), annotations.end(),
                                             [&](const Annotation& a) { return a.id == *id; });
      if (!current) throw invalid("selection_id must identify a current annotation or be null.");
      request.selection = id;
    }
  }
  if (const AutomationValue* zoom = arguments["zoom"]) {
    const std::string* text = zoom->string();
    // The word fit means 1, the low end of the range given to number.
    request.zoom = text && *text == "fit" ? 1.0 : number(*zoom, {1, 8});
  }
  if (const AutomationValue* center = arguments["viewport_center"]) {
    const AutomationValue::Array* pair = center->array();
    if (!pair || pair->size() != 2) {
      throw invalid("viewport_center requires two normalized document-view coordinates.");
    }
    request.viewportCenter = Point{number((*pair)[0], {0, 1}), number((*pair)[1], {0, 1})};
  }
  if (const AutomationValue* inspector = arguments["inspector"]) {
    request.inspector = namedCase(*inspector, inspectors);
    if (!request.inspector)
      throw invalid("inspector must be annotation, composition or watermark.");
  }
  if (const AutomationValue* state = arguments["window_state"]) {
    request.windowState = namedCase(*state, windowStates);
    if (!request.windowState) {
      throw invalid("window_state must be normal, minimized, maximized or fullscreen.");
    }
    // Asking for normal in a full-screen window gives false != true, a change; asking for
    // fullscreen there gives true != true, no change, so that request passes even where
    // full-screen changes are prohibited.
    request.changesFullScreen =
        (*request.windowState == EditorWindowState::fullscreen) != window.fullScreen;
    if (request.changesFullScreen && window.fullScreenProhibited) {
      throw AutomationFailure("UNSUPPORTED_OPERATION",
                              "Fullscreen requires an interactive native app session.",
                              Committed::no, Retryable::no);
    }
  }
  if (const AutomationValue* frame = arguments["window_frame"]) {
    // These window checks precede the shape check, so even a malformed frame is answered with
    // DOCUMENT_BUSY while the window is minimized or full screen.
    if (window.miniaturized) throw busy("Restore the window before placing it.", Retryable::no);
    if (window.fullScreen) throw busy("Exit fullscreen before placing the window.", Retryable::no);
    const AutomationValue::Array* values = frame->array();
    // The conflict test relies on window_state having been read above; moved ahead of that block,
    // it would let both keys through.
    if (request.windowState || !values || values->size() != 4) {
      throw invalid("window_frame requires [x,y,width,height] and cannot accompany window_state.");
    }
    request.windowFrame =
        Rect(number((*values)[0], {-100'000, 100'000}), number((*values)[1], {-100'000, 100'000}),
             number((*values)[2], {128, 20'000}), number((*values)[3], {128, 20'000}));
  }
  return request;
}

Rect placeRequestedFrame(const Rect& requested, Size minimum, const std::vector<Rect>& screens,
                         const std::optional<Rect>& fallback) {
  Rect frame = requested;
  // Growing comes first so that the overlap is measured with the size the window will need.
  frame.size.width = std::max(frame.size.width, minimum.width);
  frame.size.height = std::max(frame.size.height, minimum.height);
  const auto overlap = [&](const Rect& visible) {
    const Rect shared = frame.intersection(visible);
    return shared.isNull() ? 0.0 : shared.size.width * shared.size.height;
  };
  std::optional<Rect> bounds = fallback;
  // Starting below zero lets the first screen win even when the frame touches none, so fallback
  // matters only when the list is empty.
  double largest = -1;
  for (const Rect& visible : screens) {
    const double area = overlap(visible);
    if (area > largest) {
      largest = area;
      bounds = visible;
    }
  }
  const Rect limit = bounds.value_or(frame);
  // Shrinking before clamping keeps the upper bound at or above the lower one, which std::clamp
  // requires. A screen smaller than the minimum size wins over it. On a screen from 0 to 1440, a
  // frame 800 wide at x 1300 has the upper bound 640 and moves there.
  frame.size.width = std::min(frame.size.width, limit.size.width);
  frame.size.height = std::min(frame.size.height, limit.size.height);
  frame.origin.x = std::clamp(frame.origin.x, limit.origin.x,
                              limit.origin.x + limit.size.width - frame.size.width);
  frame.origin.y = std::clamp(frame.origin.y, limit.origin.y,
                              limit.origin.y + limit.size.height - frame.size.height);
  return frame;
}

AutomationValue EditorViewState::value() const {
  AutomationValue::Object state;
  state["active_tool"] = AutomationCatalog::styleID(activeTool);
  state["zoom"] = zoom;
  state["viewport_center"] = AutomationGeometry::pointValue(viewportCenter);
  state["selected_annotation_id"] =
      selectedAnnotation ? AutomationValue(selectedAnnotation->string()) : AutomationValue();
  state["inspector"] = nameOf(inspector);
  // Same order of x, y, width and height as in the window_frame argument.
  state["window_frame"] = AutomationValue::Array{windowFrame.origin.x, windowFrame.origin.y,
                                                 windowFrame.size.width, windowFrame.size.height};
  state["window_coordinate_space"] = "desktop_points_bottom_left";
  state["window_fullscreen"] = fullScreen;
  state["window_transitioning"] = transitioning;
  state["window_visible"] = visible;
  state["window_minimized"] = minimized;
  state["window_zoomed"] = zoomed;
  return AutomationValue(std::move(state));
}

}  // namespace quillmark
