#pragma once

// The editor's drawing surface: draws one document's annotations through the
// composition renderer and turns mouse and key events into undoable changes
// of the document. It owns the interaction state (active tool, selection, the
// annotation being drawn, a running move or resize, a crop drag, the hover
// point). Main thread only.
//
// Three coordinate spaces: view (the widget's own, y down), canvas (points of
// the composed canvas) and image (points of the image, where annotations
// live). Lengths in screen points are divided by the magnification of the
// zoom container (1 without one) before they are used in view coordinates.

#include "app/model/Annotation.h"
#include "app/model/AnnotationAlignment.h"
#include "app/model/AnnotationStyleEditing.h"
#include "app/model/CanvasGeometry.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/HighlightTextLine.h"
#include "app/model/ImageRef.h"
#include "app/model/Tool.h"
#include "app/recognition/HighlightTextRecognition.h"
#include "app/render/OverlayPass.h"
#include "platform/coding/Uuid.h"
#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/tasks/Task.h"

#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QKeyEvent;

namespace quillmark {

class AnnotationInteractionOverlay;
class AnnotationTextView;
class AppSettings;
class CaptureDocument;
class GraphicsContext;
class ToolStyleChange;
struct CanvasText;
enum class ShapeBorderStyle : int;

// A press, drag or release as the canvas reads it: the view point, the
// modifiers held and the click count of the press sequence.
struct CanvasPointerEvent {
  QPointF position;
  Qt::KeyboardModifiers modifiers;
  int clickCount = 1;
};

// What the zoom container tells the canvas: its magnification and the size
// of its visible area. Without a container the canvas uses 1 and its bounds.
struct CanvasViewport {
  double magnification = 1;
  QSizeF size;
};

class AnnotationCanvas : public QWidget {
 public:
  struct Movement {
    Annotation original;
    Annotation current;
    Point anchor;
    AnnotationAlignment::Target alignment;
    std::vector<AnnotationAlignment::Target> targets;
    std::vector<AnnotationAlignment::Guide> guides;
  };

  struct HighlightResize {
    Annotation original;
    Point opposite;
    Annotation current;
  };

  struct TextResize {
    Annotation original;
    Annotation visible;
    int handle = 0;
    Point anchor;
    bool isDraft = false;
    Annotation current;
  };

  using Callback = std::function<void()>;

  AnnotationCanvas(std::shared_ptr<CaptureDocument> document, AppSettings& settings,
                   NotificationCenter& notifications = NotificationCenter::shared(),
                   QWidget* parent = nullptr);
  ~AnnotationCanvas() override;

  CaptureDocument& document() const { return *m_document; }
  AppSettings& settings() const { return m_settings; }

  // --- Callbacks to the owner ---
  std::function<void(Tool)> onTool;
  Callback onCopy;
  Callback onDismiss;
  Callback onSelectionChanged;
  Callback onInteractionChanged;
  std::function<void(QPointF)> onCropDragBegan;
  std::function<void(QPointF)> onCropDragged;
  Callback onCropDragEnded;
  Callback onHighlightRecognitionChanged;
  // A drawing, text or duplicate was refused: the document is full.
  Callback onAnnotationLimit;

  // --- Tools ---
  Tool activeTool() const { return m_activeTool; }
  Tool drawingTool() const { return m_drawingTool; }
  // Stores the tool and activates it, also when it is already active.
  void setDrawingTool(Tool tool);
  void activateTool(Tool tool);
  // Nothing when the tool is already active; drawingTool stays.
  void selectTool(Tool tool);

  // --- Switches and state tests ---
  bool cropPanningEnabled() const { return m_cropPanningEnabled; }
  void setCropPanningEnabled(bool enabled);
  bool canPanCrop() const;
  bool drawingEnabled() const { return m_drawingEnabled; }
  void setDrawingEnabled(bool enabled);
  bool externallyFrozen() const { return m_externallyFrozen; }
  void setExternallyFrozen(bool frozen);
  bool isFrozen() const;
  bool hasActiveInteraction() const;
  double previewMargin() const { return m_previewMargin; }
  void setPreviewMargin(double margin);

  const std::optional<Uuid>& selectedID() const { return m_selectedID; }
  void setSelectedID(std::optional<Uuid> id);
  // The selected annotation as the user sees it now, gestures included.
  std::optional<Annotation> selectedAnnotation() const;

