/*
 * Converts the editor window's frame to a stored text and back. Saving reads the window's
 * geometry, flips it from Qt's top-left space to a bottom-left one and writes the text to the
 * defaults. Restoring finds the text, parses and flips it back, then sets the client's geometry.
 * Both ways take the primary screen's height at the time of the call and pair the frame's origin
 * with the client's size, so a change to one needs the same change in the other. Saving does
 * nothing until setRemembers(true) is called.
 */
#include "app/editor/EditorWindowPlacement.h"

#include "app/chrome/InitialWindowPlacement.h"
#include "app/editor/import/WindowFrameString.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/geometry/QtGeometry.h"
#include "platform/log/Logger.h"
#include "platform/window/FrameExtents.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

int primaryScreenHeight() {
  return int(InitialWindowPlacement::primaryHeight());
}

Rect toBottomLeft(const QRect& rect, int primaryHeight) {
  return fromQt(InitialWindowPlacement::toDesktop(QRectF(rect), primaryHeight));
}

const Logger& placementLog() {
  static const Logger instance("EditorPlacement");
  return instance;
}

}  // namespace

EditorWindowPlacement::EditorWindowPlacement(QWidget& window, UserDefaults& defaults)
    : QObject(&window), m_window(window), m_defaults(defaults) {
  m_saveLog.setSingleShot(true);
  m_saveLog.setInterval(250);
  connect(&m_saveLog, &QTimer::timeout, this, [this] {
    // After a burst of placements A, B and C, A was logged at once and this writes C. After a lone
    // A the two strings are equal, so it isn't logged twice.
    if (m_saved != m_logged) logSaved();
  });
}

void EditorWindowPlacement::logSaved() {
  m_logged = m_saved;
  placementLog().info("Placement saved: {}", m_saved);
}

QString EditorWindowPlacement::format(const QRect& frame, const QRect& screenVisible,
                                      int primaryHeight) {
  return WindowFrameString{toBottomLeft(frame, primaryHeight),
                           toBottomLeft(screenVisible, primaryHeight)}
      .format();
}

std::optional<QRect> EditorWindowPlacement::parseFrame(const QString& text, int primaryHeight) {
  const auto parsed = WindowFrameString::parse(text);
  // Only the frame part of the text is used from here on; the stored screen plays no part in
  // restoring.
  if (!parsed) return std::nullopt;
  const Rect& frame = parsed->frame;
  // Far outside any screen is as good as corrupt: leave the frame alone.
  constexpr double kLimit = 1'000'000;
  if (std::abs(frame.origin.x) > kLimit || std::abs(frame.origin.y) > kLimit ||
      frame.size.width > kLimit || frame.size.height > kLimit)
    return std::nullopt;
  const int width = int(std::lround(frame.size.width));
  const int height = int(std::lround(frame.size.height));
  const int x = int(std::lround(frame.origin.x));
  // The stored y is the bottom edge measured upwards. On a 1080 high primary screen, y 200 with
  // height 600 gives a top of 1080 - 200 - 600 = 280.
  const int top = primaryHeight - int(std::lround(frame.origin.y)) - height;
  return QRect(x, top, width, height);
}

QMargins EditorWindowPlacement::decorations(QWidget& window) {
  const QRect content = window.geometry();
  const QRect frame = window.frameGeometry();
  // QRect's right() and bottom() lie one pixel inside the true edge, but on both rectangles, so
  // the differences still come out as the exact margins.
  const QMargins known(content.left() - frame.left(), content.top() - frame.top(),
                       frame.right() - content.right(), frame.bottom() - content.bottom());
  // Never framed yet, Qt gives the client's place for the frame's: the
  // window manager's frame to come, or none that it says.
  if (!window.isVisible() && known.isNull()) return frameExtents(window).value_or(QMargins());
  return known;
}

std::optional<QString> EditorWindowPlacement::storedPlacement() const {
  const auto read = [this](std::string_view key) -> std::optional<QString> {
    const auto value = m_defaults.objectForKey(key);
    if (!value || !value->isString()) return std::nullopt;
    return QString::fromStdString(value->asString());
  };
  // The new key wins by being present: if it holds something other than a string, the result is
  // empty and the older key isn't tried.
  if (m_defaults.hasValue(placementKey)) return read(placementKey);
  if (&m_defaults == &UserDefaults::standard()) return read(legacyPlacementKey);
  return std::nullopt;
}

bool EditorWindowPlacement::restore(const QMargins& decorations) {
  const auto stored = storedPlacement();
  if (!stored) {
    placementLog().info("No placement stored");
    return false;
  }
  const auto frame = parseFrame(*stored, primaryScreenHeight());
  if (!frame) {
    placementLog().info("Placement not restored: {} does not parse", *stored);
    return false;
  }
  // The stored origin is the frame's and the size the client's. Placed by
  // its client: before the window manager has framed it, a move() of the
  // window puts the client, not the frame, at the point it is given.
  const QRect client(frame->topLeft() + QPoint(decorations.left(), decorations.top()),
                     frame->size());
  // A frame corner at 100,50 with decorations of 4 left and 30 top puts the client at 104,80, its
  // size unchanged.
  m_window.setGeometry(client);
  placementLog().info("Placement restored: {}, the client at {},{} {}x{}", *stored, client.x(),
                      client.y(), client.width(), client.height());
  return true;
}

void EditorWindowPlacement::save() {
  if (!m_remembers) return;
  // In these states the geometry isn't the normal window's, so the last ordinary placement stays
  // stored.
  if (m_window.isFullScreen() || m_window.isMinimized()) return;
  const QScreen* screen = m_window.screen();
  const QRect visible = screen ? screen->availableGeometry() : QRect();
  const QRect frame(m_window.frameGeometry().topLeft(), m_window.geometry().size());
  const QString text = frame.isEmpty() ? QString() : format(frame, visible, primaryScreenHeight());
  m_defaults.set(placementKey, KeyedValue(text.toStdString()));
  // The defaults are written even when the text is unchanged; only the logging is skipped.
  if (text == m_saved) return;
  m_saved = text;
  if (!m_saveLog.isActive()) logSaved();
  m_saveLog.start();
}

}  // namespace quillmark
