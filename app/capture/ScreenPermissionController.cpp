/*
 * Drives the permission guide from first showing to a single outcome callback. Button clicks, a
 * one-second timer and the shell's calls lead to checkAccess(), which runs the verifying task;
 * success ends in finish(), failure returns the guide to waiting or opens the denied sheet. The
 * valid handles m_verification and m_restartTask mark work under way and block a second run. Tasks
 * and timers hold only a QPointer and test it with m_finished after each wait, because the shell
 * may drop the controller meanwhile. Once finish() has set m_finished, the actions do nothing.
 */
#include "app/capture/ScreenPermissionController.h"

#include "app/capture/PermissionAccessibility.h"
#include "app/capture/PermissionActionButton.h"
#include "app/capture/PermissionCopy.h"
#include "app/capture/PermissionDeniedView.h"
#include "app/capture/PermissionPalette.h"
#include "app/capture/ScreenPermissionView.h"
#include "app/chrome/ChromeLabel.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/desktop/DesktopOpener.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/Sleep.h"
#include "platform/tasks/Timer.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillmark {

using namespace std::chrono_literals;

// The guide's window: the guide fills it, and its close button asks the controller.
class ScreenPermissionController::Window : public QWidget {
 public:
  explicit Window(ScreenPermissionController& controller) : m_controller(controller) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Qt must not close the window itself: finish() hides it, after the controller has settled the
    // outcome.
    event->ignore();
    m_controller.windowShouldClose(this);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The guide sits in no layout, so it has to be resized by hand.
    m_controller.guide->setGeometry(rect());
  }

 private:
  ScreenPermissionController& m_controller;
};

namespace {

// Also returns the room available through its two arguments, which the constructor uses to cap the
// minimum size.
QSize initialContentSize(double& availWidth, double& availHeight) {
  availWidth = 1232;
  availHeight = 736;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect visible = screen->availableGeometry();
    availHeight = visible.height() - 64;
    availWidth = visible.width() - 48;
  }
  // The width that keeps 1080 to 860 at the full available height. A free area of 1920 by 1080
  // leaves a height of 1016, so this is about 1276 and the window becomes 1080 by 860. With only
  // 600 of height it is about 753, so the width is held at 920 if there is room and the height
  // stays 600, giving up the ratio.
  const double g = availHeight * 1080 / 860;
  const double width = g >= 920 ? std::min({g, availWidth, 1080.0}) : std::min(availWidth, 920.0);
  const double height = std::min(availHeight, width * 860 / 1080);
  return QSize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
}

}  // namespace

ScreenPermissionController::ScreenPermissionController(std::function<bool()> hasPermission,
                                                       std::function<void()> requestPermission,
                                                       VerifyPermission verifyPermission,
                                                       bool resume)
    : guide(new ScreenPermissionView()),
      hasPermission(std::move(hasPermission)),
      requestPermission(std::move(requestPermission)),
      verifyPermission(std::move(verifyPermission)),
      openURL(&DesktopOpener::openURL),
      revealApp([] { DesktopOpener::reveal(DesktopOpener::bundlePath()); }),
      now([] { return Clock::current().now(); }),
      m_window(std::make_unique<Window>(*this)) {
  double availWidth = 0;
  double availHeight = 0;
  const QSize size = initialContentSize(availWidth, availHeight);
  m_window->setWindowTitle(QStringLiteral("Set Up Screenshots — Quillmark"));
  m_window->setMinimumSize(static_cast<int>(std::min(availWidth, 760.0)),
                           static_cast<int>(std::min(availHeight, 500.0)));
  m_window->resize(size);
  // From here the window owns the guide and deletes it with itself.
  guide->setParent(m_window.get());
  guide->setGeometry(m_window->rect());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect visible = screen->availableGeometry();
    m_window->move(visible.center() - QPoint(size.width() / 2, size.height() / 2));
  }

  bind(guide->primary, &ScreenPermissionController::primaryAction);
  bind(guide->check, &ScreenPermissionController::checkAction);
  bind(guide->later, &ScreenPermissionController::laterAction);
  bind(guide->restart, &ScreenPermissionController::restartAction);
  bind(guide->switchOn, &ScreenPermissionController::switchReportedOn);
  bind(guide->trouble, &ScreenPermissionController::troubleAction);
  bind(guide->reveal, &ScreenPermissionController::revealAction);
  bind(guide->appleHelp, &ScreenPermissionController::appleHelpAction);
  bind(guide->support, &ScreenPermissionController::supportAction);

  // With m_openedSettings set, the first showWindow() forces a check. m_openedAt stays empty, so
  // the 20-second help in refresh() does not start until the settings are opened again.
  if (resume) {
    m_openedSettings = true;
    guide->settingsOpened(true);
    guide->present(ScreenPermissionState::waiting, false);
  }
}

