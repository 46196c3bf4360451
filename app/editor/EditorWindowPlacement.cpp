#include "app/editor/EditorWindowPlacement.h"

#include "app/chrome/InitialWindowPlacement.h"
#include "app/editor/import/WindowFrameString.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/geometry/QtGeometry.h"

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

}  // namespace

EditorWindowPlacement::EditorWindowPlacement(QWidget& window, UserDefaults& defaults)
    : QObject(&window), m_window(window), m_defaults(defaults) {}

QString EditorWindowPlacement::format(const QRect& frame, const QRect& screenVisible,
                                      int primaryHeight) {
  return WindowFrameString{toBottomLeft(frame, primaryHeight),
                           toBottomLeft(screenVisible, primaryHeight)}
      .format();
}

std::optional<QRect> EditorWindowPlacement::parseFrame(const QString& text, int primaryHeight) {
  const auto parsed = WindowFrameString::parse(text);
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
  const int top = primaryHeight - int(std::lround(frame.origin.y)) - height;
  return QRect(x, top, width, height);
}

std::optional<QString> EditorWindowPlacement::storedPlacement() const {
  const auto read = [this](std::string_view key) -> std::optional<QString> {
    const auto value = m_defaults.objectForKey(key);
    if (!value || !value->isString()) return std::nullopt;
    return QString::fromStdString(value->asString());
  };
  if (m_defaults.hasValue(placementKey)) return read(placementKey);
  if (&m_defaults == &UserDefaults::standard()) return read(legacyPlacementKey);
  return std::nullopt;
}

bool EditorWindowPlacement::restore() {
  const auto stored = storedPlacement();
  if (!stored) return false;
  const auto frame = parseFrame(*stored, primaryScreenHeight());
  if (!frame) return false;
  // The stored origin is the frame's, decorations included, as move() takes it.
  m_window.resize(frame->size());
  m_window.move(frame->topLeft());
  return true;
}

void EditorWindowPlacement::save() {
  if (!m_remembers) return;
  if (m_window.isFullScreen() || m_window.isMinimized()) return;
  const QScreen* screen = m_window.screen();
  const QRect visible = screen ? screen->availableGeometry() : QRect();
  const QRect frame(m_window.frameGeometry().topLeft(), m_window.geometry().size());
  const QString text = frame.isEmpty() ? QString() : format(frame, visible, primaryScreenHeight());
  m_defaults.set(placementKey, KeyedValue(text.toStdString()));
}

}  // namespace quillmark
