// Drawing worked on several cores at once: layers that meet nothing until
// they are composited, and drawings that touch pixels apart. Each is drawn
// in a context of its own standing as this one does, so that what comes out
// is what drawing them in turn gives.

#include "platform/graphics/GraphicsContext.h"

#include "platform/geometry/QtGeometry.h"
#include "platform/graphics/GraphicsContextImpl.h"
#include "platform/graphics/ParallelBands.h"
#include "platform/graphics/RasterOperations.h"
#include "platform/graphics/Turns.h"

#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <queue>
#include <vector>

namespace quillmark {

namespace {

// Layers drawn side by side hold this many pixels at most between them;
// beyond it they are drawn in turn, each then spread over the cores itself.
constexpr long long mostPixelsDrawnSideBySide = 8 * 1024 * 1024;
// Drawings apart are paired with one another: beyond this many they are
// drawn in turn.
constexpr int mostDrawingsApart = 4096;

// Drawings apart each wait, before they first touch the bitmap, for the
// earlier ones whose areas they meet. Every core's thread is one of the
// workers here, and each drawing is a turn of the worker that takes it up
// (see Turns.h): a drawing that must wait is set aside, and its worker
// goes on with another meanwhile rather than sleeping, so the cores stay
// busy without threads standing in for sleeping ones.
//
// A worker takes up, in this order: a drawing of its own that waited and
// may now go on; one of its own set aside while working ahead; a drawing
// whose earlier ones are all done, the one holding up the longest chain of
// later ones first, so that the last of a chain is not left to draw alone
// at the end; the earliest not yet taken, which works ahead (on layers of
// its own) until it first touches the bitmap. A drawing working ahead steps
// aside, at its next drawing operation, for one of its worker's that may go
// on, as those hold up others. Each worker holds a few drawings begun at
// most; beyond them it takes only drawings that are ready. Everything
// before a drawing taken ahead has been taken, and the earliest drawing not
// yet done is ready or under way, so the drawings always get done.
class ApartOrder {
 public:
  ApartOrder(std::vector<QRect> areas, int workers)
      : m_areas(std::move(areas)),
        m_later(m_areas.size()),
        m_waiting(m_areas.size(), 0),
        m_phase(m_areas.size(), Phase::untaken),
        m_owner(m_areas.size(), -1),
        m_go(m_areas.size()),
        m_workedAhead(m_areas.size(), 0),
        m_chain(m_areas.size(), 0),
        m_ready(HoldsUpLess{&m_chain}),
        m_workers(std::size_t(std::max(1, workers))) {
    const int count = int(m_areas.size());
    for (int index = 0; index < count; ++index) {
      if (area(index).isEmpty()) {
        // Nothing of it can be seen: it is never drawn.
        m_phase[std::size_t(index)] = Phase::done;
        continue;
      }
      for (int earlier = 0; earlier < index; ++earlier) {
        if (area(index).intersects(area(earlier))) {
          m_later[std::size_t(earlier)].push_back(index);
          ++m_waiting[std::size_t(index)];
        }
      }
    }
    // How long each holds up the last of those after it, in pixels drawn
    // along the longest chain of drawings that wait one on another.
    for (int index = count - 1; index >= 0; --index) {
      long long longest = 0;
      for (const int next : m_later[std::size_t(index)]) {
        longest = std::max(longest, m_chain[std::size_t(next)]);
      }
      const bool drawn = m_phase[std::size_t(index)] != Phase::done;
      m_chain[std::size_t(index)] = longest + (drawn ? pixelsOf(index) : 0);
    }
    for (int index = 0; index < count; ++index) {
      if (m_phase[std::size_t(index)] == Phase::untaken && m_waiting[std::size_t(index)] == 0) {
        m_ready.push(index);
      }
    }
  }

  const QRect& area(int index) const { return m_areas[std::size_t(index)]; }

