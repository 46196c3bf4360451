/*
 * Builds one editor around a shared document and connects its window, canvas, dock, sidebar and
 * settings through callbacks. The constructor makes the canvas and tool views, lays them out,
 * installs the hooks, places the window and selects the first tool. Many callbacks consult
 * m_exporting and m_closed: an import holds the first while its task loads, and closeEditor sets
 * the second. Keys and drops arrive through the window's hooks, document changes through its
 * change callback, settings and undo changes through m_observers. present shows the window;
 * closeEditor stops running work, hides the window and then tells the owner.
 */
#include "app/editor/EditorWindowController.h"
#include "app/editor/output/ClipboardExport.h"
#include "app/editor/output/ScreenshotFolderAccess.h"
#include "app/render/ExportPipeline.h"

#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/CanvasContainer.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorActionButton.h"
#include "app/chrome/EditorHeaderSurface.h"
#include "app/chrome/EditorMaterials.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorRootController.h"
#include "app/chrome/EditorSectionSurface.h"
#include "app/chrome/EditorToolDock.h"
#include "app/chrome/EditorWorkspaceSurfaces.h"
#include "app/chrome/InitialWindowPlacement.h"
#include "app/chrome/StoredAppearance.h"
#include "app/editor/EditorPanels.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowPlacement.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/PasteboardTracking.h"
#include "app/editor/SetupWizardWindowController.h"
#include "app/editor/import/ImageImportSource.h"
#include "app/editor/import/ImportPasteboard.h"
#include "app/editor/import/ImportedImage.h"
#include "app/model/AnnotationLimit.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/ImportedPDF.h"
#include "app/settings/AppSettings.h"
#include "app/settings/SettingsNotifications.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/DynamicColor.h"
#include "platform/appearance/SystemColors.h"
#include "platform/log/Logger.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/Clock.h"
#include "platform/tasks/Task.h"
#include "platform/window/SplitView.h"
#include "platform/window/WindowDelegatePort.h"
#include "platform/window/WindowSheets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace quillmark {

