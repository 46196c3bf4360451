#include "app/render/ExportPipeline.h"

#include "app/model/CaptureSnapshot.h"
#include "app/model/RasterBudget.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/PNGCompression.h"
#include "platform/tasks/Background.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "platform/tasks/Completion.h"

#include <exception>
#include <list>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace quillmark {
namespace {

// The thumbnail's longer side, in pixels.
constexpr double thumbnailDimension = 180;

}  // namespace

struct ExportPipeline::State {
  struct Pending {
    std::uint64_t render = 0;
    CancellationSource source;
    // The requests waiting on the render, each with the completion it waits on.
    std::map<std::uint64_t, Completion<RenderResult>> requests;
    // The outcome once delivered, for requests that join before the others finish.
    bool delivered = false;
    std::optional<RenderResult> result;
    std::exception_ptr error;

    void resolve(const Completion<RenderResult>& completion) const {
      if (result) {
        completion.succeed(*result);
      } else {
        completion.fail(error);
      }
    }
  };

  Limits limits;
  Renderer renderer;
  std::unordered_map<std::string, ExportArtifact> cache;
  // Least recently used first.
  std::list<std::string> order;
  std::int64_t cacheBytes = 0;
  std::unordered_map<std::string, Pending> inFlight;
  int renderCount = 0;
  std::uint64_t nextIdentifier = 0;

  void touch(const std::string& key) {
    order.remove(key);
    order.push_back(key);
  }

  void evict(const std::string& key) {
    auto found = cache.find(key);
    if (found == cache.end()) return;
    cacheBytes -= found->second.cost();
    cache.erase(found);
    order.remove(key);
  }

  void store(const ExportArtifact& artifact, const std::string& key) {
    evict(key);
    const std::int64_t cost = artifact.cost();
    if (cost > limits.bytes) return;
    while (!order.empty() && (cacheBytes + cost > limits.bytes ||
                              std::int64_t(order.size()) >= std::int64_t(limits.count))) {
      evict(order.front());
    }
    if (limits.count <= 0) return;
    cache.emplace(key, artifact);
    order.push_back(key);
    cacheBytes += cost;
  }

  void finish(const std::string& key, std::uint64_t request,
              const std::optional<ExportArtifact>& artifact) {
    auto pending = inFlight.find(key);
    if (pending == inFlight.end()) return;
    if (pending->second.requests.erase(request) == 0) return;
    if (artifact) store(*artifact, key);
    if (!pending->second.requests.empty()) return;
    // The last request is gone: a failed or cancelled one takes the render with it.
    const CancellationSource source = pending->second.source;
    inFlight.erase(pending);
    if (!artifact) source.cancel();
  }

  // Hands a render's outcome to every request still waiting on it.
  void deliver(const std::string& key, std::uint64_t render,
               const std::optional<RenderResult>& result, std::exception_ptr error) {
    auto pending = inFlight.find(key);
    if (pending == inFlight.end() || pending->second.render != render) return;
    Pending& outcome = pending->second;
    outcome.delivered = true;
    outcome.result = result;
    outcome.error = error;
    for (auto& [request, completion] : outcome.requests) outcome.resolve(completion);
  }
};

Task<> ExportPipeline::runRender(std::shared_ptr<State> state, std::string key,
                                 std::uint64_t render, CaptureSnapshot snapshot,
                                 CancellationToken token) {
  std::optional<RenderResult> result;
  std::exception_ptr error;
  try {
    const Renderer renderer = state->renderer;
    result = co_await runInBackground(renderer, snapshot, token);
  } catch (...) {
    error = std::current_exception();
  }
  state->deliver(key, render, result, error);
}

