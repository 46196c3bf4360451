// The editor's view for assistants through the real controller: what a
// request changes, in which order, and when the editor refuses as busy.

#include "tests/app/editor/EditorTestSupport.h"

#include "app/automation/commands/StyleIdentifiers.h"
#include "app/canvas/CanvasContainer.h"
#include "app/editor/EditorPanels.h"
#include "app/editor/EditorViewRequest.h"
#include "app/model/CaptureUndoManager.h"
#include "platform/window/ActivationPolicy.h"
#include "platform/window/SplitView.h"
#include "platform/window/WindowDelegatePort.h"
#include "shared/automation/AutomationFailure.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace quillmark {
namespace {

// An editor on screen with two annotations to select.
struct ViewFixture : EditorFixture {
  // Members are built before the constructor body runs, so the document receives these same
  // annotations and tests can take ids for their requests from here.
  Annotation arrow{Tool::arrow, {20, 20}, {120, 90}};
  Annotation box{Tool::rectangle, {200, 150}, {300, 250}};

  // Both annotations go in as one undo step named "Add", which the busy test looks for later. The
  // window has to be exposed because many tests read its frame and state. The check is an EXPECT
  // because GoogleTest's fatal assertions cannot be used in a constructor.
  ViewFixture() {
    document->setAnnotations({arrow, box}, "Add");
    window().show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window()));
  }

  // A refused request leaves here as a thrown AutomationFailure, which refusal() turns into a
  // return value.
  AutomationValue apply(const std::string& json) {
    return editor->applyView(AutomationValue::fromJson(json));
  }
  // The view once the window system has answered the request.
  AutomationValue settled(const std::string& json) {
    // The direct answer is dropped because it can predate the window system's report. Processing
    // events delivers that report, and only then is the view read.
    apply(json);
    QApplication::processEvents();
    return editor->inspectView();
  }
  // Returns the failure for a request that must be refused. If the request is accepted, the test
  // is marked as failed and a failure with an empty code and message comes back, so the caller's
  // own checks can still run. An exception of another type passes through.
  AutomationFailure refusal(const std::string& json) {
    try {
      apply(json);
    } catch (const AutomationFailure& failure) {
      return failure;
    }
    ADD_FAILURE() << "accepted " << json;
    return AutomationFailure("", "", Committed::no, Retryable::no);
  }
  std::string id(const Annotation& annotation) const { return annotation.id.string(); }
};

// A missing or non-string value comes back as the key in angle brackets, such as "<inspector>", so
// a failed comparison names the key that was absent.
std::string text(const AutomationValue& state, const char* key) {
  const AutomationValue* value = state[key];
  return value && value->string() ? *value->string() : "<" + std::string(key) + ">";
}
// A missing or non-numeric value reads as -1, which none of the expected zooms equals.
double number(const AutomationValue& state, const char* key) {
  const AutomationValue* value = state[key];
  return value && value->number() ? *value->number() : -1;
}
// A missing key and a non-boolean value both read as false, so only a true result proves that the
// key is there.
bool flag(const AutomationValue& state, const char* key) {
  const AutomationValue* value = state[key];
  return value && value->boolean().value_or(false);
}

