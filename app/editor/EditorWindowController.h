#pragma once

#include "platform/tasks/Task.h"

// The controller of one editor: one document shown in one EditorWindow. Its
// constructor builds the whole editor (window, tool dock, canvas, inspector
// sidebar) and installs every hook between them; the shell presents it.
// Main thread only. Closures it hands to longer-lived objects hold it
// weakly and do nothing once it is gone.

#include <QImage>
#include "app/chrome/EditorMetrics.h"
#include "app/editor/import/ImageImportError.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/Composition.h"
#include "app/model/Tool.h"
#include "app/model/ToolStyleChange.h"
#include "app/settings/AppSettings.h"
#include "app/settings/SetupChoices.h"
#include "platform/base/Expected.h"
#include "platform/base/ObserverList.h"
#include "platform/desktop/DesktopApplications.h"
#include "platform/geometry/Rect.h"
#include "platform/tasks/Clock.h"
#include "shared/automation/AutomationValue.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAbstractButton;
class QDialog;
class QFileDialog;
class QMenu;
class QRect;
class QSize;
class QUrl;
class QWidget;

namespace quillmark {

class AnnotationCanvas;
class ClipboardExport;
class ImageDragHandle;
class ImageDragPayload;
struct PreparedImageDrag;
class EditorExportOptions;
class SavePanel;
class ScreenshotFolderAccess;
class ExportPipeline;
class AppSettings;
class CanvasContainer;
class CaptureDocument;
class EditorActionButton;
class EditorDividerSurface;
class CompositionSidebar;
struct CompositionSidebarState;
class EditorWatermarkOptionsView;
class EditorRootController;
class EditorSectionSurface;
class EditorToolDock;
class EditorToolOptionsView;
class EditorWindow;
class HandCursorSegmentedControl;
class SetupWizardWindowController;
class SplitView;
struct EditorViewState;
enum class EditorWindowState;

class WindowDelegatePort;
struct ImportedImage;
class EditorWindowPlacement;
class ImportPasteboard;
class PasteboardTracking;
struct ImageImportSourceValue;

// Switches off every control in the view's tree, depth first, scroll bars
// excepted; nothing switches them on one by one again.
void disableControls(QWidget& view);

// What the editor reports of a change of its document.
enum class DocumentChangeKind : int { general = 0, geometryOnly = 1, cropPanOnly = 2 };
DocumentChangeKind classifyDocumentChange(const std::optional<CaptureSnapshot>& previous,
                                          const CaptureSnapshot& current);

class EditorWindowController : public QObject {
 public:
  static constexpr double defaultContentWidth = 1220;
  static constexpr double defaultContentHeight = 1010;
  static constexpr double minimumContentWidth = 940;
  static constexpr double minimumContentHeight = 810;
  static constexpr double sidebarWidth = 300;

  EditorWindowController(std::shared_ptr<CaptureDocument> document, AppSettings& settings);
  ~EditorWindowController() override;

  // Told the name of each step of building an editor as it ends; for the
  // benchmarks' breakdown of the first frame, unset in the application.
  static inline void (*buildStepEnded)(const char* step) = nullptr;

