// Drawing worked on several cores at once: layers that meet nothing until
// they are composited, and drawings that touch pixels apart. Each is drawn
// in a context of its own standing as this one does, so that what comes out
// is what drawing them in turn gives.

#include "platform/graphics/GraphicsContext.h"

#include "platform/geometry/QtGeometry.h"
#include "platform/graphics/GraphicsContextImpl.h"
#include "platform/graphics/ParallelBands.h"
#include "platform/graphics/RasterOperations.h"

#include <QPainterPath>

#include <atomic>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace quillmark {

namespace {

// Layers drawn side by side hold this many pixels at most between them;
// beyond it they are drawn in turn, each then spread over the cores itself.
constexpr long long mostPixelsDrawnSideBySide = 8 * 1024 * 1024;
// Drawings apart are paired with one another: beyond this many they are
// drawn in turn.
constexpr int mostDrawingsApart = 4096;

// The order drawings apart are taken up in. Each waits for the earlier
// ones whose areas it meets. A thread coming free takes the earliest
// drawing whose earlier ones are all done, or else the earliest not yet
// taken, which works ahead (on layers of its own) until it first touches
// the bitmap and waits there. Everything before a drawing taken the second
// way has been taken, so the earliest drawing not yet done never waits:
// the drawings always get done.
class ApartOrder {
 public:
  explicit ApartOrder(std::vector<QRect> areas)
      : m_areas(std::move(areas)),
        m_later(m_areas.size()),
        m_waiting(m_areas.size(), 0),
        m_taken(m_areas.size(), 0),
        m_done(m_areas.size()) {
    const int count = int(m_areas.size());
    for (int index = 0; index < count; ++index) {
      if (area(index).isEmpty()) {
        // Nothing of it can be seen: it is never drawn.
        m_taken[std::size_t(index)] = 1;
        continue;
      }
      for (int earlier = 0; earlier < index; ++earlier) {
        if (meets(index, earlier)) {
          m_later[std::size_t(earlier)].push_back(index);
          ++m_waiting[std::size_t(index)];
        }
      }
      if (m_waiting[std::size_t(index)] == 0) m_ready.push(index);
    }
  }

  const QRect& area(int index) const { return m_areas[std::size_t(index)]; }

  // The next drawing to take up, or -1 once all are taken.
  int take() {
    std::lock_guard lock(m_mutex);
    while (!m_ready.empty()) {
      const int index = m_ready.top();
      m_ready.pop();
      if (!m_taken[std::size_t(index)]) {
        m_taken[std::size_t(index)] = 1;
        return index;
      }
    }
    const int count = int(m_areas.size());
    while (m_earliestUntaken < count && m_taken[std::size_t(m_earliestUntaken)]) {
      ++m_earliestUntaken;
    }
    if (m_earliestUntaken == count) return -1;
    m_taken[std::size_t(m_earliestUntaken)] = 1;
    return m_earliestUntaken;
  }

  // Drawing `index` is done (or has failed): those waiting on it go on.
  void finish(int index) {
    {
      std::lock_guard lock(m_mutex);
      for (const int next : m_later[std::size_t(index)]) {
        if (--m_waiting[std::size_t(next)] == 0 && !m_taken[std::size_t(next)]) m_ready.push(next);
      }
    }
    std::atomic<int>& done = m_done[std::size_t(index)];
    done.store(1, std::memory_order_release);
    done.notify_all();
  }

  // Until every earlier drawing that `index` meets is done, lending this
  // thread's share of the cores to another meanwhile.
  void waitForEarlier(int index) {
    for (int earlier = 0; earlier < index; ++earlier) {
      if (!meets(index, earlier)) continue;
      std::atomic<int>& done = m_done[std::size_t(earlier)];
      if (done.load(std::memory_order_acquire) != 0) continue;
      raster::waitBlocked([&] {
        while (done.load(std::memory_order_acquire) == 0) done.wait(0, std::memory_order_acquire);
      });
    }
  }

 private:
  bool meets(int index, int earlier) const { return area(index).intersects(area(earlier)); }

  std::vector<QRect> m_areas;
  std::vector<std::vector<int>> m_later;
  // Under the mutex: how many earlier drawings each still waits for,
  // which are taken, and those ready, earliest first.
  std::mutex m_mutex;
  std::vector<int> m_waiting;
  std::vector<char> m_taken;
  std::priority_queue<int, std::vector<int>, std::greater<int>> m_ready;
  int m_earliestUntaken = 0;
  std::vector<std::atomic<int>> m_done;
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
  for (int index = 0; index < count; ++index) {
    saveGState();
    if (setUp) setUp(index, *this);
    impl.compositeLayer(layers[std::size_t(index)].surface);
    restoreGState();
  }
}

void GraphicsContext::drawApart(std::span<const Rect> areas, const LayerDrawing& draw) {
  Impl& impl = *m_impl;
  const int count = int(areas.size());
  // Drawings side by side share the bitmap itself, so none may be drawn
  // into a layer.
  if (count < 2 || count > mostDrawingsApart || !impl.layers.empty() || impl.base.image.isNull() ||
      impl.state.clip.bounds.isEmpty()) {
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
  ApartOrder order(std::move(rasterAreas));
  // The pixels are shared from here on: none may be copied on write.
  uchar* const bits = impl.base.image.bits();
  const QSize size = impl.base.image.size();
  const qsizetype bytesPerLine = impl.base.image.bytesPerLine();
  std::vector<QRect> drawn(static_cast<std::size_t>(count));
  const auto drawOne = [&](int index) {
    std::unique_ptr<Impl> own = impl.alike();
    own->base.image = QImage(bits, size.width(), size.height(), bytesPerLine,
                             QImage::Format_ARGB32_Premultiplied);
    own->base.cleared = QRect(QPoint(0, 0), size);
    QPainterPath area;
    area.addRect(QRectF(order.area(index)));
    own->intersectClip(area);
    own->beforeDrawing = [&order, index] { order.waitForEarlier(index); };
    GraphicsContext apart(std::move(own));
    draw(index, apart);
    drawn[std::size_t(index)] = apart.m_impl->base.drawn;
  };
  // Each band takes up drawings one after another, with as many bands
  // again as threads for those standing in while others wait; the calling
  // thread's goes on until all are taken. After a failure no more are
  // taken up; those under way finish.
  std::atomic<bool> failed{false};
  const std::thread::id caller = std::this_thread::get_id();
  raster::forEachBand(2 * raster::threadCount(), [&](int) {
    const bool mayStop = std::this_thread::get_id() != caller;
    while (!failed && !(mayStop && raster::standInNoLongerNeeded())) {
      const int index = order.take();
      if (index < 0) return;
      struct Finish {
        ApartOrder& order;
        int index;
        ~Finish() { order.finish(index); }
      } finish{order, index};
      try {
        drawOne(index);
      } catch (...) {
        failed = true;
        throw;
      }
    }
  });
  for (const QRect& area : drawn) impl.base.drawn |= area;
}

}  // namespace quillmark
