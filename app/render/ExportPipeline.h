#pragma once

// Renders each document revision once and shares the result: concurrent
// requests for the same snapshot wait on one render, the render is cancelled
// when the last of them goes away, and finished artifacts stay in a small
// cache bounded by count and bytes. Copy, save, share, drag and previews all
// take their PNG from here.
//
// The pipeline's state belongs to the main thread: requests are tasks there
// and resume there. Renders run on the background pool and touch none of it.

#include "app/model/CaptureSnapshot.h"
#include "app/render/ExportArtifact.h"
#include "app/render/RenderError.h"
#include "platform/base/Expected.h"
#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quillmark {

class ExportPipeline {
 public:
  using RenderResult = Expected<ExportArtifact, RenderError>;
  // The body of a render; throws CancellationError when cancelled.
  using Renderer = std::function<RenderResult(const CaptureSnapshot&, const CancellationToken&)>;

  struct Limits {
    int count = 3;
    // RasterBudget::exportCacheBytes.
    std::int64_t bytes = 67'108'864;
  };

  ExportPipeline();
  explicit ExportPipeline(Limits limits, Renderer renderer = renderArtifact);
  // Cancels the renders in flight; requests still waiting fail with CancellationError.
  ~ExportPipeline();
  ExportPipeline(const ExportPipeline&) = delete;
  ExportPipeline& operator=(const ExportPipeline&) = delete;

  // The one pipeline of drag preparation, made on first use (main thread).
  static ExportPipeline& shared();

  // The snapshot's artifact: from the cache, from a render already running
  // for the same revision, or from a new render. Fails with allocation at
  // once when the render budget refuses the snapshot. Throws
  // CancellationError when `cancellation` is cancelled while it waits.
  // Main thread.
  Task<RenderResult> artifact(CaptureSnapshot snapshot, CancellationToken cancellation = {});

  // Full render, size-reduced PNG, 180-pixel thumbnail, checking for
  // cancellation between the steps. Any thread.
  static RenderResult renderArtifact(const CaptureSnapshot& snapshot,
                                     const CancellationToken& cancellation);

  // Caches an artifact made elsewhere (a drag's preparation) under `key`,
  // within the cache's limits. Main thread.
  void store(const ExportArtifact& artifact, const std::string& key);

  // Render tasks started so far.
  int renderCount() const;
  int cachedCount() const;
  std::int64_t cacheBytes() const;
  bool isCached(const std::string& key) const;
  int inFlightCount() const;

 private:
  struct State;
  static Task<RenderResult> request(std::shared_ptr<State> state, CaptureSnapshot snapshot,
                                    CancellationToken cancellation);
  static Task<> runRender(std::shared_ptr<State> state, std::string key, std::uint64_t render,
                          CaptureSnapshot snapshot, CancellationToken token);

  std::shared_ptr<State> m_state;
};

}  // namespace quillmark
