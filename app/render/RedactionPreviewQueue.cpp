#include "app/render/RedactionPreviewQueue.h"

#include "app/model/CaptureSnapshot.h"
#include "app/render/RasterImageCache.h"
#include "app/render/RedactedImages.h"
#include "platform/tasks/MainThread.h"
#include "platform/tasks/SerialExecutor.h"

#include <algorithm>
#include <vector>

namespace quillmark {

LatestPreviewWorkQueue::LatestPreviewWorkQueue()
    : m_executor(std::make_unique<SerialExecutor>("com.torvanel.quillmark.redaction-preview")) {}

LatestPreviewWorkQueue::~LatestPreviewWorkQueue() = default;

LatestPreviewWorkQueue& LatestPreviewWorkQueue::shared() {
  static LatestPreviewWorkQueue* queue = new LatestPreviewWorkQueue();
  return *queue;
}

void LatestPreviewWorkQueue::enqueue(const Uuid& document, const std::string& key, Render render,
                                     Ready ready) {
  bool wasRunning = false;
  {
    std::lock_guard lock(m_lock);
    m_latest[document] = key;
    if (m_active && m_active->document == document && m_active->key == key) {
      m_pending.erase(document);
      m_order.erase(std::remove(m_order.begin(), m_order.end(), document), m_order.end());
      return;
    }
    const auto waiting = m_pending.find(document);
    if (waiting != m_pending.end() && waiting->second.key == key) return;
    if (waiting == m_pending.end()) m_order.push_back(document);
    m_pending.insert_or_assign(document, Work{document, key, std::move(render), std::move(ready)});
    wasRunning = m_running;
    m_running = true;
  }
  if (!wasRunning) m_executor->post([this] { drain(); });
}

void LatestPreviewWorkQueue::cancel(const Uuid& document) {
  std::lock_guard lock(m_lock);
  m_latest.erase(document);
  m_pending.erase(document);
  m_order.erase(std::remove(m_order.begin(), m_order.end(), document), m_order.end());
}

void LatestPreviewWorkQueue::drain() {
  std::unique_lock lock(m_lock);
  while (!m_order.empty()) {
    const Uuid document = m_order.front();
    m_order.pop_front();
    const auto found = m_pending.find(document);
    if (found == m_pending.end()) continue;
    Work work = std::move(found->second);
    m_pending.erase(found);
    m_active = Work{work.document, work.key, nullptr, nullptr};
    lock.unlock();
    bool rendered = false;
    try {
      rendered = work.render();
    } catch (...) {
      rendered = false;
    }
    lock.lock();
    const auto latest = m_latest.find(document);
    const bool deliver = latest != m_latest.end() && latest->second == work.key;
    if (deliver && !m_pending.contains(document)) m_latest.erase(latest);
    m_active.reset();
    lock.unlock();
    if (deliver && rendered && work.ready) runOnMainThread(std::move(work.ready));
    lock.lock();
  }
  m_running = false;
  m_active.reset();
}

namespace CompositionRenderer {

std::optional<QImage> requestRedactionPreview(const CaptureSnapshot& snapshot,
                                              std::span<const Annotation> redactions,
                                              std::function<void()> ready) {
  std::vector<Annotation> normalized;
  for (const Annotation& annotation : redactions) {
    normalized.push_back(snapshot.normalizedAnnotation(annotation));
  }
  const std::string key = redactionKey(snapshot, normalized) + "-preview-2048.0";
  LatestPreviewWorkQueue& queue = LatestPreviewWorkQueue::shared();
  if (std::optional<QImage> hit =
          RasterImageCache::redactionPreviews().image(key, snapshot.image.serial())) {
    queue.cancel(snapshot.id);
    return hit;
  }
  std::vector<Annotation> captured(redactions.begin(), redactions.end());
  auto render = [snapshot, captured = std::move(captured)] {
    return bool(redactionPreview(snapshot, captured, 2048));
  };
  queue.enqueue(snapshot.id, key, std::move(render), std::move(ready));
  return std::nullopt;
}

void cancelRedactionPreviews(const Uuid& document) {
  LatestPreviewWorkQueue::shared().cancel(document);
}

}  // namespace CompositionRenderer
}  // namespace quillmark
