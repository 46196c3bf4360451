/*
 * Pure decisions about what a launch opens, taken from flags the caller has gathered, plus the
 * trimming of the demo picture.
 */
#include "app/shell/capture/FirstRun.h"

namespace quillmark {

FirstRunDecision decideFirstRun(const FirstRunState& state) {
  if (state.fileOpenRequested) return {};
  // The order of the tests is the priority: a requested file beats everything, and an open editor
  // gives way only to a permission setup still in progress.
  if (state.hasEditor) {
    return {state.setupInProgress ? FirstRunWindow::permissionGuide : FirstRunWindow::none, false};
  }
  if (state.needsSetupWizard) return {FirstRunWindow::setupWizard, false};
  if (state.setupInProgress) return {FirstRunWindow::permissionGuide, false};
  if (state.hasPermission) return {FirstRunWindow::welcome, false};
  // Reached only without permission: someone who skipped the setup gets the demo, others the
  // guide, and both mark the permission as required.
  if (state.setupSkipped) return {FirstRunWindow::demo, true};
  return {FirstRunWindow::permissionGuide, true};
}

bool launchRunsFirstRun(bool automationServer, bool needsSetupWizard, bool reopenAfterUpdate) {
  return !automationServer && (needsSetupWizard || !reopenAfterUpdate);
}

LaunchReopen decideLaunchReopen(bool automationServer, bool reopenAfterUpdate,
                                bool restoreAfterPermission, bool fileOpenRequested, bool hasEditor,
                                bool lastCaptureTracked) {
  if (automationServer || !(reopenAfterUpdate || restoreAfterPermission) || fileOpenRequested ||
      hasEditor) {
    return LaunchReopen::nothing;
  }
  return lastCaptureTracked ? LaunchReopen::lastCapture : LaunchReopen::firstRun;
}

QImage demoBitmap(const QImage& image) {
  constexpr int border = 32;
  if (image.width() != 4608 || image.height() != 3072) return image;
  // Cutting 32 pixels from each side leaves 4544 × 3008. copy gives a null image when it cannot
  // allocate, and the uncut picture is used then.
  const QImage cut =
      image.copy(border, border, image.width() - 2 * border, image.height() - 2 * border);
  return cut.isNull() ? image : cut;
}

}  // namespace quillmark