TEST(EditorAssistantView, InspectingReportsWhatTheEditorShows) {
  ViewFixture fixture;
  fixture.canvas().automationSelect(fixture.box.id);
  const AutomationValue state = fixture.editor->inspectView();
  // The exact count means that a key added to or dropped from the view state has to be changed
  // here too.
  EXPECT_EQ(state.object()->size(), 12u);
  EXPECT_EQ(text(state, "active_tool"), "rectangle") << "the selected box's";
  EXPECT_EQ(number(state, "zoom"), 1);
  EXPECT_EQ(text(state, "selected_annotation_id"), fixture.id(fixture.box));
  EXPECT_EQ(text(state, "inspector"), "annotation");
  EXPECT_TRUE(flag(state, "window_visible"));
  EXPECT_FALSE(flag(state, "window_fullscreen") || flag(state, "window_minimized") ||
               flag(state, "window_transitioning"));
  // The frame is the window's, with y counted up from the primary screen's
  // bottom edge.
  const QRect frame = fixture.window().frameGeometry();
  // Qt counts y down from the top, so the reported y is the height left below the frame. On a
  // screen 1000 high, a frame at y 100 that is 300 high reports 1000 - 100 - 300 = 600.
  const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
  EXPECT_EQ(*state["window_frame"],
            AutomationValue(AutomationValue::Array{
                double(frame.x()), double(screenHeight - frame.y() - frame.height()),
                double(frame.width()), double(frame.height())}));
  EXPECT_EQ(fixture.editor->inspectView(), state) << "inspecting changes nothing";
}

// One request and the view expected after it. The tools and the inspector are given as the
// identifiers the view reports, so they compare as plain strings.
struct Application {
  const char* name;
  // The request, with {arrow} and {box} standing for the annotations' ids.
  std::string request;
  std::string active;   // follows a selected annotation
  std::string drawing;  // what the next drag draws
  std::string inspector;
  std::string selected;  // "arrow", "box" or "" for none
  // Also picks the starting zoom: a row that expects 1 starts at 5, and the others start at 2.
  double zoom;
};

// The ids exist only once a case has its own fixture, so the table holds tokens that are filled in
// here just before the request is sent.
std::string withIDs(std::string json, const ViewFixture& fixture) {
  for (const auto& [token, annotation] :
       {std::pair{std::string("{arrow}"), &fixture.arrow}, {"{box}", &fixture.box}}) {
    // The search restarts from the front after each replacement, so repeated tokens are all filled
    // in. It ends because an id does not contain a token.
    for (auto at = json.find(token); at != std::string::npos; at = json.find(token)) {
      json.replace(at, token.size(), fixture.id(*annotation));
    }
  }
  return json;
}

// Each case starts with the box selected at zoom 2 (5 for "fit"), circles as
// the shape kind last switched to.
TEST(EditorAssistantView, AppliesEachKeyInItsOrder) {
  // With the box selected the active tool is the box's rectangle while the drawing tool is still
  // arrow. Choosing a tool drops the selection, so in the "tool" row both become redact. In "tool
  // then selection" they part again: the next drag draws text, but the active tool follows the
  // selected arrow.
  const std::vector<Application> cases = {
      {"nothing known", R"({"document_id":"x","expected_version":3})", "rectangle", "arrow",
       "annotation", "box", 2},
      {"tool", R"({"tool":"redact"})", "redact", "redact", "annotation", "", 2},
      {"tool named exactly, not the shape last switched to", R"({"tool":"rectangle"})", "rectangle",
       "rectangle", "annotation", "", 2},
      // The tool step clears the selection; the selection step runs after it.
      {"tool then selection", R"({"selection_id":"{arrow}","tool":"text"})", "arrow", "text",
       "annotation", "arrow", 2},
      {"selection cleared", R"({"selection_id":null})", "arrow", "arrow", "annotation", "", 2},
      // The inspector step runs after the tool step, whatever the key order.
      {"tool then inspector", R"({"inspector":"watermark","tool":"highlight"})", "highlight",
       "highlight", "watermark", "", 2},
      {"composition", R"({"inspector":"composition"})", "arrow", "arrow", "composition", "", 2},
      {"zoom", R"({"zoom":3.5})", "rectangle", "arrow", "annotation", "box", 3.5},
      {"fit", R"({"zoom":"fit"})", "rectangle", "arrow", "annotation", "box", 1},
  };
  for (const Application& c : cases) {
    SCOPED_TRACE(c.name);
    ViewFixture fixture;
    // If a request for the rectangle were resolved through the last shape used, the result would
    // show a circle.
    fixture.settings->setShapeKind(Tool::circle);
    fixture.canvas().automationSelect(fixture.box.id);
    // Starting away from 1 makes "fit" prove that it changed something, and lets rows without a
    // zoom key prove that 2 was left alone.
    fixture.editor->container().setZoom(c.zoom == 1 ? 5 : 2);
    const AutomationValue answer = fixture.apply(withIDs(c.request, fixture));
    EXPECT_EQ(answer, fixture.editor->inspectView()) << "the answer is the new view state";
    EXPECT_EQ(text(answer, "active_tool"), c.active);
    EXPECT_EQ(AutomationCatalog::styleID(fixture.canvas().drawingTool()), c.drawing);
    EXPECT_EQ(text(answer, "inspector"), c.inspector);
    const std::string selected = c.selected == "arrow" ? fixture.id(fixture.arrow)
                                 : c.selected == "box" ? fixture.id(fixture.box)
                                                       : "";
    // A cleared selection is reported as a null value under its key; the key itself must still be
    // present.
    if (selected.empty()) {
      EXPECT_TRUE(answer["selected_annotation_id"]->isNull());
    } else {
      EXPECT_EQ(text(answer, "selected_annotation_id"), selected);
    }
    EXPECT_DOUBLE_EQ(number(answer, "zoom"), c.zoom);
    // Checking both panels in every row shows that opening one leaves the other closed, and that
    // "annotation" leaves neither open.
    EXPECT_EQ(fixture.editor->showingWatermark(), c.inspector == "watermark");
    EXPECT_EQ(fixture.editor->showingBorders(), c.inspector == "composition");
  }
}

