#pragma once

// Runs the screen-recording permission window: opens the settings at the
// right pane, watches for the permission while the user is away, proves it
// with a real read of the shareable content, offers help, troubleshooting and
// quitting and reopening, and finally closes itself and reports which way the
// application goes on. The application shell installs the closures; after
// finishing the controller is inert. Main thread only.

#include "app/capture/CaptureError.h"
#include "platform/base/Expected.h"
#include "platform/tasks/Clock.h"
#include "platform/tasks/Task.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QWidget;

namespace quillmark {

class PermissionDeniedPanel;
class PermissionDeniedView;
class ScreenPermissionView;
class Timer;

enum class ScreenPermissionOutcome : int { explore = 0, later = 1 };

class ScreenPermissionController : public QObject {
 public:
  using VerifyPermission = std::function<Task<Expected<void, CaptureFailure>>()>;
  using RestartApplication = std::function<Task<bool>()>;

  // `resume`: a setup was under way before a relaunch, so System Settings was opened.
  ScreenPermissionController(std::function<bool()> hasPermission,
                             std::function<void()> requestPermission,
                             VerifyPermission verifyPermission, bool resume);
  ~ScreenPermissionController() override;

  ScreenPermissionView* const guide;
  std::function<bool()> hasPermission;
  std::function<void()> requestPermission;
  VerifyPermission verifyPermission;
  // Opens a URL with the desktop's handler; false when it cannot.
  std::function<bool(const QUrl&)> openURL;
  // Shows the application in the file manager.
  std::function<void()> revealApp;
  // The shell's outcome callbacks and hooks (cleared on finishing, except restartApplication).
  std::function<void()> onContinue;
  std::function<void()> onLater;
  std::function<void()> onExplore;
  std::function<void()> onSetupStarted;
  std::function<void()> onDetected;
  RestartApplication restartApplication;
  std::function<Clock::TimePoint()> now;

  QWidget* window() const;
  PermissionDeniedPanel* deniedAlert() const { return m_deniedAlert; }
  PermissionDeniedView* deniedView() const { return m_deniedView; }
  bool verified() const { return m_verified; }
  bool finished() const { return m_finished; }
  int failedChecks() const { return m_failedChecks; }
  bool openedSettings() const { return m_openedSettings; }
  bool isVerifying() const { return m_verification.isValid(); }
  bool isRestarting() const { return m_restartTask.isValid(); }
  bool isPolling() const { return m_timer != nullptr; }

  void showWindow();
  void refresh(bool force);
  void permissionDetected();
  void dismiss();
  void close();

  // The buttons' actions.
  void primaryAction();
  void checkAction();
  void laterAction();
  void restartAction();
  void switchReportedOn();
  void troubleAction();
  void revealAction();
  void appleHelpAction();
  void supportAction();
  void deniedOpenSettings();
  void deniedTryDemo();
  void deniedHelp();

  void checkAccess(bool userInitiated);
  void openSettings();
  void showDeniedSheet();
  void dismissDeniedSheet();
  void finish(ScreenPermissionOutcome outcome);
  // Closing the guide or the sheet from its title bar; always false.
  bool windowShouldClose(QWidget* window);

  // The settings pane's deep link and the settings application.
  static QUrl settingsDeepLink();
  static QUrl settingsApplication();

 private:
  void bind(QAbstractButton* button, void (ScreenPermissionController::*action)());
  void verificationFailed(bool userInitiated);
  void restartEnded();
  bool notDetectedShown() const;

  class Window;
  std::unique_ptr<Window> m_window;
  bool m_verified = false;
  bool m_finished = false;
  int m_failedChecks = 0;
  TaskHandle<> m_verification;
  TaskHandle<> m_restartTask;
  std::unique_ptr<Timer> m_timer;
  std::optional<bool> m_lastPreflight;
  bool m_openedSettings = false;
  std::optional<Clock::TimePoint> m_openedAt;
  QWidget* m_referenceWindow = nullptr;
  PermissionDeniedPanel* m_deniedAlert = nullptr;
  PermissionDeniedView* m_deniedView = nullptr;
};

}  // namespace quillmark
