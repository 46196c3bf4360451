/*
 * Leads the user through granting screen access and restarts the application afterwards.
 * showPermissionGuide creates the guide and wires its exits, which lead to the waiting capture,
 * the welcome window, the editor or the demo. A restart goes through restartAfterPermissionGrant,
 * which saves the work and writes the flags before the launch hook starts a new process and ends
 * this one. The PermissionSetupKeys flags carry the state into the next launch, while
 * m_pendingPermissionCapture lives only in this run.
 */
#include "app/shell/AppController.h"
#include "app/shell/capture/FirstRun.h"

#include "app/capture/CaptureService.h"
#include "app/capture/ScreenPermissionController.h"
#include "app/editor/EditorWindowController.h"
#include "app/chrome/StoredAppearance.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/window/WindowSheets.h"
#include "shared/automation/AutomationBundle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

#include <cerrno>
#include <system_error>

namespace quillmark {

bool AppController::anyWindowHasSheet() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (WindowSheets::hasAttachedSheet(*window)) return true;
  }
  return false;
}

void AppController::installPermissionDefaults() {
  // The installed function reports failure by throwing; restartAfterPermissionGrant catches that
  // and keeps the application open.
  launchAfterPermissionRestart = [this] { relaunchAfterPermissionGrant(); };
}

// The value is kept even when there is no editor to show it; with one, the banner follows at once.
void AppController::setScreenshotPermissionRequired(bool required) {
  m_screenshotPermissionRequired = required;
  if (m_editor) m_editor->showScreenshotSetupBanner(required);
}

// Does nothing during a capture, where a new window could end up in the picture.
void AppController::openWelcome() {
  if (capturing()) return;
  if (presentWelcome) presentWelcome();
}

// release() empties m_permissionGuide immediately, so code that runs next already sees no guide
// although the object lives on until the event loop deletes it.
void AppController::releasePermissionGuide() {
  // Its exits call in from the guide's own code: it goes once that returned.
  if (m_permissionGuide) m_permissionGuide.release()->deleteLater();
}

// With a waiting capture the guide appears even if hasPermission() says yes. Without one, existing
// access ends the setup here and no guide is created.
void AppController::showPermissionGuide(std::optional<CaptureMode> pending) {
  UserDefaults& defaults = m_settings->defaults();
  if (!pending && captureService().hasPermission()) {
    defaults.removeObject(PermissionSetupKeys::inProgress);
    defaults.removeObject(PermissionSetupKeys::skipped);
    m_pendingPermissionCapture.reset();
    setScreenshotPermissionRequired(false);
    // An open guide is told of the access and stays; the exit the user takes from it does the
    // rest.
    if (m_permissionGuide) {
      m_permissionGuide->permissionDetected();
    } else if (presentWelcome) {
      presentWelcome();
    }
    return;
  }
  // A call without a capture leaves an earlier waiting one in place, and a new capture replaces
  // it.
  if (pending) m_pendingPermissionCapture = pending;
  setScreenshotPermissionRequired(true);

  // A guide already open is used again. Its exits read m_pendingPermissionCapture when they run,
  // so they also see a capture set after it was created.
  if (!m_permissionGuide) {
    QPointer<AppController> weak(this);
    auto guide = std::make_unique<ScreenPermissionController>(
        [weak] { return weak && weak->captureService().hasPermission(); },
        [weak] {
          if (weak) weak->captureService().requestPermissionIfNeeded();
        },
        [weak]() -> Task<Expected<void, CaptureFailure>> {
          if (!weak) co_return unexpected(CaptureFailure(CaptureError::permission));
          co_return co_await weak->captureService().verifyPermission();
        },
        defaults.boolForKey(PermissionSetupKeys::inProgress));
    // Stored when the setup begins, so that a start in the middle of it finds it in progress.
    guide->onSetupStarted = [weak] {
      if (weak) weak->m_settings->defaults().set(PermissionSetupKeys::inProgress, KeyedValue(true));
    };
    guide->onDetected = [weak] {
      if (weak) weak->setScreenshotPermissionRequired(false);
    };
    guide->restartApplication = [weak]() -> Task<bool> {
      if (!weak) co_return false;
      co_return co_await weak->restartAfterPermissionGrant();
    };
    // A capture waiting for access runs on either proven exit; the guide
    // ends every proven access through explore.
    auto runPendingOr = [weak](bool welcomeOtherwise) {
      if (!weak) return;
      UserDefaults& keys = weak->m_settings->defaults();
      keys.removeObject(PermissionSetupKeys::inProgress);
      keys.removeObject(PermissionSetupKeys::skipped);
      weak->releasePermissionGuide();
      // The capture is copied and cleared before it is requested; a request that leads back to the
      // guide can then store a new one without losing it.
      const std::optional<CaptureMode> mode = weak->m_pendingPermissionCapture;
      weak->m_pendingPermissionCapture.reset();
      if (mode) {
        weak->requestCapture(*mode);
      } else if (welcomeOtherwise) {
        if (weak->presentWelcome) weak->presentWelcome();
      } else {
        weak->requestCapture(CaptureMode::area());
      }
    };
    // The exits differ only when no capture waits: continuing starts an area capture, exploring
    // opens the welcome window.
    guide->onContinue = [runPendingOr] { runPendingOr(false); };
    guide->onExplore = [runPendingOr] { runPendingOr(true); };
    // Putting the setup off records it as skipped and drops the waiting capture, but leaves the
    // permission requirement and its banner set.
    guide->onLater = [weak] {
      if (!weak) return;
      UserDefaults& keys = weak->m_settings->defaults();
      keys.removeObject(PermissionSetupKeys::inProgress);
      keys.set(PermissionSetupKeys::skipped, KeyedValue(true));
      weak->releasePermissionGuide();
      weak->m_pendingPermissionCapture.reset();
      if (weak->m_editor) {
        if (weak->presentEditor) weak->presentEditor(*weak->m_editor);
      } else if (weak->showDemo) {
        weak->showDemo();
      }
    };
    m_permissionGuide = std::move(guide);
  }

  if (QWidget* window = m_permissionGuide->window()) {
    // Assigned on each showing, so a guide used again follows an appearance changed since.
    assignWindowAppearance(*window, m_settings->storedAppearance());
    if (presentAuxiliaryWindow) presentAuxiliaryWindow(*window);
  }
  // Showing it through the guide starts its watch for the access being
  // granted; without it the guide would only learn of it from its button.
  m_permissionGuide->showWindow();
}

