/*
 * Pins down how an editor view request arriving as JSON is checked and read, and how the view
 * state is written back as JSON. Validation takes the parsed request, a busy flag, the current
 * annotations and facts about the window, then either throws an AutomationFailure or returns typed
 * optional fields. The checks run in a fixed order, so a request with several faults must name the
 * earliest one. The reading test feeds valid values through the same call, where an absent key
 * leaves its field empty.
 */
#include "app/editor/EditorViewRequest.h"

#include "app/model/Annotation.h"
#include "shared/automation/AutomationFailure.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// One refused request and the window facts it is judged under. Code and message are both compared,
// because many rows share INVALID_ARGUMENT and differ just in the message.
struct Refusal {
  const char* request;
  EditorWindowFacts window;
  const char* code;
  const char* message;
};

TEST(EditorViewRequest, RefusesInTheOrderOfItsChecks) {
  const Annotation arrow(Tool::arrow, {1, 1}, {5, 5});
  // The rows with two faults fix the order: tool, selection_id, zoom, viewport_center, inspector,
  // window_state, window_frame. Within window_frame a minimized window is reported first, then
  // full screen, then a wrong shape or an accompanying window_state, then the size range. So
  // [0,0,1,1] beside a window_state reports the clash, not the 1 that is below 128. A well-formed
  // UUID is still refused when no annotation carries it.
  const std::vector<Refusal> cases = {
      {R"({"tool":"lasso"})", {}, "INVALID_ARGUMENT", "Unknown native drawing tool."},
      {R"({"tool":3,"zoom":99})", {}, "INVALID_ARGUMENT", "Unknown native drawing tool."},
      {R"({"selection_id":"not-a-uuid"})",
       {},
       "INVALID_ARGUMENT",
       "selection_id must identify a current annotation or be null."},
      {R"({"selection_id":"1A2B3C4D-0000-4000-8000-00000000000F"})",
       {},
       "INVALID_ARGUMENT",
       "selection_id must identify a current annotation or be null."},
      {R"({"zoom":9})", {}, "INVALID_ARGUMENT", "Value must be in 1.0...8.0."},
      {R"({"zoom":"8"})", {}, "INVALID_ARGUMENT", "Value must be in 1.0...8.0."},
      {R"({"viewport_center":[0.5]})",
       {},
       "INVALID_ARGUMENT",
       "viewport_center requires two normalized document-view coordinates."},
      {R"({"viewport_center":[0.5,1.5]})", {}, "INVALID_ARGUMENT", "Value must be in 0.0...1.0."},
      {R"({"inspector":"layers"})",
       {},
       "INVALID_ARGUMENT",
       "inspector must be annotation, composition or watermark."},
      {R"({"window_state":"hidden"})",
       {},
       "INVALID_ARGUMENT",
       "window_state must be normal, minimized, maximized or fullscreen."},
      {R"({"window_state":"fullscreen"})",
       {.fullScreenProhibited = true},
       "UNSUPPORTED_OPERATION",
       "Fullscreen requires an interactive native app session."},
      {R"({"window_state":"normal"})",
       {.fullScreen = true, .fullScreenProhibited = true},
       "UNSUPPORTED_OPERATION",
       "Fullscreen requires an interactive native app session."},
      {R"({"window_frame":[0,0,500,400]})",
       {.miniaturized = true},
       "DOCUMENT_BUSY",
       "Restore the window before placing it."},
      {R"({"window_frame":[0,0,500,400]})",
       {.fullScreen = true},
       "DOCUMENT_BUSY",
       "Exit fullscreen before placing the window."},
      {R"({"window_frame":[0,0,500,400],"window_state":"normal"})",
       {},
       "INVALID_ARGUMENT",
       "window_frame requires [x,y,width,height] and cannot accompany window_state."},
      {R"({"window_frame":[0,0,500]})",
       {},
       "INVALID_ARGUMENT",
       "window_frame requires [x,y,width,height] and cannot accompany window_state."},
      {R"({"window_frame":[0,0,100,400]})",
       {},
       "INVALID_ARGUMENT",
       "Value must be in 128.0...20000.0."},
      // Two faults: the earlier key's check speaks.
      {R"({"zoom":9,"selection_id":"x"})",
       {},
       "INVALID_ARGUMENT",
       "selection_id must identify a current annotation or be null."},
      {R"({"viewport_center":[0.5],"zoom":0})",
       {},
       "INVALID_ARGUMENT",
       "Value must be in 1.0...8.0."},
      {R"({"inspector":"x","viewport_center":[2,0]})",
       {},
       "INVALID_ARGUMENT",
       "Value must be in 0.0...1.0."},
      {R"({"window_state":"x","inspector":"x"})",
       {},
       "INVALID_ARGUMENT",
       "inspector must be annotation, composition or watermark."},
      {R"({"window_frame":[0],"window_state":"x"})",
       {},
       "INVALID_ARGUMENT",
       "window_state must be normal, minimized, maximized or fullscreen."},
      {R"({"window_frame":[0,0,1,1],"window_state":"normal"})",
       {},
       "INVALID_ARGUMENT",
       "window_frame requires [x,y,width,height] and cannot accompany window_state."},
      {R"({"window_frame":[0,0,1]})",
       {.fullScreen = true, .miniaturized = true},
       "DOCUMENT_BUSY",
       "Restore the window before placing it."},
      {R"({"window_frame":"x"})",
       {.fullScreen = true},
       "DOCUMENT_BUSY",
       "Exit fullscreen before placing the window."},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.request);
    try {
      EditorViewRequest::validate(AutomationValue::fromJson(c.request), false, {arrow}, c.window);
      // Reached when nothing was thrown. It records the failure without leaving the loop, so the
      // later rows still run.
      ADD_FAILURE() << "accepted";
    } catch (const AutomationFailure& failure) {
      EXPECT_EQ(failure.code, c.code);
      EXPECT_EQ(failure.message, c.message);
      EXPECT_FALSE(failure.committed);
      // Even the DOCUMENT_BUSY rows are not retryable: the window must first be restored or leave
      // full screen. The busy editor below gives the same code but is retryable.
      EXPECT_FALSE(failure.retryable);
    }
  }
  try {
    // The busy flag is true here. The unknown tool would give INVALID_ARGUMENT, so DOCUMENT_BUSY
    // shows that the busy check comes before the checks of the keys.
    EditorViewRequest::validate(AutomationValue::fromJson(R"({"tool":"lasso"})"), true, {}, {});
    ADD_FAILURE() << "accepted while busy";
  } catch (const AutomationFailure& failure) {
    EXPECT_EQ(failure.code, "DOCUMENT_BUSY");
    EXPECT_TRUE(failure.retryable);
  }
}

