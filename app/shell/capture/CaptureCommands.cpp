/*
 * Takes a capture request through its whole course: checks that it may start, hides the
 * application's windows, reads the pixels, then opens an editor or brings the windows back.
 * requestCapture starts runCapture as a task; full-screen and active-window captures go on to
 * captureToEditor directly, while an area capture stops once the overlay is up and resumes in
 * selectionFinished. These steps share one State, which each task holds by shared_ptr, so it
 * outlives the CaptureCommands object. After each wait a step checks `ended` before it touches the
 * environment again.
 */
#include "app/shell/capture/CaptureCommands.h"

#include "app/capture/CaptureService.h"
#include "app/capture/SelectionController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "platform/tasks/Background.h"

#include <cstdio>
#include <variant>

namespace quillmark {

// The text has six decimals, so an eighth of a second reads "0.125000 seconds". snprintf cuts
// anything past 47 characters instead of writing beyond the buffer.
std::string secondsDescription(Clock::Duration duration) {
  char text[48];
  std::snprintf(text, sizeof text, "%.6f seconds", secondsFromDuration(duration));
  return text;
}

// What captureToEditor reads, settled beforehand. An area carries the frozen snapshot the user
// selected on, so the result is cut from those pixels and not from a second reading of the screen.
struct CaptureCommands::Source {
  struct Screen {
    Rect frame;
  };
  struct Window {
    std::uint32_t id = 0;
  };
  struct Area {
    AreaCaptureSnapshot snapshot;
    Rect rect;
  };
  std::variant<Screen, Window, Area> value;
};

struct CaptureCommands::State {
  explicit State(Environment environment) : environment(std::move(environment)) {}

