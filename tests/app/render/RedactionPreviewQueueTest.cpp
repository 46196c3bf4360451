#include "RenderTestSupport.h"
#include "app/render/RedactionPreviewQueue.h"
#include "platform/tasks/MainThread.h"
#include "platform/tasks/TestLoop.h"

#include <gtest/gtest.h>

#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

namespace quillmark {
namespace {

// Records what was rendered and delivered; a render can be held until the
// test lets it finish, so that requests arrive while it runs.
class Recorder {
 public:
  LatestPreviewWorkQueue::Render render(std::string key, bool hold = false, bool succeeds = true) {
    return [this, key, hold, succeeds] {
      if (hold) {
        m_started.release();
        m_release.acquire();
      }
      std::lock_guard lock(m_mutex);
      m_rendered.push_back(key);
      return succeeds;
    };
  }
  LatestPreviewWorkQueue::Ready ready(std::string key) {
    return [this, key] {
      EXPECT_TRUE(isMainThread());
      m_delivered.push_back(key);
    };
  }
  void waitUntilHeldRenderStarts() { m_started.acquire(); }
  void releaseHeldRender() { m_release.release(); }
  std::vector<std::string> rendered() {
    std::lock_guard lock(m_mutex);
    return m_rendered;
  }
  const std::vector<std::string>& delivered() const { return m_delivered; }

 private:
  std::binary_semaphore m_started{0};
  std::binary_semaphore m_release{0};
  std::mutex m_mutex;
  std::vector<std::string> m_rendered;
  std::vector<std::string> m_delivered;
};

using Strings = std::vector<std::string>;

TEST(LatestPreviewWorkQueueTest, OnlyTheNewestRequestIsRenderedAndDelivered) {
  TestLoop loop;
  LatestPreviewWorkQueue queue;
  Recorder recorder;
  const Uuid document = Uuid::random();
  queue.enqueue(document, "A", recorder.render("A", true), recorder.ready("A"));
  recorder.waitUntilHeldRenderStarts();
  queue.enqueue(document, "B", recorder.render("B"), recorder.ready("B"));
  queue.enqueue(document, "C", recorder.render("C"), recorder.ready("C"));
  recorder.releaseHeldRender();
  loop.runUntilIdle();
  EXPECT_EQ(recorder.rendered(), (Strings{"A", "C"}));
  EXPECT_EQ(recorder.delivered(), (Strings{"C"}));
}

TEST(LatestPreviewWorkQueueTest, RepeatedKeysRenderOnce) {
  TestLoop loop;
  LatestPreviewWorkQueue queue;
  Recorder recorder;
  const Uuid document = Uuid::random();
  const Uuid other = Uuid::random();
  // The key being rendered, asked for again: no second render, one delivery.
  queue.enqueue(document, "A", recorder.render("A", true), recorder.ready("A"));
  recorder.waitUntilHeldRenderStarts();
  queue.enqueue(document, "A", recorder.render("A again"), recorder.ready("A again"));
  // A waiting key asked for twice: one render.
  queue.enqueue(other, "X", recorder.render("X"), recorder.ready("X"));
  queue.enqueue(other, "X", recorder.render("X again"), recorder.ready("X again"));
  recorder.releaseHeldRender();
  loop.runUntilIdle();
  EXPECT_EQ(recorder.rendered(), (Strings{"A", "X"}));
  EXPECT_EQ(recorder.delivered(), (Strings{"A", "X"}));
}

TEST(LatestPreviewWorkQueueTest, CancelAndFailureDeliverNothing) {
  TestLoop loop;
  LatestPreviewWorkQueue queue;
  Recorder recorder;
  const Uuid document = Uuid::random();
  const Uuid waiting = Uuid::random();
  queue.enqueue(document, "A", recorder.render("A", true), recorder.ready("A"));
  recorder.waitUntilHeldRenderStarts();
  queue.enqueue(waiting, "W", recorder.render("W"), recorder.ready("W"));
  queue.cancel(document);
  queue.cancel(waiting);
  recorder.releaseHeldRender();
  loop.runUntilIdle();
  // The render in progress completes; nothing is announced, the waiting one never runs.
  EXPECT_EQ(recorder.rendered(), (Strings{"A"}));
  EXPECT_TRUE(recorder.delivered().empty());

  queue.enqueue(document, "F", recorder.render("F", false, false), recorder.ready("F"));
  loop.runUntilIdle();
  EXPECT_EQ(recorder.rendered(), (Strings{"A", "F"}));
  EXPECT_TRUE(recorder.delivered().empty());
}

TEST(LatestPreviewWorkQueueTest, DocumentsAreServedInTheOrderTheyBecamePending) {
  TestLoop loop;
  LatestPreviewWorkQueue queue;
  Recorder recorder;
  const Uuid busy = Uuid::random();
  const Uuid first = Uuid::random();
  const Uuid second = Uuid::random();
  queue.enqueue(busy, "busy", recorder.render("busy", true), recorder.ready("busy"));
  recorder.waitUntilHeldRenderStarts();
  queue.enqueue(first, "1a", recorder.render("1a"), recorder.ready("1a"));
  queue.enqueue(second, "2", recorder.render("2"), recorder.ready("2"));
  // Replacing the first document's work keeps its place.
  queue.enqueue(first, "1b", recorder.render("1b"), recorder.ready("1b"));
  recorder.releaseHeldRender();
  loop.runUntilIdle();
  EXPECT_EQ(recorder.rendered(), (Strings{"busy", "1b", "2"}));
  EXPECT_EQ(recorder.delivered(), (Strings{"busy", "1b", "2"}));
}

TEST(LatestPreviewWorkQueueTest, RequestSchedulesThenReturnsTheCachedPreview) {
  TestLoop loop;
  const QColor grey(120, 120, 120);
  CaptureSnapshot snapshot = test::makeSnapshot(
      test::filledImage(3000, 200, grey, QImage::Format_ARGB32), test::bareComposition(), 1);
  Annotation a(Tool::redact, Point{100, 50}, Point{400, 150});
  snapshot.annotations = {a};
  int readyCalls = 0;
  const auto ready = [&readyCalls] {
    EXPECT_TRUE(isMainThread());
    ++readyCalls;
  };
  EXPECT_FALSE(CompositionRenderer::requestRedactionPreview(snapshot, snapshot.annotations, ready));
  loop.runUntilIdle();
  EXPECT_EQ(readyCalls, 1);
  const std::optional<QImage> preview =
      CompositionRenderer::requestRedactionPreview(snapshot, snapshot.annotations, ready);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->width(), 2048);
  EXPECT_TRUE(test::near(test::pixel(*preview, 2048 * 250 / 3000, 100),
                         a.resolvedRedactionColor().color()));
  loop.runUntilIdle();
  EXPECT_EQ(readyCalls, 1);
}

}  // namespace
}  // namespace quillmark
