#pragma once

// Fakes for the capture tests: a screen list, a backend whose operations can
// be held at a gate and released by the test, and a runner for tasks under
// the test loop.

#include "app/capture/CaptureBackend.h"
#include "app/capture/ScreenList.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/TestLoop.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quillmark::test {

// Coroutines wait here until the test opens it.
class Gate {
 public:
  struct Awaiter {
    Gate* gate;
    bool await_ready() const { return gate->m_open; }
    void await_suspend(std::coroutine_handle<> handle) { gate->m_waiting.push_back(handle); }
    void await_resume() const {}
  };
  Awaiter operator co_await() { return {this}; }
  void close() { m_open = false; }
  void open() {
    m_open = true;
    auto waiting = std::move(m_waiting);
    for (auto handle : waiting) handle.resume();
  }
  std::size_t waiting() const { return m_waiting.size(); }

 private:
  bool m_open = true;
  std::vector<std::coroutine_handle<>> m_waiting;
};

inline ScreenDescription screen(std::uint32_t number, Rect frame, double density = 1) {
  return {number, frame, frame, density};
}

// Installs a fixed screen list for the life of the object.
class InstalledScreens {
 public:
  explicit InstalledScreens(std::vector<ScreenDescription> screens)
      : m_list(std::make_shared<FixedScreenList>(std::move(screens))) {
    ScreenList::install(m_list);
  }
  ~InstalledScreens() { ScreenList::install(nullptr); }
  void set(std::vector<ScreenDescription> screens) { m_list->setScreens(std::move(screens)); }

 private:
  std::shared_ptr<FixedScreenList> m_list;
};

inline QImage filled(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

class FakeCaptureBackend : public CaptureBackend {
 public:
  bool permitted = true;
  int permissionRequests = 0;
  int loads = 0;
  ShareableContent content;
  std::optional<CaptureFailure> loadFailure;
  Gate loadGate;
  // Runs inside a load, after the gate, before it returns.
  std::function<void()> duringLoad;

  std::vector<DisplayCaptureRequest> displayRequests;
  std::vector<WindowCaptureRequest> windowRequests;
  std::map<std::uint32_t, CaptureFailure> displayFailures;
  std::map<std::uint32_t, Gate> displayGates;
  std::vector<CancellationToken> displayTokens;
  std::function<void()> duringDisplayCapture;
  // Pixels short of the requested size.
  int shortBy = 0;
  int inFlight = 0;
  int mostInFlight = 0;
  std::vector<std::uint32_t> finishedDisplays;
  QColor color = Qt::red;

  std::vector<WindowListEntry> windows;
  std::optional<std::int32_t> frontmostPID;
  std::map<std::int32_t, double> launchDates;

  bool permissionCheck() override { return permitted; }
  void permissionRequest() override { ++permissionRequests; }

  Task<Expected<ShareableContent, CaptureFailure>> loadContent() override {
    ++loads;
    co_await loadGate;
    if (duringLoad) duringLoad();
    if (loadFailure) co_return unexpected(*loadFailure);
    co_return ShareableContent(content);
  }

  Task<Expected<QImage, CaptureFailure>> captureDisplay(DisplayCaptureRequest request,
                                                        CancellationToken token) override {
    displayRequests.push_back(request);
    displayTokens.push_back(token);
    ++inFlight;
    mostInFlight = std::max(mostInFlight, inFlight);
    co_await displayGates[request.displayID];
    --inFlight;
    finishedDisplays.push_back(request.displayID);
    if (duringDisplayCapture) duringDisplayCapture();
    if (auto failure = displayFailures.find(request.displayID); failure != displayFailures.end()) {
      co_return unexpected(failure->second);
    }
    co_return filled(static_cast<int>(request.width) - shortBy, static_cast<int>(request.height),
                     color);
  }

  Task<Expected<QImage, CaptureFailure>> captureWindow(WindowCaptureRequest request,
                                                       CancellationToken) override {
    windowRequests.push_back(request);
    co_return filled(static_cast<int>(request.width), static_cast<int>(request.height), color);
  }

  std::vector<WindowListEntry> windowList() override { return windows; }
  std::optional<std::int32_t> frontmostApplicationPID() override { return frontmostPID; }
  std::optional<double> launchDate(std::int32_t processID) override {
    auto it = launchDates.find(processID);
    if (it == launchDates.end()) return std::nullopt;
    return it->second;
  }
};

// Starts the task's coroutine under the loop and runs until idle; the result
// is absent while it has not finished.
template <typename T>
struct Outcome {
  std::optional<T> value;
};

template <typename T, typename F>
std::shared_ptr<Outcome<T>> start(F body) {
  auto outcome = std::make_shared<Outcome<T>>();
  startTask([outcome, body = std::move(body)]() mutable -> Task<> {
    outcome->value.emplace(co_await body());
  });
  return outcome;
}

// Runs the task to its end under the loop; one that is still waiting fails the
// test and gives CaptureError::display.
template <typename Result, typename F>
Result runToEnd(TestLoop& loop, F body) {
  auto outcome = start<Result>(std::move(body));
  loop.runUntilIdle();
  EXPECT_TRUE(outcome->value.has_value()) << "the task did not finish";
  if (outcome->value) return std::move(*outcome->value);
  return Result(unexpected(CaptureFailure(CaptureError::display)));
}

}  // namespace quillmark::test