TEST(EditorAssistantView, TheAnnotationInspectorClosesThePanelsAndDrawsAgain) {
  ViewFixture fixture;
  fixture.editor->showBackgroundSettings();
  fixture.editor->split().setCollapsed(true);
  // Drawing has to be off at this point, or the later check that it is on again would pass without
  // the request doing anything.
  ASSERT_FALSE(fixture.canvas().drawingEnabled());
  fixture.apply(R"({"inspector":"annotation"})");
  EXPECT_FALSE(fixture.editor->showingBorders());
  EXPECT_TRUE(fixture.canvas().drawingEnabled());
  // isVisibleTo asks whether the widget would show along with the window, so it reflects what the
  // editor hid or revealed.
  EXPECT_TRUE(fixture.editor->toolOptions().isVisibleTo(&fixture.window()));
  EXPECT_FALSE(fixture.editor->backgroundSettings()->isVisibleTo(&fixture.window()));
  EXPECT_FALSE(fixture.editor->split().isCollapsed());
}

TEST(EditorAssistantView, ScrollsAfterZoomingSoThePointIsCentred) {
  ViewFixture fixture;
  // The centre is written before the zoom on purpose: following the key order would scroll first
  // and zoom afterwards. The two numbers are fractions across and down, and 1.5 is refused in the
  // next test.
  const AutomationValue answer = fixture.apply(R"({"viewport_center":[0.8,0.25],"zoom":4})");
  EXPECT_DOUBLE_EQ(number(answer, "zoom"), 4);
  const AutomationValue::Array& centre = *answer["viewport_center"]->array();
  // Whole device pixels of scrolling at magnification 4.
  EXPECT_NEAR(*centre[0].number(), 0.8, 0.01);
  EXPECT_NEAR(*centre[1].number(), 0.25, 0.01);
}

