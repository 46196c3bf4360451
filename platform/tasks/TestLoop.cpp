#include "platform/tasks/TestLoop.h"

#include "platform/tasks/MainQueue.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cassert>

namespace quillmark {

namespace {

std::atomic<bool> g_testLoopActive{false};

constexpr std::chrono::milliseconds kPollInterval(5);

void processQtEvents() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace

TestLoop::TestLoop() {
  [[maybe_unused]] bool wasActive = g_testLoopActive.exchange(true);
  assert(!wasActive && "only one TestLoop at a time");
  m_previousClock = &Clock::current();
  Clock::setCurrent(&m_clock);
  detail::MainQueue::instance().setManual(true);
}

TestLoop::~TestLoop() {
  runUntilIdle();
  detail::MainQueue::instance().setManual(false);
  Clock::setCurrent(m_previousClock);
  g_testLoopActive.store(false);
}

void TestLoop::runUntilIdle() {
  auto& queue = detail::MainQueue::instance();
  for (;;) {
    if (queue.runOne()) continue;
    processQtEvents();
    if (queue.size() > 0) continue;
    if (m_clock.fireNext(m_clock.now())) continue;
    if (!queue.hasBackgroundWork()) {
      if (queue.size() == 0) return;
      continue;
    }
    // The poll only bounds how long Qt events wait; it decides nothing.
    queue.waitForWork(kPollInterval);
  }
}

bool TestLoop::step() {
  auto& queue = detail::MainQueue::instance();
  for (;;) {
    if (queue.runOne()) return true;
    if (!queue.hasBackgroundWork()) return queue.runOne();
    queue.waitForWork(kPollInterval);
  }
}

std::size_t TestLoop::queuedJobCount() const {
  return detail::MainQueue::instance().size();
}

void TestLoop::advance(Clock::Duration duration) {
  runUntilIdle();
  const Clock::TimePoint target =
      saturatingAdd(m_clock.now(), std::max(duration, Clock::Duration::zero()));
  while (m_clock.fireNext(target)) runUntilIdle();
  m_clock.advanceTo(target);
  runUntilIdle();
}

bool TestLoop::advanceToNextTimer() {
  runUntilIdle();
  auto deadline = m_clock.nextDeadline();
  if (!deadline) return false;
  m_clock.fireNext(*deadline);
  runUntilIdle();
  return true;
}

}  // namespace quillmark
