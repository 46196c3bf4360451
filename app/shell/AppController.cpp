#include "app/shell/AppController.h"

#include "app/capture/CaptureService.h"
#include "app/capture/SelectionController.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/ImportedImage.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/model/LastCaptureStore.h"
#include "app/render/PNGCompression.h"
#include "app/settings/AppSettings.h"
#include "app/settings/ShortcutManager.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hotkeys/HotKeyService.h"
#include "platform/window/ActivationPolicy.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>

namespace quillmark {

namespace {

// The editor is released on a later pass of the event loop, never inside
// one of its own callbacks.
std::shared_ptr<EditorWindowController> makeEditor(std::shared_ptr<CaptureDocument> document,
                                                   AppSettings& settings) {
  return std::shared_ptr<EditorWindowController>(
      new EditorWindowController(std::move(document), settings),
      [](EditorWindowController* editor) { editor->deleteLater(); });
}

LastCaptureStore::PNGEncoder pngEncoder() {
  return [](const QImage& image) -> Expected<QByteArray, std::string> {
    auto data = PNGCompression::pngData(image);
    if (!data) return unexpected(std::string("The image could not be encoded as PNG."));
    return *data;
  };
}

}  // namespace

AppController::AppController(AppSettings* settings, std::shared_ptr<LastCaptureStore> lastCapture,
                             std::unique_ptr<HotKeyService> hotKeys)
    : m_settings(settings), m_lastCapture(std::move(lastCapture)) {
  if (!m_settings) {
    m_ownSettings = std::make_unique<AppSettings>(UserDefaults::standard());
    m_settings = m_ownSettings.get();
  }
  if (!m_lastCapture) m_lastCapture = LastCaptureStore::make(std::nullopt, pngEncoder());
  m_shortcuts = hotKeys ? std::make_unique<ShortcutManager>(std::move(hotKeys))
                        : std::make_unique<ShortcutManager>();

  presentEditor = [](EditorWindowController& editor) {
    ActivationPolicyPort::shared().setPolicy(ActivationPolicy::regular);
    editor.present();
  };
  presentAuxiliaryWindow = [](QWidget& window) {
    ActivationPolicyPort::shared().setPolicy(ActivationPolicy::regular);
    if (window.isMinimized()) window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
  };
  presentFileImportError = [](const QString& message, QWidget* window) {
    showAlert(message, window);
  };
  terminateApplication = [] { QCoreApplication::quit(); };
}

AppController::~AppController() {
  if (m_editor) {
    m_editor->onClose = nullptr;
    m_editor->onRestoreFocus = nullptr;
  }
}

// Created on first use: both talk to the display, which tests without one
// never need.
CaptureService& AppController::captureService() {
  if (!m_captureService) m_captureService = std::make_unique<CaptureService>();
  return *m_captureService;
}

SelectionController& AppController::selection() {
  if (!m_selection) m_selection = std::make_unique<SelectionController>();
  return *m_selection;
}

std::size_t AppController::openEditorCount() const {
  return m_editor ? 1 : 0;
}

void AppController::openEditor(const std::shared_ptr<CaptureDocument>& document) {
  m_recoveredDocuments.erase(QString::fromStdString(document->id().string()));
  if (!document->isCleanReview()) m_lastCapture->track(document);

  std::optional<QRect> frame;
  if (m_editor) {
    if (&m_editor->captureDocument() == document.get()) {
      presentEditor(*m_editor);
      return;
    }
    if (EditorWindow* window = m_editor->window()) frame = window->geometry();
    std::shared_ptr<EditorWindowController> old = std::exchange(m_editor, nullptr);
    old->onRestoreFocus = nullptr;
    m_closingEditors.push_back(old);
    old->closeEditor();
  }

  std::shared_ptr<EditorWindowController> editor = makeEditor(document, *m_settings);
  if (frame) editor->window()->setGeometry(*frame);

  QPointer<AppController> weak(this);
  QPointer<EditorWindowController> weakEditor(editor.get());
  editor->onClose = [weak, weakEditor] {
    if (weak && weakEditor) weak->editorClosed(weakEditor);
  };
  editor->onBecameKey = [weak, weakEditor] {
    if (weak && weakEditor) weak->focusEditor(weakEditor);
  };
  editor->onRestoreFocus = [weak] {
    // The application that was active before a capture gets the focus back
    // with the capture commands.
    (void)weak;
  };
  editor->setOnImport([weak, weakEditor](const ImportedImage& imported) {
    if (!weak || !weakEditor || weak->m_editor.get() != weakEditor) return;
    CaptureDocument& target = weakEditor->captureDocument();
    CaptureDocument::Contents contents{ImageRef::make(imported.image)};
    contents.density = imported.density;
    contents.composition = target.composition();
    contents.displayName = imported.displayName;
    target.replaceContents(std::move(contents), QStringLiteral("Replace Image"));
    weak->m_lastCapture->track(weakEditor->sharedDocument());
  });

  m_editor = editor;
  editor->showScreenshotSetupBanner(m_screenshotPermissionRequired);
  presentEditor(*editor);
}

void AppController::editorClosed(EditorWindowController* editor) {
  // Release it once its own close handling is over.
  std::erase_if(m_closingEditors, [editor](const auto& held) { return held.get() == editor; });
  // A replaced editor is no longer the current one: its closing leaves the
  // application as it is.
  if (m_editor.get() != editor) return;
  m_editor.reset();
  ActivationPolicyPort::shared().setPolicy(ActivationPolicy::accessory);
  if (onLastEditorClosed) onLastEditorClosed();
}

void AppController::focusEditor(EditorWindowController* editor) {
  // Retained editors take the current place when focused; with one editor
  // it is the current one already.
  (void)editor;
}

void AppController::openFiles(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    if (argument.startsWith(u'-')) continue;
    const QFileInfo file(argument);
    if (!file.isFile()) continue;
    QImageReader reader(file.absoluteFilePath());
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
      presentFileImportError(
          QStringLiteral("“%1” could not be opened: %2").arg(file.fileName(), reader.errorString()),
          m_editor ? m_editor->window() : nullptr);
      continue;
    }
    CaptureDocument::Setup setup{
        ImageRef::make(image.convertToFormat(QImage::Format_ARGB32_Premultiplied))};
    setup.displayName = file.fileName();
    openEditor(CaptureDocument::make(std::move(setup)));
    return;
  }
}

}  // namespace quillmark