TEST(EditorAssistantView, AFailedCheckChangesNothing) {
  ViewFixture fixture;
  const AutomationValue before = fixture.editor->inspectView();
  // Each request joins acceptable keys to one that must fail: a zoom of 9, an id that names
  // nothing, a centre at 1.5, and a 100 by 100 frame. Being under the window's minimum size is not
  // what fails by itself, as the placement test below has a 300 by 200 frame accepted and
  // enlarged.
  const std::vector<std::string> requests = {
      R"({"tool":"redact","inspector":"watermark","zoom":9})",
      R"({"tool":"redact","selection_id":"{removed}"})",
      R"({"zoom":4,"viewport_center":[0.5,1.5]})",
      R"({"tool":"text","window_frame":[0,0,100,100]})",
  };
  // This annotation never enters the document, so its id is well formed but matches nothing there.
  const Annotation removed(Tool::arrow, {1, 1}, {2, 2});
  for (std::string request : requests) {
    SCOPED_TRACE(request);
    if (auto at = request.find("{removed}"); at != std::string::npos)
      request.replace(at, 9, removed.id.string());
    const AutomationFailure failure = fixture.refusal(request);
    EXPECT_EQ(failure.code, "INVALID_ARGUMENT");
    // Comparing the whole view shows that the valid keys were not applied either: the checks for
    // all keys come before the first step.
    EXPECT_EQ(fixture.editor->inspectView(), before);
  }
}

TEST(EditorAssistantView, ADeletedAnnotationCannotBeSelected) {
  ViewFixture fixture;
  const std::string id = fixture.id(fixture.arrow);
  // The new list replaces the old one, so the arrow's id stops being selectable although the
  // fixture still holds the arrow.
  fixture.document->setAnnotations({fixture.box}, "Delete");
  EXPECT_EQ(fixture.refusal(R"({"selection_id":")" + id + R"("})").message,
            "selection_id must identify a current annotation or be null.");
}

TEST(EditorAssistantView, ACanvasRefusalDuringApplicationKeepsTheEarlierSteps) {
  ViewFixture fixture;
  // While an assistant's commit runs the canvas refuses a selection, after
  // the checks have passed.
  ASSERT_TRUE(fixture.document->beginAutomationCommit(fixture.document->revision()));
  // The box exists, so the checks pass and the refusal comes from the canvas halfway through. The
  // steps run tool, selection, zoom: highlight is already set, the selection fails, and the
  // magnification stays at 1 instead of reaching 3. Unlike a failed check, this does not roll
  // anything back.
  const AutomationFailure failure =
      fixture.refusal(withIDs(R"({"tool":"highlight","selection_id":"{box}","zoom":3})", fixture));
  EXPECT_EQ(failure.code, "DOCUMENT_BUSY");
  EXPECT_EQ(failure.message, "Finish the active native interaction before changing selection.");
  EXPECT_EQ(fixture.canvas().activeTool(), Tool::highlight) << "the tool step stays";
  EXPECT_EQ(fixture.editor->container().magnification(), 1) << "the zoom step never ran";
  // Pairs with the begin call above, so the fixture is not torn down in the middle of a commit.
  fixture.document->endAutomationCommit();
}

TEST(EditorAssistantView, PlacesTheFrameInsideTheScreenAtLeastAtTheMinimumSize) {
  ViewFixture fixture;
  QWidget& window = fixture.window();
  // A minimum that the test screen can hold with the window's decorations.
  window.setMinimumSize(400, 300);
  // The minimum applies to the window's content while a requested frame includes the title bar and
  // borders, so the expected frame is 400 by 300 plus this difference.
  const QSize decorations = window.frameGeometry().size() - window.geometry().size();
  const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
  // The size is below the minimum and grows to it. The position lies far to the right and, as y
  // counts upwards, far above the screen, so the frame is pushed back to the right and top edges.
  const AutomationValue answer = fixture.apply(R"({"window_frame":[50000,50000,300,200]})");
  const QRect frame = window.frameGeometry();
  EXPECT_EQ(frame.size(), QSize(400, 300) + decorations);
  // Pushed into the top-right corner of the visible frame.
  EXPECT_EQ(frame.right(), visible.right());
  EXPECT_EQ(frame.top(), visible.top());
  const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
  EXPECT_EQ(*answer["window_frame"],
            AutomationValue(AutomationValue::Array{
                double(frame.x()), double(screenHeight - frame.y() - frame.height()),
                double(frame.width()), double(frame.height())}));
}

