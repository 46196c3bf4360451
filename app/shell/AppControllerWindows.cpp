/*
 * Chooses the window that comes forward when the application is opened again, and installs the
 * behaviour its windows share. A later start passes its arguments to handleLaterStart, which opens
 * files or goes through applicationShouldHandleReopen to showQuillmarkWindow. That choice depends
 * on m_activationOrder, kept with the newest window first by the focus handler and read through
 * windowOrder. Without that hook, the first candidate wins.
 */
#include "app/shell/AppController.h"

#include "app/capture/ScreenPermissionController.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/SetupWizardWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "app/shell/ApplicationKeys.h"
#include "app/shell/MainMenu.h"
#include "app/shell/ShellWindows.h"
#include "app/shell/WindowFrameFitting.h"
#include "app/windows/WelcomeWindowController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>

#include <algorithm>

namespace quillmark {

void AppController::installWindowDefaults() {
  // Every window of ours within its work area, and the menus' keys in the
  // windows that have no menu bar.
  new WindowFrameFitting(this);
  QPointer<AppController> weak(this);
  // The menu is built here only to read its keys; the actions run through performMenuAction.
  new ApplicationKeys(
      ApplicationKeys::applicationMenuKeys(buildMainMenu({}, false)),
      [weak](const std::string& action) {
        if (weak) weak->performMenuAction(action, {});
      },
      this);
  // Shown without a nested event loop, so an assistant's request that opens
  // it returns while the panel stays up.
  presentAbout = [] {
    auto* about = new QMessageBox(QMessageBox::Information, QStringLiteral("About Quillmark"),
                                  QStringLiteral("Quillmark %1")
                                      .arg(QCoreApplication::applicationVersion()),
                                  QMessageBox::Ok);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
  };
  // X11 tells no stacking order: the window activated last counts as frontmost.
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(application, &QGuiApplication::focusWindowChanged, this,
                     [this](QWindow* focused) {
                       // The focused window is null when focus leaves the application, and a
                       // window without a widget finds none. In both cases the order stays as it
                       // was.
                       QWidget* widget = focused ? QWidget::find(focused->winId()) : nullptr;
                       if (!widget) return;
                       widget = widget->window();
                       // Drops destroyed windows and the old place of this one, so each window is
                       // listed once. From A, B, C a focus on C gives C, A, B.
                       std::erase_if(m_activationOrder, [widget](const QPointer<QWidget>& known) {
                         return !known || known == widget;
                       });
                       m_activationOrder.insert(m_activationOrder.begin(), widget);
                     });
  }
  // Hidden windows are only left out of the answer; they keep their place for when they are shown
  // again.
  windowOrder = [this] {
    std::vector<QWidget*> order;
    for (const QPointer<QWidget>& window : m_activationOrder) {
      if (window && window->isVisible()) order.push_back(window);
    }
    return order;
  };
}

// Opens the tracked document itself or its clean review copy, and does nothing when there is none.
void AppController::reviewLastCapture(bool withAnnotations) {
  const std::shared_ptr<CaptureDocument> document = m_lastCapture->trackedDocument(
      withAnnotations ? LastCaptureStore::Copy::tracked : LastCaptureStore::Copy::cleanReview);
  if (document) openEditor(document);
}

// The setup wizard goes before the permission guide, and both go before ordinary windows. Each of
// these steps returns, so at most one window is brought forward.
void AppController::showQuillmarkWindow() {
  if (capturing()) return;
  if (m_setupWizard) {
    if (presentAuxiliaryWindow) presentAuxiliaryWindow(*m_setupWizard);
    return;
  }
  // An open editor outranks a wizard that is due but not yet shown.
  if (m_settings->needsSetupWizard() && !m_editor) {
    showSetupWizard();
    return;
  }
  if (m_permissionGuide) {
    if (QWidget* window = m_permissionGuide->window(); window && presentAuxiliaryWindow) {
      presentAuxiliaryWindow(*window);
    }
    // Returns even when the guide has no window to show, so nothing else is opened past an
    // unfinished setup.
    return;
  }
  // Candidates in order of preference; an editor counts whatever its window's state.
  std::vector<QWidget*> candidates;
  if (m_editor && m_editor->window()) candidates.push_back(m_editor->window());
  for (QWidget* window : {static_cast<QWidget*>(m_settingsWindow.get()), welcomeWindow()}) {
    if (window && (window->isVisible() || window->isMinimized())) candidates.push_back(window);
  }
  // With nothing open, the last capture is preferred to the welcome window.
  if (candidates.empty()) {
    if (const std::shared_ptr<CaptureDocument> last = m_lastCapture->trackedDocument()) {
      openEditor(last);
    } else if (presentWelcome) {
      presentWelcome();
    }
    return;
  }
  // The first candidate is only the fallback. With the editor and the settings both open and the
  // settings focused last, the settings window is chosen.
  QWidget* choice = candidates.front();
  const std::vector<QWidget*> order = windowOrder ? windowOrder() : std::vector<QWidget*>{};
  for (QWidget* window : order) {
    if (std::find(candidates.begin(), candidates.end(), window) != candidates.end()) {
      choice = window;
      break;
    }
  }
  // The editor has its own presenter, which takes the controller rather than the bare window.
  if (m_editor && choice == m_editor->window()) {
    if (presentEditor) presentEditor(*m_editor);
  } else if (presentAuxiliaryWindow) {
    presentAuxiliaryWindow(*choice);
  }
}

// False means that files are being imported and no window was brought forward; otherwise one has
// been asked for, or a capture kept it back.
bool AppController::applicationShouldHandleReopen(bool hasVisibleWindows) {
  if (isImportingFiles()) return false;
  // With a last capture to show, the window choice opens it instead.
  if (!m_permissionGuide && !m_editor && !hasVisibleWindows && !m_lastCapture->hasTrackedDocument()) {
    if (presentWelcome) presentWelcome();
    return true;
  }
  showQuillmarkWindow();
  return true;
}

void AppController::handleLaterStart(const QStringList& arguments) {
  // The assistant server's start wants no window.
  if (arguments.contains(QStringLiteral("--automation-server"))) return;
  // An argument without a leading dash is taken as a file name. One is enough to pass the whole
  // list, options included, to openFiles.
  const bool names = std::any_of(arguments.begin(), arguments.end(), [](const QString& argument) {
    return !argument.startsWith(u'-');
  });
  if (names) {
    openFiles(arguments);
    return;
  }
  bool visible = false;
  // A single visible top-level widget of whatever kind keeps the reopening from going straight to
  // the welcome window.
  for (QWidget* window : QApplication::topLevelWidgets()) visible = visible || window->isVisible();
  applicationShouldHandleReopen(visible);
}

}  // namespace quillmark
