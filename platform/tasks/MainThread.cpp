#include "platform/tasks/MainThread.h"

#include "platform/tasks/MainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace quillmark {

void runOnMainThread(detail::Job job) {
  detail::MainQueue::instance().post(std::move(job));
}

bool isMainThread() {
  QCoreApplication* application = QCoreApplication::instance();
  return application && QThread::currentThread() == application->thread();
}

namespace detail {

void beginBackgroundWork() {
  MainQueue::instance().beginBackgroundWork();
}
void endBackgroundWork() {
  MainQueue::instance().endBackgroundWork();
}

MainQueue& MainQueue::instance() {
  // Never destroyed: threads may still post while the process exits.
  static MainQueue* queue = new MainQueue;
  return *queue;
}

void MainQueue::post(Job job) {
  bool manual = false;
  {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    manual = m_manual;
  }
  m_changed.notify_all();
  if (!manual) postWakeUp();
}

void MainQueue::postWakeUp() {
  // One wake-up per job keeps our jobs in step with other queued Qt events;
  // a wake-up that finds the queue already drained does nothing.
  if (QCoreApplication* application = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(
        application, [] { MainQueue::instance().runOne(); }, Qt::QueuedConnection);
  }
}

bool MainQueue::runOne() {
  Job job;
  {
    std::lock_guard lock(m_mutex);
    if (m_jobs.empty()) return false;
    job = std::move(m_jobs.front());
    m_jobs.pop_front();
  }
  [&job]() noexcept { job(); }();
  return true;
}

std::size_t MainQueue::size() const {
  std::lock_guard lock(m_mutex);
  return m_jobs.size();
}

void MainQueue::setManual(bool manual) {
  std::size_t waiting = 0;
  {
    std::lock_guard lock(m_mutex);
    m_manual = manual;
    waiting = m_jobs.size();
  }
  if (!manual) {
    for (std::size_t index = 0; index < waiting; ++index) postWakeUp();
  }
}

void MainQueue::beginBackgroundWork() {
  std::lock_guard lock(m_mutex);
  ++m_backgroundWork;
}

void MainQueue::endBackgroundWork() {
  {
    std::lock_guard lock(m_mutex);
    if (m_backgroundWork > 0) --m_backgroundWork;
  }
  m_changed.notify_all();
}

bool MainQueue::hasBackgroundWork() const {
  std::lock_guard lock(m_mutex);
  return m_backgroundWork > 0;
}

void MainQueue::waitForWork(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_mutex);
  m_changed.wait_for(lock, limit, [this] { return !m_jobs.empty() || m_backgroundWork == 0; });
}

}  // namespace detail

}  // namespace quillmark
