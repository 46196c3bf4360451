/*
 * Supplies the screen descriptions behind ScreenList, from the X server's monitors when there is
 * an X connection and from Qt's screens otherwise. current() makes that choice on first use and
 * keeps the result in a mutex-guarded pointer, which install() replaces. Both lists first work out
 * frames with y down, then pass them through DesktopSpace::fromQt with the primary screen's
 * rectangle. Nothing is cached in the lists, so each screens() call reads the present layout.
 */
#include "app/capture/ScreenList.h"

#include "app/capture/DesktopSpace.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Monitors.h"

#include <QGuiApplication>
#include <QRectF>
#include <QScreen>

#include <cmath>
#include <mutex>

namespace quillmark {

namespace {

std::mutex g_mutex;
// Owns the list that current() refers to, so a reference from current() must not be used after
// install() has replaced the list, unless the caller owns that list too.
std::shared_ptr<const ScreenList> g_installed;

// Without an X connection (the offscreen platform): Qt's screens, numbered from 1.
class QtScreenList final : public ScreenList {
 public:
  std::vector<ScreenDescription> screens() const override {
    std::vector<ScreenDescription> result;
    const QRectF primary = DesktopSpace::primaryGeometry();
    // Numbers follow the order of Qt's list, so they can shift when screens are added or removed.
    std::uint32_t number = 1;
    for (QScreen* screen : QGuiApplication::screens()) {
      ScreenDescription description;
      description.number = number++;
      description.frame = DesktopSpace::fromQt(QRectF(screen->geometry()), primary);
      description.visibleFrame = DesktopSpace::fromQt(QRectF(screen->availableGeometry()), primary);
      description.density = screen->devicePixelRatio();
      result.push_back(description);
    }
    return result;
  }
};

// Matches by name; a monitor Qt does not know counts as one pixel per point.
double qtDensity(const std::string& monitorName) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name().toStdString() == monitorName) return screen->devicePixelRatio();
  }
  return 1;
}

}  // namespace

const ScreenList& ScreenList::current() {
  std::lock_guard lock(g_mutex);
  // Also true after install(nullptr), so the next call chooses again by the connection present
  // then.
  if (!g_installed) {
    if (x11::applicationConnection()) {
      g_installed = std::make_shared<X11ScreenList>();
    } else {
      g_installed = std::make_shared<QtScreenList>();
    }
  }
  return *g_installed;
}

void ScreenList::install(std::shared_ptr<const ScreenList> list) {
  std::lock_guard lock(g_mutex);
  g_installed = std::move(list);
}

X11ScreenList::X11ScreenList() : m_densityProvider(qtDensity) {}
X11ScreenList::X11ScreenList(DensityProvider densityProvider)
    : m_densityProvider(std::move(densityProvider)) {}

std::vector<ScreenDescription> X11ScreenList::screens() const {
  const std::vector<x11::Monitor> monitors = x11::readMonitors(x11::applicationConnection());
  // Must come before monitors.front() below, which needs at least one entry.
  if (monitors.empty()) return {};
  auto densityOf = [&](const x11::Monitor& monitor) {
    const double density = m_densityProvider ? m_densityProvider(monitor.name) : 1;
    // The density is a divisor below, so zero, negative, infinite or NaN answers from the provider
    // become 1.
    return std::isfinite(density) && density > 0 ? density : 1.0;
  };
  // As Qt does, a screen keeps its pixel position and its size shrinks by its density.
  auto logical = [&](const x11::Monitor& monitor) {
    const double density = densityOf(monitor);
    // A 3840 by 2160 monitor at x 1920 with density 2 becomes 1920 by 1080, still at x 1920.
    return QRectF(monitor.x, monitor.y, monitor.width / density, monitor.height / density);
  };
  const QRectF primary = logical(monitors.front());
  // The free part of each screen comes from Qt's screen of the same name.
  auto visibleOf = [&](const x11::Monitor& monitor, const QRectF& frame) {
    for (QScreen* screen : QGuiApplication::screens()) {
      if (screen->name().toStdString() != monitor.name) continue;
      // Clipped to the frame worked out from X, so the visible part cannot stick out of it. An
      // empty overlap is passed over, and with no usable match the whole frame counts as free.
      const QRectF available = QRectF(screen->availableGeometry()).intersected(frame);
      if (!available.isEmpty()) return available;
    }
    return frame;
  };
  std::vector<ScreenDescription> result;
  for (const x11::Monitor& monitor : monitors) {
    ScreenDescription description;
    description.number = monitor.id;
    const QRectF frame = logical(monitor);
    description.frame = DesktopSpace::fromQt(frame, primary);
    description.visibleFrame = DesktopSpace::fromQt(visibleOf(monitor, frame), primary);
    description.density = densityOf(monitor);
    result.push_back(description);
  }
  return result;
}

}  // namespace quillmark
