#include "app/capture/X11CaptureBackend.h"

#include "app/capture/CaptureService.h"
#include "app/capture/ScreenList.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Logger.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11RepaintWatch.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11WindowCapture.h"
#include "platform/x11/X11WindowList.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

namespace quillmark {

namespace {

PlatformCaptureError declined() {
  return {std::string(screenCaptureErrorDomain), userDeclinedCode,
          "The user declined screen recording."};
}

PlatformCaptureError displayGone() {
  return {"QuillmarkX11", 1, "The X display does not answer."};
}

PlatformCaptureError windowManagerHung() {
  return {"QuillmarkX11", 2,
          "The window manager did not take Quillmark's windows off the screen. Please capture "
          "again."};
}

// Root pixels of a client window as global points, origin top-left of the primary screen.
Rect windowFrame(const x11::ClientWindow& window, const x11::Monitor& primary) {
  return window.frame.offsetBy(-primary.x, -primary.y);
}

QImage sized(QImage image, std::int64_t width, std::int64_t height) {
  if (image.width() == width && image.height() == height) return image;
  return image
      .scaled(static_cast<int>(width), static_cast<int>(height), Qt::IgnoreAspectRatio,
              Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

namespace {

// Where top-level windows of ours were hidden, and when: what lay below them
// may still be redrawing when a capture begins, a window manager's frame
// perhaps still up. The application hides its windows as a capture is asked
// for, before the capture runs; what their frames uncover is watched from
// then, so that the capture tells a background the server filled in from a
// picture drawn.
class HiddenWindows final : public QObject {
 public:
  struct Hidden {
    QPointer<QWindow> window;
    QRect frame;
    std::chrono::steady_clock::time_point when;
    // The frame as it showed when the window was hidden, and what it
    // uncovers since; none where the frame went before it could be watched.
    std::shared_ptr<x11::RepaintWatch> watch;
    x11::ShownFrame shown;
  };

  // How long a window hidden counts as hidden lately.
  static constexpr std::chrono::seconds lately{5};

  // Installed as the application starts: the capture service comes later,
  // when a capture is first asked for, the windows it hid for it already gone.
  static HiddenWindows* shared() {
    static QPointer<HiddenWindows> instance;
    if (!instance && QCoreApplication::instance()) instance = new HiddenWindows();
    return instance;
  }

  std::vector<Hidden> recent() {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(m_hidden,
                  [&](const Hidden& item) { return !item.window || now - item.when > lately; });
    return m_hidden;
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Hide && event->type() != QEvent::Show) return false;
    // A widget's window hears of it through the widget.
    QWindow* window = nullptr;
    if (object->isWindowType()) {
      window = static_cast<QWindow*>(object);
    } else if (object->isWidgetType() && static_cast<QWidget*>(object)->isWindow()) {
      window = static_cast<QWidget*>(object)->windowHandle();
    }
    if (!window || !window->isTopLevel() || window->type() == Qt::Desktop || !window->handle())
      return false;
    const auto sameWindow = [window](const Hidden& item) { return item.window == window; };
    if (event->type() == QEvent::Show) {
      std::erase_if(m_hidden, sameWindow);
      return false;
    }
    // The widget and its window both tell of one hiding.
    if (std::any_of(m_hidden.begin(), m_hidden.end(), sameWindow)) return false;
    const QRect frame = window->frameGeometry();
    Hidden hidden{window,
                  QRect(frame.topLeft(), frame.size() * window->devicePixelRatio()),
                  std::chrono::steady_clock::now(),
                  nullptr,
                  {}};
    watchUncovering(hidden);
    m_hidden.push_back(std::move(hidden));
    // The watch hears every drawing on the screen while it lives.
    QTimer::singleShot(lately + std::chrono::milliseconds(100), this, [this] { recent(); });
    return false;
  }

 private:
  HiddenWindows() : QObject(QCoreApplication::instance()) {
    QCoreApplication::instance()->installEventFilter(this);
  }

  // Qt has asked for the unmap by now: a frame still up is watched as the
  // window manager takes it down. Where it went already (a busy machine lets
  // the window manager act before Qt tells of the hiding) or there was none,
  // the windows below are exposed there again, so that what they draw is
  // seen. A capture hiding windows itself watches them on its own.
  static void watchUncovering(Hidden& hidden) {
    xcb_connection_t* connection = x11::applicationConnection();
    if (!connection || x11::RepaintWatch::holdsServer()) return;
    const auto id = static_cast<std::uint32_t>(hidden.window->winId());
    const std::optional<x11::ShownFrame> before = x11::shownFrame(connection, id);
    auto watch = std::make_shared<x11::RepaintWatch>(connection, x11::rootWindow(connection));
    if (before && before->reparented && before->viewable) {
      std::optional<x11::ShownFrame> held;
      watch->unmapping(before->area, [&] { held = x11::shownFrame(connection, id); });
      if (held && held->viewable) {
        hidden.watch = std::move(watch);
        hidden.shown = *held;
        return;
      }
    }
    const QRect area = before ? before->area : hidden.frame;
    watch->exposeAgain(area);
    hidden.watch = std::move(watch);
    hidden.shown = x11::ShownFrame{before ? before->window : id, area, false, false};
  }

  std::vector<Hidden> m_hidden;
};

void watchHiddenWindows() {
  HiddenWindows::shared();
}
Q_COREAPP_STARTUP_FUNCTION(watchHiddenWindows)

}  // namespace

class X11CaptureBackend::Implementation {
 public:
  Implementation() : connection(x11::applicationConnection()), grabber(connection) {}

  bool simulatesDenial() const {
    return UserDefaults::standard().boolForKey(X11CaptureBackend::simulatedDenialKey);
  }

  struct Hidden {
    std::vector<QPointer<QWindow>> windows;
    // What the server showed for them, taken before they went, and for
    // windows hidden before whose frames the window manager has yet to take
    // down.
    std::vector<x11::ShownFrame> frames;
    // Where windows of ours hidden before went off the screen lately.
    std::vector<QRect> lately;
    // Frames of windows hidden before, each watched since it was hidden.
    std::vector<std::pair<std::shared_ptr<x11::RepaintWatch>, x11::ShownFrame>> watched;

    bool empty() const { return frames.empty() && lately.empty() && watched.empty(); }
  };

  // Our visible windows over `area` (root pixels), hidden for a grab and shown
  // again after it. A tray icon lives embedded in another program's panel and
  // stays: unmapping it would take it out of the tray.
  // With `hideShown` false only the windows hidden before count: they are
  // never meant to be in a picture, shown as they may still be.
  Hidden hideOwnWindows(const QRect& area, bool hideShown) {
    Hidden hidden;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return hidden;
    for (QWindow* window : hideShown ? QGuiApplication::topLevelWindows() : QWindowList()) {
      if (!window->isVisible() || window->type() == Qt::Desktop) continue;
      if (QWidget* widget = QWidget::find(window->winId());
          widget && widget->inherits("QSystemTrayIconSys")) {
        continue;
      }
      const QRect frame = window->frameGeometry();
      const QRect native(frame.topLeft(), frame.size() * window->devicePixelRatio());
      if (!native.intersects(area)) continue;
      if (auto shown = x11::shownFrame(connection, static_cast<std::uint32_t>(window->winId()))) {
        hidden.frames.push_back(*shown);
      }
      window->hide();
      hidden.windows.emplace_back(window);
    }
    HiddenWindows* hiddenWindows = HiddenWindows::shared();
    for (const HiddenWindows::Hidden& before :
         hiddenWindows ? hiddenWindows->recent() : std::vector<HiddenWindows::Hidden>()) {
      if (!before.window || before.window->isVisible() || !before.frame.intersects(area)) continue;
      if (before.watch) {
        hidden.watched.emplace_back(before.watch, before.shown);
        continue;
      }
      const auto shown =
          x11::shownFrame(connection, static_cast<std::uint32_t>(before.window->winId()));
      if (shown && shown->viewable) {
        hidden.frames.push_back(*shown);
      } else {
        hidden.lately.push_back(before.frame);
      }
    }
    return hidden;
  }

  static void showAgain(const std::vector<QPointer<QWindow>>& windows) {
    for (const QPointer<QWindow>& window : windows) {
      if (window) window->show();
    }
  }

  xcb_connection_t* connection;
  x11::ScreenGrabber grabber;
};

X11CaptureBackend::X11CaptureBackend() : m_implementation(std::make_unique<Implementation>()) {}
X11CaptureBackend::~X11CaptureBackend() = default;

bool X11CaptureBackend::permissionCheck() {
  if (m_implementation->simulatesDenial() || !m_implementation->connection) return false;
  return m_implementation->grabber.grab(0, 0, 1, 1).has_value();
}

void X11CaptureBackend::permissionRequest() {}

Task<Expected<ShareableContent, CaptureFailure>> X11CaptureBackend::loadContent() {
  Implementation& self = *m_implementation;
  if (self.simulatesDenial()) co_return unexpected(CaptureFailure(declined()));
  if (!self.connection) co_return unexpected(CaptureFailure(displayGone()));
  const std::vector<x11::Monitor> monitors = x11::readMonitors(self.connection);
  if (monitors.empty()) co_return unexpected(CaptureFailure(displayGone()));
  ShareableContent content;
  for (const x11::Monitor& monitor : monitors) content.displays.push_back({monitor.id});
  for (const x11::ClientWindow& client : x11::readClientWindows(self.connection)) {
    ShareableContent::Window window;
    window.windowID = client.window;
    window.frame = windowFrame(client, monitors.front());
    if (!client.title.empty()) window.title = client.title;
    window.onScreen = client.viewable && !client.hidden;
    window.ownerPID = client.processID;
    content.windows.push_back(window);
    if (client.processID && !content.application(*client.processID)) {
      content.applications.push_back({*client.processID, client.applicationName});
    }
  }
  // Our windows the window manager does not list (toasts, pop-ups) are ours all the same.
  const auto ownPID = static_cast<std::int32_t>(getpid());
  if (!content.application(ownPID) &&
      qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QWindowList windows = QGuiApplication::topLevelWindows();
    if (std::any_of(windows.begin(), windows.end(),
                    [](QWindow* window) { return window->isVisible(); })) {
      content.applications.push_back({ownPID, QCoreApplication::applicationName().toStdString()});
    }
  }
  co_return content;
}

Task<Expected<QImage, CaptureFailure>> X11CaptureBackend::captureDisplay(
    DisplayCaptureRequest request, CancellationToken cancellation) {
  Implementation& self = *m_implementation;
  if (self.simulatesDenial()) co_return unexpected(CaptureFailure(declined()));
  if (!self.connection) co_return unexpected(CaptureFailure(displayGone()));
  const std::vector<x11::Monitor> monitors = x11::readMonitors(self.connection);
  auto monitor = std::find_if(monitors.begin(), monitors.end(), [&](const x11::Monitor& item) {
    return item.id == request.displayID;
  });
  if (monitor == monitors.end()) co_return unexpected(CaptureFailure(CaptureError::display));
  double density = 1;
  for (const ScreenDescription& screen : ScreenList::current().screens()) {
    if (screen.number == request.displayID) density = screen.density;
  }
  const Rect source(std::round(request.sourceRect.minX() * density),
                    std::round(request.sourceRect.minY() * density),
                    std::round(request.sourceRect.width() * density),
                    std::round(request.sourceRect.height() * density));

  Implementation::Hidden hidden;
  const auto ownPID = static_cast<std::int32_t>(getpid());
  const bool excludesOwn =
      std::find(request.excludedProcesses.begin(), request.excludedProcesses.end(), ownPID) !=
      request.excludedProcesses.end();
  // The application hides its windows as a capture is asked for, and the
  // window manager may not yet have taken them down, nor what lay below
  // repainted; the list of applications it was given may lack it by then.
  HiddenWindows* hiddenBefore = HiddenWindows::shared();
  if (excludesOwn || (hiddenBefore && !hiddenBefore->recent().empty())) {
    const QRect area(monitor->x + static_cast<int>(source.minX()),
                     monitor->y + static_cast<int>(source.minY()), static_cast<int>(source.width()),
                     static_cast<int>(source.height()));
    auto watch =
        std::make_unique<x11::RepaintWatch>(self.connection, x11::rootWindow(self.connection));
    watch->unmapping(area, [&] { hidden = self.hideOwnWindows(area, excludesOwn); });
    if (!hidden.empty()) {
      x11::RepaintWatch::Uncovering uncovering;
      try {
        // Without a compositor what lay beneath shows only once the window
        // manager has taken down the frames and those windows have repainted.
        uncovering = co_await watch->uncovered(hidden.frames, hidden.lately, area, cancellation);
        for (const auto& earlier : hidden.watched) {
          std::vector<x11::ShownFrame> frame(1, earlier.second);
          const x11::RepaintWatch::Uncovering more = co_await earlier.first->uncovered(
              std::move(frame), std::vector<QRect>(), area, cancellation);
          uncovering.framesGone = uncovering.framesGone && more.framesGone;
          uncovering.settled = uncovering.settled && more.settled;
          uncovering.framesTook = std::max(uncovering.framesTook, more.framesTook);
          uncovering.redrawTook = std::max(uncovering.redrawTook, more.redrawTook);
          if (!uncovering.framesGone) break;
        }
      } catch (...) {
        Implementation::showAgain(hidden.windows);
        co_return unexpected(CaptureFailure(CaptureCancelled{}));
      }
      static const Logger log("Capture");
      // A picture with our own windows in it would be a wrong one.
      if (!uncovering.framesGone) {
        log.error("Own windows still on the screen after {} ms",
                  int(uncovering.framesTook.count()));
        Implementation::showAgain(hidden.windows);
        co_return unexpected(CaptureFailure(windowManagerHung()));
      }
      const int framesTook = int(uncovering.framesTook.count());
      const int redrawTook = int(uncovering.redrawTook.count());
      if (uncovering.settled) {
        log.info("Own windows off the screen in {} ms, windows below redrawn in {} ms", framesTook,
                 redrawTook);
      } else {
        log.notice("Own windows off the screen in {} ms, windows below not settled in {} ms",
                   framesTook, redrawTook);
      }
    }
  }
  std::optional<QImage> image = self.grabber.grab(
      monitor->x + static_cast<int>(source.minX()), monitor->y + static_cast<int>(source.minY()),
      static_cast<int>(source.width()), static_cast<int>(source.height()));
  Implementation::showAgain(hidden.windows);
  if (cancellation.isCancelled()) co_return unexpected(CaptureFailure(CaptureCancelled{}));
  if (!image) co_return unexpected(CaptureFailure(displayGone()));
  co_return sized(std::move(*image), request.width, request.height);
}

Task<Expected<QImage, CaptureFailure>> X11CaptureBackend::captureWindow(
    WindowCaptureRequest request, CancellationToken cancellation) {
  Implementation& self = *m_implementation;
  if (self.simulatesDenial()) co_return unexpected(CaptureFailure(declined()));
  if (!self.connection) co_return unexpected(CaptureFailure(displayGone()));
  std::optional<QImage> image;
  try {
    image = co_await x11::captureWindowContents(self.connection, self.grabber, request.windowID,
                                                cancellation);
  } catch (...) {
    co_return unexpected(CaptureFailure(CaptureCancelled{}));
  }
  if (!image) co_return unexpected(CaptureFailure(CaptureError::window));
  co_return sized(std::move(*image), request.width, request.height);
}

std::vector<WindowListEntry> X11CaptureBackend::windowList() {
  Implementation& self = *m_implementation;
  std::vector<WindowListEntry> list;
  if (!self.connection) return list;
  const std::vector<x11::Monitor> monitors = x11::readMonitors(self.connection);
  if (monitors.empty()) return list;
  for (const x11::ClientWindow& client : x11::readClientWindows(self.connection)) {
    if (!client.viewable || client.hidden) continue;
    WindowListEntry entry;
    if (client.processID) entry.ownerPID = *client.processID;
    entry.layer = client.normalLayer ? 0 : 1;
    entry.onScreen = true;
    entry.alpha = client.opacity;
    entry.bounds = windowFrame(client, monitors.front());
    entry.number = client.window;
    list.push_back(entry);
  }
  return list;
}

std::optional<std::int32_t> X11CaptureBackend::frontmostApplicationPID() {
  Implementation& self = *m_implementation;
  const std::optional<std::uint32_t> active = x11::activeWindow(self.connection);
  if (!active) return std::nullopt;
  return x11::windowProcessID(self.connection, *active);
}

std::optional<double> X11CaptureBackend::launchDate(std::int32_t processID) {
  return x11::processLaunchTime(processID);
}

std::shared_ptr<CaptureBackend> makeWindowSystemCaptureBackend() {
  return std::make_shared<X11CaptureBackend>();
}

}  // namespace quillmark