// qWaitFor processes events while it polls, which lets the window's report arrive. The result is
// false if the transition is still running after 1000 milliseconds.
bool transitionEnds(EditorWindowController& editor) {
  return QTest::qWaitFor([&] { return !editor.automationFullscreenTransition(); }, 1000);
}

// Takes one window through its states in sequence. Every step relies on the state the previous one
// left, so the order matters.
TEST(EditorAssistantView, WindowStatesAndTheFullScreenTransition) {
  ViewFixture fixture;
  QWidget& window = fixture.window();

  AutomationValue answer = fixture.settled(R"({"window_state":"maximized"})");
  EXPECT_TRUE(flag(answer, "window_zoomed"));
  answer = fixture.settled(R"({"window_state":"normal"})");
  EXPECT_FALSE(flag(answer, "window_zoomed"));
  answer = fixture.settled(R"({"window_state":"minimized"})");
  EXPECT_TRUE(flag(answer, "window_minimized"));
  // A minimized window takes no frame; the message tells the caller which step has to come first.
  EXPECT_EQ(fixture.refusal(R"({"window_frame":[0,0,900,900]})").message,
            "Restore the window before placing it.");
  // Goes straight from minimized to maximized, so one flag must clear as the other sets.
  answer = fixture.settled(R"({"window_state":"maximized"})");
  EXPECT_FALSE(flag(answer, "window_minimized"));
  EXPECT_TRUE(flag(answer, "window_zoomed"));
  fixture.apply(R"({"window_state":"normal"})");

  // Full screen answers at once, still transitioning; until the window says
  // the transition ended every request is refused as busy and may be retried.
  answer = fixture.apply(R"({"window_state":"fullscreen"})");
  // The request was sent with apply rather than settled, because processing events could end the
  // transition before it is seen.
  EXPECT_TRUE(flag(answer, "window_transitioning"));
  EXPECT_TRUE(window.isFullScreen());
  const AutomationFailure busy = fixture.refusal(R"({"tool":"text"})");
  EXPECT_EQ(busy.code, "DOCUMENT_BUSY");
  EXPECT_TRUE(busy.retryable);
  // Arrow is the tool from before the request, so the refusal came ahead of the tool step.
  EXPECT_EQ(fixture.canvas().activeTool(), Tool::arrow);
  // The window's own report of the new state ends the transition.
  EXPECT_TRUE(transitionEnds(*fixture.editor));

  // Repeating the current state starts no transition. That is why the frame request after it is
  // refused for being in full screen and not as busy.
  answer = fixture.apply(R"({"window_state":"fullscreen"})");
  EXPECT_FALSE(flag(answer, "window_transitioning")) << "already in full screen: nothing";
  EXPECT_EQ(fixture.refusal(R"({"window_frame":[0,0,900,900]})").message,
            "Exit fullscreen before placing the window.");

  // Another state only leaves full screen.
  answer = fixture.apply(R"({"window_state":"minimized"})");
  EXPECT_TRUE(flag(answer, "window_transitioning"));
  // The request named "minimized", yet the window ends up neither full screen nor minimized.
  EXPECT_FALSE(window.isFullScreen());
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(transitionEnds(*fixture.editor));
}

// A window manager that carries out no request: the window system never
// reports a change, although Qt shows the requested state at once.
class IgnoringWindowManager : public QObject {
 protected:
  // Spontaneous events are those that come from the window system. Returning true for them stops
  // their delivery, while state changes that Qt sends by itself still pass.
  bool eventFilter(QObject*, QEvent* event) override {
    return event->type() == QEvent::WindowStateChange && event->spontaneous();
  }
};