  // Worker `worker`'s part: drawing after drawing until none is left to
  // take and all it took are done. Throws the first failure of those it
  // drew, once they are all done.
  void work(int worker, const std::function<void(int)>& drawOne) {
    Worker& me = m_workers[std::size_t(worker)];
    std::vector<std::unique_ptr<raster::Turn>> turns(m_areas.size());
    std::exception_ptr failure;
    int begun = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
      int index = takeOwn(me);
      const bool fresh = index < 0;
      if (fresh) index = takeNew(begun < mostBegunPerWorker);
      if (index < 0) {
        if (begun == 0 && (m_stopped || untaken() < 0)) break;
        me.sleeping = true;
        lock.unlock();
        // What wakes a worker is a drawing of another's finishing, within
        // about a drawing's time, and waking from sleep takes long beside
        // the little a drawing has left once it may go on. Meanwhile it
        // works bands of the others' drawings.
        const auto woken = [&] { return me.woken.load(std::memory_order_acquire) != 0; };
        if (!raster::helpUntil(woken, wakefulness)) {
          while (!woken()) me.woken.wait(0, std::memory_order_acquire);
        }
        me.woken.store(0, std::memory_order_relaxed);
        lock.lock();
        me.sleeping = false;
        continue;
      }
      lock.unlock();
      if (fresh) {
        m_owner[std::size_t(index)] = worker;
        try {
          turns[std::size_t(index)] = std::make_unique<raster::Turn>([this, &drawOne, index] {
            struct Finish {
              ApartOrder& order;
              int index;
              ~Finish() { order.finish(index); }
            } finish{*this, index};
            drawOne(index);
          });
        } catch (...) {
          // No stack to be had: the drawing fails without beginning.
          if (!failure) failure = std::current_exception();
          finish(index);
          stop();
          lock.lock();
          continue;
        }
        ++begun;
      }
      std::unique_ptr<raster::Turn>& turn = turns[std::size_t(index)];
      if (turn->takeUp()) {
        if (turn->failure()) {
          if (!failure) failure = turn->failure();
          stop();
        }
        turn.reset();
        --begun;
      }
      lock.lock();
    }
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
  }

  // Drawing `index` is about to touch the bitmap: until every earlier
  // drawing that it meets is done, its worker goes on with others.
  void waitForEarlier(int index) {
    raster::Turn* const turn = raster::Turn::current();
    {
      std::lock_guard lock(m_mutex);
      if (m_waiting[std::size_t(index)] == 0) {
        m_phase[std::size_t(index)] = Phase::drawing;
        return;
      }
      m_phase[std::size_t(index)] = turn ? Phase::waiting : Phase::waitingInBand;
    }
    if (turn) {
      turn->setAside();
      return;
    }
    // Inside a band of its own it cannot be set aside, so the thread
    // waits. Drawing code touches the bitmap first outside its bands, as a
    // drawing of this worker's set aside could be among those waited for.
    std::atomic<int>& go = m_go[std::size_t(index)];
    raster::waitBlocked([&] {
      while (go.load(std::memory_order_acquire) == 0) go.wait(0, std::memory_order_acquire);
    });
  }

  // Drawing `index`, still working ahead, steps aside if one of its
  // worker's drawings that waited may now go on.
  void mayGoOn(int index) {
    raster::Turn* const turn = raster::Turn::current();
    if (!turn) return;
    Worker& me = m_workers[std::size_t(m_owner[std::size_t(index)])];
    if (me.goingOnCount.load(std::memory_order_relaxed) == 0) return;
    {
      std::lock_guard lock(m_mutex);
      if (me.goingOn.empty()) return;
      m_phase[std::size_t(index)] = Phase::setAside;
      me.setAside.push_back(index);
    }
    turn->setAside();
  }

  // Drawing `index` is done (or has failed): those waiting on it go on.
  void finish(int index) {
    std::lock_guard lock(m_mutex);
    finishLocked(index);
  }

