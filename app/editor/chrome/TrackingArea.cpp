/*
 * Decides whether hover tracking is live: enter-and-exit tracking must be requested, then the
 * first activation option set (always, key window, active application) settles the answer.
 */
#include "app/editor/chrome/TrackingArea.h"

#include <QGuiApplication>
#include <QWidget>

namespace quillmark {

bool TrackingArea::isActive(const QWidget& owner) const {
  if (!(options & mouseEnteredAndExited)) return false;
  if (options & activeAlways) return true;
  if (options & activeInKeyWindow) return owner.window() && owner.window()->isActiveWindow();
  if (options & activeInActiveApp) {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
  }
  return false;
}

}  // namespace quillmark
