#pragma once

// What the canvas end-to-end tests share: running the event loop for a
// while, calling xdotool as a second X client, and showing the canvas test
// host as the active window with the keyboard on the canvas.

#include "tests/app/canvas/CanvasTestHost.h"
#include "tests/support/Driving.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <memory>

namespace quillmark::e2e {

using Clock = std::chrono::steady_clock;

inline void pump(std::chrono::milliseconds duration = std::chrono::milliseconds(120)) {
  const auto end = Clock::now() + duration;
  while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// xdotool, then a moment for the events it caused to arrive.
inline bool xdotool(const QStringList& arguments) {
  const bool done = test::xdotool(arguments);
  pump();
  return done;
}

// A host of 1000 × 640 shown as a window, waited for (at most 10 s) until it
// is active.
inline std::unique_ptr<CanvasTestHost> showCanvasHost() {
  auto host = std::make_unique<CanvasTestHost>(QSize(1000, 640));
  host->showAsWindow();
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!host->base->isActiveWindow() && Clock::now() < deadline) pump();
  host->base->activateWindow();
  host->canvas->setFocus();
  pump(std::chrono::milliseconds(300));
  return host;
}

}  // namespace quillmark::e2e