namespace {

QString fromView(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Pinning a view to its parent, as every column of the editor is.
QBoxLayout* pinnedLayout(QWidget& parent, QBoxLayout::Direction direction) {
  auto* layout = new QBoxLayout(direction, &parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// Why a drawing, a text or a duplicate was not added.
QString annotationLimitText() {
  // The fixed US locale groups the digits the same way whatever the system's language, to match
  // the English text: 1000 reads 1,000.
  return QStringLiteral(
             "This capture holds %1 annotations, the most one capture can hold. Delete some to "
             "add another.")
      .arg(QLocale(QLocale::English, QLocale::UnitedStates)
               .toString(qulonglong(AnnotationLimit::maximumAnnotations)));
}

}  // namespace

// Sorts a change by what it left alone. The old composition is copied, the fields a kind allows to
// differ take their new values, and the copy is compared with the new composition, so a change in
// a field not listed gives general. A corner radius going from 8 to 12 gives geometryOnly; the
// same change with a moved cropOffset fits neither copy and gives general. So does a snapshot
// equal to the previous one.
DocumentChangeKind classifyDocumentChange(const std::optional<CaptureSnapshot>& previous,
                                          const CaptureSnapshot& current) {
  if (!previous) return DocumentChangeKind::general;
  const bool sameContent = previous->id == current.id && previous->image == current.image &&
                           previous->density == current.density &&
                           previous->annotations == current.annotations;
  if (!sameContent) return DocumentChangeKind::general;
  const Composition& before = previous->composition;
  const Composition& after = current.composition;
  if (before != after) {
    Composition geometry = before;
    geometry.cornerRadius = after.cornerRadius;
    geometry.innerCornerRadius = after.innerCornerRadius;
    geometry.floatingShadow = after.floatingShadow;
    if (geometry == after) return DocumentChangeKind::geometryOnly;
  }
  if (before.cropOffset != after.cropOffset) {
    Composition panned = before;
    panned.cropOffset = after.cropOffset;
    if (panned == after) return DocumentChangeKind::cropPanOnly;
  }
  return DocumentChangeKind::general;
}

// The order matters: the size settings are migrated before the canvas container is given them, the
// container, dock and tool options exist before buildWindow puts them in layouts, and placeWindow
// creates m_placement before it is used further down. installPasteTracking likewise creates
// m_pasteTracking, which setOnImport and closeEditor use without a null test.
EditorWindowController::EditorWindowController(std::shared_ptr<CaptureDocument> document,
                                               AppSettings& settings)
    : loadImport(ImageImportSource::loadInBackground),
      m_document(std::move(document)),
      m_settings(settings) {
  const auto stepEnded = [](const char* step) {
    if (buildStepEnded) buildStepEnded(step);
  };
  const Size imageSize = m_document->snapshot().imageSize();
  m_settings.migrateTextSizePercent(imageSize.width, imageSize.height);
  m_settings.migrateCounterSizePercent(imageSize.width, imageSize.height,
                                       m_document->snapshot().density);

  m_window = std::make_unique<EditorWindow>();
  m_container = new CanvasContainer(m_document, m_settings);
  m_canvas = &m_container->overlay();
  m_container->refresh();
  stepEnded("canvas");
  m_toolDock = new EditorToolDock();
  m_toolOptions = new EditorToolOptionsView();
  stepEnded("inspector");
  // An empty text in the document means none was set, and the saved text then starts from the
  // default.
  m_savedWatermark = m_document->composition().customWatermark.isEmpty()
                         ? QString::fromUtf8(WatermarkStyle::defaultText.data(),
                                             qsizetype(WatermarkStyle::defaultText.size()))
                         : m_document->composition().customWatermark;
  m_backgroundsExpanded =
      m_settings.isGallerySectionExpanded(AppSettings::GallerySection::backgrounds, 0);
  m_bordersExpanded = m_settings.isGallerySectionExpanded(AppSettings::GallerySection::borders, 0);
  m_root = std::make_unique<EditorRootController>();

  buildWindow();
  stepEnded("window");
  installHooks();
  installWindowDelegate();
  installMenuHooks();
  placeWindow();
  installPasteTracking();
  // The QPointer lets the hook be called after the window is gone. open returns at once, so the
  // alert must live on the heap, and WA_DeleteOnClose frees it when it is dismissed.
  presentImportError = [window = QPointer<QWidget>(m_window.get())](const QString& message) {
    // A hidden or minimised editor shows nothing.
    if (!window || !window->isVisible() || window->isMinimized()) return;
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quillmark"), message,
                                  QMessageBox::Ok, window);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
  };
  installSettingsReset();
  presentOpenPanel = &EditorWindowController::beginPanel;
  presentExistingOpenPanel = [](QFileDialog& panel) {
    panel.raise();
    panel.activateWindow();
  };
  m_remembersWindowPlacement = true;
  m_placement->setRemembers(true);

  stepEnded("hooks");

  m_lastObservedSnapshot = m_document->snapshot();
  selectTool(Tool::arrow, true, false);
  stepEnded("inspector rows");
  refreshUndoState();
  refreshWindowTitle();
  stepEnded("undo state and title");
}

EditorWindowController::~EditorWindowController() {
  // The window and its views go after the members declared after them, and
  // this object stops filtering and receiving only once every member is gone:
  // nothing of the window may reach the controller from here on.
  for (QObject* object : m_window->findChildren<QObject*>()) {
    object->removeEventFilter(this);
    QObject::disconnect(object, nullptr, this, nullptr);
  }
  m_window->removeEventFilter(this);
  QObject::disconnect(m_window.get(), nullptr, this, nullptr);
  // The document outlives the editor when the shell keeps it: its callback
  // must not reach a controller that is gone.
  m_document->setOnChange({});
  m_observers.clear();
  // The wizard is a window of its own, not a child of the editor's.
  delete m_setupWizard.data();

  // The window sends its last messages (hidden, unexposed) as it goes.
  delete m_windowPort;
  m_windowPort = nullptr;
}

EditorWatermarkOptionsView* EditorWindowController::watermarkOptions() const {
  return m_watermarkOptions;
}
QFileDialog* EditorWindowController::fileOpenPanel() const {
  return m_fileOpenPanel;
}
CompositionSidebar* EditorWindowController::backgroundSettings() const {
  return m_backgroundSettings;
}

// Nests the views: dock and canvas share a column, the column is the content of the split, and the
// split sits in the header surface below the toolbar, the hairline and the setup banner. Adding a
// widget to a layout makes it a child of the widget that owns the layout, which then frees the raw
// pointers made here.
void EditorWindowController::buildWindow() {
  EditorWindow& window = *m_window;
  window.resize(int(defaultContentWidth), int(defaultContentHeight));
  window.setWindowTitle(QStringLiteral("Quillmark"));
  assignWindowAppearance(window, m_settings.windowAppearance());

  // The editor column: dock, divider, canvas.
  auto* column = new EditorSurface();
  column->setColor(DynamicColor::fixed(Qt::transparent));
  buildDock(*column);

  m_split = new SplitView();
  m_split->setContent(column);
  buildSidebar();

  // The root: the header surface with the hairline over the split.
  QWidget* root = m_root->view();
  pinnedLayout(window, QBoxLayout::TopToBottom)->addWidget(root);
  auto* header = new EditorHeaderSurface();
  pinnedLayout(*root, QBoxLayout::TopToBottom)->addWidget(header);
  QBoxLayout* headerLayout = pinnedLayout(*header, QBoxLayout::TopToBottom);
  auto* hairline = new EditorHeaderHairline();
  hairline->setFixedHeight(1);
  headerLayout->addWidget(makeToolbar());
  headerLayout->addWidget(hairline);
  headerLayout->addWidget(makeScreenshotSetupBanner());
  // The stretch of 1 gives the split all height left by the rows above it, so showing or hiding
  // the banner resizes the split.
  headerLayout->addWidget(m_split, 1);
  // The overlay was created in the window's constructor, before the root view joined it, and newer
  // siblings stack on top; without raising it the root would cover it.
  window.dropOverlay().raise();

  QPointer<EditorWindowController> weak(this);
  m_root->onLayout = [weak](const EditorMetrics& metrics) {
    if (!weak) return;
    weak->applyLayoutMetrics(metrics);
    weak->m_split->update();
    weak->m_container->update();
  };
}

namespace {

// The setup strip's message follows the window's light or dark look.
class ScreenshotSetupStrip : public QWidget {
 public:
  QLabel* message = nullptr;

 protected:
  bool event(QEvent* event) override {
    // A resolved palette colour is a fixed value, so it is computed again when the appearance
    // changes and when the strip is shown. The base class still gets the event.
    if (event->type() == AppearanceChangeEvent::eventType() || event->type() == QEvent::Show)
      applyColors();
    return QWidget::event(event);
  }

 private:
  void applyColors() {
    if (!message) return;
    DrawingAppearanceScope scope(this);
    QPalette palette = message->palette();
    palette.setColor(QPalette::WindowText, SystemColors::label().resolved());
    message->setPalette(palette);
  }
};

}  // namespace

QWidget* EditorWindowController::makeScreenshotSetupBanner() {
  auto* banner = new ScreenshotSetupStrip();
  banner->setObjectName(QStringLiteral("screenshotSetupBanner"));
  auto* layout = new QHBoxLayout(banner);
  layout->setContentsMargins(20, 8, 20, 8);
  layout->setSpacing(12);
  auto* message =
      new QLabel(QStringLiteral("Screenshots are off. Turn them on to start capturing."));
  message->setFont(systemFont(15));
  // Ignored drops the label's size hint from the width calculation, so the message is cut on a
  // narrow window instead of forcing it wider.
  message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  message->setMinimumWidth(0);
  banner->message = message;
  layout->addWidget(message, 1);
  layout->addWidget(new QWidget(), 0);
  auto* turnOn = new QPushButton(QStringLiteral("Turn on"));
  turnOn->setAccessibleName(QStringLiteral("Set up screenshot access"));
  QPointer<EditorWindowController> weak(this);
  QObject::connect(turnOn, &QPushButton::clicked, banner, [weak] {
    if (weak) weak->requestScreenshotSetup();
  });
  layout->addWidget(turnOn, 0, Qt::AlignVCenter);
  banner->setFixedHeight(0);
  banner->hide();
  m_screenshotSetupBanner = banner;
  return banner;
}

void EditorWindowController::showScreenshotSetupBanner(bool show) {
  // Height and visibility change together: the fixed height of 0 from construction would otherwise
  // keep a shown strip closed.
  m_screenshotSetupBanner->setFixedHeight(show ? 52 : 0);
  m_screenshotSetupBanner->setVisible(show);
}

void EditorWindowController::requestScreenshotSetup() {
  if (onScreenshotSetup) onScreenshotSetup();
}

// Lays the dock, its divider and the canvas side by side and fills the dock. A button made by
// addButton is also listed in m_actionButtons, through which setExporting switches it off and
// applyLayoutMetrics sizes it.
void EditorWindowController::buildDock(QWidget& column) {
  auto* dockScroll = new QScrollArea();
  dockScroll->setFrameShape(QFrame::NoFrame);
  dockScroll->setWidgetResizable(true);
  dockScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  dockScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  dockScroll->setWidget(m_toolDock);
  // The dock surface shows through: the scroll area would fill both with
  // the window colour of the widget style.
  dockScroll->setAutoFillBackground(false);
  dockScroll->viewport()->setAutoFillBackground(false);
  m_toolDock->setAutoFillBackground(false);

  auto* dockSurface = new EditorSectionSurface();
  dockSurface->setColor(EditorPalette::railBackground());
  dockSurface->setBottomColor(EditorPalette::railBottom());
  dockSurface->setMaterial(EditorDarkMaterial::Surface::rail);
  pinnedLayout(*dockSurface, QBoxLayout::TopToBottom)->addWidget(dockScroll);
  auto* dockBackdrop = new EditorSectionBackdrop(dockSurface);
  dockBackdrop->setWorkspaceView(m_split);
  m_container->workspaceView = m_split;
  dockBackdrop->setFixedWidth(int(EditorToolDock::dockWidth));

  auto* dockDivider = new EditorDividerSurface();
  dockDivider->setWorkspaceView(m_split);
  dockDivider->setFixedWidth(1);

  QBoxLayout* layout = pinnedLayout(column, QBoxLayout::LeftToRight);
  layout->addWidget(dockBackdrop);
  layout->addWidget(dockDivider);
  layout->addWidget(m_container, 1);

  // The dock: every dock tool, the Background entry before the shapes and
  // the Watermark entry last.
  QPointer<EditorWindowController> weak(this);
  auto addButton = [&](const QString& title, const QString& symbol, int number,
                       const QString& tip) {
    auto* button = new EditorActionButton(title, symbol, number);
    button->setButtonType(ButtonType::toggle);
    button->setToolTip(tip);
    m_actionButtons.push_back(button);
    m_toolDock->addButton(button);
    return button;
  };
  for (const Tool tool : toolDockOrder()) {
    // The Background entry does not come from toolDockOrder but is put in ahead of the rectangle.
    // Were the rectangle to leave that order, this button would not be made.
    if (tool == Tool::rectangle) {
      m_bordersButton = addButton(
          QStringLiteral("Background"), QStringLiteral("square.3.layers.3d"), 3,
          QStringLiteral(
              "Screenshot background, borders and crop (B) — press again to switch background"));
      m_bordersButton->setAccessibleName(QStringLiteral("Screenshot borders and background"));
      connect(m_bordersButton, &QAbstractButton::clicked, this, [weak] {
        if (weak) weak->bordersClicked();
      });
    }
    const QString title = fromView(dockTitle(tool));
    const QString tip =
        tool == Tool::rectangle
            ? QStringLiteral("Shapes (S) — press again to switch Rectangle/Circle")
            : title + QStringLiteral(" (") + fromView(shortcutKey(tool)).toUpper() + u')';
    EditorActionButton* button =
        addButton(title, fromView(dockSymbolName(tool)), shortcutNumber(tool), tip);
    button->setIsTool(true);
    button->setProperty("tag", int(tool));
    m_controls[tool] = button;
    connect(button, &QAbstractButton::clicked, this, [weak, tool] {
      if (weak) weak->toolClicked(tool);
    });
  }
  m_watermarkButton = addButton(QStringLiteral("Watermark"), QStringLiteral("water.waves"), 9,
                                QStringLiteral("Watermark (W)"));
  connect(m_watermarkButton, &QAbstractButton::clicked, this, [weak] {
    if (weak) weak->watermarkClicked();
  });
}

void EditorWindowController::buildSidebar() {
  m_inspector = new EditorSectionSurface();
  m_inspector->setColor(EditorPalette::inspectorBackground());
  m_inspector->setMaterial(EditorDarkMaterial::Surface::inspector);
  auto* panels = new QGridLayout(m_inspector);
  panels->setContentsMargins(0, 0, 0, 0);
  // The composition sidebar and the watermark panel join them when first
  // shown.
  panels->addWidget(m_toolOptions, 0, 0);

  auto* sidebar = new EditorSectionBackdrop(m_inspector);
  sidebar->setWorkspaceView(m_split);
  m_split->setSidebar(sidebar);
  m_split->setMinimumThickness(sidebarWidth);
  m_split->setMaximumThickness(sidebarWidth);
  m_split->setThickness(sidebarWidth);

  m_sidebarDivider = new EditorDividerSurface(m_split);
  m_sidebarDivider->setWorkspaceView(m_split);
  m_split->setDivider(m_sidebarDivider);
  QPointer<EditorWindowController> weak(this);
  m_split->onCollapsedChanged = [weak](bool collapsed) {
    if (weak) weak->m_sidebarDivider->setHidden(collapsed);
  };
}

// Connects the views' callbacks to the controller. Those that need it capture a QPointer, because
// the window, canvas or document may call when the controller is already gone, and a bare this
// would dangle then. Commands barred during an export either test m_exporting here or are reached
// after the window has asked canSelectTool.
void EditorWindowController::installHooks() {
  QPointer<EditorWindowController> weak(this);
  EditorWindow& window = *m_window;
  window.selectTool = [weak](Tool tool) {
    if (weak && !weak->m_exporting) weak->selectToolFromShortcut(tool);
  };
  window.canSelectTool = [weak] { return weak && !weak->m_exporting; };
  // m_onImport is part of the test, so an editor without an import hook offers neither paste nor
  // drop.
  window.canImportImage = [weak] {
    return weak && !weak->m_closed && !weak->m_exporting && weak->m_onImport;
  };
  window.pasteImage = [weak] {
    if (weak) weak->pasteScreenshot();
  };
  // The result says whether an import was started. Loading goes on afterwards, and a failure there
  // is reported through presentImportError.
  window.importImage = [weak](const QMimeData& data) {
    if (!weak || !weak->m_onImport) return false;
    const std::optional<ImageImportSourceValue> source = ImageImportSource::fromPasteboard(data);
    if (!source) return false;
    return weak->importImage(*source);
  };
  // The export test has been made by the time this runs: handleToolLetter asks canSelectToolNow,
  // which consults canSelectTool.
  window.selectLetterTool = [weak](const QString& letter) {
    if (weak) weak->selectLetterTool(letter);
  };
  // sendKey passes 3, 9 or 0: both 3 and 0 open the background settings, and 9 the watermark.
  window.selectCompositionTool = [weak](int number) {
    if (!weak) return;
    if (number == 0 || number == 3) {
      weak->showBackgroundSettings();
    } else {
      weak->showWatermarkSettings();
    }
  };
  window.cancelEditing = [weak] {
    if (weak) weak->m_canvas->cancelInteraction();
  };
  window.onCloseRequested = [weak] {
    if (weak) weak->closeEditor();
  };

  m_canvas->onHighlightRecognitionChanged = [weak] {
    if (weak) weak->refreshToolOptions();
  };
  m_canvas->onAnnotationLimit = [weak] {
    if (weak && weak->m_window) showAlert(annotationLimitText(), weak->m_window.get());
  };
  m_canvas->onTool = [weak](Tool tool) {
    if (weak) weak->selectToolFromShortcut(tool);
  };
  m_canvas->onDismiss = [weak] {
    if (weak) weak->dismissFromCanvas();
  };
  m_canvas->onSelectionChanged = [weak] {
    if (weak) weak->selectionDidChange();
  };
  m_canvas->onInteractionChanged = [weak] {
    if (weak) weak->m_container->update();
  };

  m_container->onStrokeMetricsChanged = [weak] {
    if (weak) weak->m_toolOptions->updateShapeBorderWidthLimit();
  };
  m_container->onPDFPageChange = [weak](int step) {
    if (weak) weak->stepPDFPage(step);
  };
  m_container->onPDFPageSelect = [weak](int page) {
    if (weak) weak->selectPDFPage(page);
  };
  m_toolOptions->minimumShapeBorderWidth = [weak](Tool tool, ShapeBorderStyle style) {
    return weak ? weak->m_canvas->minimumBorderWidth(tool, style) : 1.0;
  };
  AppSettings* settings = &m_settings;
  // Holds the settings and not the controller, so the settings must outlive the tool options view.
  m_toolOptions->recentTextBanners = [settings] { return settings->recentTextBanners(); };
  m_toolOptions->onDimBackgroundChange = [weak](bool value) {
    if (weak && !weak->m_exporting) weak->applySpotlightDim(value, std::nullopt, "Dim Background");
  };
  m_toolOptions->onReset = [weak](Tool tool) {
    if (weak) weak->resetTool(tool);
  };

  // closeEditor and the destructor replace this callback with an empty one, since the document is
  // shared and can outlast the editor.
  m_document->setOnChange([weak] {
    if (weak) weak->documentDidChange();
  });

  NotificationCenter& center = NotificationCenter::shared();
  m_observers.push_back(center.addObserver(std::string(SettingsNotifications::appearanceChanged),
                                           &m_settings, [weak](const Notification&) {
                                             if (weak) weak->appearanceChanged();
                                           }));
  m_observers.push_back(center.addObserver(std::string(SettingsNotifications::toolStylesChanged),
                                           &m_settings, [weak](const Notification&) {
                                             if (weak) weak->toolDefaultsChanged();
                                           }));
  CaptureUndoManager& undo = m_document->undo();
  for (const auto change : {UndoManager::Change::didUndo, UndoManager::Change::didRedo}) {
    m_observers.push_back(undo.observe(change, [weak] {
      if (weak) weak->refreshActions();
    }));
  }
  installStyleEditHooks();
  installCopy();
  installSaveAs();
  installShare();
  invalidateDragCache();
}

void EditorWindowController::applyLayoutMetrics(const EditorMetrics& metrics) {
  for (QWidget* button : m_actionButtons) {
    if (auto* action = dynamic_cast<EditorActionButton*>(button)) action->setMetrics(metrics);
  }
  m_metrics = metrics;
  m_split->setMinimumThickness(180);
  m_split->setMaximumThickness(380);
  m_split->setMinimumThickness(sidebarWidth);
  m_split->setMaximumThickness(sidebarWidth);
  // The composition sidebar is made when first shown, so it can be null here.
  if (m_backgroundSettings) m_backgroundSettings->applyLayoutMetrics();
  m_container->setPreviewMargin(24);
}

// Uses the stored placement when restore accepts it, else computes an initial frame. m_placement
// is created before the early return because the constructor calls it in either case; with no
// screen the window keeps the size from buildWindow.
void EditorWindowController::placeWindow() {
  m_placement = new EditorWindowPlacement(*m_window, m_settings.defaults());
  QScreen* preferred = InitialWindowPlacement::preferredScreen();
  if (!preferred) return;
  const QMargins decorations = EditorWindowPlacement::decorations(*m_window);
  if (!m_placement->restore(decorations)) {
    // No stored placement, or one that does not parse: the initial placement,
    // of the frame the window manager will draw around the window.
    const QScreen* primary = QGuiApplication::primaryScreen();
    const double primaryHeight =
        primary ? primary->geometry().height() : preferred->geometry().height();
    const QRectF visibleFrame = InitialWindowPlacement::visibleFrame(*preferred);
    // The frame is worked out for the window with its decorations, while setGeometry takes the
    // area inside them, so the margins are added first and removed at the end. With 30 above and 1
    // on the other sides, a content of 1000 by 700 asks for a frame of 1002 by 731.
    const QRectF frame = InitialWindowPlacement::frame(
        true, QSizeF(m_window->size().grownBy(decorations)), visibleFrame);
    m_window->setGeometry(InitialWindowPlacement::fromDesktop(frame, primaryHeight)
                              .toRect()
                              .marginsRemoved(decorations));
  }
  // Also runs after a restore, since the stored placement may come from a screen that has changed
  // or is no longer there.
  fitToScreen();
}

void EditorWindowController::setOnImport(std::function<void(const ImportedImage&)> hook) {
  m_onImport = std::move(hook);
  // canImport depends on m_onImport, so the paste state is worked out anew when the hook is set or
  // removed.
  m_pasteTracking->refresh(true);
}

// Starts loading in a task and returns true without waiting; the image reaches m_onImport later.
// The editor is locked through setExporting for that time, which also makes canImportImage refuse
// a second paste or drop. False means nothing was started: the editor is closed, busy, already
// importing or has no import hook.
bool EditorWindowController::importImage(const ImageImportSourceValue& source) {
  if (m_closed || m_exporting || !m_onImport || isImporting()) return false;
  setExporting(true);
  QPointer<EditorWindowController> weak(this);
  m_importStarted = Clock::current().now();
  m_importTask = startTask([weak, source, load = loadImport](CancellationToken token) -> Task<> {
    std::optional<Expected<ImportedImage, ImageImportFailure>> loaded;
    bool cancelled = false;
    try {
      loaded.emplace(co_await load(source, token));
    } catch (const CancellationError&) {
      cancelled = true;
    }
    // The controller may have been destroyed during the wait, so this comes before any use of it.
    // Unlocking follows ahead of the other exits; a return placed before it would leave the editor
    // locked.
    if (!weak) co_return;
    weak->setExporting(false);
    // The cancelled test must precede the reading of loaded, which is empty when load threw. A
    // token cancelled after the load finished counts too, so a result that arrives during closing
    // is dropped.
    if (cancelled || token.isCancelled() || weak->m_closed || !weak->m_onImport) co_return;
    if (!*loaded) {
      const QString message = failureDescription(loaded->error());
      Logger("Import").error("Import refused: {}", message);
      if (weak->presentImportError) weak->presentImportError(message);
      co_return;
    }
    weak->m_onImport(**loaded);
  });
  return true;
}

bool EditorWindowController::isImporting() const {
  return m_importTask.isValid() && !m_importTask.isFinished();
}

std::optional<Clock::TimePoint> EditorWindowController::importStartedAt() const {
  // m_importStarted keeps its value after an import ends, so without this test the time of a
  // finished import would be given out.
  if (!isImporting()) return std::nullopt;
  return m_importStarted;
}

void EditorWindowController::installPasteTracking() {
  m_clipboard = &SystemImportPasteboard::shared();
  m_pasteTracking = std::make_unique<PasteboardTracking>(*m_clipboard, Clock::current());
  QPointer<EditorWindowController> weak(this);
  m_pasteTracking->isOnScreen = [weak] { return weak && weak->isOnScreen(); };
  m_pasteTracking->canImport = [weak] {
    return weak && !weak->m_closed && !weak->m_exporting && weak->m_onImport;
  };
  // The value passed in is ignored; validateAction is asked again, so the button follows the same
  // rule as the action. Buttons are found by their quillmarkAction property, which reads as empty,
  // and so unequal, for those without one.
  m_pasteTracking->setPasteEnabled = [weak](bool) {
    if (!weak) return;
    for (QWidget* control : weak->m_actionButtons) {
      if (control->property("quillmarkAction").toString() == u"pasteScreenshot")
        control->setEnabled(weak->validateAction("pasteScreenshot"));
    }
  };
}

// Replaces the tracker, which gets its pasteboard at construction. The hooks move to the new
// tracker before the old one is destroyed, then the state is refreshed and monitoring begins. The
// clipboard is kept by address, so it must outlive its use here.
void EditorWindowController::setClipboard(ImportPasteboard& clipboard) {
  m_clipboard = &clipboard;
  auto tracking = std::make_unique<PasteboardTracking>(clipboard, Clock::current());
  tracking->isOnScreen = std::move(m_pasteTracking->isOnScreen);
  tracking->canImport = std::move(m_pasteTracking->canImport);
  tracking->setPasteEnabled = std::move(m_pasteTracking->setPasteEnabled);
  m_pasteTracking = std::move(tracking);
  m_pasteTracking->refresh(true);
  m_pasteTracking->startMonitoring();
}

bool EditorWindowController::isOnScreen() const {
  return !m_closed && m_window && m_window->isVisible() && !m_window->isMinimized() &&
         m_windowPort->isOcclusionVisible();
}

// Places the reminder again when the canvas area is resized or when the reminder itself is shown
// or changes its layout. The event goes to the base class in either case, so nothing is consumed
// here.
bool EditorWindowController::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == m_container && event->type() == QEvent::Resize) ||
      (m_updateReminder && watched == m_updateReminder.data() &&
       (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest))) {
    layoutUpdateReminder();
  }
  return QObject::eventFilter(watched, event);
}

