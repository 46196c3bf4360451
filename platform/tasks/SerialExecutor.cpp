#include "platform/tasks/SerialExecutor.h"

#include "platform/tasks/MainThread.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quillmark {

struct SerialExecutor::Worker {
  std::string label;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<detail::Job> jobs;
  bool stopping = false;
  std::thread thread;

  void loop() {
    for (;;) {
      detail::Job job;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      [&job]() noexcept { job(); }();
      job = {};
      // After the job has queued its report to the main thread, so the test
      // loop never sees a moment with neither.
      detail::endBackgroundWork();
    }
  }
};

namespace {

// Linux allows 15 characters; the last part of a dotted label says most.
std::string threadName(const std::string& label) {
  auto dot = label.rfind('.');
  std::string name = dot == std::string::npos ? label : label.substr(dot + 1);
  if (name.empty()) name = "executor";
  return name.substr(0, 15);
}

}  // namespace

SerialExecutor::SerialExecutor(std::string label) : m_worker(std::make_unique<Worker>()) {
  m_worker->label = std::move(label);
  Worker* worker = m_worker.get();
  worker->thread = std::thread([worker] {
    pthread_setname_np(pthread_self(), threadName(worker->label).c_str());
    worker->loop();
  });
}

SerialExecutor::~SerialExecutor() {
  {
    std::lock_guard lock(m_worker->mutex);
    m_worker->stopping = true;
  }
  m_worker->changed.notify_all();
  m_worker->thread.join();
}

void SerialExecutor::post(detail::Job work) {
  detail::beginBackgroundWork();
  {
    std::lock_guard lock(m_worker->mutex);
    m_worker->jobs.push_back(std::move(work));
  }
  m_worker->changed.notify_one();
}

bool SerialExecutor::isCurrent() const {
  return std::this_thread::get_id() == m_worker->thread.get_id();
}

const std::string& SerialExecutor::label() const {
  return m_worker->label;
}

}  // namespace quillmark