  // No more drawings are taken up; those under way finish, and the ones
  // they wait for that were never taken count as done.
  void stop() {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    for (std::size_t index = 0; index < m_phase.size(); ++index) {
      if (m_phase[index] == Phase::untaken) finishLocked(int(index));
    }
    for (Worker& worker : m_workers) wake(worker);
  }

 private:
  // Drawings a worker holds begun, beyond which it takes only ready ones.
  static constexpr int mostBegunPerWorker = 6;
  // The pixels of the areas of drawings working ahead at once (each but
  // the first).
  static constexpr long long mostPixelsWorkedAhead = 8 * 1024 * 1024;
  // How long a worker with nothing to do stays awake before sleeping: no
  // longer than the drawings last, as it leaves once they are all done.
  static constexpr std::chrono::microseconds wakefulness{3000};

  enum class Phase : char { untaken, ahead, setAside, waiting, waitingInBand, drawing, done };

  struct Worker {
    // Under the mutex: its drawings that waited and may go on, and those
    // that stepped aside while working ahead.
    std::vector<int> goingOn;
    std::vector<int> setAside;
    std::atomic<int> goingOnCount{0};
    bool sleeping = false;
    std::atomic<int> woken{0};
  };

  // Under the mutex: the one of `list` holding up the longest chain, taken
  // out of it.
  int takeFirst(std::vector<int>& list) const {
    const auto first = std::max_element(list.begin(), list.end(), HoldsUpLess{&m_chain});
    const int index = *first;
    list.erase(first);
    return index;
  }

  // Under the mutex: the worker's own drawing to go on with, or -1.
  int takeOwn(Worker& worker) {
    if (!worker.goingOn.empty()) {
      const int index = takeFirst(worker.goingOn);
      worker.goingOnCount.store(int(worker.goingOn.size()), std::memory_order_relaxed);
      m_phase[std::size_t(index)] = Phase::drawing;
      return index;
    }
    if (!worker.setAside.empty()) {
      const int index = takeFirst(worker.setAside);
      m_phase[std::size_t(index)] = Phase::ahead;
      return index;
    }
    return -1;
  }

  // Under the mutex: a drawing to begin, ready ones first, or -1.
  int takeNew(bool mayWorkAhead) {
    if (m_stopped) return -1;
    int index = -1;
    while (!m_ready.empty() && index < 0) {
      const int ready = m_ready.top();
      m_ready.pop();
      if (m_phase[std::size_t(ready)] == Phase::untaken) index = ready;
    }
    if (index < 0 && mayWorkAhead) {
      // What drawings working ahead hold in layers is kept within bounds.
      index = untaken();
      if (index >= 0) {
        const long long pixels = pixelsOf(index);
        if (m_pixelsAhead > 0 && m_pixelsAhead + pixels > mostPixelsWorkedAhead) return -1;
        m_pixelsAhead += pixels;
        m_workedAhead[std::size_t(index)] = 1;
      }
    }
    if (index >= 0) m_phase[std::size_t(index)] = Phase::ahead;
    return index;
  }

  long long pixelsOf(int index) const {
    return (long long)area(index).width() * area(index).height();
  }

  // Under the mutex: the earliest drawing not yet taken, or -1.
  int untaken() {
    const int count = int(m_areas.size());
    while (m_earliestUntaken < count && m_phase[std::size_t(m_earliestUntaken)] != Phase::untaken) {
      ++m_earliestUntaken;
    }
    return m_earliestUntaken < count ? m_earliestUntaken : -1;
  }