  CaptureDocument& captureDocument() const { return *m_document; }
  const std::shared_ptr<CaptureDocument>& sharedDocument() const { return m_document; }
  AppSettings& settings() const { return m_settings; }
  EditorWindow* window() const { return m_window.get(); }
  AnnotationCanvas& canvas() const { return *m_canvas; }
  CanvasContainer& container() const { return *m_container; }
  EditorToolDock& toolDock() const { return *m_toolDock; }
  EditorToolOptionsView& toolOptions() const { return *m_toolOptions; }
  // Each built when first shown: nothing before.
  EditorWatermarkOptionsView* watermarkOptions() const;
  CompositionSidebar* backgroundSettings() const;
  SplitView& split() const { return *m_split; }
  EditorDividerSurface& sidebarDivider() const { return *m_sidebarDivider; }
  const std::map<Tool, EditorActionButton*>& controls() const { return m_controls; }
  const std::vector<QWidget*>& actionButtons() const { return m_actionButtons; }
  EditorActionButton* bordersButton() const { return m_bordersButton; }
  EditorActionButton* watermarkButton() const { return m_watermarkButton; }
  bool showingBorders() const { return m_showingBorders; }
  bool showingWatermark() const { return m_showingWatermark; }
  bool exporting() const { return m_exporting; }
  void setExporting(bool exporting);
  bool closed() const { return m_closed; }
  // The pasteboard pasted from and tracked; the desktop clipboard by default.
  void setClipboard(ImportPasteboard& clipboard);
  PasteboardTracking& pasteTracking() const { return *m_pasteTracking; }
  bool isOnScreen() const;
  // Loads the source in the background and hands the image to the import
  // hook; false when the editor is closed, busy or has no hook, or another
  // import is running. The editor counts as exporting meanwhile.
  bool importImage(const ImageImportSourceValue& source);
  bool isImporting() const;
  // When the import or page change under way began; nothing when none runs.
  std::optional<Clock::TimePoint> importStartedAt() const;
  // What importImage loads the source with; replaceable for tests.
  std::function<Task<Expected<ImportedImage, ImageImportFailure>>(ImageImportSourceValue,
                                                                  CancellationToken)>
      loadImport;
  // Imports what the tracked pasteboard holds; nothing when nothing importable.
  void pasteScreenshot();
  // Shows the open panel, or brings the one already up to the front.
  void openImage() { runOpenPanel(); }
  void runOpenPanel();
  // The open panels' file filter.
  static QString openPanelFilter();
  // Puts the image into the document as one "Paste Image" step, framed by the
  // stored composition defaults.
  void replaceImage(const ImportedImage& image);
  // Shows another page of the PDF on display, as one "Change PDF Page" step.
  // A rendering overtaken by an edit or by another PDF is dropped.
  void stepPDFPage(int step);
  void selectPDFPage(int page);
  // Shows why an import failed; an alert on the window by default.
  std::function<void(const QString&)> presentImportError;
  bool remembersWindowPlacement() const { return m_remembersWindowPlacement; }
  const std::optional<CaptureSnapshot>& lastObservedSnapshot() const {
    return m_lastObservedSnapshot;
  }
  QFileDialog* fileOpenPanel() const;

  // --- Shell hooks ---
  std::function<void()> onClose;
  std::function<void()> onRestoreFocus;
  std::function<void()> onBecameKey;
  std::function<void()> onScreenshotSetup;
  std::function<void()> onSetupRequested;
  // Opens the application's settings window, for the brand view and the
  // document actions menu's "Settings…".
  std::function<void()> onOpenSettings;
  void setOnImport(std::function<void(const ImportedImage&)> hook);
  bool hasImportHook() const { return bool(m_onImport); }

  // --- Presenters, replaceable; their defaults show the real panels ---
  std::function<void(QWidget&, std::function<void(bool)>)> confirmReset;
  std::function<void(QWidget&, std::function<void(std::optional<QUrl>)>, QFileDialog&)>
      presentOpenPanel;
  std::function<void(QFileDialog&)> presentExistingOpenPanel;
  std::function<void(SetupWizardWindowController&)> presentSetupWizard;

  // The default of presentOpenPanel, on the next pass of the event loop.
  static void beginPanel(QWidget& window, std::function<void(std::optional<QUrl>)> completion,
                         QFileDialog& panel);

  // --- Presenting and closing ---
  void present();
  void closeEditor();
  void refreshWindowTitle();
  // The strip under the toolbar saying captures are off, with "Turn on".
  void showScreenshotSetupBanner(bool show);
  QWidget& screenshotSetupBanner() const { return *m_screenshotSetupBanner; }
  void requestScreenshotSetup();
  // The shell's update reminder, floated over the bottom of the canvas: 500
  // wide when the canvas allows, never wider than 520 or the canvas less 32.
  void setUpdateReminder(QWidget* reminder);
  QWidget* updateReminder() const;
  static QRect updateReminderFrame(QSize canvas, int height);

