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

#include <algorithm>
#include <condition_variable>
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

// Drawings apart: each begins only once the earlier ones whose areas it
// meets are done, or (when none is ready) is taken ahead of them and waits,
// before it first touches the bitmap, for them to be done. A thread sees
// each drawing it takes through before it takes another, and takes one
// ahead only when it is the earliest not yet taken: everything before such
// a drawing has been taken, so the earliest drawing not yet done waits for
// nothing, and the drawings always get done. Of the ready ones, the one
// holding up the longest chain of later ones goes first, so that the last
// of a chain is not left to draw alone at the end.
class ApartOrder {
 public:
  explicit ApartOrder(std::vector<QRect> areas)
      : m_areas(std::move(areas)),
        m_later(m_areas.size()),
        m_waiting(m_areas.size(), 0),
        m_taken(m_areas.size(), 0),
        m_chain(m_areas.size(), 0),
        m_ready(HoldsUpLess{&m_chain}) {
    const int count = int(m_areas.size());
    for (int index = 0; index < count; ++index) {
      if (area(index).isEmpty()) {
        // Nothing of it can be seen: it is never drawn.
        m_taken[std::size_t(index)] = 1;
        continue;
      }
      for (int earlier = 0; earlier < index; ++earlier) {
        if (!area(earlier).isEmpty() && area(index).intersects(area(earlier))) {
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
      m_chain[std::size_t(index)] = longest + (long long)area(index).width() * area(index).height();
    }
    for (int index = 0; index < count; ++index) {
      if (!m_taken[std::size_t(index)] && m_waiting[std::size_t(index)] == 0) m_ready.push(index);
    }
  }
  const QRect& area(int index) const { return m_areas[std::size_t(index)]; }

  // One thread's part: drawing after drawing until none is left to take.
  // After a failure no more are taken; the first is kept for failure().
  void work(const std::function<void(int)>& drawOne) {
    for (;;) {
      int index = -1;
      {
        std::lock_guard lock(m_mutex);
        if (m_stopped) return;
        while (!m_ready.empty() && index < 0) {
          const int ready = m_ready.top();
          m_ready.pop();
          if (!m_taken[std::size_t(ready)]) index = ready;
        }
        if (index < 0) {
          const int count = int(m_areas.size());
          while (m_earliest < count && m_taken[std::size_t(m_earliest)]) ++m_earliest;
          if (m_earliest == count) return;
          index = m_earliest;
        }
        m_taken[std::size_t(index)] = 1;
      }
      try {
        drawOne(index);
      } catch (...) {
        std::lock_guard lock(m_mutex);
        if (!m_failure) m_failure = std::current_exception();
        m_stopped = true;
      }
      finish(index);
    }
  }
  // Drawing `index` is about to touch the bitmap.
  void waitForEarlier(int index) {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return m_waiting[std::size_t(index)] == 0; });
  }
  // Drawing `index` is done (or has failed): those waiting on it go on.
  void finish(int index) {
    bool released = false;
    {
      std::lock_guard lock(m_mutex);
      for (const int next : m_later[std::size_t(index)]) {
        if (--m_waiting[std::size_t(next)] != 0) continue;
        released = true;
        if (!m_taken[std::size_t(next)]) m_ready.push(next);
      }
    }
    if (released) m_done.notify_all();
  }
  std::exception_ptr failure() const { return m_failure; }

 private:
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
  std::vector<QRect> m_areas;
  std::vector<std::vector<int>> m_later;
  std::mutex m_mutex;
  std::condition_variable m_done;
  // Under the mutex from here on: how many earlier drawings each still
  // waits for, which are taken, and the ready ones not yet taken.
  std::vector<int> m_waiting;
  std::vector<char> m_taken;
  // Set at the start: the pixels along the longest chain each holds up.
  std::vector<long long> m_chain;
  std::priority_queue<int, std::vector<int>, HoldsUpLess> m_ready;
  // No drawing before this one is left untaken.
  int m_earliest = 0;
  bool m_stopped = false;
  std::exception_ptr m_failure;
};

}  // namespace

std::unique_ptr<GraphicsContext::Impl> GraphicsContext::Impl::alike() const {
  auto own = std::make_unique<Impl>();
  own->size = size;
  own->state = state;
  // What the latest drawing here has worked out serves the other's too.
  own->clipCache = clipCache;
  own->coverageCache = coverageCache;
  own->strokeCache = strokeCache;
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
  // A drawing apart of another's that draws apart in turn waits here for
  // those it must follow.
  impl.surface();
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
  const std::function<void(int)> drawOne = [&](int index) {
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
  raster::forEachBand(raster::threadCount(), [&](int) { order.work(drawOne); });
  if (order.failure()) std::rethrow_exception(order.failure());
  for (const QRect& area : drawn) impl.base.drawn |= area;
}

}  // namespace quillmark
