#pragma once
// Copy and Copy + Close: the editor's document rendered as it is now, put on
// the pasteboard as one PNG item, for Copy + Close saved into the screenshot
// folder and the window closed, then the copy confirmation. The editor's
// controller owns one of these and lends it the window's parts through Hooks.
// Main thread.
#include "app/render/RenderError.h"
#include "platform/appearance/Appearance.h"
#include "platform/log/Logger.h"
#include "platform/log/Signposter.h"
#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationValue.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QScreen;
class QWidget;

namespace quillmark {

class AppSettings;
class CaptureDocument;
class ExportPipeline;
class Pasteboard;
class ScreenshotFolderAccess;
struct ExportArtifact;

// A render that failed, thrown by renderCurrentSnapshot.
struct RenderFailure : std::exception {
  explicit RenderFailure(RenderError error) : error(error) {}
  const char* what() const noexcept override;
  RenderError error;
};

// What stopped a copy early.
struct ClipboardExportError {
  enum class Kind { cancelled, render, automation };
  Kind kind = Kind::cancelled;
  RenderError render = RenderError::encoding;
  std::optional<AutomationFailure> failure;

  // From the exception being handled (CancellationError, RenderFailure,
  // AutomationFailure; anything else counts as a failed export).
  static ClipboardExportError fromCurrentException();
  bool isCancellation() const { return kind == Kind::cancelled; }
  QString description() const;
};

// One run of the workflow, filled in step by step.
struct ClipboardExportCompletion {
  bool copied = false;
  bool clearedClipboard = false;
  std::optional<QString> savedURL;
  // "not_requested", "not_attempted", "saved", "failed" or "cancelled".
  std::string saveStatus = "not_requested";
  bool rememberedAppearance = false;
  bool closed = false;
  std::optional<ClipboardExportError> error;

  AutomationValue automationValue() const;
};

class ClipboardExport {
 public:
  // Throws to stop the workflow (an assistant's check).
  using Checkpoint = std::function<void()>;

  struct Hooks {
    // The document shown now (an image replacement may swap it).
    std::function<std::shared_ptr<CaptureDocument>()> document;
    // Ends a crop drag and commits pending text editing.
    std::function<void()> finishInteraction;
    // The editor's window, when it has one.
    std::function<QWidget*()> window;
    std::function<void()> closeWindow;
    std::function<bool()> closed;
    std::function<bool()> exporting;
    std::function<void(bool)> setExporting;
    // isBusy of the editor: exporting, a sheet or panel up, an undo group or
    // a canvas drag open, a field editor first responder.
    std::function<bool()> busy;
    // An alert sheet on the window.
    std::function<void(const QString&)> showAlert;
    // The user's Copy + Close could not save into the screenshot folder
    // (why, for the user); called before the window closes, which it still
    // does. An assistant's run reports the failure in its result instead.
    std::function<void(const QString&)> screenshotNotSaved;
    std::function<void(QScreen*, Appearance)> showCopyConfirmation;
  };

  ClipboardExport(ExportPipeline& pipeline, AppSettings& settings, Pasteboard& clipboard,
                  ScreenshotFolderAccess& screenshotFolder, Hooks hooks);
  ~ClipboardExport();
  ClipboardExport(const ClipboardExport&) = delete;
  ClipboardExport& operator=(const ClipboardExport&) = delete;

  // The artifact of the document as it is when a render finishes: renders
  // again until the document's revision held still during one. Throws
  // RenderFailure and CancellationError.
  Task<ExportArtifact> renderCurrentSnapshot(CancellationToken cancellation = {});

  // Ignored while exporting; otherwise starts the copy task.
  void copyToClipboard(bool closeAfterCopy);
  void copyScreenshot() { copyToClipboard(false); }
  void commitScreenshot() { copyToClipboard(true); }
  // Cancels the running copy (the window is closing).
  void cancel();
  // Replaces Hooks::screenshotNotSaved, for an owner that comes after the
  // editor's own hooks.
  void setScreenshotNotSaved(std::function<void(const QString&)> hook);

  // Never throws.
  Task<ClipboardExportCompletion> exportToClipboard(bool closeAfterCopy, Checkpoint checkpoint,
                                                    CancellationToken cancellation = {});
  // Throws AutomationFailure DOCUMENT_BUSY before anything else when closed
  // or busy; the check's own error unchanged.
  Task<AutomationValue> copyAndCloseForAutomation(bool closeAfterCopy, Checkpoint checkpoint,
                                                  CancellationToken cancellation = {});

 private:
  struct State;
  enum class Requester : int { user = 0, assistant = 1 };

  Task<ClipboardExportCompletion> runExport(bool closeAfterCopy, Checkpoint checkpoint,
                                            CancellationToken cancellation, Requester requester);

  std::shared_ptr<State> m_state;
};

}  // namespace quillmark