  // --- Document change observing ---
  void documentDidChange();
  void selectionDidChange();
  void appearanceChanged();
  void refreshUndoState();
  void dismissFromCanvas();

  // --- Tool selection ---
  void selectTool(Tool tool, bool asDrawingTool, bool exact);
  void selectToolFromShortcut(Tool tool);
  void selectLetterTool(const QString& letter);
  void switchShapeKind();
  void updatePanelVisibility();
  void showBackgroundSettings();
  void showWatermarkSettings();
  void refreshToolOptions();
  void resetTool(Tool tool);
  void applySpotlightDim(bool value, std::optional<bool> storedDefault, const std::string& name);

  // --- Toolbar and document actions ---
  QWidget* toolbar() const { return m_toolbar; }
  HandCursorSegmentedControl* historyControl() const { return m_historyControl; }
  QMenu* documentActionsMenu() const { return m_documentActionsMenu; }
  QMenu* makeDocumentActionsMenu(QWidget* parent = nullptr);
  // Whether a menu item or control with the action may run now.
  bool validateAction(const std::string& action) const;
  void validateMenu(QMenu& menu) const;
  void performHistory(bool undo);
  void historyClicked(int segment);
  void toggleSidebar();

  // --- Copy and Copy + Close ---
  void copyScreenshot();
  void commitScreenshot();
  ClipboardExport& clipboardExport() const { return *m_clipboardExport; }
  // Copy + Close's folder; its panel is beginPanel's folder panel.
  ScreenshotFolderAccess& screenshotFolder() const { return *m_screenshotFolder; }
  // Exporting, a panel up, an undo group or a canvas drag open, text being
  // edited: assistants wait.
  bool isBusy() const;
  // Set from the moment a full-screen transition starts (by the user, the
  // window manager or an assistant) until it ends or fails.
  bool automationFullscreenTransition() const { return m_automationFullscreenTransition; }
  void setAutomationFullscreenTransition(bool on) { m_automationFullscreenTransition = on; }

  // --- Save As ---
  // The save dialog with the export form; the file is written once it
  // closes with a location. Nothing while exporting or without a window.
  void saveAs();
  using SavePanelCompletion = std::function<void(std::optional<std::filesystem::path>)>;
  // Shows the panel's form; by default as the save dialog sheet.
  std::function<void(SavePanel&, QWidget&, SavePanelCompletion)> presentSavePanel;
  // Renders, encodes with the form's choices and writes the file; nothing
  // for a dialog that ended without a location.
  void performSave(std::optional<std::filesystem::path> url, QPointer<EditorExportOptions> form);
  // The running save or share task; the window's closing cancels it.
  const TaskHandle<>& exportTask() const { return m_exportTask; }
  // The help window, from the shell; nothing while exporting.
  void showHelp();
  std::function<void(QWidget&)> onShowHelp;

  // --- Share and Open in the default viewer ---
  // From the share button (or any sender: then the toolbar's share button):
  // renders, writes a temporary file and shows the share menu under the
  // button. Nothing while exporting.
  void share(QObject* sender);
  // The assistants' "open_preview": the document in the default image
  // viewer. Throws AutomationFailure DOCUMENT_BUSY while busy or without a
  // viewer; otherwise the render, write or launch error.
  Task<> openInPreview(CancellationToken cancellation = {});
  void openSharedFileInPreview(const std::filesystem::path& file,
                               const DesktopApplications::Application& viewer);
  void finishSharing();
  void presentShareError(const QString& error);
  const std::optional<std::filesystem::path>& sharedURL() const { return m_sharedURL; }
  QMenu* sharingPicker() const;
  // The desktop's applications, replaceable for tests.
  std::function<std::optional<DesktopApplications::Application>()> defaultImageViewer;
  std::function<std::vector<DesktopApplications::Application>()> imageApplications;
  std::function<std::optional<QString>(const DesktopApplications::Application&, const QStringList&)>
      launchApplication;