TEST(EditorViewRequest, ReadsEveryKeyAndIgnoresOthers) {
  const Annotation arrow(Tool::arrow, {1, 1}, {5, 5});
  // The arrow's own id is spliced between two raw strings, since a selection must match an
  // annotation passed in. The document_id is the key that has to be ignored.
  const auto request = EditorViewRequest::validate(
      AutomationValue::fromJson(
          R"({"document_id":"x","tool":"spotlight","selection_id":")" + arrow.id.string() +
          R"(","zoom":"fit","viewport_center":[0.25,1],"inspector":"watermark","window_frame":[-10,20,300,200]})"),
      false, {arrow}, {});
  EXPECT_EQ(request.tool, Tool::spotlight);
  EXPECT_EQ(request.selection, std::optional<Uuid>(arrow.id));
  // "fit" is read as 1, the lowest zoom the range 1.0 to 8.0 admits.
  EXPECT_EQ(request.zoom, 1);
  EXPECT_EQ(request.viewportCenter, (Point{0.25, 1}));
  EXPECT_EQ(request.inspector, EditorInspector::watermark);
  // The size limits of 128 to 20000 apply to width and height, so an origin of -10 is accepted, as
  // on a desktop that extends left of its origin.
  EXPECT_EQ(request.windowFrame, Rect(-10, 20, 300, 200));
  EXPECT_FALSE(request.windowState);

  // Full screen is prohibited, yet the request passes because the window is already there and
  // nothing would change. In the table above, leaving full screen under the same facts is refused.
  const auto clearing = EditorViewRequest::validate(
      AutomationValue::fromJson(R"({"selection_id":null,"window_state":"fullscreen"})"), false, {},
      {.fullScreen = true, .fullScreenProhibited = true});
  // The selection is an optional inside an optional: the outer one says whether the key was given,
  // the inner one whether it names an annotation. ASSERT is needed because the next line
  // dereferences the outer one.
  ASSERT_TRUE(clearing.selection.has_value()) << "null names a selection: none";
  EXPECT_FALSE(clearing.selection->has_value());
  EXPECT_FALSE(clearing.changesFullScreen) << "already in full screen";

  const auto empty = EditorViewRequest::validate(AutomationValue::fromJson("{}"), false, {}, {});
  EXPECT_FALSE(empty.tool || empty.selection || empty.zoom || empty.windowState);
}

TEST(EditorViewState, HasTheTwelveKeys) {
  EditorViewState state;
  state.activeTool = Tool::highlight;
  state.windowFrame = Rect(1, 2, 3, 4);
  const AutomationValue value = state.value();
  // The count catches a key added or dropped without this test being updated.
  EXPECT_EQ(value.object()->size(), 12u);
  EXPECT_EQ(*value["active_tool"], AutomationValue("highlight"));
  // With nothing selected the key is still present and holds null.
  EXPECT_TRUE(value["selected_annotation_id"]->isNull());
  EXPECT_EQ(*value["window_frame"], AutomationValue::fromJson("[1,2,3,4]"));
  EXPECT_EQ(*value["viewport_center"], AutomationValue::fromJson("[0.5,0.5]"));
  EXPECT_EQ(*value["window_coordinate_space"], AutomationValue("desktop_points_bottom_left"));
  EXPECT_EQ(*value["inspector"], AutomationValue("annotation"));
}

}  // namespace
}  // namespace quillmark