  // Read by the gesture Parts and tests.
  const std::optional<Annotation>& draft() const { return m_draft; }
  const std::optional<Movement>& movement() const { return m_movement; }
  const std::optional<HighlightResize>& highlightResize() const { return m_highlightResize; }
  const std::optional<TextResize>& textResize() const { return m_textResize; }
  bool draggingCrop() const { return m_draggingCrop; }
  const std::optional<QPointF>& hoverPoint() const { return m_hoverPoint; }
  double freehandSampleDistance() const { return m_freehandSampleDistance; }
  const std::optional<bool>& freehandHorizontal() const { return m_freehandHorizontal; }
  const std::vector<HighlightTextLine>& highlightTextLines() const { return m_highlightTextLines; }
  // The recognised lines; the recognition that produces them is the
  // container's.
  void setHighlightTextLines(std::vector<HighlightTextLine> lines);
  bool recognizingHighlightText() const { return m_recognizingHighlightText; }
  // The recognizer of highlight text; called on the recognition queue.
  HighlightRecognizer recognizeHighlightText = &HighlightTextRecognition::recognize;
  bool highlightRecognitionRunning() const { return m_highlightOCRTask.handle.isValid(); }

  // --- Geometry and scales (from the document as it is at every call) ---
  CanvasGeometry geometry() const;
  double magnification() const;
  // The zoom container installs its reading; none gives magnification 1.
  void setViewportProvider(std::function<CanvasViewport()> provider);
  double viewScale() const;
  double strokeScale() const;
  AnnotationStyleEditing::Context styleEditingContext() const;
  double minimumBorderWidth(Tool tool, ShapeBorderStyle style) const;
  std::vector<AnnotationAlignment::Guide> alignmentGuides() const;
  Point imagePoint(QPointF viewPoint) const;
  QPointF viewPoint(Point imagePoint) const;
  QRectF viewRect(const Rect& imageRect) const;

  // --- Cursors, hover and placement preview ---
  QCursor toolCursor() const;
  // Six view points for a selected text annotation, else none.
  std::vector<QPointF> textHandles() const;
  bool showsPlacementPreview() const;
  std::optional<QRectF> placementPreviewRect() const;
  void updateHover(QPointF viewPoint);
  void clearHover();
  // The cursor the pointer shows at a view point (the last rectangle added
  // that contains it wins); the arrow outside all of them.
  QCursor cursorAt(QPointF viewPoint);
  void invalidateCursorRects();
  // The visible part of the bounds; all of them when not on screen (tests).
  QRectF visibleArea() const;
  // Where the widgets that lie over the canvas (the zoom, order, duplicate
  // and page controls, the pixel size) cover it, in view coordinates.
  std::vector<QRectF> controlsOver() const;
  // A hint of `size` beside the pointer, `gap` off it, inside `area`: below
  // and right of it, or else above it, left of it, or both, whichever first
  // keeps clear of the controls; the one they cover least when none does.
  static QRectF hintRect(QPointF pointer, QSizeF size, double gap, const QRectF& area,
                         const std::vector<QRectF>& controls);

  // --- Drawing ---
  std::optional<QRectF> selectionFrame() const;
  // The overlay's content, drawn into a context in view coordinates; the
  // labels' texts are collected and drawn over it afterwards.
  void drawInteractionOverlay(GraphicsContext& context, std::vector<CanvasText>& texts) const;
  // Everything the canvas itself draws, in view coordinates.
  void drawCanvas(GraphicsContext& context) const;

  // --- Gestures ---
  void mouseDown(const CanvasPointerEvent& event);
  void mouseDragged(const CanvasPointerEvent& event);
  void mouseUp(const CanvasPointerEvent& event);
  // Marks what a drag step changed: the whole view when guides were or are
  // shown or either side is a redaction or spotlight, else their bounds.
  void invalidateChange(const std::optional<Annotation>& from, const std::optional<Annotation>& to,
                        bool hadGuides);
  // The parts that later issues fill: text editing and highlight recognition.
  void beginTextEditing(const Annotation& annotation, bool existing);
  void commitTextEditing();
  std::optional<int> textResizeHandle(QPointF viewPoint) const;
  bool textBoxContains(QPointF viewPoint) const;
  void startHighlightRecognition();
  // Fits a highlight from anchor to pointer, over recognised words when the
  // snap applies, else the plain rectangle.
  void fitHighlight(Annotation& annotation, Point anchor, Point pointer) const;
  void finishPendingGestures();
  void endCropDrag();