// Locks the editor for the length of an import or export and unlocks it afterwards. The refreshes
// run in both directions, after m_exporting has its new value, so that they work from the new
// state.
void EditorWindowController::setExporting(bool exporting) {
  if (exporting) {
    // Open undo groups close and text editing ends before the work starts.
    m_window->endDropTarget();
    finishInteractions();
    endWatermarkTracking();
  }
  // Read before m_exporting is overwritten. A call with false on an editor that was not locked
  // leaves this false and so does not rebuild the rows.
  const bool ended = m_exporting && !exporting;
  m_exporting = exporting;
  m_canvas->setExternallyFrozen(exporting);
  for (QWidget* button : m_actionButtons) button->setEnabled(!exporting);
  refreshUndoState();
  // The reset buttons and the watermark field follow through the refreshes.
  refreshCompositionControls();
  refreshWatermarkControls();
  // The inspector's controls switched off at the start come back only with
  // fresh rows: an import or page change that leaves the tool and the image
  // size as they were would not rebuild them.
  if (ended) m_toolOptions->reconfigure();
  refreshToolOptions();
  // Comes after the refresh, so that the controls it leaves in place are the ones switched off.
  if (exporting) disableControls(*m_toolOptions);
}

// --- Panels ---

void EditorWindowController::beginPanel(QWidget& window,
                                        std::function<void(std::optional<QUrl>)> completion,
                                        QFileDialog& panel) {
  // Opens the panel as a sheet on a later pass of the event loop. By then either widget may be
  // gone, so both are held weakly. The completion gets no URL when the window is hidden or
  // minimised, when another sheet is already attached or when the user cancels; an attached sheet
  // is raised instead of stacking a second one.
  QPointer<QWidget> weakWindow(&window);
  QPointer<QFileDialog> weakPanel(&panel);
  QTimer::singleShot(0, &window, [weakWindow, weakPanel, completion = std::move(completion)] {
    if (!weakWindow || !weakPanel || !weakWindow->isVisible() || weakWindow->isMinimized()) {
      completion(std::nullopt);
      return;
    }
    if (QDialog* sheet = WindowSheets::attachedSheet(*weakWindow)) {
      sheet->raise();
      sheet->activateWindow();
      completion(std::nullopt);
      return;
    }
    // Connected before the sheet begins, so no result can be missed. An accepted panel with no
    // selection counts as cancelled, and of several selected files the first is taken.
    QObject::connect(
        weakPanel.data(), &QDialog::finished, weakPanel.data(),
        [weakPanel, completion](int result) {
          if (result == QDialog::Accepted && weakPanel && !weakPanel->selectedUrls().isEmpty()) {
            completion(weakPanel->selectedUrls().front());
          } else {
            completion(std::nullopt);
          }
        });
    WindowSheets::begin(*weakWindow, *weakPanel);
    weakPanel->raise();
    weakPanel->activateWindow();
  });
}