TEST(EditorAssistantView, MinimisedAndMaximisedAreWhatTheWindowSystemReported) {
  ViewFixture fixture;
  IgnoringWindowManager ignoring;
  // The filter sits on the QWindow behind the widget, where the window system's events arrive. The
  // handle exists because the fixture has already shown the window.
  fixture.window().windowHandle()->installEventFilter(&ignoring);
  for (const char* request : {R"({"window_state":"minimized"})", R"({"window_state":"maximized"})"}) {
    // settled() processes events before reading the view, so the flags are false because the
    // report was withheld and not because it was read too early.
    const AutomationValue answer = fixture.settled(request);
    EXPECT_FALSE(flag(answer, "window_minimized")) << request;
    EXPECT_FALSE(flag(answer, "window_zoomed")) << request;
  }
  fixture.window().windowHandle()->removeEventFilter(&ignoring);
  // The window manager's own report counts, whoever asked for the change.
  fixture.editor->windowPort().statesReported(Qt::WindowMaximized);
  // No events are processed after the direct report, so that report alone must turn the flag on.
  EXPECT_TRUE(flag(fixture.editor->inspectView(), "window_zoomed"));
}

TEST(EditorAssistantView, FullScreenNeedsAnInteractiveSession) {
  ViewFixture fixture;
  ActivationPolicyPort& policy = ActivationPolicyPort::shared();
  // The policy object is shared by the whole process, so the old value is kept and put back at the
  // end. The checks in between are all EXPECTs, so a failed one does not skip the restore.
  const ActivationPolicy before = policy.policy();
  policy.setPolicy(ActivationPolicy::prohibited);
  // The tool key would be applied before the window state. Finding the arrow still active below
  // shows that the session is checked before any step runs.
  const AutomationFailure failure =
      fixture.refusal(R"({"tool":"text","window_state":"fullscreen"})");
  EXPECT_EQ(failure.code, "UNSUPPORTED_OPERATION");
  EXPECT_EQ(failure.message, "Fullscreen requires an interactive native app session.");
  EXPECT_EQ(fixture.canvas().activeTool(), Tool::arrow);
  // Other states need no full-screen change.
  EXPECT_TRUE(flag(fixture.settled(R"({"window_state":"maximized"})"), "window_zoomed"));
  policy.setPolicy(before);
}

// One way of making the editor busy. Nothing ends the state again; the case's fixture is simply
// discarded.
struct BusyCase {
  const char* name;
  std::function<void(ViewFixture&)> begin;
};

TEST(EditorAssistantView, RefusesEveryRequestWhileBusy) {
  const std::vector<BusyCase> cases = {
      {"full-screen transition",
       [](ViewFixture& f) { f.editor->setAutomationFullscreenTransition(true); }},
      {"sheet", [](ViewFixture& f) { f.editor->resetAllSettings(); }},
      {"exporting", [](ViewFixture& f) { f.editor->setExporting(true); }},
      {"open panel",
       [](ViewFixture& f) {
         // The import handler and the panel presenter must be in place before runOpenPanel. This
         // presenter neither shows the dialog nor calls back, so for the editor the panel stays
         // open.
         f.editor->setOnImport([](const ImportedImage&) {});
         f.editor->presentOpenPanel = [](QWidget&, std::function<void(std::optional<QUrl>)>,
                                         QFileDialog&) {};
         f.editor->runOpenPanel();
         // A fatal assertion inside the lambda leaves only the lambda, so the checks in the loop
         // below would still run for this case.
         ASSERT_TRUE(f.editor->fileOpenPanel());
         // The panel counts by itself, not only through the exporting state.
         f.editor->setExporting(false);
       }},
      {"crop drag",
       [](ViewFixture& f) {
         // Starts a drag and never finishes it, which keeps the interaction open.
         f.editor->container().beginCropDrag({10, 10});
       }},
      {"open undo group", [](ViewFixture& f) { f.document->undo().beginUndoGrouping(); }},
      {"text field",
       [](ViewFixture& f) {
         // The field is a child of the watermark options, so that panel has to be open for it to
         // be visible and take focus. The panel then owns the field.
         f.editor->showWatermarkSettings();
         auto* field = new QLineEdit(f.editor->watermarkOptions());
         field->show();
         // A widget only has keyboard focus in an active window, so activation is awaited before
         // the focus is set.
         f.window().activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window()));
         field->setFocus();
       }},
  };
  for (const BusyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ViewFixture fixture;
    // Idle before and busy after begin ties the refusal to this one cause.
    EXPECT_FALSE(fixture.editor->isBusy());
    c.begin(fixture);
    EXPECT_TRUE(fixture.editor->isBusy());
    // Both keys are accepted in other tests, so busyness is the only ground for refusing them.
    const AutomationFailure failure = fixture.refusal(R"({"tool":"redact","zoom":"fit"})");
    EXPECT_EQ(failure.code, "DOCUMENT_BUSY");
    EXPECT_EQ(failure.message,
              "Finish the native interaction or window transition before changing the editor "
              "view.");
    EXPECT_TRUE(failure.retryable);
    EXPECT_FALSE(failure.committed);
    EXPECT_EQ(fixture.canvas().activeTool(), Tool::arrow);
    EXPECT_TRUE(refusesAssistantReset(*fixture.editor)) << "the settings reset waits too";
    // The newest undo step is still the fixture's own, so the refused request recorded nothing to
    // undo.
    EXPECT_EQ(fixture.document->undo().undoActionName(), "Add");
  }
}

