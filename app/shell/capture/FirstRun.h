#pragma once

#include <QImage>

#include <string_view>

// What the launch opens: the first-run window, and whether the launch task
// reopens the last capture. Decisions only; the controller shows the windows.
namespace quillmark {

// The user-defaults keys that carry the permission setup across launches.
namespace PermissionSetupKeys {
inline constexpr std::string_view inProgress = "screenPermissionSetupInProgress";
inline constexpr std::string_view skipped = "screenPermissionSetupSkipped";
inline constexpr std::string_view restoreEditor = "screenPermissionRestoreEditor";
}  // namespace PermissionSetupKeys

enum class FirstRunWindow { none, setupWizard, permissionGuide, welcome, demo };

struct FirstRunState {
  bool fileOpenRequested = false;
  bool hasEditor = false;
  bool needsSetupWizard = false;
  // "screenPermissionSetupInProgress", "screenPermissionSetupSkipped".
  bool setupInProgress = false;
  bool setupSkipped = false;
  bool hasPermission = false;
};

struct FirstRunDecision {
  FirstRunWindow window = FirstRunWindow::none;
  // The controller's screenshotPermissionRequired becomes true; otherwise it
  // keeps its value.
  bool requiresPermission = false;
  bool operator==(const FirstRunDecision&) const = default;
};

FirstRunDecision decideFirstRun(const FirstRunState& state);

// The launch's own first-run step: not for the MCP helper's start, and after
// an update only while the setup wizard is still due.
bool launchRunsFirstRun(bool automationServer, bool needsSetupWizard, bool reopenAfterUpdate);

enum class LaunchReopen { nothing, lastCapture, firstRun };

// The launch task's reopen step, once the last capture is restored.
LaunchReopen decideLaunchReopen(bool automationServer, bool reopenAfterUpdate,
                                bool restoreAfterPermission, bool fileOpenRequested, bool hasEditor,
                                bool lastCaptureTracked);

// The demo picture as it opens: the shipped 4608 × 3072 image loses its
// 32-pixel border; any other size is taken whole.
QImage demoBitmap(const QImage& image);

}  // namespace quillmark
