#include "RenderTestSupport.h"
#include "app/render/ExportPipeline.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "platform/tasks/TestLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quillmark {
namespace {

using test::makeSnapshot;
using test::windowImage;

struct Outcome {
  std::optional<ExportPipeline::RenderResult> result;
  bool cancelled = false;
  bool done = false;
};

void request(ExportPipeline& pipeline, const CaptureSnapshot& snapshot, Outcome& outcome,
             CancellationToken token = {}) {
  startTask([&pipeline, snapshot, token, &outcome]() -> Task<> {
    Task<ExportPipeline::RenderResult> pending = pipeline.artifact(snapshot, token);
    try {
      outcome.result = co_await std::move(pending);
    } catch (const CancellationError&) {
      outcome.cancelled = true;
    }
    outcome.done = true;
  });
}

CaptureSnapshot document(int revision = 1) {
  Composition composition;
  composition.padding = 10;
  CaptureSnapshot snapshot = makeSnapshot(windowImage(120, 80), composition);
  snapshot.revision = revision;
  return snapshot;
}

// Artifacts whose PNG has as many bytes as the revision asks, counted renders.
ExportPipeline::Renderer sizedRenderer(std::atomic<int>& calls, std::int64_t bytesPerRevision) {
  return [&calls, bytesPerRevision](const CaptureSnapshot& snapshot, const CancellationToken&) {
    ++calls;
    return ExportPipeline::RenderResult(
        ExportArtifact{QByteArray(qsizetype(snapshot.revision * bytesPerRevision), 'x'), QImage()});
  };
}

TEST(ExportPipelineTest, RendersOnceForConcurrentRequestsAndCaches) {
  TestLoop loop;
  ExportPipeline pipeline;
  const CaptureSnapshot snapshot = document();
  Outcome first, second;
  request(pipeline, snapshot, first);
  request(pipeline, snapshot, second);
  loop.runUntilIdle();
  ASSERT_TRUE(first.result && *first.result);
  ASSERT_TRUE(second.result && *second.result);
  EXPECT_EQ(**first.result, **second.result);
  EXPECT_EQ(pipeline.renderCount(), 1);
  EXPECT_TRUE(pipeline.isCached(snapshot.cacheKey()));
  EXPECT_EQ(pipeline.inFlightCount(), 0);

  // The artifact: the full-resolution PNG and a thumbnail within 180 pixels.
  const ExportArtifact& artifact = **first.result;
  const QImage decoded = QImage::fromData(artifact.png, "PNG");
  EXPECT_EQ(decoded.size(), QSize(140, 100));
  EXPECT_EQ(artifact.thumbnail.width(), 140);  // the density caps it below 180
  EXPECT_EQ(pipeline.cacheBytes(), artifact.cost());

  // Later requests come from the cache.
  Outcome third;
  request(pipeline, snapshot, third);
  loop.runUntilIdle();
  ASSERT_TRUE(third.result && *third.result);
  EXPECT_EQ(pipeline.renderCount(), 1);

  // A new revision renders anew; the old artifact stays.
  Outcome edited;
  request(pipeline, document(2), edited);
  loop.runUntilIdle();
  EXPECT_EQ(pipeline.renderCount(), 2);
  EXPECT_TRUE(pipeline.isCached(snapshot.cacheKey()));
  EXPECT_EQ(pipeline.cachedCount(), 2);
}

TEST(ExportPipelineTest, RefusesWhatTheBudgetRefusesBeforeRendering) {
  TestLoop loop;
  ExportPipeline pipeline;
  Composition composition;
  composition.padding = 400;
  const CaptureSnapshot huge = makeSnapshot(windowImage(10, 10), composition, 100);
  Outcome outcome;
  request(pipeline, huge, outcome);
  loop.runUntilIdle();
  ASSERT_TRUE(outcome.result);
  ASSERT_FALSE(*outcome.result);
  EXPECT_EQ(outcome.result->error(), RenderError::allocation);
  EXPECT_EQ(pipeline.renderCount(), 0);
}

TEST(ExportPipelineTest, RenderFailuresReachEveryWaiterAndCacheNothing) {
  TestLoop loop;
  ExportPipeline pipeline({}, [](const CaptureSnapshot&, const CancellationToken&) {
    return ExportPipeline::RenderResult(unexpected(RenderError::encoding));
  });
  const CaptureSnapshot snapshot = document();
  Outcome first, second;
  request(pipeline, snapshot, first);
  request(pipeline, snapshot, second);
  loop.runUntilIdle();
  for (const Outcome* outcome : {&first, &second}) {
    ASSERT_TRUE(outcome->result);
    ASSERT_FALSE(*outcome->result);
    EXPECT_EQ(outcome->result->error(), RenderError::encoding);
  }
  EXPECT_EQ(pipeline.renderCount(), 1);
  EXPECT_EQ(pipeline.cachedCount(), 0);
  EXPECT_EQ(pipeline.inFlightCount(), 0);
}

TEST(ExportPipelineTest, CancellingOneOfTwoRequestsLeavesTheRender) {
  TestLoop loop;
  ExportPipeline pipeline;
  const CaptureSnapshot snapshot = document();
  CancellationSource leaving;
  Outcome stays, leaves;
  request(pipeline, snapshot, stays);
  request(pipeline, snapshot, leaves, leaving.token());
  ASSERT_TRUE(loop.step());  // the first request starts the render
  ASSERT_TRUE(loop.step());  // the second joins it
  EXPECT_EQ(pipeline.inFlightCount(), 1);
  leaving.cancel();
  loop.runUntilIdle();
  EXPECT_TRUE(leaves.cancelled);
  EXPECT_FALSE(leaves.result);
  ASSERT_TRUE(stays.result && *stays.result);
  EXPECT_EQ(pipeline.renderCount(), 1);
  EXPECT_TRUE(pipeline.isCached(snapshot.cacheKey()));
}

TEST(ExportPipelineTest, CancellingTheLastRequestCancelsTheRender) {
  TestLoop loop;
  std::atomic<bool> sawCancellation = false;
  ExportPipeline pipeline({}, [&](const CaptureSnapshot&, const CancellationToken& token) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!token.isCancelled() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sawCancellation = token.isCancelled();
    token.throwIfCancelled();
    return ExportPipeline::RenderResult(ExportArtifact{QByteArray("png"), QImage()});
  });
  const CaptureSnapshot snapshot = document();
  CancellationSource source;
  Outcome outcome;
  request(pipeline, snapshot, outcome, source.token());
  ASSERT_TRUE(loop.step());
  source.cancel();
  loop.runUntilIdle();
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_TRUE(sawCancellation);
  EXPECT_EQ(pipeline.cachedCount(), 0);
  EXPECT_EQ(pipeline.inFlightCount(), 0);