  // --- Drag-out ---
  // The preparation started for one document state, by its render key.
  struct DragCacheEntry {
    std::string key;
    TaskHandle<QImage> preview;
    TaskHandle<std::shared_ptr<const PreparedImageDrag>> task;
    // A drag's payload took the entry: its tasks are never cancelled again.
    bool usedByDrag = false;
  };
  struct DragPreviewReady {
    std::string key;
    QImage image;
  };
  struct DragReady {
    std::string key;
    std::shared_ptr<const PreparedImageDrag> image;
  };
  // The pointer entered the handle: prepares the current state.
  void warmDragCache();
  // The handle's drag starts: the payload from whatever is ready. Throws
  // CancellationError while closed or exporting.
  std::shared_ptr<ImageDragPayload> prepareDrag();
  TaskHandle<std::shared_ptr<const PreparedImageDrag>> startDragPreparation(
      const CaptureSnapshot& snapshot);
  // After every change: drops what was prepared for the old state (its
  // tasks cancelled unless a drag uses them) and warms up 0.3 s later.
  void invalidateDragCache();
  const std::optional<DragCacheEntry>& dragCache() const { return m_dragCache; }
  const std::optional<DragPreviewReady>& dragPreviewReady() const { return m_dragPreviewReady; }
  const std::optional<DragReady>& dragReady() const { return m_dragReady; }
  const TaskHandle<>& dragWarmup() const { return m_dragWarmup; }
  ImageDragHandle* dragHandle() const { return m_dragHandle; }
  ExportPipeline& pipeline() const { return *m_pipeline; }

  // --- The view for assistants ---
  EditorViewState viewState() const;
  // The view state as assistants read it; changes nothing.
  AutomationValue inspectView() const;
  // Validates the whole request before changing anything, then applies it
  // and answers with the new view state. Throws AutomationFailure.
  AutomationValue applyView(const AutomationValue& arguments);

  // --- Reset all settings ---
  // The document actions menu's "Reset All Settings…".
  void resetAllSettings() { confirmResetAllSettings(); }
  // The document actions menu's "Settings…" and the brand view.
  void openSettings();
  // Asks with the confirmation sheet; a document changed while it was up is
  // not reset. After a reset the setup is offered again.
  void confirmResetAllSettings();
  // Settings and composition as one undoable "Reset All Settings" step; see
  // the settings' applySettingsReset. Annotations stay as they are.
  void applySettingsReset(const std::optional<AppSettings::PreferencesSnapshot>& snapshot,
                          const std::optional<Composition>& composition,
                          const std::optional<SetupChoices>& choices);
  // An assistant's reset: no sheet, no wizard; DOCUMENT_BUSY while busy.
  void confirmedSettingsReset();
  void applySetupChoices(const SetupChoices& choices);
  void setupWizardCompleted();
  void showSetupWizard();
  void closeSetupWizard();
  SetupWizardWindowController* setupWizard() const;

  // --- Style edits of the tool options ---
  void applyToolOptionChange(Tool tool, const ToolStyleChange& change);
  void applyArrowChanges(const std::vector<ToolStyleChange>& changes, const std::string& name);
  void switchShapeKindTo(Tool next);
  void styleTrackingChanged(bool began);
  // Closes a slider drag's undo group before other work.
  void closeStyleUndoGroup();
  bool styleUndoOpen() const { return m_styleUndoOpen; }

  // --- Toolbar observers ---
  void refreshActions();
  void toolDefaultsChanged();

  // Dock buttons.
  void toolClicked(Tool tool);
  void bordersClicked() { showBackgroundSettings(); }
  void watermarkClicked() { showWatermarkSettings(); }

