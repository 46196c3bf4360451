#pragma once

// The real application controller with its assistant workspace, on a test
// loop, with a journal and settings of its own.

#include "ShellTestSupport.h"
#include "app/automation/native/AutomationNative.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationRequest.h"
#include "shared/automation/AutomationResponse.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quillmark::test {

struct WiringFixture {
  TestLoop loop;
  test::DeferredDeletions deferredDeletions;
  std::filesystem::path folder = makeTemporaryFolder("wiring") / "RetainedEditors";
  std::shared_ptr<AutomationJournal> journal = std::make_shared<AutomationJournal>(folder);
  UserDefaults defaults{"wiring-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(this))};
  AppSettings settings{defaults};
  std::shared_ptr<LastCaptureStore> store = LastCaptureStore::make(std::nullopt, [](const QImage&) {
    return Expected<QByteArray, std::string>(QByteArray("png"));
  });
  std::unique_ptr<AppController> controller = std::make_unique<AppController>(
      &settings, store, std::make_unique<NullHotKeyService>(), journal);
  AutomationWorkspace& workspace = controller->automationWorkspace();
  AutomationNative& native = *workspace.native;

  WiringFixture() {
    controller->presentEditor = [](EditorWindowController& editor) { editor.present(); };
  }

  void run(Task<> task) { runToEnd(loop, std::move(task)); }

  // The failure code a task ends with, or "" when it succeeds.
  std::string failureOf(Task<> task) {
    try {
      run(std::move(task));
    } catch (const AutomationFailure& failure) {
      return failure.code;
    }
    return "";
  }
  std::string beginCaptureFailure() {
    try {
      native.beginCapture();
    } catch (const AutomationFailure& failure) {
      EXPECT_EQ(failure.message, "Finish the active capture/import/export first.");
      EXPECT_TRUE(failure.retryable);
      return failure.code;
    }
    return "";
  }

  // Runs started tasks one step at a time until the controller is saving its
  // editors, where a presentation waits; false when it never gets there.
  bool stepUntilSaving() {
    while (!controller->retainingDocuments()) {
      if (!loop.step()) return false;
    }
    return true;
  }

  // Starts a request without running the loop; `answer` is set once it ends.
  void start(std::string tool, AutomationValue::Object arguments, CancellationToken token,
             std::optional<AutomationResponse>& answer) {
    startTask([this, tool = std::move(tool), arguments = std::move(arguments), token,
               &answer]() -> Task<> {
      AutomationRequest request(Uuid(), tool, AutomationValue(arguments));
      answer = co_await workspace.handle(std::move(request), token);
    });
  }

  AutomationResponse call(std::string tool, AutomationValue::Object arguments = {}) {
    std::optional<AutomationResponse> answer;
    start(std::move(tool), std::move(arguments), {}, answer);
    loop.runUntilIdle();
    return answer.value_or(AutomationResponse("unanswered"));
  }
};

}  // namespace quillmark::test
