#pragma once
// Every screen capture the user asks for: whether it may start, what is
// remembered and hidden before the screen is read, the capture itself per
// mode, and the way back (the editor opened, the failure told, the selection
// cancelled). The application controller owns one and routes its capture
// actions, hot keys and the permission guide's continue button here. Main
// thread.
#include "app/capture/AreaCaptureSnapshot.h"
#include "app/capture/CaptureError.h"
#include "app/capture/CaptureMode.h"
#include "app/model/Composition.h"
#include "app/shell/capture/RunningApplication.h"
#include "platform/base/Expected.h"
#include "platform/geometry/Rect.h"
#include "platform/log/Logger.h"
#include "platform/log/Signposter.h"
#include "platform/tasks/Clock.h"
#include "platform/tasks/Task.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

class CaptureDocument;
class CaptureService;
class SelectionController;

class CaptureCommands {
 public:
  using SelectionCompletion = std::function<void(std::optional<Rect>)>;

  // What the commands need of the rest of the application; each closure may
  // be left empty where a test does not reach it.
  struct Environment {
    // Capture service.
    std::function<bool()> hasPermission;
    std::function<bool(const CaptureFailure&)> isPermissionError;
    std::function<void()> invalidateAccess;
    std::function<Task<Expected<AreaCaptureSnapshot, CaptureFailure>>()> areaSnapshot;
    std::function<Task<Expected<void, CaptureFailure>>(bool forceRefresh)> prepareCapture;
    std::function<Task<Expected<CapturedImage, CaptureFailure>>(Rect)> captureRect;
    std::function<Task<Expected<CapturedImage, CaptureFailure>>(std::uint32_t)> captureWindow;
    // The frontmost normal window of another program.
    std::function<std::optional<std::uint32_t>()> activeWindowID;
    // The selection overlay: one window per screen, or the failure.
    std::function<Expected<void, CaptureFailure>(const AreaCaptureSnapshot&, SelectionCompletion)>
        beginSelection;
    // The screens: the frame of the first whose frame holds the mouse, else
    // the main screen's; nothing without screens.
    std::function<std::optional<Rect>()> fullScreenFrame;
    // The desktop.
    std::function<std::optional<RunningApplication>()> frontmostApplication;
    std::function<void(const RunningApplication&)> activateApplication;
    std::int32_t processID = 0;
    // The application's windows.
    std::function<QWidget*()> editorWindow;
    std::function<QWidget*()> settingsWindow;
    std::function<QWidget*()> helpWindow;
    std::function<QWidget*()> welcomeWindow;
    // An open editor exports or a file is being opened: a capture would close
    // that editor under its work.
    std::function<bool()> outputBusy;
    // Shell.
    std::function<void(CaptureMode)> showPermissionGuide;
    // An application-modal alert titled with the product name.
    std::function<void(const QString&)> showAlert;
    std::function<Composition()> compositionDefaults;
    std::function<void(std::shared_ptr<CaptureDocument>)> openEditor;

    // The capture closures over the service and the overlay.
    void useCaptureService(CaptureService& service, SelectionController& selection);
  };

  explicit CaptureCommands(Environment environment);
  ~CaptureCommands();
  CaptureCommands(const CaptureCommands&) = delete;
  CaptureCommands& operator=(const CaptureCommands&) = delete;

  void captureArea() { requestCapture(CaptureMode::area()); }
  void captureFull() { requestCapture(CaptureMode::fullScreen()); }
  void captureActiveWindow();
  void requestCapture(CaptureMode mode);

  bool capturing() const;
  CaptureMode requestedCaptureMode() const;
  std::optional<RunningApplication> previousApp() const;
  void setPreviousApp(std::optional<RunningApplication> application);
  std::vector<QWidget*> hiddenCaptureWindows() const;

 private:
  struct State;
  static Task<> runCapture(std::shared_ptr<State> state, CaptureMode mode, Clock::TimePoint start);
  struct Source;
  static Task<> captureToEditor(std::shared_ptr<State> state, Source source);
  static void report(State& state, const CaptureFailure& failure);
  static void restore(State& state);
  static void selectionFinished(const std::shared_ptr<State>& state, std::optional<Rect> rect);
  std::shared_ptr<State> m_state;
};

// "0.125 seconds".
std::string secondsDescription(Clock::Duration duration);

}  // namespace quillmark