// A frame request with the screens it may land on. The order of the screens matters, since the
// first is used when the frame overlaps none of them. The window's own screen counts only when
// that list is empty.
struct PlacementCase {
  const char* name;
  Rect requested;
  std::vector<Rect> screens;
  std::optional<Rect> own;
  Rect placed;
};

TEST(PlaceRequestedFrame, GrowsToTheMinimumAndStaysOnTheScreenItOverlapsMost) {
  const Size minimum{1000, 850};
  const Rect laptop(0, 0, 1440, 875);  // 1440 × 900 less a 25-point bar
  // Begins where the laptop screen ends, at x 1440, so a frame can lie across both.
  const Rect right(1440, 0, 1920, 1055);
  // The frame grows to the minimum, is cut to the chosen screen and then shifted inside it. In the
  // first row 800 by 600 becomes 1000 by 850, then x is 1440 - 1000 = 440 and y is 875 - 850 = 25.
  // The frame at x 1300 covers 140 points of the laptop's width and 1060 of the second screen's,
  // so it moves to 1440. On neither screen, the height of 900 is cut to the laptop's 875. With
  // only the window's own screen, x is 1440 + 1920 - 1200 = 2160.
  const std::vector<PlacementCase> cases = {
      {"far off to the top right",
       Rect(5000, 5000, 800, 600),
       {laptop},
       {},
       Rect(440, 25, 1000, 850)},
      {"inside already", Rect(100, 10, 1200, 860), {laptop}, {}, Rect(100, 10, 1200, 860)},
      {"larger than the screen", Rect(-50, -50, 3000, 3000), {laptop}, {}, laptop},
      {"mostly on the second screen",
       Rect(1300, 100, 1200, 900),
       {laptop, right},
       {},
       Rect(1440, 100, 1200, 900)},
      {"on neither: the first wins",
       Rect(-9000, -9000, 1200, 900),
       {laptop, right},
       {},
       Rect(0, 0, 1200, 875)},
      {"no screens: the window's own",
       Rect(5000, 0, 1200, 900),
       {},
       right,
       Rect(2160, 0, 1200, 900)},
      {"no screen at all: only the minimum",
       Rect(5000, 7, 300, 200),
       {},
       {},
       Rect(5000, 7, 1000, 850)},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The result depends on these four arguments alone, so the rows need neither a window nor a
    // real screen.
    EXPECT_EQ(placeRequestedFrame(c.requested, minimum, c.screens, c.own), c.placed);
  }
}

}  // namespace
}  // namespace quillmark