  void finishLocked(int index) {
    m_phase[std::size_t(index)] = Phase::done;
    // Whether a worker may now take a drawing it could not before: one
    // made ready, or room for another to work ahead.
    bool takeable = false;
    if (m_workedAhead[std::size_t(index)]) {
      m_pixelsAhead -= pixelsOf(index);
      takeable = true;
    }
    for (const int next : m_later[std::size_t(index)]) {
      if (--m_waiting[std::size_t(next)] != 0) continue;
      switch (m_phase[std::size_t(next)]) {
        case Phase::untaken:
          m_ready.push(next);
          takeable = true;
          break;
        case Phase::waiting: {
          Worker& owner = m_workers[std::size_t(m_owner[std::size_t(next)])];
          owner.goingOn.push_back(next);
          owner.goingOnCount.store(int(owner.goingOn.size()), std::memory_order_relaxed);
          wake(owner);
          break;
        }
        case Phase::waitingInBand: {
          m_phase[std::size_t(next)] = Phase::drawing;
          std::atomic<int>& go = m_go[std::size_t(next)];
          go.store(1, std::memory_order_release);
          go.notify_one();
          break;
        }
        default:
          break;
      }
    }
    // A worker asleep for want of one may take it; and once the last is
    // taken, those with none left go.
    if (takeable || untaken() < 0) {
      for (Worker& worker : m_workers) {
        if (worker.sleeping) {
          wake(worker);
          if (takeable) break;
        }
      }
    }
  }

  // Under the mutex.
  static void wake(Worker& worker) {
    if (!worker.sleeping) return;
    worker.woken.store(1, std::memory_order_release);
    worker.woken.notify_one();
  }

  std::vector<QRect> m_areas;
  std::vector<std::vector<int>> m_later;
  // Under the mutex: how many earlier drawings each still waits for, and
  // where each stands.
  std::mutex m_mutex;
  std::vector<int> m_waiting;
  std::vector<Phase> m_phase;
  // The worker that took each up, set by that worker before it begins.
  std::vector<int> m_owner;
  // Raised for a drawing that waited inside a band.
  std::vector<std::atomic<int>> m_go;
  int m_earliestUntaken = 0;
  bool m_stopped = false;
  // Which drawings were taken to work ahead, and the pixels of the areas
  // of those not yet done.
  std::vector<char> m_workedAhead;
  long long m_pixelsAhead = 0;
  // Orders drawings so that the one holding up the longer chain of later
  // ones (the earlier, where alike) comes out of a heap first.
  struct HoldsUpLess {
    const std::vector<long long>* chain;
    bool operator()(int a, int b) const {
      const long long chainA = (*chain)[std::size_t(a)];
      const long long chainB = (*chain)[std::size_t(b)];
      return chainA != chainB ? chainA < chainB : a > b;
    }
  };
  // Set at the start: the pixels along the longest chain each holds up.
  std::vector<long long> m_chain;
  // Under the mutex: the drawings ready.
  std::priority_queue<int, std::vector<int>, HoldsUpLess> m_ready;
  std::vector<Worker> m_workers;
};

}  // namespace

std::unique_ptr<GraphicsContext::Impl> GraphicsContext::Impl::alike() const {
  auto own = std::make_unique<Impl>();
  own->size = size;
  own->state = state;
  // What the latest drawing here has worked out serves the other's too.
  own->clipCache = clipCache;
  own->coverageCache = coverageCache;
  return own;
}

