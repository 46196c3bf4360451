/*
 * Keeps one process-wide hidden flag and turns its changes, and the desktop's activation of the
 * application, into posts on the shared notification centre.
 */
#include "app/chrome/ApplicationHiding.h"

#include "platform/notifications/NotificationCenter.h"

#include <QGuiApplication>

namespace quillmark::ApplicationHiding {

namespace {
bool hiddenFlag = false;
bool observing = false;
}  // namespace

bool isHidden() {
  return hiddenFlag;
}

void setHidden(bool hidden) {
  if (hiddenFlag == hidden) return;
  // Stored before the post, so an observer that asks isHidden() during the notice reads the new
  // value.
  hiddenFlag = hidden;
  NotificationCenter::shared().post(hidden ? didHideNotification : didUnhideNotification, nullptr);
}

void observeActivation() {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // With no QGuiApplication yet, `observing` stays false, so a later call can still connect.
  if (observing || !application) return;
  observing = true;
  QObject::connect(application, &QGuiApplication::applicationStateChanged, application,
                   [](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive)
                       NotificationCenter::shared().post(didBecomeActiveNotification, nullptr);
                   });
}

}  // namespace quillmark::ApplicationHiding
