#pragma once

// The middle of the editor's workspace: a magnifying scroll view whose
// document is the image layer with the annotation canvas on it, and the
// controls that float over the picture (zoom, pixel size, PDF pages,
// annotation order, duplicate, delete). It keeps them in step with the
// document, pans a cropped image by wheel and drag as one "Pan Crop" step,
// and offers the editor and assistants zoom and pan. Main thread only.
//
// Magnification runs from fit (1) to 8. The image layer and the canvas are
// the visible size times the magnification, and the margin grows with them,
// so that the canvas fits the image exactly as at fit, only larger.

#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/ImageBaseView.h"
#include "app/model/ImportedPDF.h"
#include "platform/tasks/Clock.h"
#include "platform/undo/UndoManager.h"

#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QWheelEvent;

namespace quillmark {

class EditorControlGroup;
class PDFPagePicker;
class PreviewActionButton;
class ScrollIndicators;

// The scroll view that offers wheel events to its owner first.
class CropScrollView : public QScrollArea {
 public:
  explicit CropScrollView(QWidget* parent = nullptr);
  std::function<bool(QWheelEvent*)> onCropScroll;
  // A pinch step (the factor's change, at a viewport point) and its end.
  std::function<void(double, QPointF)> onMagnify;
  std::function<void()> onMagnifyEnded;

 protected:
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;
};

class CanvasContainer : public QWidget {
 public:
  static constexpr double minMagnification = 1;
  static constexpr double maxMagnification = 8;

  struct CropDrag {
    QPointF anchor;
    CaptureSnapshot snapshot;
    double scale = 1;
    std::int64_t revision = 0;
  };

  CanvasContainer(std::shared_ptr<CaptureDocument> document, AppSettings& settings,
                  QWidget* parent = nullptr);
  ~CanvasContainer() override;

  // The editor's workspace, to which the backdrop is aligned.
  QPointer<QWidget> workspaceView;

  ImageBaseView& base() const { return *m_base; }
  AnnotationCanvas& overlay() const { return *m_overlay; }
  CropScrollView& scrollView() const { return *m_scrollView; }
  ScrollIndicators& scrollIndicators() const { return *m_scrollIndicators; }

  std::function<void()> onStrokeMetricsChanged;
  std::function<void(int)> onPDFPageSelect;
  std::function<void(int)> onPDFPageChange;

  bool isInteracting() const;
  // In unit coordinates of the image layer.
  QPointF viewportCenter() const;
  // Throw AutomationFailure.
  void pan(QPointF unitPoint);
  void setZoom(double magnification);
  double magnification() const { return m_magnification; }
  void refresh();
  void previewGeometry(const CaptureSnapshot& snapshot, bool tracking);
  void updateSnapshot(const CaptureSnapshot& snapshot);
  double previewMargin() const { return m_previewMargin; }
  void setPreviewMargin(double margin);
  void updateControls();

  // Crop panning.
  bool handleCropScroll(QWheelEvent* event);
  void beginCropDrag(QPointF point);
  void continueCropDrag(QPointF point);
  void finishCropPan();
  void applyCropPanOffset(Point offset);
  void registerCropPanUndo(Point offset);
  const std::optional<CropDrag>& cropDrag() const { return m_cropDrag; }

  // The controls, for the editor's layout checks and the tests.
  EditorControlGroup& pdfPageControl() const { return *m_pdfPageControl; }
  QLabel& zoomPercentage() const { return *m_zoomPercentage; }
  QLabel& imageDimensions() const { return *m_imageDimensions; }
  PreviewActionButton& zoomInButton() const { return *m_zoomInButton; }
  PreviewActionButton& zoomOutButton() const { return *m_zoomOutButton; }
  PreviewActionButton& deleteButton() const { return *m_deleteButton; }
  PreviewActionButton& duplicateButton() const { return *m_duplicateButton; }
  PreviewActionButton& bringToFrontButton() const { return *m_bringToFrontButton; }
  PreviewActionButton& sendToBackButton() const { return *m_sendToBackButton; }
  PreviewActionButton& nextPDFPageButton() const { return *m_nextPDFPageButton; }
  PreviewActionButton& previousPDFPageButton() const { return *m_previousPDFPageButton; }
  PDFPagePicker& pdfPagePicker() const { return *m_pdfPagePicker; }
  bool pageSpacingActive() const { return m_pageSpacingActive; }

  // The actions of the controls.
  void zoomClicked(PreviewActionButton* sender);
  void pdfPageClicked(PreviewActionButton* sender);
  void pdfPageSelected();
  void deleteClicked(PreviewActionButton* sender);
  void duplicateClicked(PreviewActionButton* sender);
  void orderClicked(PreviewActionButton* sender);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void applyAppearance();
  bool editingAllowed() const;
  void layoutContent();
  void placeControls();
  void setMagnification(double magnification, QPointF centre);
  // Keeps the layer point under a viewport point in place.
  void magnifyAt(double magnification, QPointF viewportPoint);
  QRectF clipBounds() const;
  void zoomChanged();
  void updatePDFControls();
  void settleCropPan(QWheelEvent* event, Clock::TimePoint now);
  double fitScale() const;

  std::shared_ptr<CaptureDocument> m_document;
  ImageBaseView* m_base = nullptr;
  AnnotationCanvas* m_overlay = nullptr;
  CropScrollView* m_scrollView = nullptr;
  ScrollIndicators* m_scrollIndicators = nullptr;
  std::optional<std::int64_t> m_cropPanRevision;
  std::optional<Clock::TimePoint> m_cropPanDeadline;
  Clock::TimerId m_cropPanTimer = 0;
  Clock* m_cropPanClock = nullptr;
  bool m_gestureHadMomentum = false;
  std::optional<CropDrag> m_cropDrag;
  EditorControlGroup* m_zoomControl = nullptr;
  EditorControlGroup* m_orderControl = nullptr;
  EditorControlGroup* m_duplicateControl = nullptr;
  EditorControlGroup* m_pdfPageControl = nullptr;
  bool m_pageSpacingActive = false;
  QLabel* m_zoomPercentage = nullptr;
  QLabel* m_imageDimensions = nullptr;
  PreviewActionButton* m_nextPDFPageButton = nullptr;
  PreviewActionButton* m_previousPDFPageButton = nullptr;
  PDFPagePicker* m_pdfPagePicker = nullptr;
  std::shared_ptr<const ImportedPDF> m_pdfSource;
  PreviewActionButton* m_zoomInButton = nullptr;
  PreviewActionButton* m_zoomOutButton = nullptr;
  PreviewActionButton* m_deleteButton = nullptr;
  PreviewActionButton* m_bringToFrontButton = nullptr;
  PreviewActionButton* m_sendToBackButton = nullptr;
  PreviewActionButton* m_duplicateButton = nullptr;
  double m_previewMargin = 22;
  double m_magnification = 1;
  UndoManager::Subscription m_didUndo;
  UndoManager::Subscription m_didRedo;
};

}  // namespace quillmark