// --- Presenting and closing ---

void EditorWindowController::present() {
  if (m_closed) return;
  // Taken before the calls below, since showing and activating the window can move the focus.
  const QPointer<QWidget> focus = m_window->focusWidget();
  if (m_window->isMinimized()) m_window->showNormal();
  // Fitted before the first frame is drawn, so that the frame is rendered at the size the window
  // will be shown at.
  fitToScreen();
  if (!m_window->isVisible()) renderFirstFrame();
  m_window->show();
  startPasteboardMonitoring();
  m_window->raise();
  m_window->activateWindow();
  // Focus goes back where it was, when that view is still ours and takes it.
  if (focus && focus->window() == m_window.get() && focus->isVisible() &&
      focus->focusPolicy() != Qt::NoFocus)
    focus->setFocus();
  else
    m_canvas->setFocus();
}

void EditorWindowController::renderFirstFrame() {
  // Drawing the hidden window once lays it out and polishes it at its final
  // size and fills what its views keep between paints (the canvas's
  // composition, the materials, the symbols), so the paint after mapping
  // only copies and the window never shows blank or half drawn.
  // Every view paints its whole area; the pixels land on a device of one
  // pixel, as only what the views keep is wanted.
  if (m_window->size().isEmpty()) return;
  QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
  scratch.setDevicePixelRatio(m_window->devicePixelRatioF());
  m_window->render(&scratch, QPoint(), QRegion(m_window->rect()));
  if (buildStepEnded) buildStepEnded("rendered before showing");
}

