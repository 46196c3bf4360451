/*
 * Turns option bits and the current window or application state into a yes or no, and keeps one
 * flag so repeated entries are delivered once.
 */
#include "app/chrome/TrackingArea.h"

#include <QGuiApplication>
#include <QWidget>

namespace quillmark {

bool TrackingArea::isActive(const QWidget& owner) const {
  if (!(options & mouseEnteredAndExited)) return false;
  // The widest option wins: with activeAlways also set, an inactive window still counts.
  if (options & activeAlways) return true;
  if (options & activeInKeyWindow) return owner.window() && owner.window()->isActiveWindow();
  if (options & activeInActiveApp) {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
  }
  return false;
}

bool MouseTracking::enter(const std::optional<TrackingArea>& area, const QWidget& owner) {
  if (m_inside || !area || !area->isActive(owner)) return false;
  m_inside = true;
  return true;
}

bool MouseTracking::exit() {
  if (!m_inside) return false;
  m_inside = false;
  return true;
}

}  // namespace quillmark