  // --- Window state: the controller as its window's delegate ---
  WindowDelegatePort& windowPort() const { return *m_windowPort; }
  // Fits the minimum size and the frame to the window's screen, or to the
  // preferred screen when the window has none.
  void fitToScreen();
  // Shown before its window manager settled the frame: neither fitted nor
  // saved until then.
  bool frameUnsettled() const;
  // `visibleFrame` in Qt's global coordinates; `screenWidth` the full width.
  void constrainToScreen(const QRect& visibleFrame, int screenWidth);
  bool adjustingWindowConstraints() const { return m_adjustingWindowConstraints; }
  void savePlacement();
  void clearDropTarget();
  // Polls the pasteboard while on screen, stops otherwise.
  void startPasteboardMonitoring();

  // --- Watermark tracking, begun by the watermark panel's callbacks ---
  // A watermark style edit holds the document's undo group open.
  void beginWatermarkStyleTracking();
  // A watermark intensity slider drag: remembers the document's and the
  // stored default intensity at its start.
  void beginWatermarkIntensityTracking();
  bool watermarkStyleTracking() const { return m_watermarkStyleTracking; }
  const std::optional<std::pair<double, double>>& watermarkIntensityTrackingStart() const {
    return m_watermarkIntensityTrackingStart;
  }
  // Closes a watermark style group; a drag that changed either intensity
  // becomes one "Watermark Intensity" step.
  void endWatermarkTracking();
  // One undo step restoring both intensities.
  void registerWatermarkIntensityUndo(double previousIntensity, double previousSavedIntensity);
  // Before another command: open undo groups close, watermark tracking ends,
  // the canvas takes focus and finishes its interaction.
  void finishInteractions();

  // --- The composition sidebar (EditorCompositionEdits.cpp) ---
  // A new sidebar for the document's presentation mode in place of the old.
  void rebuildBackgroundSettings(bool keepScroll);
  // Shows the document in the sidebar, or rebuilds it for another mode.
  void refreshCompositionControls();
  void refreshPresentationButtons();
  void refreshPaddingControl();
  void refreshRoundingControls();
  void refreshCropControl();
  void refreshWidescreenControls();
  void refreshFloatingShadowControl();
  void refreshBorderWidthControl();
  bool backgroundsExpanded() const { return m_backgroundsExpanded; }
  bool bordersExpanded() const { return m_bordersExpanded; }
  // The layout pass the root controller runs when the content width moves:
  // the metrics are kept and the sidebar's fonts, heights and spacings come
  // back as built.
  void applyLayoutMetrics(const EditorMetrics& metrics);
  const EditorMetrics& metrics() const { return m_metrics; }
  // The sidebar's actions. Each change but padding is one undo step with a
  // fixed name that restores the document and the stored defaults alike;
  // a slider drag is one step.
  void presentationChanged(int tag);
  void backgroundChanged(int tag);
  void imageBorderChanged(ImageBorderStyle style);
  void imageBorderNoneChanged();
  void paddingChanged(double value);
  void roundingChanged(double value, bool inner);
  void borderWidthChanged(double value);
  void cropChanged(double value);
  void widescreenChanged(double value);
  void widescreenAlignmentChanged(int segment);
  void floatingShadowChanged(double value);
  void resetBackgroundSettings();
  void backgroundGalleryToggled();
  void borderGalleryToggled();
  // Drags of the coalesced sliders.
  void roundingTracking(bool began, bool inner);
  void cropTracking(bool began);
  void widescreenTracking(bool began);
  void borderWidthTracking(bool began);
  void floatingShadowTracking(bool began);
  // The backdrop with its paired frame, as one "Background" step.
  void applyBackground(Background background);
  // What a backdrop or frame change owns besides backdrop and frame: the
  // padding when it brings the standard padding, the border width when it
  // brings a paired frame.
  struct BackdropExtras {
    bool padding = false;
    bool borderWidth = false;
  };