  // A request cancelled before it starts asks for nothing.
  Outcome early;
  request(pipeline, snapshot, early, source.token());
  loop.runUntilIdle();
  EXPECT_TRUE(early.cancelled);
  EXPECT_EQ(pipeline.renderCount(), 1);
}

TEST(ExportPipelineTest, CacheKeepsThreeArtifactsWithinItsBytes) {
  TestLoop loop;
  std::atomic<int> calls = 0;
  ExportPipeline pipeline({3, 1000}, sizedRenderer(calls, 100));
  // Revisions of one document.
  const CaptureSnapshot base = document();
  const auto revisionOf = [&](int revision) {
    CaptureSnapshot snapshot = base;
    snapshot.revision = revision;
    return snapshot;
  };
  const auto fetchRevision = [&](int revision) {
    Outcome outcome;
    request(pipeline, revisionOf(revision), outcome);
    loop.runUntilIdle();
    EXPECT_TRUE(outcome.result && *outcome.result) << revision;
    return outcome;
  };
  fetchRevision(1);
  fetchRevision(2);
  fetchRevision(3);
  fetchRevision(1);  // a hit: revision 1 becomes the most recent
  EXPECT_EQ(calls, 3);
  fetchRevision(4);  // a fourth evicts the least recently used, revision 2
  EXPECT_EQ(pipeline.cachedCount(), 3);
  EXPECT_FALSE(pipeline.isCached(revisionOf(2).cacheKey()));
  EXPECT_TRUE(pipeline.isCached(revisionOf(1).cacheKey()));
  EXPECT_EQ(pipeline.cacheBytes(), 100 + 300 + 400);

  // 600 more bytes: the oldest go until it fits.
  fetchRevision(6);
  EXPECT_EQ(pipeline.cacheBytes(), 400 + 600);
  EXPECT_EQ(pipeline.cachedCount(), 2);

  // Larger than the whole budget: returned, never cached, nothing evicted.
  const Outcome large = fetchRevision(11);
  EXPECT_EQ((*large.result)->png.size(), 1100);
  EXPECT_FALSE(pipeline.isCached(revisionOf(11).cacheKey()));
  EXPECT_EQ(pipeline.cachedCount(), 2);
}

}  // namespace
}  // namespace quillmark
