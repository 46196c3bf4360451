#pragma once

// What an assistant may ask of an open editor's view, checked as a whole
// before anything changes, and the view state it is answered with.

#include "app/model/Tool.h"
#include "platform/coding/Uuid.h"
#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"
#include "shared/automation/AutomationValue.h"

#include <optional>
#include <vector>

namespace quillmark {

struct Annotation;

enum class EditorInspector { annotation, composition, watermark };
enum class EditorWindowState { normal, minimized, maximized, fullscreen };

// The window as the request finds it.
struct EditorWindowFacts {
  bool fullScreen = false;
  bool miniaturized = false;
  // The application may not take part in full-screen changes (a prohibited
  // activation policy).
  bool fullScreenProhibited = false;
};

struct EditorViewRequest {
  std::optional<Tool> tool;
  // Present when the request names a selection; an empty inner value clears it.
  std::optional<std::optional<Uuid>> selection;
  std::optional<double> zoom;  // 1 is the fitted view
  std::optional<Point> viewportCenter;
  std::optional<EditorInspector> inspector;
  std::optional<EditorWindowState> windowState;
  // Desktop points, bottom-left origin.
  std::optional<Rect> windowFrame;
  // The state asks to enter or leave full screen.
  bool changesFullScreen = false;

  // Throws the first failing check's AutomationFailure, in the order the keys
  // are listed; keys it does not know are ignored.
  static EditorViewRequest validate(const AutomationValue& arguments, bool busy,
                                    const std::vector<Annotation>& annotations,
                                    const EditorWindowFacts& window);
};

// Where a requested window frame lands, in desktop points: grown to at least
// `minimum`, then kept inside the visible frame of the screen it overlaps most
// (the first wins ties; without screens `fallback`; without either the
// rectangle itself bounds it) and no larger than that frame.
Rect placeRequestedFrame(const Rect& requested, Size minimum, const std::vector<Rect>& screens,
                         const std::optional<Rect>& fallback);

// What inspectView reports.
struct EditorViewState {
  Tool activeTool = Tool::arrow;
  double zoom = 1;
  Point viewportCenter{0.5, 0.5};
  std::optional<Uuid> selectedAnnotation;
  EditorInspector inspector = EditorInspector::annotation;
  // Without a window: [0, 0, 0, 0] and every flag false.
  Rect windowFrame;
  bool fullScreen = false;
  bool transitioning = false;
  bool visible = false;
  bool minimized = false;
  bool zoomed = false;

  AutomationValue value() const;
};

}  // namespace quillmark
