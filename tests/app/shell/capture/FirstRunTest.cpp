#include "app/shell/capture/FirstRun.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(FirstRunTest, TheFirstRuleThatHoldsDecides) {
  using W = FirstRunWindow;
  struct Case {
    const char* name;
    FirstRunState state;
    FirstRunDecision expected;
  };
  const Case cases[] = {
      {"first start, even with permission",
       {.needsSetupWizard = true, .hasPermission = true},
       {W::setupWizard, false}},
      {"setup in progress",
       {.setupInProgress = true, .hasPermission = true},
       {W::permissionGuide, false}},
      {"wizard done, permission", {.hasPermission = true}, {W::welcome, false}},
      {"no permission, setup skipped", {.setupSkipped = true}, {W::demo, true}},
      {"no permission", {}, {W::permissionGuide, true}},
      {"files handed over",
       {.fileOpenRequested = true, .needsSetupWizard = true},
       {W::none, false}},
      {"an editor open", {.hasEditor = true, .needsSetupWizard = true}, {W::none, false}},
      {"an editor open, setup in progress",
       {.hasEditor = true, .setupInProgress = true},
       {W::permissionGuide, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decideFirstRun(c.state), c.expected);
  }
}

TEST(FirstRunTest, TheLaunchStepSkipsTheHelpersStartAndAnUpdatesReopen) {
  EXPECT_TRUE(launchRunsFirstRun(false, false, false));
  EXPECT_FALSE(launchRunsFirstRun(false, false, true)) << "after an update the task reopens";
  EXPECT_TRUE(launchRunsFirstRun(false, true, true)) << "the wizard is still due";
  EXPECT_FALSE(launchRunsFirstRun(true, true, false)) << "--automation-server";
}

TEST(FirstRunTest, TheLaunchTaskReopensOnlyAfterAnUpdateOrAPermissionRestart) {
  using R = LaunchReopen;
  struct Case {
    const char* name;
    bool automation, update, permission, files, editor, tracked;
    R expected;
  };
  const Case cases[] = {
      {"plain start", false, false, false, false, false, true, R::nothing},
      {"after an update", false, true, false, false, false, true, R::lastCapture},
      {"after a permission restart", false, false, true, false, false, true, R::lastCapture},
      {"nothing to reopen", false, true, false, false, false, false, R::firstRun},
      {"helper's start after an update", true, true, false, false, false, true, R::nothing},
      {"files handed over", false, true, false, true, false, true, R::nothing},
      {"an editor already open", false, true, true, false, true, true, R::nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        decideLaunchReopen(c.automation, c.update, c.permission, c.files, c.editor, c.tracked),
        c.expected);
  }
}

}  // namespace
}  // namespace quillmark
