// The first-run windows as the controller drives them: the welcome window
// with its drop hooks, the setup wizard, the demo picture, and dismissing
// them when an imported picture is about to appear.

#include "app/shell/AppController.h"

#include "app/capture/ScreenPermissionController.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/import/ImportPasteboard.h"
#include "app/chrome/BundleResources.h"
#include "app/editor/import/ImageImportSource.h"
#include "app/editor/import/ImportedImage.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "app/settings/SettingsReset.h"
#include "app/editor/SetupWizardWindowController.h"
#include "app/windows/WelcomeWindowController.h"
#include "app/shell/ShellWindows.h"
#include "app/shell/capture/FirstRun.h"
#include "platform/tasks/Background.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

namespace quillmark {

namespace {

// What the demo's loading task hands back: the picture to open, or nothing
// when it could not be read.
std::optional<QImage> loadDemoBitmap(const QString& path) {
  auto loaded = ImageImportSource::loadImage(ImageImportSourceValue::file(path));
  if (!loaded) return std::nullopt;
  return demoBitmap(loaded->image);
}

// Calls `closed` on a later pass of the event loop once the watched window
// took a close.
class CloseWatch : public QObject {
 public:
  CloseWatch(QObject& window, std::function<void()> closed)
      : QObject(&window), m_closed(std::move(closed)) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close && event->isAccepted())
      QTimer::singleShot(0, this, m_closed);
    return false;
  }

 private:
  std::function<void()> m_closed;
};

}  // namespace

void AppController::installFirstRunDefaults() {
  presentWelcome = [this] {
    if (!m_welcome) {
      QPointer<AppController> weak(this);
      WelcomeWindowController::Hooks hooks;
      hooks.canImportFile = [weak] {
        if (!weak) return false;
        const bool panelUp =
            weak->m_fileOpenPanel || (weak->m_editor && weak->m_editor->fileOpenPanel());
        return !weak->importGuard() && !panelUp;
      };
      hooks.importFile = [weak](const QMimeData& data) {
        return weak && weak->importFromPasteboard(data);
      };
      hooks.showHelp = [weak](QWidget* window) {
        if (weak) HelpController::show(window, *weak->m_settings);
      };
      m_welcome = std::make_unique<WelcomeWindowController>(
          *m_settings,
          [weak](const std::string& action) {
            if (weak) weak->performMenuAction(action, {});
          },
          WelcomeLayout::Buttons{},
          m_captureClipboard ? *m_captureClipboard : SystemImportPasteboard::shared(),
          std::move(hooks), updates());
      // A closed welcome window gives up its native window and the drawing
      // buffer it shares with the display server, which an idle program
      // would otherwise keep; the window itself, and where the user put it,
      // stay for the next showing.
      new CloseWatch(*m_welcome, [weak] {
        if (weak && weak->m_welcome && !weak->m_welcome->isVisible()) {
          weak->m_welcome->releaseDrawingBuffers();
        }
      });
    }
    m_welcome->appearanceChanged();
    if (presentAuxiliaryWindow) presentAuxiliaryWindow(*m_welcome);
  };
  showDemo = [this] { openDemo(); };
  demoImageURL = []() -> std::optional<QString> {
    const QString path = BundleResources::resourcePath(QStringLiteral("demo_image.png"));
    if (path.isEmpty()) return std::nullopt;
    return path;
  };
}

QWidget* AppController::welcomeWindow() const {
  return m_welcome.get();
}

void AppController::openDemo() {
  const std::optional<QString> path = demoImageURL ? demoImageURL() : std::nullopt;
  if (!path) {
    if (presentWelcome) presentWelcome();
    showAlert(QStringLiteral("The demo image is missing. Reinstall Quillmark to restore it."),
              welcomeWindow());
    return;
  }
  // Another document opened meanwhile, or the guide shown, wins over the demo.
  const bool hadEditor = m_editor != nullptr;
  const QPointer<EditorWindowController> noted(m_editor.get());
  QPointer<AppController> weak(this);
  startTask([weak, path = *path, hadEditor, noted]() -> Task<> {
    const std::optional<QImage> bitmap = co_await runInBackground(loadDemoBitmap, path);
    if (!weak) co_return;
    if (!bitmap) {
      showAlert(QStringLiteral("The demo image could not be opened. Try reinstalling Quillmark."),
                weak->welcomeWindow());
      co_return;
    }
    const bool sameEditor =
        hadEditor ? (noted && weak->m_editor.get() == noted.data()) : weak->m_editor == nullptr;
    if (!sameEditor || weak->m_permissionGuide) co_return;
    if (QWidget* welcome = weak->welcomeWindow()) welcome->hide();
    CaptureDocument::Setup setup{
        ImageRef::make(bitmap->convertToFormat(QImage::Format_ARGB32_Premultiplied))};
    setup.density = 2.0;
    setup.composition = weak->m_settings->compositionDefaults();
    weak->openEditor(CaptureDocument::make(std::move(setup)));
  });
}

void AppController::showSetupWizard() {
  QWidget* reference = nullptr;
  if (m_editor && m_editor->window()) {
    reference = m_editor->window();
  } else if (QApplication::activeWindow()) {
    reference = QApplication::activeWindow();
  } else {
    reference = welcomeWindow();
  }
  if (m_setupWizard) {
    // Asked for again, it may be beneath the editor: it comes forward too.
    m_setupWizard->centerOnWindow(reference);
    if (presentAuxiliaryWindow) presentAuxiliaryWindow(*m_setupWizard);
    return;
  }
  m_setupWizard = std::make_unique<SetupWizardWindowController>(*m_settings);
  m_setupWizard->centerOnWindow(reference);
  QPointer<AppController> weak(this);
  m_setupWizard->applyChoices = [weak](const SetupChoices& choices) {
    if (!weak) return;
    if (weak->m_editor) {
      weak->m_editor->applySetupChoices(choices);
    } else {
      weak->m_settings->applySetupChoices(choices);
    }
  };
  m_setupWizard->onComplete = [weak] {
    if (!weak || !weak->m_setupWizard) return;
    // Called from the wizard's own button: it goes once that returned.
    weak->m_setupWizard.release()->deleteLater();
    if (std::shared_ptr<EditorWindowController> editor = weak->m_editor) {
      editor->setupWizardCompleted();
      if (weak->presentEditor) weak->presentEditor(*editor);
    } else {
      weak->startFirstRunFlow();
    }
  };
  if (presentAuxiliaryWindow) presentAuxiliaryWindow(*m_setupWizard);
}

void AppController::dismissFirstRunWindows() {
  if (m_welcome) m_welcome->hide();
  if (m_permissionGuide) {
    // Its exits would open windows or run the capture: none of them now.
    m_permissionGuide->onLater = nullptr;
    m_permissionGuide->onContinue = nullptr;
    m_permissionGuide->onExplore = nullptr;
    m_permissionGuide->dismiss();
    releasePermissionGuide();
  }
  m_pendingPermissionCapture.reset();
}

}  // namespace quillmark