ScreenPermissionController::~ScreenPermissionController() {
  m_timer.reset();
  m_verification.cancel();
  m_restartTask.cancel();
  dismissDeniedSheet();
  // The shell may drop the controller from inside one of the window's own
  // button handlers: the window goes once that handler has returned.
  if (m_window) {
    m_window->hide();
    // Ownership passes to the event loop; letting the unique_ptr delete the window would do so at
    // once.
    m_window.release()->deleteLater();
  }
}

void ScreenPermissionController::bind(QAbstractButton* button,
                                      void (ScreenPermissionController::*action)()) {
  // Passing this as the context makes Qt drop the connection when the controller is destroyed,
  // even though the button may live a little longer.
  QObject::connect(button, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
}

QWidget* ScreenPermissionController::window() const {
  return m_window.get();
}

QUrl ScreenPermissionController::settingsDeepLink() {
  return QUrl(QStringLiteral(
      "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"));
}

QUrl ScreenPermissionController::settingsApplication() {
  return QUrl::fromLocalFile(QStringLiteral("/System/Applications/System Settings.app"));
}

void ScreenPermissionController::showWindow() {
  if (m_finished) return;
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
  // Showing the window again keeps the running timer, so there is just one poll a second.
  if (!m_timer) {
    m_timer = std::make_unique<Timer>();
    QPointer<ScreenPermissionController> weak(this);
    m_timer->start(1s, TimerMode::repeating, [weak] {
      if (weak) weak->refresh(false);
    });
  }
  refresh(m_openedSettings);
}

// The timer calls this with force false. A check then starts only when the cheap preflight turns
// to granted: for false, true, true it starts once, at the second reading. An unset previous value
// counts as not granted, so a first reading of true starts one too. With force, a check also runs
// if the settings have been opened.
void ScreenPermissionController::refresh(bool force) {
  if (m_finished || !m_window || !m_window->isVisible()) return;
  const bool preflight = hasPermission && hasPermission();
  const std::optional<bool> previous = m_lastPreflight;
  m_lastPreflight = preflight;
  if (m_openedAt && now() - *m_openedAt >= 20s) guide->expandTroubleshooting();
  if (m_verification.isValid()) return;
  if ((preflight && previous != true) || (m_openedSettings && force)) checkAccess(false);
}

void ScreenPermissionController::checkAccess(bool userInitiated) {
  // A valid handle means a check is running. verificationFailed() or finish() clears it, so every
  // way out of the task on a live controller must go through one of them.
  if (m_finished || m_verification.isValid()) return;
  guide->check->setEnabled(false);
  guide->primary->setEnabled(false);
  guide->status->setText(QStringLiteral("Checking screenshot access…"));
  QPointer<ScreenPermissionController> weak(this);
  // The coroutine works on its own copy, so it need not reach into the controller while it waits.
  VerifyPermission verify = verifyPermission;
  m_verification = startTask([weak, verify, userInitiated](CancellationToken token) -> Task<> {
    bool granted = false;
    try {
      // A missing closure, an error value and an exception all count as not granted.
      if (verify) granted = (co_await verify()).hasValue();
    } catch (...) {
      granted = false;
    }
    if (!weak || token.isCancelled() || weak->m_finished) co_return;
    if (granted) {
      announce(weak->guide, QStringLiteral("Screenshot access is enabled. Welcome to Quillmark."));
      // The pointer is tested again here and after onDetected, since code run in between may have
      // finished or dropped the controller.
      if (!weak || weak->m_finished) co_return;
      weak->m_verified = true;
      if (weak->onDetected) weak->onDetected();
      if (weak) weak->finish(ScreenPermissionOutcome::explore);
      co_return;
    }
    weak->verificationFailed(userInitiated);
  });
}

// Only checks the user asked for count as failures and bring up the sheet; one started by
// refresh() quietly returns the guide to waiting.
void ScreenPermissionController::verificationFailed(bool userInitiated) {
  if (userInitiated) {
    ++m_failedChecks;
    guide->present(ScreenPermissionState::notDetected, guide->switchOn->isChecked());
    if (m_failedChecks > 1) {
      // Set after present() so that from the second failure on this text is the one that stays.
      guide->status->setText(
          QStringLiteral("Still not detected. Follow the instructions, or email ") +
          ScreenPermissionLinks::supportAddress() + QStringLiteral("."));
    }
    showDeniedSheet();
  } else {
    guide->present(ScreenPermissionState::waiting, false);
  }
  // Makes isVerifying() false, which lets the next check start; the buttons come back with it.
  m_verification = {};
  guide->check->setEnabled(true);
  guide->primary->setEnabled(true);
}

void ScreenPermissionController::primaryAction() {
  openSettings();
}

void ScreenPermissionController::openSettings() {
  if (m_finished) return;
  m_openedSettings = true;
  m_openedAt = now();
  if (onSetupStarted) onSetupStarted();
  // The hook just called may have finished the controller, in which case no settings should open.
  if (m_finished) return;
  guide->present(ScreenPermissionState::waiting, false);
  if (requestPermission) requestPermission();
  // The deep link is tried first. Only when it cannot be opened is the settings application tried,
  // and the guide is told whether that worked.
  if (openURL && openURL(settingsDeepLink())) {
    guide->settingsOpened(true);
    return;
  }
  guide->settingsOpened(openURL && openURL(settingsApplication()));
  guide->status->setText(QStringLiteral("No permission is asked on X11: when you log in, choose ") +
                         ScreenPermissionCopy::settingsPane() + QStringLiteral("."));
}

void ScreenPermissionController::checkAction() {
  checkAccess(true);
}

void ScreenPermissionController::laterAction() {
  finish(ScreenPermissionOutcome::later);
}

bool ScreenPermissionController::notDetectedShown() const {
  return guide->state() == ScreenPermissionState::notDetected;
}

void ScreenPermissionController::switchReportedOn() {
  if (m_finished || !notDetectedShown()) return;
  // The second argument is true only with the switch ticked and at least one failed check the user
  // asked for, the same conditions restartAction() requires.
  guide->present(ScreenPermissionState::notDetected,
                 guide->switchOn->isChecked() && m_failedChecks > 0);
}

void ScreenPermissionController::restartAction() {
  // A restart needs the not-detected state, the ticked switch, a failed check, no restart already
  // running and a closure from the shell to do it.
  if (m_finished || !notDetectedShown() || !guide->switchOn->isChecked() || m_failedChecks < 1 ||
      m_restartTask.isValid() || !restartApplication) {
    return;
  }
  dismissDeniedSheet();
  guide->restart->setEnabled(false);
  guide->status->setText(QStringLiteral("Saving your work before reopening…"));
  QPointer<ScreenPermissionController> weak(this);
  RestartApplication restart = restartApplication;
  m_restartTask = startTask([weak, restart](CancellationToken token) -> Task<> {
    bool ok = false;
    try {
      ok = co_await restart();
    } catch (...) {
      ok = false;
    }
    if (!weak || token.isCancelled() || weak->m_finished) co_return;
    // A restart that reports false or throws goes straight to restartEnded(). One that reports
    // true gets 8 seconds, and if the process is still here after that, it counts as not having
    // happened.
    if (ok) {
      // The relaunch normally ends this process during the wait.
      try {
        co_await sleepFor(8s, token);
      } catch (const CancellationError&) {
      }
      // A cancelled wait lands here as well, since its exception is swallowed above; the token
      // test then ends the task without touching the guide.
      if (!weak || token.isCancelled() || weak->m_finished) co_return;
    }
    weak->restartEnded();
  });
}

void ScreenPermissionController::restartEnded() {
  guide->restart->setEnabled(true);
  guide->status->setText(
      QStringLiteral("Quillmark stayed open. Save your work and try again, or use Check again."));
  // Clearing the handle lets restartAction() run again.
  m_restartTask = {};
}

void ScreenPermissionController::troubleAction() {
  if (m_finished) return;
  guide->updateTroubleshooting();
  guide->layoutNow();
}

void ScreenPermissionController::revealAction() {
  if (!m_finished && revealApp) revealApp();
}

void ScreenPermissionController::supportAction() {
  if (m_finished || !openURL) return;
  QUrl mail;
  mail.setScheme(QStringLiteral("mailto"));
  mail.setPath(ScreenPermissionLinks::supportAddress());
  openURL(mail);
}

void ScreenPermissionController::appleHelpAction() {
  if (!m_finished && openURL) openURL(QUrl(ScreenPermissionLinks::helpPage()));
}

void ScreenPermissionController::deniedOpenSettings() {
  // The sheet is modal to the guide's window, so it goes first to make the guide usable again.
  dismissDeniedSheet();
  openSettings();
}

void ScreenPermissionController::deniedTryDemo() {
  dismissDeniedSheet();
  finish(ScreenPermissionOutcome::later);
}

void ScreenPermissionController::deniedHelp() {
  dismissDeniedSheet();
  if (m_finished) return;
  guide->expandTroubleshooting();
  // The expanded section must be laid out before scrolling, or its old position would be used.
  guide->layoutNow();
  guide->scroll->ensureWidgetVisible(guide->troubleshooting, 0, 0);
}

void ScreenPermissionController::showDeniedSheet() {
  // At most one sheet exists at a time; dismissDeniedSheet() clears the pointer for the next.
  if (m_deniedAlert || !m_window) return;
  auto* view = new PermissionDeniedView();
  // Stands in when no screen is known.
  QRect visible(0, 0, 1280, 900);
  if (const QScreen* screen =
          m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen()) {
    visible = screen->availableGeometry();
  }
  // The largest width that keeps 1232 to 984 within the screen's margins, at most 1040. A free
  // area of 1920 by 1080 allows about 1240 by height and 1840 by width, so the sheet is 1040 by
  // 831.
  const double c =
      std::min({(visible.height() - 90) * 1232.0 / 984, visible.width() - 80.0, 1040.0});
  auto* panel = new PermissionDeniedPanel(m_window.get());
  panel->setWindowFlag(Qt::Sheet);
  panel->setWindowModality(Qt::WindowModal);
  panel->setWindowTitle(QStringLiteral("Screen access is required"));
  panel->resize(static_cast<int>(std::lround(c)), static_cast<int>(std::lround(c * 984 / 1232)));
  // Gives the sheet the appearance the guide's window has at this moment.
  AppearanceManager::shared().setWidgetAppearance(
      panel, AppearanceManager::shared().effectiveAppearance(m_window.get()));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  QPointer<ScreenPermissionController> weak(this);
  panel->onCancel = [weak] {
    if (weak) weak->dismissDeniedSheet();
  };
  bind(view->openSettings, &ScreenPermissionController::deniedOpenSettings);
  bind(view->stepSettings, &ScreenPermissionController::deniedOpenSettings);
  bind(view->demo, &ScreenPermissionController::deniedTryDemo);
  bind(view->help, &ScreenPermissionController::deniedHelp);
  bind(view->question, &ScreenPermissionController::deniedHelp);
  m_deniedAlert = panel;
  // Not owned here: the layout made the view a child of the panel, and it is deleted with it.
  m_deniedView = view;
  view->setGeometry(panel->rect());
  view->layoutNow();
  if (m_window->isVisible()) panel->show();
}

void ScreenPermissionController::dismissDeniedSheet() {
  if (!m_deniedAlert) return;
  PermissionDeniedPanel* panel = m_deniedAlert;
  // Both pointers and onCancel are cleared before hide(), so anything that hiding sets off finds
  // no sheet left to dismiss.
  m_deniedAlert = nullptr;
  m_deniedView = nullptr;
  panel->onCancel = nullptr;
  panel->hide();
  // Its button may be what called us: the panel goes after that handler.
  panel->deleteLater();
}

// Closing the sheet returns to the guide, while closing the guide counts as choosing later.
bool ScreenPermissionController::windowShouldClose(QWidget* window) {
  if (m_deniedAlert && window == m_deniedAlert) {
    dismissDeniedSheet();
  } else if (window == m_window.get()) {
    laterAction();
  }
  return false;
}

// Ends the guide as a successful check does, but without running one: the caller answers for the
// permission.
void ScreenPermissionController::permissionDetected() {
  if (m_finished) return;
  m_verified = true;
  if (onDetected) onDetected();
  finish(ScreenPermissionOutcome::explore);
}

void ScreenPermissionController::dismiss() {
  finish(ScreenPermissionOutcome::later);
}

void ScreenPermissionController::close() {
  finish(ScreenPermissionOutcome::later);
}

// Runs once, whichever path gets here first. m_finished is set before anything is torn down, so a
// call that comes back in during the teardown returns at once.
void ScreenPermissionController::finish(ScreenPermissionOutcome outcome) {
  if (m_finished) return;
  m_finished = true;
  m_timer.reset();
  m_verification.cancel();
  m_verification = {};
  m_restartTask.cancel();
  m_restartTask = {};
  if (m_referenceWindow) {
    m_referenceWindow->close();
    m_referenceWindow = nullptr;
  }
  dismissDeniedSheet();
  if (m_window) m_window->hide();

  // Copied out because the members are cleared before the call. Without an onExplore closure, a
  // granted permission is reported through onLater.
  std::function<void()> callback;
  if (outcome == ScreenPermissionOutcome::explore) {
    callback = onExplore ? onExplore : onLater;
  } else {
    callback = onLater;
  }
  // Emptying the closures releases whatever they captured and ensures no hook fires after the
  // outcome.
  onLater = nullptr;
  onContinue = nullptr;
  onExplore = nullptr;
  onSetupStarted = nullptr;
  onDetected = nullptr;
  // Last: the shell may drop this controller from inside its callback.
  if (callback) callback();
}

}  // namespace quillmark
