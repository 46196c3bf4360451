// The editor's ways of taking in a new image: the open panel, Paste, the
// replacement the shell asks for and PDF page switches.
#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/CanvasContainer.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/import/ImportPasteboard.h"
#include "app/editor/import/ImageImportSource.h"
#include "app/editor/import/ImportedImage.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImportedPDF.h"
#include "app/settings/AppSettings.h"
#include "platform/log/Logger.h"
#include "platform/tasks/Background.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/Task.h"

#include <QFileDialog>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QRect>
#include <QUrl>

#include <algorithm>

namespace quillmark {

// One filter: every image type a reader is installed for, then PDF.
QString EditorWindowController::openPanelFilter() {
  // Asks Qt at run time which types it can read, so the filter follows the installed image plugins
  // and no list has to be kept by hand. PDF is added separately because it is not opened through
  // QImageReader here but through ImportedPDF.
  QMimeDatabase types;
  QStringList patterns;
  QList<QByteArray> names = QImageReader::supportedMimeTypes();
  names.push_back("application/pdf");
  for (const QByteArray& name : names) {
    for (const QString& pattern : types.mimeTypeForName(QString::fromLatin1(name)).globPatterns()) {
      // Several MIME types can share a file pattern, and each pattern is listed once, at its first
      // place.
      if (!patterns.contains(pattern)) patterns.push_back(pattern);
    }
  }
  // The patterns are joined by spaces inside the parentheses, the form QFileDialog parses, as in
  // "(*.png *.pdf)".
  return QStringLiteral("Images and PDF documents (%1)").arg(patterns.join(u' '));
}

// Does nothing, and reports nothing, when the clipboard is empty or holds no image source that
// fromPasteboard recognises.
void EditorWindowController::pasteScreenshot() {
  if (m_closed || !m_clipboard) return;
  const QMimeData* data = m_clipboard->contents();
  if (!data) return;
  const std::optional<ImageImportSourceValue> source = ImageImportSource::fromPasteboard(*data);
  if (source) importImage(*source);
}

void EditorWindowController::runOpenPanel() {
  if (m_closed) return;
  // A set m_fileOpenPanel means a panel is already up, so a second request is passed to that one.
  // This test has to come before the m_exporting test: the open panel itself holds that flag, and
  // the other order would return before the panel could be brought forward.
  if (m_fileOpenPanel) {
    if (presentExistingOpenPanel) presentExistingOpenPanel(*m_fileOpenPanel);
    return;
  }
  if (m_exporting || !m_onImport || !m_window || !presentOpenPanel) return;
  // The busy flag stays set for as long as the panel is up, which makes replaceImage, the PDF page
  // switches and saveAs return early. The callback below releases it.
  setExporting(true);
  auto* panel = new QFileDialog(m_window.get(), QStringLiteral("Open Image/PDF"));
  panel->setFileMode(QFileDialog::ExistingFile);
  panel->setAcceptMode(QFileDialog::AcceptOpen);
  panel->setNameFilter(openPanelFilter());
  m_fileOpenPanel = panel;
  refreshActions();

  QPointer<EditorWindowController> weak(this);
  QPointer<QFileDialog> weakPanel(panel);
  presentOpenPanel(
      *m_window,
      [weak, weakPanel](std::optional<QUrl> url) {
        // A late answer from a panel that is no longer this editor's is ignored.
        if (!weak || !weakPanel || weak->m_fileOpenPanel != weakPanel) return;
        // The panel is let go and the busy flag released for a cancel as well as for a choice, and
        // before any import starts. deleteLater keeps the dialog alive until control is back in
        // the event loop, as it may still be on the stack here.
        weak->m_fileOpenPanel = nullptr;
        weakPanel->deleteLater();
        weak->setExporting(false);
        weak->refreshActions();
        // No URL means the user cancelled; a URL that is not a local file is dropped without a
        // message.
        if (!weak->m_closed && url && url->isLocalFile()) {
          weak->importImage(ImageImportSourceValue::file(url->toLocalFile()));
        }
      },
      *panel);
}

QRect EditorWindowController::updateReminderFrame(QSize canvas, int height) {
  // Centred, at most 500 wide, with at least 16 free on either side and its bottom edge 92 above
  // the canvas bottom. A canvas of 800 x 600 and a height of 60 give width 500, x 150 and y 448; a
  // canvas 400 wide gives width 368 and x 16. Below 32 the width stops at 0 and does not go
  // negative.
  const int width = std::max(0, std::min({500, canvas.width() - 32, 520}));
  return QRect((canvas.width() - width) / 2, canvas.height() - 92 - height, width, height);
}

void EditorWindowController::setUpdateReminder(QWidget* reminder) {
  if (m_updateReminder == reminder) return;
  if (m_updateReminder) m_updateReminder->deleteLater();
  m_updateReminder = reminder;
  if (!reminder) return;
  // QWidget::setParent hides the widget, so its own visibility is read first and put back
  // afterwards.
  const bool shown = !reminder->isHidden();
  reminder->setParent(m_container);
  reminder->setVisible(shown);
  reminder->raise();
  // Qt does not install the same filter object twice, so the container gets each event once
  // however many reminders come and go.
  m_container->installEventFilter(this);
  reminder->installEventFilter(this);
  layoutUpdateReminder();
}

void EditorWindowController::layoutUpdateReminder() {
  if (!m_updateReminder) return;
  const QSize canvas = m_container->size();
  // The frame's width does not depend on its height, so a height of 0 serves to get the width
  // first; a reminder with wrapping text then gives its height for exactly that width.
  const int width = updateReminderFrame(canvas, 0).width();
  const int height = m_updateReminder->hasHeightForWidth() ? m_updateReminder->heightForWidth(width)
                                                           : m_updateReminder->sizeHint().height();
  m_updateReminder->setGeometry(updateReminderFrame(canvas, height));
}

void EditorWindowController::replaceImage(const ImportedImage& image) {
  if (m_closed || m_exporting) return;
  // Open interactions are finished and the selection dropped while the old content is still in
  // place, so neither carries over to the new image.
  finishInteractions();
  m_canvas->clearSelection();
  m_document->pasteImage(ImageRef::make(image.image), m_settings.compositionDefaults(),
                         image.pdfPage, image.displayName, image.isScreenCapture, image.density);
  refreshUndoState();
  m_canvas->setFocus();
}

void EditorWindowController::stepPDFPage(int step) {
  if (m_closed || m_exporting || (step != 1 && step != -1)) return;
  const std::optional<ImportedPDFPage>& shown = m_document->pdfPage();
  if (!shown) return;
  // The range is checked in selectPDFPage: a step of -1 from page 1 asks for page 0, which it
  // ignores.
  selectPDFPage(shown->number + step);
}

void EditorWindowController::selectPDFPage(int page) {
  if (m_closed || m_exporting) return;
  const std::optional<ImportedPDFPage>& shown = m_document->pdfPage();
  if (!shown || !shown->source || page == shown->number || page < 1 ||
      page > shown->source->pageCount()) {
    return;
  }
  setExporting(true);
  const std::int64_t revision = m_document->revision();
  // The shared pointer keeps the PDF alive for the background work even if the document drops it
  // meanwhile. It also serves, with the revision, to recognise the same document state afterwards.
  const std::shared_ptr<const ImportedPDF> pdf = shown->source;
  QPointer<EditorWindowController> weak(this);
  m_importStarted = Clock::current().now();
  m_importTask = startTask([weak, pdf, page, revision](CancellationToken token) -> Task<> {
    // Filled only when the rendering returns. After a cancellation it stays empty, so the
    // cancelled check has to come before it is dereferenced.
    std::optional<Expected<ImportedImage, ImageImportFailure>> rendered;
    bool cancelled = false;
    try {
      const auto render = [](std::shared_ptr<const ImportedPDF> source, int number,
                             CancellationToken cancellation) {
        return ImportedImage::fromPDF(source, number, cancellation);
      };
      rendered.emplace(co_await runInBackground(render, pdf, page, token));
    } catch (const CancellationError&) {
      cancelled = true;
    }
    if (!weak || weak->m_closed) co_return;
    // Released ahead of the checks that follow, so a cancelled, failed or overtaken rendering does
    // not leave the editor busy.
    weak->setExporting(false);
    if (cancelled || token.isCancelled()) co_return;
    if (!*rendered) {
      const QString message = failureDescription(rendered->error());
      Logger("Import").error("Page {} not shown: {}", page, message);
      if (weak->presentImportError) weak->presentImportError(message);
      co_return;
    }
    CaptureDocument& document = *weak->m_document;
    // An edit or another PDF overtook the rendering: the document keeps what it shows.
    const std::optional<ImportedPDFPage>& now = document.pdfPage();
    if (document.revision() != revision || !now || now->source != pdf) co_return;
    const ImportedImage& image = **rendered;
    document.showPDFPage(ImageRef::make(image.image), pdf, page, image.density);
    weak->refreshUndoState();
    weak->m_canvas->setFocus();
  });
}

}  // namespace quillmark