GraphicsContext::GraphicsContext(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

void GraphicsContext::drawLayers(int count, const Rect& rect, const LayerDrawing& content,
                                 const LayerDrawing& setUp) {
  Impl& impl = *m_impl;
  const auto inTurn = [&] {
    for (int index = 0; index < count; ++index) {
      saveGState();
      if (setUp) setUp(index, *this);
      beginTransparencyLayer(rect);
      content(index, *this);
      endTransparencyLayer();
      restoreGState();
    }
  };
  // Inside a layer drawing meets nothing of this context but its state and
  // its clip; a soft clip is left to drawing in turn, so that each layer's
  // context need not share it.
  if (count < 2 || rect.isNull() || impl.state.clip.mask || impl.state.clip.bounds.isEmpty()) {
    inTurn();
    return;
  }
  const QRect limit = raster::coveringRect(impl.userToRaster().mapRect(toQt(rect.standardized())));
  // Each layer as it would begin, and the state inside it.
  std::vector<TransparencyLayer> layers(static_cast<std::size_t>(count));
  std::vector<GraphicsState> inside(static_cast<std::size_t>(count));
  long long pixels = 0;
  for (int index = 0; index < count; ++index) {
    saveGState();
    if (setUp) setUp(index, *this);
    TransparencyLayer& layer = layers[std::size_t(index)];
    layer = impl.makeLayer(limit);
    GraphicsState& state = inside[std::size_t(index)];
    state = impl.state;
    restoreGState();
    state.startLayer();
    const QSize size = layer.surface.image.size();
    pixels += (long long)size.width() * size.height();
  }
  if (pixels > mostPixelsDrawnSideBySide) {
    layers.clear();
    inTurn();
    return;
  }
  raster::forEachBand(count, [&](int index) {
    std::unique_ptr<Impl> own = impl.alike();
    own->state = std::move(inside[std::size_t(index)]);
    own->layers.push_back(std::move(layers[std::size_t(index)]));
    own->layers.back().savedDepth = 0;
    GraphicsContext layerContext(std::move(own));
    content(index, layerContext);
    std::vector<TransparencyLayer>& open = layerContext.m_impl->layers;
    layers[std::size_t(index)] = open.empty() ? TransparencyLayer{} : std::move(open.front());
  });
  if (!setUp) {
    impl.compositeLayers(layers);
    return;
  }
  for (int index = 0; index < count; ++index) {
    saveGState();
    setUp(index, *this);
    impl.compositeLayer(layers[std::size_t(index)].surface);
    restoreGState();
  }
}

void GraphicsContext::drawApart(std::span<const Rect> areas, const LayerDrawing& draw) {
  Impl& impl = *m_impl;
  const int count = int(areas.size());
  // Drawings side by side share the bitmap itself, so none may be drawn
  // into a layer.
  if (count < 2 || count > mostDrawingsApart || raster::threadCount() < 2 || !impl.layers.empty() ||
      impl.base.image.isNull() || impl.state.clip.bounds.isEmpty()) {
    for (int index = 0; index < count; ++index) draw(index, *this);
    return;
  }
  const QTransform toRaster = impl.userToRaster();
  const QRect everywhere = impl.state.clip.bounds;
  std::vector<QRect> rasterAreas(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) {
    const Rect& area = areas[std::size_t(index)];
    // A pixel more on each side for antialiasing that strays.
    rasterAreas[std::size_t(index)] =
        area.isNull() ? everywhere
                      : raster::coveringRect(toRaster.mapRect(toQt(area.standardized())))
                                .adjusted(-1, -1, 1, 1) &
                            everywhere;
  }
  const int workers = raster::threadCount();
  ApartOrder order(std::move(rasterAreas), workers);
  // The pixels are shared from here on: none may be copied on write.
  uchar* const bits = impl.base.image.bits();
  const QSize size = impl.base.image.size();
  const qsizetype bytesPerLine = impl.base.image.bytesPerLine();
  std::vector<QRect> drawn(static_cast<std::size_t>(count));
  const std::function<void(int)> drawOne = [&](int index) {
    std::unique_ptr<Impl> own = impl.alike();
    own->base.image = QImage(bits, size.width(), size.height(), bytesPerLine,
                             QImage::Format_ARGB32_Premultiplied);
    own->base.cleared = QRect(QPoint(0, 0), size);
    QPainterPath area;
    area.addRect(QRectF(order.area(index)));
    own->intersectClip(area);
    own->beforeDrawing = [&order, index] { order.waitForEarlier(index); };
    own->whileAhead = [&order, index] { order.mayGoOn(index); };
    GraphicsContext apart(std::move(own));
    draw(index, apart);
    drawn[std::size_t(index)] = apart.m_impl->base.drawn;
  };
  raster::forEachBand(workers, [&](int worker) { order.work(worker, drawOne); });
  for (const QRect& area : drawn) impl.base.drawn |= area;
}

}  // namespace quillmark