  // --- The watermark (EditorWatermarkEdits.cpp) ---
  void configureWatermarkOptions();
  void refreshWatermarkControls();
  void watermarkToggled(bool on);
  void watermarkIntensityChanged(double value);
  // The field's text into the document (no undo step of its own).
  void applyWatermarkText();
  void watermarkSubmitted();
  void watermarkUndoChanged();
  void applyWatermarkStyle(const std::optional<WatermarkStyle>& style,
                           const std::optional<WatermarkStyle>& savedStyle, bool fromUndo);
  void applyWatermarkChange(const Composition& document, const Composition& saved,
                            const std::optional<QString>& remembered, const std::string& name);
  // A non-finite value becomes 0.65; without `saved` the default takes the
  // document's value.
  void applyWatermarkIntensity(double intensity, std::optional<double> saved, bool registersUndo);
  void watermarkResetClicked();
  static bool watermarkFieldsEqual(const Composition& a, const Composition& b);
  const QString& savedWatermark() const { return m_savedWatermark; }
  static constexpr int watermarkTextLimit = 200;

 private:
  void buildWindow();
  void buildDock(QWidget& column);
  void buildSidebar();
  void installHooks();
  // The window's untargeted menu actions and its undo manager.
  void installMenuHooks();
  void installStyleEditHooks();
  void installCopy();
  void installSaveAs();
  void installSettingsReset();
  void placeWindowFrame(const Rect& requested);
  void applyWindowState(EditorWindowState state);
  QWidget* makeToolbar();
  void refreshHistoryControl();
  void placeWindow();
  void renderFirstFrame();
  void installPasteTracking();
  void layoutUpdateReminder();
  QWidget* makeScreenshotSetupBanner();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void setButtonOn(QWidget* button, bool on);
  void installWindowDelegate();
  void windowDidBecomeKey();
  void windowDidChangeOcclusionState();
  void windowDidMiniaturize();
  CompositionSidebar* buildCompositionSidebar();
  // Build the sidebar and the watermark panel into the inspector the first
  // time each is shown.
  void ensureBackgroundSettings();
  void ensureWatermarkOptions();
  CompositionSidebarState sidebarState() const;
  void commitCanvasText();
  void writeDefaults(const std::function<void(Composition&)>& change);
  void writeDocument(const std::function<void(Composition&)>& change);
  // Registers `undo` as one step named `name` (in a group of its own when
  // none is open), then refreshes the undo state.
  void registerStep(const std::string& name, std::function<void(EditorWindowController&)> undo);
  void restoreBackgroundAndBorder(const Composition& document, const Composition& saved,
                                  const std::string& name, BackdropExtras extras);
  void applyPresentation(ScreenshotPresentationMode mode,
                         std::optional<ScreenshotPresentationMode> savedMode,
                         std::optional<bool> border, std::optional<bool> savedBorder);
  void applyFloatingShadow(std::optional<double> value, std::optional<double> saved,
                           bool registersUndo);
  void applyWidescreenLevel(std::optional<std::int64_t> level,
                            std::optional<std::int64_t> saved, bool registersUndo);
  void applyWidescreenAlignment(std::optional<WidescreenAlignment> alignment,
                                std::optional<WidescreenAlignment> saved);
  void applyCornerRadii(const Composition& document, const Composition& saved, bool inner,
                        bool registersUndo);
  void registerCornerRadiiUndo(const Composition& document, const Composition& saved, bool inner);
  void applyBorderWidth(std::optional<double> width, std::optional<double> saved,
                        bool registersUndo);
  void applyCrop(bool registersUndo, double crop);
  void registerCropUndo(double crop);
  void applyCompositionReset(const Composition& document, const Composition& saved);
  void wireCompositionSidebar(CompositionSidebar& sidebar);
  void recordWatermarkTyping(const QString& before);
  void watermarkFieldUndo(bool undo);

