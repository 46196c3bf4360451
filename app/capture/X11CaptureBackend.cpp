#include "app/capture/X11CaptureBackend.h"

#include "app/capture/CaptureService.h"
#include "app/capture/ScreenList.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11RepaintWatch.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11WindowCapture.h"
#include "platform/x11/X11WindowList.h"

#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

PlatformCaptureError declined() {
  return {std::string(screenCaptureErrorDomain), userDeclinedCode,
          "The user declined screen recording."};
}

PlatformCaptureError displayGone() {
  return {"QuillmarkX11", 1, "The X display does not answer."};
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

class X11CaptureBackend::Implementation {
 public:
  Implementation() : connection(x11::applicationConnection()), grabber(connection) {}

  bool simulatesDenial() const {
    return UserDefaults::standard().boolForKey(X11CaptureBackend::simulatedDenialKey);
  }

  struct Hidden {
    std::vector<QPointer<QWindow>> windows;
    // What the server showed for them, taken before they went.
    std::vector<x11::ShownFrame> frames;
  };

  // Our visible windows over `area` (root pixels), hidden for a grab and shown
  // again after it. A tray icon lives embedded in another program's panel and
  // stays: unmapping it would take it out of the tray.
  Hidden hideOwnWindows(const QRect& area) {
    Hidden hidden;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return hidden;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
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
  if (std::find(request.excludedProcesses.begin(), request.excludedProcesses.end(), ownPID) !=
      request.excludedProcesses.end()) {
    const QRect area(monitor->x + static_cast<int>(source.minX()),
                     monitor->y + static_cast<int>(source.minY()), static_cast<int>(source.width()),
                     static_cast<int>(source.height()));
    auto watch =
        std::make_unique<x11::RepaintWatch>(self.connection, x11::rootWindow(self.connection));
    watch->unmapping([&] { hidden = self.hideOwnWindows(area); });
    if (!hidden.windows.empty()) {
      try {
        // Without a compositor what lay beneath shows only once the window
        // manager has taken down the frames and those windows have repainted.
        co_await watch->uncovered(hidden.frames, area, cancellation);
      } catch (...) {
        Implementation::showAgain(hidden.windows);
        co_return unexpected(CaptureFailure(CaptureCancelled{}));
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
