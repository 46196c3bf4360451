// present_document's wait for a window state on a real editor window: under
// openbox every state is reached and reported; on a display without a window
// manager a minimise never settles and the request gives up after about three
// seconds (run in a child process whose display has no window manager).

#include "app/automation/tools/PresentationTools.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/support/Driving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>
#include <optional>
#include <string>

namespace quillmark {
namespace {

// Sends present_document requests through an AutomationWorkspace to a real editor and compares the
// answers with the window itself. Each PresentedEditor joins the two: its present() starts a
// request as a task and waits for the answer, while the workspace's hooks call the editor's
// controller. The environment variable named here gives a process its role. Unset, the first test
// does its work and the second only starts this binary again; set, the first skips and the second
// makes the real check.
constexpr const char* withoutWindowManager = "QUILLMARK_TEST_NO_WINDOW_MANAGER";

// A workspace whose hooks reach one real editor, holding its document.
struct PresentedEditor {
  // Declaration order matters: settings is built from defaults, and editor from model and
  // settings. Destruction runs in reverse, so the workspace and its hooks go before the editor
  // they call.
  UserDefaults defaults{"present-window-state-e2e"};
  AppSettings settings{defaults};
  std::shared_ptr<CaptureDocument> model = [] {
    QImage image(800, 500, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 90, 160));
    return CaptureDocument::make(CaptureDocument::Setup{ImageRef::make(std::move(image))});
  }();
  EditorWindowController editor{model, settings};
  Uuid grant = Uuid::random();
  AutomationWorkspace workspace;

  PresentedEditor() {
    workspace.configure(AutomationAccess{true, true, true, true, true, true, true, true}, grant);
    workspace.recoveryRequired = false;
    installPresentationTools(workspace);
    // The hooks capture this, so a PresentedEditor must stay where it was built. They ignore the
    // document passed in, as there is only one editor.
    workspace.present = [this](std::shared_ptr<CaptureDocument>, CancellationToken) -> Task<> {
      editor.present();
      co_return;
    };
    workspace.nativeView = [this](const CaptureDocument&) {
      return std::optional<AutomationValue>(editor.inspectView());
    };
    workspace.configureView = [this](std::shared_ptr<CaptureDocument>,
                                     const AutomationValue::Object& arguments) {
      return editor.applyView(AutomationValue(arguments));
    };
    // Keyed by the model's own id, which present() sends and looks up with at(); without this
    // entry that lookup would throw.
    workspace.documents.insert_or_assign(
        model->id(), AutomationWorkspace::Document(model, Uuid::random(), std::string(64, 'a'), true));
  }
  ~PresentedEditor() { editor.closeEditor(); }

  AutomationResponse present(const std::string& state, int limit = 15'000) {
    auto answer = std::make_shared<std::optional<AutomationResponse>>();
    AutomationValue::Object arguments{
        {"document_id", model->id().string()},
        {"expected_version", workspace.documents.at(model->id()).version()},
        {"window_state", state}};
    startTask([this, answer, arguments]() -> Task<> {
      *answer = co_await workspace.handle(
          AutomationRequest(Uuid(), "present_document", AutomationValue(arguments)));
    });
    // A timeout is recorded without ending the test, and value_or then avoids reading an empty
    // optional.
    EXPECT_TRUE(test::waitFor([&] { return answer->has_value(); }, limit)) << state;
    return answer->value_or(AutomationResponse("unanswered"));
  }
};

// A missing key or a value that is not boolean reads as false.
bool flag(const AutomationValue& view, const char* key) {
  const AutomationValue* value = view[key];
  return value && value->boolean().value_or(false);
}

TEST(PresentWindowStateEndToEnd, EveryStateIsReachedUnderTheWindowManager) {
  QUILLMARK_REQUIRE_DISPLAY();
  if (qEnvironmentVariableIsSet(withoutWindowManager)) GTEST_SKIP() << "needs openbox";
  PresentedEditor presented;
  EditorWindow& window = *presented.editor.window();
  for (const char* state : {"maximized", "normal", "minimized", "normal", "fullscreen", "normal"}) {
    const AutomationResponse response = presented.present(state);
    // Must come before the result is dereferenced below.
    ASSERT_FALSE(response.error) << state << ": " << response.error->message;
    const AutomationValue& view = *(*response.result)["native_view"];
    EXPECT_TRUE(windowStateReached(view, state)) << state << ": " << view.json();
    // Asks the window directly as well: for "maximized" and "normal" both checks expect false.
    EXPECT_EQ(window.isMinimized(), std::string(state) == "minimized") << state;
    EXPECT_EQ(window.isFullScreen(), std::string(state) == "fullscreen") << state;
  }
}

TEST(PresentWindowStateEndToEnd, AMinimiseWithoutWindowManagerNeverSettles) {
  QUILLMARK_REQUIRE_DISPLAY();
  if (!qEnvironmentVariableIsSet(withoutWindowManager)) {
    // Again in a child whose display has no window manager.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps the child from starting a child of its own.
    environment.insert(withoutWindowManager, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral("--gtest_filter=PresentWindowStateEndToEnd."
                                "AMinimiseWithoutWindowManagerNeverSettles")});
    ASSERT_TRUE(child.waitForFinished(60'000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    return;
  }
  PresentedEditor presented;
  // Started after the editor is built, so only the request is timed.
  QElapsedTimer elapsed;
  elapsed.start();
  const AutomationResponse response = presented.present("minimized");
  const double seconds = elapsed.elapsed() / 1000.0;
  ASSERT_TRUE(response.error);
  EXPECT_EQ(response.error->code, "WINDOW_STATE_UNAVAILABLE");
  // The lower bound shows that the request waited instead of failing at once.
  EXPECT_GT(seconds, 2.9);
  EXPECT_LT(seconds, 8.0);
  EXPECT_FALSE(flag(presented.editor.inspectView(), "window_minimized"));
}

}  // namespace
}  // namespace quillmark
