/*
 * Works out window rectangles from screen geometry, without keeping any state. frame and constrain
 * calculate in desktop points, where y grows upwards, and visibleFrame supplies such a rectangle
 * from a screen. fitClient stays in Qt's coordinates with whole pixels, so its rectangles must not
 * be mixed with those of the other two without a conversion.
 */
#include "app/chrome/InitialWindowPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace quillmark::InitialWindowPlacement {

double primaryHeight() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->geometry().height() : 0;
}

// A pointer that lies on no screen's geometry falls through to the primary screen.
QScreen* preferredScreen() {
  const QPoint pointer = QCursor::pos();
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->geometry().contains(pointer)) return screen;
  }
  return QGuiApplication::primaryScreen();
}

QRectF visibleFrame(const QScreen& screen) {
  return toDesktop(QRectF(screen.availableGeometry()), primaryHeight());
}

// In a visible frame 1200 by 800 at the origin, a trailing window of 600 by 400 has its anchor at
// 1000 and would start at 700; the right edge limits that to 600, and y becomes 200.
QRectF frame(bool trailing, QSizeF wanted, const QRectF& visible) {
  const double width = std::min(visible.width(), wanted.width());
  const double height = std::min(visible.height(), wanted.height());
  const double anchor = trailing ? visible.left() + visible.width() * 5 / 6 : visible.center().x();
  const double x = std::max(visible.left(), std::min(visible.right() - width, anchor - width / 2));
  const double y = visible.center().y() - height / 2;
  return QRectF(x, y, width, height);
}

QRectF constrain(const QRectF& frame, QSizeF minimum, const QRectF& visible) {
  // In desktop points a rect's top edge is y + height.
  const double visibleTop = visible.y() + visible.height();
  const double width = std::min(std::max(frame.width(), minimum.width()), visible.width());
  const double height = std::min(std::max(frame.height(), minimum.height()), visible.height());
  const double x =
      std::min(std::max(frame.x(), visible.x()), visible.x() + visible.width() - width);
  // The old top edge minus the new height keeps the top in place, so growth goes downwards: y 100
  // and height 300 raised to 400 give y 0, with the top still at 400.
  const double y =
      std::min(std::max(frame.y() + frame.height() - height, visible.y()), visibleTop - height);
  return QRectF(x, y, width, height);
}

QRect fitClient(const QRect& client, const QMargins& decorations, const QRect& workArea,
                QSize minimum, QSize maximum) {
  if (workArea.isEmpty() || client.isEmpty()) return client;
  const int decorationWidth = decorations.left() + decorations.right();
  const int decorationHeight = decorations.top() + decorations.bottom();
  // A minimum at or above the maximum marks a side of fixed size. The lower bound of 1 keeps a
  // resizable side positive even where the decorations take up all the room.
  const auto side = [](int current, int room, int least, int most) {
    if (least >= most) return current;
    return std::max(1, std::min(current, room));
  };
  const int width =
      side(client.width(), workArea.width() - decorationWidth, minimum.width(), maximum.width());
  const int height = side(client.height(), workArea.height() - decorationHeight, minimum.height(),
                          maximum.height());
  const QRect frame = client.marginsAdded(decorations);
  // The far edges first, then the near ones, which win: the title bar and
  // the window's left edge stay reachable.
  const int frameWidth = width + decorationWidth;
  const int frameHeight = height + decorationHeight;
  // The far edge is left plus width because QRect::right() is one pixel less. In a work area from
  // 0 to 1000, a frame 300 wide at 900 moves to 700.
  const int x = std::max(workArea.left(),
                         std::min(frame.left(), workArea.left() + workArea.width() - frameWidth));
  const int y = std::max(workArea.top(),
                         std::min(frame.top(), workArea.top() + workArea.height() - frameHeight));
  // x and y belong to the outer frame; adding the decorations leads back to the client's corner.
  return QRect(x + decorations.left(), y + decorations.top(), width, height);
}

// With a primary height of 1000, y 100 and height 200 become 1000 - 300 = 700, and a second pass
// gives 100 again.
QRectF toDesktop(const QRectF& topLeftRect, double primaryHeight) {
  return QRectF(topLeftRect.x(), primaryHeight - (topLeftRect.y() + topLeftRect.height()),
                topLeftRect.width(), topLeftRect.height());
}

QRectF fromDesktop(const QRectF& desktopRect, double primaryHeight) {
  // The same reflection both ways.
  return toDesktop(desktopRect, primaryHeight);
}

}  // namespace quillmark::InitialWindowPlacement
