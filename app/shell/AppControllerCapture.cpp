// The application controller's captures, its status item and menus, and the
// launch steps that put them in place.
#include "app/editor/import/ImportPasteboard.h"
#include "app/editor/import/ImageImportSource.h"
#include "app/shell/AppController.h"
#include "app/updates/AppUpdates.h"
#include "app/windows/HelpWindow.h"
#include "app/windows/SettingsWindow.h"

#include "app/canvas/AnnotationCanvas.h"
#include "app/capture/CaptureService.h"
#include "app/capture/DesktopSpace.h"
#include "app/capture/ScreenList.h"
#include "app/capture/SelectionController.h"
#include "app/chrome/AppBrandIcon.h"
#include "app/chrome/BundleResources.h"
#include "app/chrome/StoredAppearance.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/model/CaptureDocument.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "app/settings/SettingsNotifications.h"
#include "app/settings/ShortcutError.h"
#include "app/settings/ShortcutManager.h"
#include "app/shell/MainMenu.h"
#include "app/shell/StatusItemAppearance.h"
#include "app/shell/capture/CaptureCommands.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/log/Logger.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/x11/X11Activation.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowList.h"

#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

#include <algorithm>

#include <unistd.h>

namespace quillmark {

namespace {

// Screen frames are in desktop space, so the Qt cursor position is converted before the test. The
// first frame containing it wins. A pointer inside none of them, as in a gap between screens,
// yields the first listed screen, so the result is empty only when no screens are listed.
std::optional<Rect> screenUnderMouse() {
  const std::vector<ScreenDescription> screens = ScreenList::current().screens();
  if (screens.empty()) return std::nullopt;
  const Point mouse = DesktopSpace::fromQt(QPointF(QCursor::pos()));
  for (const ScreenDescription& screen : screens) {
    if (screen.frame.contains(mouse)) return screen.frame;
  }
  return screens.front().frame;
}

// The window manager's active window and its program; this program when the
// window is one of ours, whatever the window says of its owner.
std::optional<RunningApplication> activeApplication() {
  xcb_connection_t* connection = x11::applicationConnection();
  const std::optional<std::uint32_t> active = x11::activeWindow(connection);
  if (!active) return std::nullopt;
  RunningApplication application;
  application.window = *active;
  for (QWindow* window : QGuiApplication::allWindows()) {
    // The handle is tested first because winId() would create a native window for a QWindow that
    // has none yet.
    if (window->handle() && window->winId() == *active) {
      application.processID = static_cast<std::int32_t>(getpid());
      return application;
    }
  }
  // Zero stands for a process that could not be determined; activateApplicationWindow relies on
  // that value.
  application.processID = x11::windowProcessID(connection, *active).value_or(0);
  return application;
}

void activateApplicationWindow(const RunningApplication& application) {
  // A window that has gone, or whose number another program now holds, is
  // left alone.
  static const Logger logger("Capture");
  // The process number is passed along as a check only when it is known. For window 50 with
  // process 1200 both go in; with process 0 the window number goes alone.
  const bool asked = x11::activateWindow(x11::applicationConnection(), application.window,
                                         application.processID > 0
                                             ? std::optional<std::int32_t>(application.processID)
                                             : std::nullopt);
  if (asked) {
    logger.info("Focus handed back to window {}", application.window);
  } else {
    logger.info("Focus not handed back: window {} has gone", application.window);
  }
}

// Menu choices reach the controller while it exists.
MenuTrigger menuTrigger(AppController* controller) {
  // Menus hold this callback, and the QPointer turns null when the controller is destroyed, so a
  // late choice does nothing.
  QPointer<AppController> weak(controller);
  return [weak](const std::string& action, const QString& represented) {
    if (weak) weak->performMenuAction(action, represented);
  };
}

}  // namespace

// The commands object is created on first use, so a null pointer means no capture was started
// through it. Asking here does not create it.
bool AppController::capturing() const {
  return m_assistantCapturing || (m_captureCommands && m_captureCommands->capturing());
}

// These are replaceable hooks. The closures built in captureCommands() look them up at each call,
// so replacing one later still takes effect.
void AppController::installFocusDefaults() {
  frontmostApplication = activeApplication;
  activateApplication = activateApplicationWindow;
}

// Builds the commands on the first call and returns the same object from then on. The closures
// hold a weak controller and read its editor and settings window when called, so they follow an
// editor that is swapped or closed after this point.
CaptureCommands& AppController::captureCommands() {
  if (m_captureCommands) return *m_captureCommands;
  CaptureCommands::Environment environment;
  environment.useCaptureService(captureService(), selection());
  environment.fullScreenFrame = screenUnderMouse;
  QPointer<AppController> weak(this);
  // An unset hook gives the same answer as a controller that has gone: no known application.
  environment.frontmostApplication = [weak]() -> std::optional<RunningApplication> {
    if (!weak || !weak->frontmostApplication) return std::nullopt;
    return weak->frontmostApplication();
  };
  environment.activateApplication = [weak](const RunningApplication& application) {
    if (weak && weak->activateApplication) weak->activateApplication(application);
  };
  environment.editorWindow = [weak]() -> QWidget* {
    return weak && weak->m_editor ? weak->m_editor->window() : nullptr;
  };
  // No editor counts as not busy.
  environment.outputBusy = [weak] { return weak && weak->m_editor && weak->m_editor->exporting(); };
  environment.showPermissionGuide = [weak](CaptureMode mode) {
    if (weak) weak->showPermissionGuide(mode);
  };
  environment.settingsWindow = [weak]() -> QWidget* {
    return weak ? weak->m_settingsWindow.get() : nullptr;
  };
  environment.helpWindow = [] { return HelpController::visibleWindow(); };
  environment.welcomeWindow = [weak]() -> QWidget* {
    return weak ? weak->welcomeWindow() : nullptr;
  };
  environment.showAlert = [](const QString& text) { showAlert(text, nullptr); };
  environment.compositionDefaults = [weak] {
    return weak ? weak->m_settings->compositionDefaults() : Composition::defaults();
  };
  environment.openEditor = [weak](std::shared_ptr<CaptureDocument> document) {
    if (weak) weak->openEditor(document);
  };
  // The environment is moved away here, so every hook has to be filled in above this line.
  m_captureCommands = std::make_unique<CaptureCommands>(std::move(environment));
  return *m_captureCommands;
}

void AppController::requestCapture(CaptureMode mode) {
  captureCommands().requestCapture(mode);
}

void AppController::captureArea() {
  captureCommands().captureArea();
}

void AppController::captureFull() {
  captureCommands().captureFull();
}

void AppController::captureActiveWindow() {
  captureCommands().captureActiveWindow();
}

// Gathers one snapshot from which both the status menu and the capture menu are built, so the two
// work from the same facts. It only reads; menuWillOpen does the work that has to come before it.
MenuState AppController::menuState() const {
  MenuState state;
  state.areaShortcut = m_settings->areaShortcut();
  state.fullShortcut = m_settings->fullShortcut();
  state.capturing = capturing();
  state.lastCaptureTracked = m_lastCapture->hasTrackedDocument();
  if (m_editor) {
    // The editor entry stays unset when there is no editor.
    const CaptureDocument& document = m_editor->captureDocument();
    state.editor = MenuState::Editor{{document.id(), document.displayName()},
                                     m_editor->exporting(),
                                     m_editor->fileOpenPanel() != nullptr};
  }
  // Entries whose document is null are skipped.
  for (const auto& [key, document] : m_recoveredDocuments) {
    if (document) state.recovered.push_back({document->id(), document->displayName()});
  }
  // The order list decides the sequence, and the map supplies the editors. at() throws for an id
  // the map lacks, so an editor removed from the map must leave the order list too.
  for (const Uuid& id : m_retainedOrder) {
    const CaptureDocument& document = m_retainedEditors.at(id)->captureDocument();
    state.retained.push_back({document.id(), document.displayName()});
  }
  if (updates().website()) {
    state.updates = MenuState::Updates{updates().menuTitle(), updates().canCheckForUpdates()};
  }
  state.fileOpenTask = isImportingFiles();
  state.openPanelShowing = m_fileOpenPanel != nullptr;
  // A clipboard set on the controller takes the place of the system one. Its contents may be null,
  // which counts as nothing to import.
  const QMimeData* clipboard =
      (m_captureClipboard ? *m_captureClipboard : SystemImportPasteboard::shared()).contents();
  state.clipboardImportable = clipboard && ImageImportSource::canImportPasteboard(*clipboard);
  state.brandIcon = AppBrandIcon::trimmedImage();
  // The highest ratio among the screens is kept, since the menu may open on any of them: screens
  // at 1.0 and 2.0 bring it to at least 2.0.
  for (const QScreen* screen : QGuiApplication::screens()) {
    state.devicePixelRatio = std::max(state.devicePixelRatio, screen->devicePixelRatio());
  }
  return state;
}

MenuModel AppController::rebuildStatusMenu() const {
  // The namespace is spelled out because the member of the same name would otherwise hide the free
  // function that takes a state.
  return quillmark::rebuildStatusMenu(menuState());
}

MenuModel AppController::mainMenu() const {
  return buildMainMenu(makeCaptureMenu(), updates().website());
}

MenuModel AppController::makeCaptureMenu() const {
  return quillmark::makeCaptureMenu(menuState());
}

// Matches the action text exactly, trailing colon included, so "checkForUpdates" without it would
// do nothing. Unknown actions are ignored. Only restoring a retained editor uses the represented
// text.
void AppController::performMenuAction(const std::string& action, const QString& represented) {
  if (action == "captureArea") {
    captureArea();
  } else if (action == "captureFull") {
    captureFull();
  } else if (action == "captureActiveWindow") {
    captureActiveWindow();
  } else if (action == "openWelcome") {
    openWelcome();
  } else if (action == "openFile") {
    openFile();
  } else if (action == "captureFromClipboard") {
    captureFromClipboard();
  } else if (action == "checkForUpdates:") {
    updates().checkForUpdates();
  } else if (action == "quit") {
    quit();
  } else if (action == "reviewAnnotated") {
    reviewLastCapture(true);
  } else if (action == "reviewClean") {
    reviewLastCapture(false);
  } else if (action == "restoreRetainedEditor:") {
    restoreRetainedEditor(represented);
  } else if (action == "showQuillmarkWindow") {
    showQuillmarkWindow();
  } else if (action == "setUpScreenshots") {
    setUpScreenshots();
  } else if (action == "showDemo") {
    // The demo and about hooks may be unset, in which case the choice has no effect.
    if (showDemo) showDemo();
  } else if (action == "openSettings") {
    openSettings();
  } else if (action == "openHelp") {
    openHelp();
  } else if (action == "about") {
    if (presentAbout) presentAbout();
  }
}

void AppController::menuWillOpen() {
  if (!m_editor) return;
  // A half-done text or style edit ends before any command can run.
  m_editor->finishInteractions();
  // The open document is tracked only when nothing else is, so an earlier tracked capture is not
  // displaced. A clean review is never tracked from here.
  if (!m_lastCapture->hasTrackedDocument() && !m_editor->captureDocument().isCleanReview()) {
    m_lastCapture->track(m_editor->sharedDocument());
  }
}

// The editor is settled and its document tracked before the menu state is read, so the entries
// reflect both. The menu is refilled in place: refreshStatusMenu would replace the very menu that
// is opening.
void AppController::statusMenuWillOpen() {
  menuWillOpen();
  if (m_statusMenu) {
    populateMenu(*m_statusMenu, rebuildStatusMenu(), menuTrigger(this));
    applyStatusMenuAppearance(*m_statusMenu, statusMenuAppearance());
  }
}

void AppController::installStatusItem() {
  m_statusItem = std::make_unique<QSystemTrayIcon>();
  m_statusItem->setToolTip(QStringLiteral("Quillmark"));
  QPointer<AppController> weak(this);
  QObject::connect(m_statusItem.get(), &QSystemTrayIcon::activated, this,
                   [weak](QSystemTrayIcon::ActivationReason reason) {
                     // Only a plain activation opens the menu from here; other reasons are
                     // ignored.
                     if (weak && reason == QSystemTrayIcon::Trigger) weak->popUpStatusMenu();
                   });
  // The desktop's scheme picks the icon; the stored setting, else the
  // desktop, the menu's look.
  QObject::connect(&AppearanceManager::shared(), &AppearanceManager::appearanceChanged, this,
                   [weak] {
                     if (weak) weak->applyStatusItemAppearance();
                   });
  m_statusAppearanceObservation = NotificationCenter::shared().addObserver(
      std::string(SettingsNotifications::appearanceChanged), m_settings,
      [weak](const Notification&) {
        if (weak) weak->applyStatusItemAppearance();
      });
  // The item has to exist already, since refreshStatusMenu and applyStatusItemAppearance return at
  // once without it. Menu and icon are both set before the item is shown.
  refreshStatusMenu();
  applyStatusItemAppearance();
  m_statusItem->show();
}

Appearance AppController::statusMenuAppearance() const {
  return appearanceFor(m_settings->windowAppearance())
      .value_or(AppearanceManager::shared().systemAppearance());
}

void AppController::applyStatusItemAppearance() {
  if (!m_statusItem) return;
  // The icon ignores the stored setting: with dark stored on a light desktop, the icon is drawn
  // for light while the menu below is dark.
  m_statusItem->setIcon(statusItemIcon(AppearanceManager::shared().systemAppearance(),
                                       BundleResources::menuBarIconTemplate()));
  if (m_statusMenu) applyStatusMenuAppearance(*m_statusMenu, statusMenuAppearance());
}

void AppController::popUpStatusMenu() {
  // A second activation while the menu is up leaves it where it is.
  if (!m_statusMenu || m_statusMenu->isVisible()) return;
  // popup() returns without waiting for a choice, and emits aboutToShow first, so
  // statusMenuWillOpen refreshes the entries before they appear.
  m_statusMenu->popup(QCursor::pos());
}

void AppController::refreshStatusMenu() {
  if (!m_statusItem) return;
  // A fresh menu each time: nothing keeps the old one's items.
  auto menu = std::make_unique<QMenu>();
  QPointer<AppController> weak(this);
  populateMenu(*menu, rebuildStatusMenu(), menuTrigger(this));
  QObject::connect(menu.get(), &QMenu::aboutToShow, this, [weak] {
    if (weak) weak->statusMenuWillOpen();
  });
  applyStatusMenuAppearance(*menu, statusMenuAppearance());
  // The tray item does not take ownership of the menu; m_statusMenu keeps it alive. The new menu
  // is attached before the old one is given up, so the item is not left pointing at a deleted
  // menu.
  m_statusItem->setContextMenu(menu.get());
  // The old menu may be the one whose item led here and is still being
  // delivered: it goes once control is back in the event loop.
  if (m_statusMenu) m_statusMenu.release()->deleteLater();
  m_statusMenu = std::move(menu);
}

}  // namespace quillmark
