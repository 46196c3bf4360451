#include "app/shell/WindowFrameFitting.h"

#include "app/chrome/InitialWindowPlacement.h"
#include "platform/window/WindowDelegatePort.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace quillmark {

namespace {

constexpr char watchedProperty[] = "quillmarkFrameFitting";
// The window manager has framed the window once: its frame is known.
constexpr char framedProperty[] = "quillmarkFrameKnown";

// Windows the window manager frames: ordinary windows, dialogs and sheets;
// not menus, tool tips, overlays or windows that keep the manager out.
bool framedByWindowManager(const QWidget& window) {
  const Qt::WindowType type = window.windowType();
  if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet) return false;
  const Qt::WindowFlags flags = window.windowFlags();
  return !flags.testFlag(Qt::FramelessWindowHint) &&
         !flags.testFlag(Qt::X11BypassWindowManagerHint);
}

}  // namespace

WindowFrameFitting::WindowFrameFitting(QObject* parent) : QObject(parent) {
  if (QCoreApplication* application = QCoreApplication::instance())
    application->installEventFilter(this);
}

WindowFrameFitting::~WindowFrameFitting() {
  if (QCoreApplication* application = QCoreApplication::instance())
    application->removeEventFilter(this);
}

bool WindowFrameFitting::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
  auto* window = static_cast<QWidget*>(watched);
  if (!window->isWindow() ||
      window->property(InitialWindowPlacement::fitsOwnFrameProperty).toBool() ||
      !framedByWindowManager(*window))
    return false;
  if (!window->property(watchedProperty).toBool()) {
    watch(*window);
  } else if (window->property(framedProperty).toBool()) {
    // Shown again: its frame is the one it had.
    fit(*window);
  }
  return false;
}

void WindowFrameFitting::watch(QWidget& window) {
  window.setProperty(watchedProperty, true);
  // Made while the window's show event is delivered, the port hears that
  // show too, and from it the window manager's report of the frame.
  auto* port = new WindowDelegatePort(window);
  QPointer<QWidget> weak(&window);
  port->didSettleFrame = [weak] {
    if (!weak) return;
    weak->setProperty(framedProperty, true);
    fit(*weak);
  };
  // Without a window manager's frame there is nothing to fit. Not on a
  // change of screen: that comes while the user drags the window across.
  port->screenParametersChanged = [weak] {
    if (weak && weak->property(framedProperty).toBool()) fit(*weak);
  };
}

void WindowFrameFitting::fit(QWidget& window) {
  if (!window.isVisible() || window.isFullScreen() || window.isMaximized() || window.isMinimized())
    return;
  const QRect client = window.geometry();
  const QRect frame = window.frameGeometry();
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = window.screen();
  if (!screen) screen = InitialWindowPlacement::preferredScreen();
  if (!screen) return;
  const QMargins decorations(client.left() - frame.left(), client.top() - frame.top(),
                             frame.right() - client.right(), frame.bottom() - client.bottom());
  const QRect fitted = InitialWindowPlacement::fitClient(
      client, decorations, screen->availableGeometry(), window.minimumSize(), window.maximumSize());
  if (fitted == client) return;
  // The work area wins over a minimum that would not fit.
  const QSize minimum = window.minimumSize();
  if (fitted.width() < minimum.width() || fitted.height() < minimum.height())
    window.setMinimumSize(minimum.boundedTo(fitted.size()));
  window.setGeometry(fitted);
}

}  // namespace quillmark
