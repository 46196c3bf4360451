#pragma once

// Redaction previews of large images, made in the background for the
// interactive canvas: only the latest request of each document runs.

#include "platform/coding/Uuid.h"

#include <QImage>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

namespace quillmark {

class SerialExecutor;
struct Annotation;
struct CaptureSnapshot;

// A serial background queue that keeps only the newest waiting request of
// each document and announces a finished one on the main thread only while
// its key is still the one wanted.
class LatestPreviewWorkQueue {
 public:
  // Returns true when its result is in the cache.
  using Render = std::function<bool()>;
  using Ready = std::function<void()>;

  LatestPreviewWorkQueue();
  ~LatestPreviewWorkQueue();
  LatestPreviewWorkQueue(const LatestPreviewWorkQueue&) = delete;
  LatestPreviewWorkQueue& operator=(const LatestPreviewWorkQueue&) = delete;

  // The process-wide queue, made on first use.
  static LatestPreviewWorkQueue& shared();

  // Callable from any thread.
  void enqueue(const Uuid& document, const std::string& key, Render render, Ready ready);
  // Drops what waits and what would be delivered for the document; a render
  // in progress finishes undelivered.
  void cancel(const Uuid& document);

 private:
  struct Work {
    Uuid document;
    std::string key;
    Render render;
    Ready ready;
  };

  void drain();

  std::mutex m_lock;
  std::unordered_map<Uuid, Work> m_pending;
  std::unordered_map<Uuid, std::string> m_latest;
  std::deque<Uuid> m_order;
  std::optional<Work> m_active;
  bool m_running = false;
  std::unique_ptr<SerialExecutor> m_executor;
};

namespace CompositionRenderer {

// The preview when it is ready; otherwise none, after scheduling its work.
// `ready` is called on the main thread when the newest request of the
// document has its preview.
std::optional<QImage> requestRedactionPreview(const CaptureSnapshot& snapshot,
                                              std::span<const Annotation> redactions,
                                              std::function<void()> ready);
// Drops what waits and what would be delivered for the document.
void cancelRedactionPreviews(const Uuid& document);

}  // namespace CompositionRenderer
}  // namespace quillmark