Task<ExportPipeline::RenderResult> ExportPipeline::request(std::shared_ptr<State> state,
                                                           CaptureSnapshot snapshot,
                                                           CancellationToken cancellation) {
  cancellation.throwIfCancelled();
  const std::string key = snapshot.cacheKey();
  const std::uint64_t request = ++state->nextIdentifier;
  if (auto cached = state->cache.find(key); cached != state->cache.end()) {
    state->touch(key);
    // A copy of its own: GCC 12 moves from an lvalue named in co_return.
    ExportArtifact hit = cached->second;
    co_return hit;
  }
  if (!CompositionRenderer::canRender(snapshot)) co_return unexpected(RenderError::allocation);

  Completion<RenderResult> completion;
  auto pending = state->inFlight.find(key);
  if (pending == state->inFlight.end()) {
    ++state->renderCount;
    State::Pending fresh;
    fresh.render = ++state->nextIdentifier;
    pending = state->inFlight.emplace(key, std::move(fresh)).first;
    const std::uint64_t render = pending->second.render;
    const CancellationToken token = pending->second.source.token();
    startTask([state, key, render, snapshot, token]() {
      return runRender(state, key, render, snapshot, token);
    });
  }
  pending->second.requests.emplace(request, completion);
  if (pending->second.delivered) pending->second.resolve(completion);

  // A cancelled request stops waiting at once; the render goes on while
  // others wait for it.
  CancellationRegistration registration =
      cancellation.onCancel([completion] { completion.fail(CancellationError()); });
  RenderResult result = unexpected(RenderError::allocation);
  try {
    result = co_await completion.wait();
  } catch (...) {
    registration.reset();
    state->finish(key, request, std::nullopt);
    throw;
  }
  registration.reset();
  if (!result) {
    state->finish(key, request, std::nullopt);
    co_return result;
  }
  state->finish(key, request, *result);
  if (cancellation.isCancelled()) {
    state->finish(key, request, std::nullopt);
    throw CancellationError();
  }
  co_return result;
}

ExportPipeline::ExportPipeline() : ExportPipeline(Limits{}) {}

ExportPipeline::ExportPipeline(Limits limits, Renderer renderer)
    : m_state(std::make_shared<State>()) {
  m_state->limits = limits;
  m_state->renderer = std::move(renderer);
}

ExportPipeline::~ExportPipeline() {
  for (auto& [key, pending] : m_state->inFlight) {
    pending.source.cancel();
    for (auto& [request, completion] : pending.requests) completion.fail(CancellationError());
  }
}

ExportPipeline& ExportPipeline::shared() {
  static ExportPipeline pipeline;
  return pipeline;
}

Task<ExportPipeline::RenderResult> ExportPipeline::artifact(CaptureSnapshot snapshot,
                                                            CancellationToken cancellation) {
  return request(m_state, std::move(snapshot), std::move(cancellation));
}

ExportPipeline::RenderResult ExportPipeline::renderArtifact(const CaptureSnapshot& snapshot,
                                                            const CancellationToken& cancellation) {
  cancellation.throwIfCancelled();
  Expected<QImage, RenderError> full =
      CompositionRenderer::renderImage(snapshot, 0, RenderResolution::full);
  if (!full) return unexpected(full.error());
  cancellation.throwIfCancelled();
  Expected<QByteArray, RenderError> png = PNGCompression::compressedPNGData(*full, cancellation);
  if (!png) return unexpected(png.error());
  cancellation.throwIfCancelled();
  Expected<QImage, RenderError> thumbnail =
      CompositionRenderer::renderImage(snapshot, thumbnailDimension, RenderResolution::limited);
  if (!thumbnail) return unexpected(thumbnail.error());
  return ExportArtifact{std::move(*png), std::move(*thumbnail)};
}

void ExportPipeline::store(const ExportArtifact& artifact, const std::string& key) {
  m_state->store(artifact, key);
}

int ExportPipeline::renderCount() const {
  return m_state->renderCount;
}

int ExportPipeline::cachedCount() const {
  return int(m_state->cache.size());
}

std::int64_t ExportPipeline::cacheBytes() const {
  return m_state->cacheBytes;
}

bool ExportPipeline::isCached(const std::string& key) const {
  return m_state->cache.count(key) != 0;
}

int ExportPipeline::inFlightCount() const {
  return int(m_state->inFlight.size());
}

}  // namespace quillmark