// Ends the editor once; a second call returns at the first line. The placement is saved while the
// window is still up, running work is stopped or cancelled, open edits are finished, and then the
// window is hidden and the owner told.
void EditorWindowController::closeEditor() {
  if (m_closed) return;
  savePlacement();
  clearDropTarget();
  m_pasteTracking->stopMonitoring();
  // An import still loading is dropped: the shell gets nothing from a closed editor.
  m_importTask.cancel();
  if (QPointer<QFileDialog> panel = m_fileOpenPanel) {
    // Forgotten first, so that its answer imports nothing.
    m_fileOpenPanel = nullptr;
    panel->reject();
    panel->deleteLater();
  }
  m_exporting = false;
  // Set before the steps below, so that the hooks testing it refuse imports and isOnScreen answers
  // false while they run.
  m_closed = true;
  m_container->base().resetGeometryPreview();
  // No warm-up after closing; a drag under way keeps what it took.
  dropDragCache();
  // A style edit still under way holds an undo group open; it is closed so that the shared
  // document is left with a complete step.
  if (m_styleUndoOpen) {
    closeStyleUndoGroup();
    refreshUndoState();
  }
  endWatermarkTracking();
  // Finished while the document still has its change callback, so an edit committed here is
  // reported like any other.
  m_canvas->finishInteraction();
  m_document->setOnChange({});
  m_clipboardExport->cancel();
  m_exportTask.cancel();
  m_window->hide();
  // The hooks may release this controller; keep it alive to the end.
  QPointer<EditorWindowController> weak(this);
  if (onClose) onClose();
  // onRestoreFocus is a member of this object, so weak is tested before it is read, in case
  // onClose destroyed the controller.
  if (weak && onRestoreFocus) onRestoreFocus();
}