  // --- In-place text editing ---
  AnnotationTextView* textEditor() const { return m_textEditor; }
  AnnotationTextView* activeTextArea() const { return m_activeTextArea; }
  void setActiveTextArea(AnnotationTextView* view);
  const std::optional<Annotation>& textDraft() const { return m_textDraft; }
  const std::optional<Uuid>& editingID() const { return m_editingID; }
  void layoutTextEditor(AnnotationTextView& editor, const Annotation& annotation);
  void updateTextResize(Point imagePoint);
  // True when Tab or Shift-Tab switched between a banner's title and body.
  bool switchTextArea(AnnotationTextView* from);
  // Puts the caret of the open editor under a press at a view point.
  void forwardClickToTextEditor(QPointF viewPoint);

  // --- Keys, undo, delete and cancel ---
  // True when the canvas handled or swallowed the key; false passes it on.
  bool keyDown(const QKeyEvent& event);
  void undo();
  void redo();
  void nudgeSelection(int dx, int dy);
  void deleteSelection();
  void cancelInteraction();
  void finishInteraction();

  // --- Selection and style application ---
  void clearSelection();
  // Throws AutomationFailure: DOCUMENT_BUSY or INVALID_ARGUMENT.
  void automationSelect(const std::optional<Uuid>& id);
  void selectWithUndo(const Uuid& id);
  void deleteSelectedAnnotation();
  void duplicateSelection();
  void orderSelection(bool toFront);
  bool canDuplicateSelection() const;
  bool canBringSelectionToFront() const;
  bool canSendSelectionToBack() const;
  static bool hasVisibleText(const Annotation& annotation);
  void reconcileWithDocument();
  void applyStyleChanges(std::span<const ToolStyleChange> changes,
                         const std::optional<QString>& actionName = std::nullopt,
                         const Callback& update = {});

  // Marks part of the canvas (or all of it) for drawing again.
  void markForDisplay();
  void markForDisplay(const QRectF& rect);