  Environment environment;
  // The commands are gone: what their environment reaches (the capture
  // service, the controller) may be too, so a task still queued or under way
  // stops at its next step.
  bool ended = false;
  // True from the accepted request until the editor has opened, the failure is handled or the
  // selection is cancelled, so also while the overlay waits for the user. Every new way out of a
  // capture has to clear it, or later requests are ignored.
  bool capturing = false;
  // Kept after the capture ends; report hands it to the permission guide so that the same mode can
  // be tried again.
  CaptureMode requestedCaptureMode = CaptureMode::area();
  std::optional<RunningApplication> previousApp;
  // QPointer, because a window may be destroyed while it is hidden; its entry then turns null and
  // is skipped.
  std::vector<QPointer<QWidget>> hiddenCaptureWindows;
  // The displays' frozen images while the selection overlay is up.
  std::optional<AreaCaptureSnapshot> areaSnapshot;
  Logger logger{"Capture"};
  Signposter signposter{"Capture"};
};

// Fills only the closures that reach the service and the overlay; the desktop, window and shell
// closures stay as they were. The lambdas keep plain pointers, so both objects must live as long
// as these closures can be called.
void CaptureCommands::Environment::useCaptureService(CaptureService& service,
                                                     SelectionController& selection) {
  CaptureService* capture = &service;
  SelectionController* overlay = &selection;
  hasPermission = [capture] { return capture->hasPermission(); };
  isPermissionError = &CaptureService::isPermissionError;
  invalidateAccess = [capture] { capture->invalidateAccess(); };
  areaSnapshot = [capture] { return capture->areaSnapshot(); };
  prepareCapture = [capture](bool refresh) { return capture->prepareCapture(refresh); };
  captureRect = [capture](Rect rect) { return capture->captureRect(rect); };
  captureWindow = [capture](std::uint32_t id) { return capture->captureWindow(id, std::nullopt); };
  activeWindowID = [capture] { return capture->frontmostWindowID(); };
  beginSelection = [overlay](const AreaCaptureSnapshot& snapshot, SelectionCompletion completion) {
    return overlay->begin(snapshot, std::move(completion));
  };
  // Read once, here; requestCapture compares it with the frontmost program's process.
  processID = service.processID();
}

CaptureCommands::CaptureCommands(Environment environment)
    : m_state(std::make_shared<State>(std::move(environment))) {}

// Tasks under way are not cancelled. They own the State themselves, see the flag at their next
// check and return without calling the environment.
CaptureCommands::~CaptureCommands() {
  m_state->ended = true;
}

bool CaptureCommands::capturing() const {
  return m_state->capturing;
}

CaptureMode CaptureCommands::requestedCaptureMode() const {
  return m_state->requestedCaptureMode;
}

std::optional<RunningApplication> CaptureCommands::previousApp() const {
  return m_state->previousApp;
}

void CaptureCommands::setPreviousApp(std::optional<RunningApplication> application) {
  m_state->previousApp = std::move(application);
}

std::vector<QWidget*> CaptureCommands::hiddenCaptureWindows() const {
  std::vector<QWidget*> windows;
  for (const QPointer<QWidget>& window : m_state->hiddenCaptureWindows) {
    if (window) windows.push_back(window.data());
  }
  return windows;
}

void CaptureCommands::restore(State& state) {
  // The list is taken out before any window is shown, so a second call finds nothing to do and
  // code run by show() cannot disturb the loop.
  const std::vector<QPointer<QWidget>> windows = std::move(state.hiddenCaptureWindows);
  state.hiddenCaptureWindows.clear();
  for (const QPointer<QWidget>& window : windows) {
    if (!window) continue;
    // Back behind the others of its level: the editor opening next comes to
    // the front by itself.
    window->show();
    window->lower();
  }
}

// Nothing is remembered or hidden until all the checks have passed, so a refused request leaves
// the State as it was. An empty outputBusy counts as not busy and an empty hasPermission as
// granted.
void CaptureCommands::requestCapture(CaptureMode mode) {
  const Clock::TimePoint start = Clock::current().now();
  const std::shared_ptr<State> state = m_state;
  Environment& environment = state->environment;
  if (state->capturing) {
    state->logger.info("Capture request ignored while a capture runs");
    return;
  }
  // Opening an editor replaces the current one: never while it is saving,
  // sharing or importing, nor while a file is being opened into it.
  if (environment.outputBusy && environment.outputBusy()) {
    state->logger.info("Capture request ignored while the editor is busy");
    return;
  }
  if (environment.hasPermission && !environment.hasPermission()) {
    if (environment.showPermissionGuide) environment.showPermissionGuide(mode);
    return;
  }
  state->requestedCaptureMode = mode;
  state->signposter.emitEvent("CaptureRequested", Signposter::makeSignpostId());

  const std::optional<RunningApplication> frontmost =
      environment.frontmostApplication ? environment.frontmostApplication() : std::nullopt;
  // When this application is itself in front, the program remembered earlier is kept, since it is
  // still the one to return to after a cancel. With no frontmost program the memory is cleared.
  if (!frontmost || frontmost->processID != environment.processID) state->previousApp = frontmost;

  std::vector<QPointer<QWidget>> hidden;
  // Only windows visible now are listed; otherwise restore would open windows the user had closed.
  const auto visible = [](const std::function<QWidget*()>& source) -> QWidget* {
    QWidget* window = source ? source() : nullptr;
    return window && window->isVisible() ? window : nullptr;
  };
  if (QWidget* editor = visible(environment.editorWindow)) hidden.emplace_back(editor);
  if (QWidget* settings = visible(environment.settingsWindow)) hidden.emplace_back(settings);
  if (QWidget* help = visible(environment.helpWindow)) {
    // A help sheet attached to a parent is neither hidden nor listed here, so restore does not
    // show or lower it separately.
    const bool attachedSheet = help->windowType() == Qt::Sheet && help->parentWidget();
    if (!attachedSheet) hidden.emplace_back(help);
  }
  state->hiddenCaptureWindows = hidden;
  for (const QPointer<QWidget>& window : hidden) window->hide();
  // The welcome window does not come back after the capture.
  if (QWidget* welcome = environment.welcomeWindow ? environment.welcomeWindow() : nullptr) {
    welcome->hide();
  }

  // Set before the task starts: should the task run and fail at once, its clearing of the flag
  // must come after this line.
  state->capturing = true;
  startTask([state, mode, start]() -> Task<> { co_await runCapture(state, mode, start); });
}

void CaptureCommands::captureActiveWindow() {
  const std::shared_ptr<State> state = m_state;
  // requestCapture checks this too, but without the early return a missing window would raise an
  // alert in the middle of a running capture.
  if (state->capturing) return;
  // Chosen before any of the application's windows is hidden.
  const std::optional<std::uint32_t> window =
      state->environment.activeWindowID ? state->environment.activeWindowID() : std::nullopt;
  if (!window) {
    if (state->environment.showAlert) {
      state->environment.showAlert(
          QString::fromUtf8(errorDescription(CaptureError::window).data()));
    }
    return;
  }
  requestCapture(CaptureMode::activeWindow(*window));
}

// A permission failure leads to the guide and no alert; any other failure is told in an alert. The
// access is invalidated before the guide appears, so the guide does not start from the old state.
void CaptureCommands::report(State& state, const CaptureFailure& failure) {
  Environment& environment = state.environment;
  const bool permission = environment.isPermissionError
                              ? environment.isPermissionError(failure)
                              : CaptureService::isPermissionError(failure);
  if (permission) {
    if (environment.invalidateAccess) environment.invalidateAccess();
    if (environment.showPermissionGuide)
      environment.showPermissionGuide(state.requestedCaptureMode);
    return;
  }
  if (environment.showAlert) environment.showAlert(QString::fromStdString(failure.description()));
}

// The State is passed by value so that the coroutine keeps it alive across its waits, and with it
// the `environment` reference below.
Task<> CaptureCommands::runCapture(std::shared_ptr<State> state, CaptureMode mode,
                                   Clock::TimePoint start) {
  if (state->ended) co_return;
  Environment& environment = state->environment;
  // For failures before any pixels are read. The flag is cleared first, so a new request made from
  // the alert or the guide is accepted.
  const auto earlyFailure = [&state](const CaptureFailure& failure) {
    state->capturing = false;
    restore(*state);
    report(*state, failure);
  };

  if (std::holds_alternative<CaptureMode::Area>(mode.value)) {
    Expected<AreaCaptureSnapshot, CaptureFailure> snapshot = co_await environment.areaSnapshot();
    if (state->ended) co_return;
    if (!snapshot) {
      earlyFailure(snapshot.error());
      co_return;
    }
    // Stored before the overlay opens, because selectionFinished takes the snapshot from here and
    // treats a missing one as a cancel.
    state->areaSnapshot = snapshot.value();
    // The overlay keeps the completion for as long as it likes; a weak pointer stops that from
    // keeping the State and its snapshot alive.
    const std::weak_ptr<State> weak = state;
    Expected<void, CaptureFailure> begun =
        environment.beginSelection(snapshot.value(), [weak](std::optional<Rect> rect) {
          // The controller may be gone by the time the overlay closes.
          if (const std::shared_ptr<State> owner = weak.lock()) selectionFinished(owner, rect);
        });
    if (!begun) {
      state->areaSnapshot.reset();
      earlyFailure(begun.error());
      co_return;
    }
    state->signposter.emitEvent("SelectorOpened", Signposter::makeSignpostId());
    // Counted from the user's request, including the reading of the displays; captureToEditor
    // times only its own part.
    state->logger.info("Area selector ready in {}",
                       secondsDescription(Clock::current().now() - start));
    co_return;
  }

  if (std::holds_alternative<CaptureMode::FullScreen>(mode.value)) {
    const Expected<void, CaptureFailure> prepared = co_await environment.prepareCapture(false);
    if (state->ended) co_return;
    if (!prepared) {
      earlyFailure(prepared.error());
      co_return;
    }
    // Asked after the preparation, so the screen is chosen as things stand just before the capture
    // and not at the request.
    const std::optional<Rect> frame =
        environment.fullScreenFrame ? environment.fullScreenFrame() : std::nullopt;
    if (!frame) {
      earlyFailure(CaptureError::display);
      co_return;
    }
    co_await captureToEditor(state, Source{Source::Screen{*frame}});
    co_return;
  }

  // std::get throws for any other alternative, so a new capture mode needs its own branch above
  // this line.
  const auto& window = std::get<CaptureMode::ActiveWindow>(mode.value);
  co_await captureToEditor(state, Source{Source::Window{window.windowID}});
}

void CaptureCommands::selectionFinished(const std::shared_ptr<State>& state,
                                        std::optional<Rect> rect) {
  if (state->ended) return;
  std::optional<AreaCaptureSnapshot> snapshot = std::move(state->areaSnapshot);
  // A moved-from optional still counts as holding a value; the reset is what empties it.
  state->areaSnapshot.reset();
  if (!rect || !snapshot) {
    // A cancel: the application's own windows return first, then the previous program is
    // activated, so that it ends up with the focus. Its memory is dropped here, while a finished
    // capture keeps it.
    state->capturing = false;
    restore(*state);
    if (state->previousApp && state->environment.activateApplication) {
      state->environment.activateApplication(*state->previousApp);
    }
    state->previousApp.reset();
    return;
  }
  // `capturing` stays set across the hand-over to the new task, so no other request can slip in
  // between.
  Source source{Source::Area{std::move(*snapshot), *rect}};
  startTask(
      [state, source = std::move(source)]() -> Task<> { co_await captureToEditor(state, source); });
}

Task<> CaptureCommands::captureToEditor(std::shared_ptr<State> state, Source source) {
  if (state->ended) co_return;
  Environment& environment = state->environment;
  const Clock::TimePoint start = Clock::current().now();
  SignpostInterval interval =
      state->signposter.beginInterval("CaptureToEditor", Signposter::makeSignpostId());

  // Exactly one of the branches below fills it, before `*captured` is read.
  std::optional<Expected<CapturedImage, CaptureFailure>> captured;
  if (const auto* screen = std::get_if<Source::Screen>(&source.value)) {
    captured.emplace(co_await environment.captureRect(screen->frame));
  } else if (const auto* window = std::get_if<Source::Window>(&source.value)) {
    captured.emplace(co_await environment.captureWindow(window->id));
  } else {
    auto& area = std::get<Source::Area>(source.value);
    // A snapshot that no longer reports itself current is not cropped; the capture fails as a
    // display error instead.
    if (!area.snapshot.isCurrent()) {
      captured.emplace(unexpected(CaptureFailure(CaptureError::display)));
    } else {
      // Captures nothing and takes its arguments by value, so the background work never touches
      // the State, which belongs to the main thread.
      const auto crop = [](AreaCaptureSnapshot snapshot, Rect rect) { return snapshot.crop(rect); };
      const AreaCaptureSnapshot& frozen = area.snapshot;
      const Rect& selected = area.rect;
      captured.emplace(co_await runInBackground(crop, frozen, selected));
    }
  }

  if (state->ended) co_return;
  if (!*captured) {
    // Here the flag is cleared last, unlike in earlyFailure: a request made from within restore or
    // report is still ignored.
    restore(*state);
    report(*state, captured->error());
    state->capturing = false;
    interval.end();
    co_return;
  }

  const CapturedImage& image = captured->value();
  CaptureDocument::Setup setup{ImageRef::make(image.image)};
  setup.density = image.scale;
  setup.composition =
      environment.compositionDefaults ? environment.compositionDefaults() : Composition::defaults();
  setup.isScreenCapture = true;
  std::shared_ptr<CaptureDocument> document = CaptureDocument::make(std::move(setup));

  // The old windows come back before the editor opens, so the editor is the last to appear.
  restore(*state);
  if (environment.openEditor) environment.openEditor(document);
  state->logger.info("Capture to editor: {}, {} × {}",
                     secondsDescription(Clock::current().now() - start), image.image.width(),
                     image.image.height());
  // Cleared only after openEditor has returned, so a request made while the editor is being set up
  // is ignored.
  state->capturing = false;
  interval.end();
}

}  // namespace quillmark