void EditorWindowController::refreshWindowTitle() {
  const CaptureSnapshot snapshot = m_document->snapshot();
  const Size size = snapshot.imageSize();
  // Density turns the image size into pixels: 640 by 400 at 2 gives 1280 × 800 px. Rounding
  // matters for fractional products: 333.33 at 1.5 is 499.995 and reads 500, where a plain cast
  // would give 499.
  const int pixelWidth = int(std::lround(size.width * snapshot.density));
  const int pixelHeight = int(std::lround(size.height * snapshot.density));
  const QString sizeText = QString::number(pixelWidth) + QStringLiteral(" × ") +
                           QString::number(pixelHeight) + QStringLiteral(" px");
  QString subtitle = sizeText;
  // The page gives the number and its source the count, so both must be there. The second of five
  // pages reads Page 2 of 5 · 1280 × 800 px.
  if (const std::optional<ImportedPDFPage>& page = m_document->pdfPage(); page && page->source) {
    subtitle = QStringLiteral("Page %1 of %2 · ").arg(page->number).arg(page->source->pageCount()) +
               sizeText;
  }
  const std::optional<QString>& name = m_document->displayName();
  m_window->setProperty("subtitle", subtitle);
  // A name that is missing and one that is empty both fall back to the application's name.
  m_window->setWindowTitle((name && !name->isEmpty() ? *name : QStringLiteral("Quillmark")) +
                           QStringLiteral(" — ") + subtitle);
}

// --- Observers ---

void EditorWindowController::refreshActions() {
  // Runs after undo and redo through the observers set in installHooks: the steps available have
  // changed, and the canvas has to be drawn again.
  refreshUndoState();
  m_container->update();
}

void EditorWindowController::toolDefaultsChanged() {
  refreshToolOptions();
}

// Can be null, so callers must test it as eventFilter does.
QWidget* EditorWindowController::updateReminder() const { return m_updateReminder; }

}  // namespace quillmark