  std::shared_ptr<CaptureDocument> m_document;
  AppSettings& m_settings;
  std::unique_ptr<EditorWindow> m_window;
  std::unique_ptr<EditorRootController> m_root;
  EditorMetrics m_metrics;
  SplitView* m_split = nullptr;
  CanvasContainer* m_container = nullptr;
  AnnotationCanvas* m_canvas = nullptr;
  EditorToolDock* m_toolDock = nullptr;
  EditorSectionSurface* m_inspector = nullptr;
  EditorToolOptionsView* m_toolOptions = nullptr;
  EditorWatermarkOptionsView* m_watermarkOptions = nullptr;
  CompositionSidebar* m_backgroundSettings = nullptr;
  EditorDividerSurface* m_sidebarDivider = nullptr;
  std::map<Tool, EditorActionButton*> m_controls;
  std::vector<QWidget*> m_actionButtons;
  EditorActionButton* m_bordersButton = nullptr;
  EditorActionButton* m_watermarkButton = nullptr;
  QPointer<QFileDialog> m_fileOpenPanel;
  QPointer<QWidget> m_updateReminder;
  QWidget* m_screenshotSetupBanner = nullptr;
  std::function<void(const ImportedImage&)> m_onImport;
  std::vector<ObserverRegistration> m_observers;

  bool m_showingBorders = false;
  bool m_showingWatermark = false;
  bool m_exporting = false;
  bool m_styleUndoOpen = false;
  bool m_automationFullscreenTransition = false;
  QWidget* m_toolbar = nullptr;
  HandCursorSegmentedControl* m_historyControl = nullptr;
  QMenu* m_documentActionsMenu = nullptr;
  std::unique_ptr<ExportPipeline> m_pipeline;
  std::unique_ptr<ScreenshotFolderAccess> m_screenshotFolder;
  std::unique_ptr<ClipboardExport> m_clipboardExport;
  bool m_closed = false;
  bool m_remembersWindowPlacement = false;
  EditorWindowPlacement* m_placement = nullptr;  // owned by the window
  ImportPasteboard* m_clipboard = nullptr;
  std::unique_ptr<PasteboardTracking> m_pasteTracking;
  TaskHandle<> m_importTask;
  Clock::TimePoint m_importStarted;
  TaskHandle<> m_exportTask;
  ImageDragHandle* m_dragHandle = nullptr;
  std::optional<DragCacheEntry> m_dragCache;
  std::optional<DragPreviewReady> m_dragPreviewReady;
  std::optional<DragReady> m_dragReady;
  TaskHandle<> m_dragWarmup;
  Task<> runDragWarmup(CancellationToken cancellation);
  void dropDragCache();
  void installDragHandle(ImageDragHandle& handle);
  QAbstractButton* m_shareButton = nullptr;
  std::optional<std::filesystem::path> m_sharedURL;
  QPointer<QWidget> m_sharingPicker;  // a QMenu
  std::optional<DesktopApplications::Application> m_previewService;
  // The document's current state as a temporary file: rendered again until
  // no change came in while the file was written.
  Task<std::filesystem::path> writeCurrentExport(CancellationToken cancellation);
  Task<> presentSharePicker(QPointer<QAbstractButton> anchor, CancellationToken cancellation);
  void installShare();
  std::optional<CaptureSnapshot> m_lastObservedSnapshot;
  QPointer<SetupWizardWindowController> m_setupWizard;  // deleted with the controller

  // Window state.
  WindowDelegatePort* m_windowPort = nullptr;  // owned by the window
  bool m_adjustingWindowConstraints = false;
  bool m_watermarkStyleTracking = false;
  std::optional<std::pair<double, double>> m_watermarkIntensityTrackingStart;
  QString m_savedWatermark;
  bool m_watermarkWired = false;
  // The text before the current run of typing in the watermark field, while
  // its one undo step is the newest.
  std::optional<std::size_t> m_typingStepCount;
  bool m_backgroundsExpanded = false;
  bool m_bordersExpanded = false;
  std::optional<std::pair<Composition, Composition>> m_roundingTrackingStart;
  std::optional<std::pair<std::optional<double>, std::optional<double>>>
      m_floatingShadowTrackingStart;
  std::optional<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>>
      m_widescreenTrackingStart;
  std::optional<std::pair<std::optional<double>, std::optional<double>>>
      m_borderWidthTrackingStart;
  std::optional<double> m_cropTrackingStart;
};

}  // namespace quillmark
