#pragma once

// The controller of one editor: one document shown in one EditorWindow. Its
// constructor builds the whole editor (window, tool dock, canvas, inspector
// sidebar) and installs every hook between them; the shell presents it.
// Main thread only. Closures it hands to longer-lived objects hold it
// weakly and do nothing once it is gone.

#include "app/model/CaptureSnapshot.h"
#include "app/model/Tool.h"
#include "platform/base/ObserverList.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QFileDialog;
class QUrl;
class QWidget;

namespace quillmark {

class AnnotationCanvas;
class AppSettings;
class CanvasContainer;
class CaptureDocument;
class EditorActionButton;
class EditorDividerSurface;
class EditorInspectorPanel;
class EditorRootController;
class EditorSectionSurface;
class EditorToolDock;
class EditorToolOptionsView;
class EditorWindow;
class SplitView;
struct EditorMetrics;
struct ImportedImage;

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

  CaptureDocument& captureDocument() const { return *m_document; }
  const std::shared_ptr<CaptureDocument>& sharedDocument() const { return m_document; }
  AppSettings& settings() const { return m_settings; }
  EditorWindow* window() const { return m_window.get(); }
  AnnotationCanvas& canvas() const { return *m_canvas; }
  CanvasContainer& container() const { return *m_container; }
  EditorToolDock& toolDock() const { return *m_toolDock; }
  EditorToolOptionsView& toolOptions() const { return *m_toolOptions; }
  QWidget& watermarkOptions() const;
  QWidget* backgroundSettings() const;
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
  void setOnImport(std::function<void(const ImportedImage&)> hook);
  bool hasImportHook() const { return bool(m_onImport); }

  // --- Presenters, replaceable; their defaults show the real panels ---
  std::function<void(QWidget&, std::function<void(bool)>)> confirmReset;
  std::function<void(QWidget&, std::function<void(std::optional<QUrl>)>, QFileDialog&)>
      presentOpenPanel;
  std::function<void(QFileDialog&)> presentExistingOpenPanel;
  std::function<void(QFileDialog&, QWidget&, std::function<void(std::optional<QUrl>)>)>
      presentSavePanel;
  std::function<void(QWidget&)> presentSetupWizard;

  // The default of presentOpenPanel, on the next pass of the event loop.
  static void beginPanel(QWidget& window, std::function<void(std::optional<QUrl>)> completion,
                         QFileDialog& panel);

  // --- Presenting and closing ---
  void present();
  void closeEditor();
  void refreshWindowTitle();
  void showScreenshotSetupBanner(bool) {}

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

  // --- Toolbar observers ---
  void refreshActions();
  void toolDefaultsChanged();

  // Dock buttons.
  void toolClicked(Tool tool);
  void bordersClicked() { showBackgroundSettings(); }
  void watermarkClicked() { showWatermarkSettings(); }

 private:
  void buildWindow();
  void buildDock(QWidget& column);
  void buildSidebar();
  void installHooks();
  void applyLayoutMetrics(const EditorMetrics& metrics);
  void placeWindow();
  void setButtonOn(QWidget* button, bool on);

  std::shared_ptr<CaptureDocument> m_document;
  AppSettings& m_settings;
  std::unique_ptr<EditorWindow> m_window;
  std::unique_ptr<EditorRootController> m_root;
  SplitView* m_split = nullptr;
  CanvasContainer* m_container = nullptr;
  AnnotationCanvas* m_canvas = nullptr;
  EditorToolDock* m_toolDock = nullptr;
  EditorSectionSurface* m_inspector = nullptr;
  EditorToolOptionsView* m_toolOptions = nullptr;
  EditorInspectorPanel* m_watermarkOptions = nullptr;
  EditorInspectorPanel* m_backgroundSettings = nullptr;
  EditorDividerSurface* m_sidebarDivider = nullptr;
  std::map<Tool, EditorActionButton*> m_controls;
  std::vector<QWidget*> m_actionButtons;
  EditorActionButton* m_bordersButton = nullptr;
  EditorActionButton* m_watermarkButton = nullptr;
  QPointer<QFileDialog> m_fileOpenPanel;
  std::function<void(const ImportedImage&)> m_onImport;
  std::vector<ObserverRegistration> m_observers;

  bool m_showingBorders = false;
  bool m_showingWatermark = false;
  bool m_exporting = false;
  bool m_closed = false;
  bool m_remembersWindowPlacement = false;
  std::optional<CaptureSnapshot> m_lastObservedSnapshot;
};

}  // namespace quillmark