  // Canvas redraws that rendered annotations, and what is still to be
  // rendered; for tests and benchmarks.
  int renderCount() const { return m_renderCount; }
  // Redraws of the whole document's own drawing (its annotations all drawn).
  int documentRenderCount() const { return m_documentRenderCount; }
  const QRegion& staleRegion() const { return m_staleRegion; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct CursorRect {
    QRectF rect;
    QCursor cursor;
  };

  void selectionChanged(const std::optional<Uuid>& previous);
  void alignmentChanged();
  bool editingAllowed() const;
  void makeFirstResponder();
  void resetCursorRects();
  // The document's snapshot without its annotations: all that the geometry
  // and the normalising of one annotation read, without copying every
  // annotation, which work done once per annotation must not do.
  CaptureSnapshot documentFrame() const;
  void applyCursor();
  void markOverlayForDisplay();
  void beginMove(const Annotation& hit, const CaptureSnapshot& snapshot, Point imagePoint);
  bool beginHighlightResize(const Annotation& selected, Point imagePoint);
  void createAnnotation(const CanvasPointerEvent& event, const CaptureSnapshot& snapshot,
                        Point imagePoint);
  void dragMovement(const CanvasPointerEvent& event, const CaptureSnapshot& snapshot,
                    Point imagePoint);
  void dragDraft(const CanvasPointerEvent& event, const CaptureSnapshot& snapshot,
                 Point imagePoint);
  void registerSelectionUndo(std::optional<Uuid> selected, std::optional<Uuid> previous);
  CanvasPointerEvent pointerEvent(const QMouseEvent& event) const;
  void beginTextResize(const Annotation& selected, int handle, Point imagePoint);
  void textDidChange();
  bool textCommand(int command);
  void configureTextEditor(AnnotationTextView& editor, const Annotation& annotation);

  // What the canvas keeps drawn between two changes (see m_documentLayer).
  struct LayerKey {
    QRect area;
    double devicePixelRatio = 0;
    QSize viewSize;
    double magnification = 0;
    double margin = 0;
    bool dark = false;
    bool operator==(const LayerKey&) const = default;
  };
  struct DocumentLayer {
    QImage image;
    LayerKey key;
    // The frame drawn (without annotations or revision), and its annotations
    // but the one whose text is edited.
    std::optional<CaptureSnapshot> frame;
    std::vector<Annotation> annotations;
    std::int64_t revision = -1;
    std::optional<Uuid> hiddenID;
  };
  struct HeldLayer {
    QImage image;
    Uuid inHandID;
    LayerKey key;
    std::int64_t revision = -1;
  };
  // The annotation a pointer step changes, when what is under it can be kept.
  struct InHand {
    Annotation annotation;
    bool stored = false;
  };
  LayerKey layerKey() const;
  // Brings the document's layer up to date; returns the view area it changed.
  QRegion updateDocumentLayer(const LayerKey& key);
  // Draws anew, from nothing, over part of a layer: what the annotations of
  // the snapshot and `alsoDrawn` that reach it paint is drawn whole.
  void redrawLayer(QImage& layer, const QRegion& viewArea, const CaptureSnapshot& snapshot,
                   std::span<const Annotation> alsoDrawn,
                   const std::function<void(GraphicsContext&)>& draw);
  // The same for the document's pass.
  void redrawLayer(QImage& layer, const QRegion& viewArea, const CaptureSnapshot& snapshot,
                   const CompositionRenderer::OverlayPassOptions& options);
  const QImage& heldLayer(const InHand& inHand, const LayerKey& key);
  // The annotation in hand; `layered` is false when one is in hand but what is
  // under it depends on it.
  std::optional<InHand> annotationInHand(bool& layered) const;
  // The view area that an annotation paints, in whole view points.
  QRect paintedViewRect(const Annotation& annotation, const CaptureSnapshot& frame) const;
  // Draws `viewRect` of m_rendered from `under`, with the annotation in hand
  // and those over it and the outline and guides on top.
  void composeInto(const QImage& under, const QRect& viewRect, const std::optional<InHand>& inHand);
  void drawDocumentPass(GraphicsContext& context, const CaptureSnapshot& snapshot,
                        CompositionRenderer::OverlayPassOptions options) const;
  // The guides and the selection outline, over the annotations.
  void drawChrome(GraphicsContext& context) const;

  std::shared_ptr<CaptureDocument> m_document;
  AppSettings& m_settings;
  Tool m_activeTool = Tool::arrow;
  Tool m_drawingTool = Tool::arrow;
  bool m_cropPanningEnabled = false;
  bool m_draggingCrop = false;
  std::optional<Annotation> m_draft;
  std::optional<Point> m_highlightAnchor;
  std::optional<bool> m_freehandHorizontal;
  double m_freehandSampleDistance = 0.5;
  std::optional<Point> m_highlightPointer;
  bool m_highlightWholeLine = false;
  bool m_highlightBypassSnap = false;
  std::vector<HighlightTextLine> m_highlightTextLines;
  bool m_recognizingHighlightText = false;
  std::optional<Annotation> m_textDraft;
  std::optional<Uuid> m_editingID;
  std::optional<TextResize> m_textResize;
  // The body editor while editing (a child widget), and the editor that last
  // took the keyboard.
  AnnotationTextView* m_textEditor = nullptr;
  AnnotationTextView* m_activeTextArea = nullptr;
  std::optional<QPointF> m_hoverPoint;
  std::string m_placementHitKey;
  std::vector<Rect> m_placementHitBounds;
  AnnotationInteractionOverlay* m_overlay = nullptr;
  std::optional<HighlightResize> m_highlightResize;
  std::optional<Movement> m_movement;
  std::optional<Uuid> m_selectedID;
  bool m_drawingEnabled = true;
  bool m_externallyFrozen = false;
  double m_previewMargin = 22;

  std::function<CanvasViewport()> m_viewportProvider;
  NotificationCenter::Token m_alignmentObserver;
  std::vector<CursorRect> m_cursorRects;
  bool m_cursorRectsValid = false;
  // The last rendered canvas in device pixels, and what of it is stale.
  QImage m_rendered;
  // The part of the view m_rendered holds.
  QRect m_renderedArea;
  QRegion m_staleRegion;
  int m_renderCount = 0;
  int m_documentRenderCount = 0;
  // The document drawn alone (nothing in hand, no outline or guides) over
  // m_renderedArea, changed where an annotation changed; and, while an
  // annotation of the document is moved or resized, that drawing without it
  // and those over it. A pointer step then draws only the annotation in hand
  // on a copy of the part it changed.
  DocumentLayer m_documentLayer;
  HeldLayer m_heldLayer;
  // A redaction preview came in: the document's layer is drawn anew.
  bool m_documentLayerStale = false;
  // Our own click counting: presses within the double-click interval and
  // distance count up.
  qint64 m_lastPressTime = 0;
  QPointF m_lastPressPosition;
  int m_clickCount = 0;

  // Highlight text recognition: the image last submitted, its task
  // (cancelled when the canvas goes) and the generation a result must match.
  struct RecognitionTask {
    TaskHandle<> handle;
    ~RecognitionTask() { handle.cancel(); }
  };
  void completeHighlightRecognition(const Uuid& generation, const ImageRef& image,
                                    std::vector<HighlightTextLine> lines);
  std::optional<ImageRef> m_highlightOCRImage;
  RecognitionTask m_highlightOCRTask;
  Uuid m_highlightOCRGeneration = Uuid::random();
};

}  // namespace quillmark