Task<bool> AppController::restartAfterPermissionGrant() {
  if ((hasModalWindow && hasModalWindow()) || anyWindowHasSheet()) co_return false;
  QPointer<AppController> weak(this);
  const bool prepared = co_await prepareForRestart();
  if (!weak || !prepared) co_return false;
  UserDefaults& defaults = m_settings->defaults();
  // Written only after the save succeeded. The next launch reads restoreEditor to reopen the
  // capture, so the flags are synchronized before the new process can start.
  defaults.set(PermissionSetupKeys::inProgress, KeyedValue(true));
  defaults.set(PermissionSetupKeys::restoreEditor, KeyedValue(m_editor != nullptr));
  (void)defaults.synchronize();
  try {
    if (launchAfterPermissionRestart) launchAfterPermissionRestart();
  } catch (...) {
    // The flags stay set, so opening the application by hand still takes up the setup.
    if (presentQuitFailure) {
      presentQuitFailure(
          QStringLiteral("Quillmark couldn’t reopen. Your work is saved. Quit and "
                         "open Quillmark again from your applications menu."));
    }
    co_return false;
  }
  co_return true;
}

// Starts a new process and only then ends this one. Each failure throws before the last line,
// which leaves this process running.
void AppController::relaunchAfterPermissionGrant() {
  std::optional<std::filesystem::path> executable;
  if (const std::optional<AutomationBundle> bundle = AutomationBundle::main()) {
    if (const std::string* name = bundle->string("CFBundleExecutable")) {
      executable = bundle->url / "Contents" / "MacOS" / *name;
    }
  }
  // No bundle, no executable name in it and a missing file all end in the same error.
  if (!executable || !std::filesystem::is_regular_file(*executable)) {
    throw std::system_error(ENOENT, std::generic_category(), "The program file is missing.");
  }
  // Exactly these two arguments, started directly: no shell reads them.
  const QStringList arguments{QStringLiteral("--permission-relaunch-after"),
                              QString::number(QCoreApplication::applicationPid())};
  // A detached process does not end with this one, which is about to quit.
  if (!QProcess::startDetached(QString::fromStdString(executable->string()), arguments)) {
    throw std::system_error(ECHILD, std::generic_category(), "The program could not be started.");
  }
  if (terminateApplication) terminateApplication();
}

}  // namespace quillmark
