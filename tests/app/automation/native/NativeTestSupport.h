/*
 * Drives coroutine tasks on a test loop and keeps what they returned or threw, so that a plain
 * test body can check it. begin starts a task that writes into a shared Run, and finish does the
 * same and then runs the loop until it is idle. NativeFixture wires the bridge to the fakes, and
 * test fixtures derive from it to add their own hooks.
 */
#pragma once

// A bridge over fakes for the bridge's tests: the capture service on a fake
// backend with two screens, a settings store of its own suite, pasteboards in
// memory, and a runner for the bridge's tasks under the test loop.

#include "app/automation/native/AutomationNative.h"
#include "app/editor/import/ImportPasteboard.h"
#include "app/editor/output/Pasteboard.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"
#include "shared/automation/AutomationFailure.h"
#include "tests/app/capture/CaptureFakes.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace quillmark::test {

// Once finished is true, exactly one of value and error is set, because an exception skips the
// emplace and lands in the catch.
template <typename T>
struct Run {
  bool finished = false;
  std::optional<T> value;
  std::exception_ptr error;

  // The failure the task threw; a failed expectation when it threw none.
  AutomationFailure failure() const {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const AutomationFailure& failure) {
      return failure;
    } catch (const std::exception& other) {
      ADD_FAILURE() << "not an AutomationFailure: " << other.what();
      return AutomationFailure("OTHER", other.what(), Committed::no, Retryable::no);
    }
    ADD_FAILURE() << "no failure";
    return AutomationFailure("NONE", "", Committed::no, Retryable::no);
  }
  // Also matches types derived from E. A missing or different error gives false and, unlike
  // failure, records no test failure.
  template <typename E>
  bool threw() const {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const E&) {
      return true;
    } catch (...) {
    }
    return false;
  }
};

// Result type for tasks that return nothing, since std::optional cannot hold void.
struct Nothing {};

// Starts the task; it runs as the loop runs.
template <typename T, typename F>
std::shared_ptr<Run<T>> begin(F body) {
  // Shared by the task and the caller, so the result outlives whichever lets go first.
  auto run = std::make_shared<Run<T>>();
  startTask([run, body = std::move(body)]() mutable -> Task<> {
    try {
      if constexpr (std::is_same_v<T, Nothing>) {
        co_await body();
        run->value.emplace();
      } else {
        run->value.emplace(co_await body());
      }
    } catch (...) {
      run->error = std::current_exception();
    }
    run->finished = true;
  });
  return run;
}

template <typename T, typename F>
Run<T> finish(TestLoop& loop, F body) {
  auto run = begin<T>(std::move(body));
  loop.runUntilIdle();
  EXPECT_TRUE(run->finished) << "the task did not finish";
  return *run;
}

inline const std::int32_t windowOwner = 41;

// Members are built top to bottom, and the order matters: service needs backend, settings needs
// defaults, and native needs service and settings.
struct NativeFixture : ::testing::Test {
  TestLoop loop;
  InstalledScreens screens{
      {screen(7, Rect(0, 0, 1440, 900), 2), screen(9, Rect(1440, 300, 800, 600), 1)}};
  std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
  CaptureService service{backend};
  UserDefaults defaults{
      "com.torvanel.quillmark.native-tests." +
      std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
  AppSettings settings{defaults};
  MemoryPasteboard pasteboard;
  MemoryImportPasteboard importPasteboard;
  AutomationNative native{service, settings};

  NativeFixture() {
    defaults.removeObject(AutomationNative::exportFolderKey);
    // The numbers have to agree across these lists: displays 7 and 9 are the installed screens,
    // and windowOwner ties the application, its launch date and window 31 together.
    backend->content.displays = {{7}, {9}};
    backend->content.applications = {{windowOwner, "Notes"}};
    backend->launchDates = {{windowOwner, 500}};
    backend->content.windows = {{31, Rect(100, 80, 320, 200), "todo.txt", true, windowOwner, 1}};
    service.ownWindows = [] { return std::vector<OwnWindow>(); };
    native.pasteboard = &pasteboard;
    native.importPasteboard = &importPasteboard;
  }
};

}  // namespace quillmark::test
