/*
 * Keeps the state behind the annotation canvas: the active tool, the selection, the freezes and
 * the text lines recognised for highlighting. Changes to these clear the hover point where it may
 * be stale, ask for a repaint and new cursor areas, and tell listeners through the optional
 * callbacks. View and image coordinates are converted through geometry, which is worked out afresh
 * from the document and the widget's size on each call. Recognition runs as a task whose result is
 * accepted only if it belongs to the latest submission and the document still shows the same
 * image.
 */
#include "app/canvas/AnnotationCanvas.h"

#include "app/canvas/AnnotationInteractionOverlay.h"
#include "app/model/AnnotationInteraction.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/EditorStrokeSizing.h"
#include "app/model/ShapeBorderSizing.h"
#include "app/render/CompositionGeometry.h"
#include "app/settings/AppSettings.h"
#include "app/settings/SettingsNotifications.h"
#include "platform/geometry/QtGeometry.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QResizeEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

const char* const accessibilityLabel =
    "Screenshot annotation canvas. Press T for text, A for arrow, B for background, S for "
    "shapes, C for counter, F for freehand, P for spotlight, R for redact, H for highlight, W "
    "for watermark.";
const char* const accessibilityHelp =
    "Click an annotation to select it, drag to move it, and press Delete or Backspace to remove "
    "it. Arrow keys move the selected annotation by one percent of the canvas's longer "
    "dimension. Double-click text to edit. Click outside a selected annotation to deselect it; "
    "click again to create a new annotation. Drag near another annotation to align edges, "
    "centers or text baselines. Hold Shift or Alt while dragging to bypass alignment.";

// The canvas reads as an image to assistive technology.
QAccessibleInterface* canvasAccessible(const QString& className, QObject* object) {
  // Qt offers a factory the class names along an object's inheritance chain, so QWidget comes up
  // for ordinary widgets too. The cast picks out the canvases; null for anything else lets Qt go
  // on to other factories.
  auto* canvas =
      className == QLatin1String("QWidget") ? dynamic_cast<AnnotationCanvas*>(object) : nullptr;
  return canvas ? new QAccessibleWidget(canvas, QAccessible::Graphic) : nullptr;
}

}  // namespace

AnnotationCanvas::AnnotationCanvas(std::shared_ptr<CaptureDocument> document, AppSettings& settings,
                                   NotificationCenter& notifications, QWidget* parent)
    : QWidget(parent), m_document(std::move(document)), m_settings(settings) {
  // The factory is global to the process, so a static initialiser installs it with the first
  // canvas and later canvases skip it.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(canvasAccessible);
    return true;
  }();
  (void)factoryInstalled;

  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt sends move events only while a button is down, and hovering would go
  // unseen.
  setMouseTracking(true);
  // Qt then fills no background before painting, so whatever the canvas does not paint shows what
  // lies behind it.
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);

  // The overlay is a child of the canvas, which therefore deletes it. It covers the whole widget,
  // and resizeEvent keeps it that size.
  m_overlay = new AnnotationInteractionOverlay(this);
  m_overlay->setCanvas(this);
  m_overlay->setGeometry(rect());
  m_overlay->raise();

  // The callback uses this, so the registration must not outlive the canvas.
  m_alignmentObserver =
      notifications.addObserver(std::string(SettingsNotifications::alignmentChanged), &m_settings,
                                [this](const auto&) { alignmentChanged(); });

  setAccessibleName(QString::fromUtf8(accessibilityLabel));
  setAccessibleDescription(QString::fromUtf8(accessibilityHelp));
}

AnnotationCanvas::~AnnotationCanvas() = default;

// --- Tools ---

void AnnotationCanvas::setDrawingTool(Tool tool) {
  // Remembers the tool for drawing and activates it even if it is already active, which ends open
  // edits. selectTool leaves m_drawingTool alone and does nothing for the active tool.
  m_drawingTool = tool;
  activateTool(tool);
}

// Sets the tool first, because startHighlightRecognition returns unless highlight is active. The
// crop drag, text editing and pending gestures are then brought to an end before the draft is
// dropped, so that work to be committed is not lost with it.
void AnnotationCanvas::activateTool(Tool tool) {
  m_activeTool = tool;
  m_hoverPoint.reset();
  if (tool == Tool::highlight) startHighlightRecognition();
  if (m_draggingCrop) endCropDrag();
  commitTextEditing();
  finishPendingGestures();
  m_draft.reset();
  makeFirstResponder();
  invalidateCursorRects();
  markOverlayForDisplay();
}

void AnnotationCanvas::selectTool(Tool tool) {
  if (tool == m_activeTool) return;
  activateTool(tool);
}

// --- Switches ---

void AnnotationCanvas::setCropPanningEnabled(bool enabled) {
  m_cropPanningEnabled = enabled;
  if (!enabled && m_draggingCrop) {
    m_draggingCrop = false;
    if (onCropDragEnded) onCropDragEnded();
  }
  invalidateCursorRects();
}

bool AnnotationCanvas::canPanCrop() const {
  return m_cropPanningEnabled && !m_externallyFrozen && !m_document->isAutomationCommitting() &&
         m_document->composition().effectiveCrop() > 0;
}

void AnnotationCanvas::setDrawingEnabled(bool enabled) {
  m_drawingEnabled = enabled;
  m_hoverPoint.reset();
  markForDisplay();
  invalidateCursorRects();
}

// Does nothing when the value stays the same, so listeners hear only of real changes. Freezing
// ends a crop drag; thawing does not resume it.
void AnnotationCanvas::setExternallyFrozen(bool frozen) {
  if (frozen == m_externallyFrozen) return;
  m_externallyFrozen = frozen;
  if (frozen) {
    if (m_draggingCrop) endCropDrag();
    m_hoverPoint.reset();
  }
  markForDisplay();
  invalidateCursorRects();
  if (onInteractionChanged) onInteractionChanged();
}

// Two independent causes freeze the canvas: the external switch and a running automation commit.
// Lifting one leaves it frozen while the other lasts.
bool AnnotationCanvas::isFrozen() const {
  return m_externallyFrozen || m_document->isAutomationCommitting();
}

bool AnnotationCanvas::editingAllowed() const {
  return !isFrozen();
}

// An external freeze counts as an interaction, whereas an automation commit alone does not, so
// this is not interchangeable with isFrozen.
bool AnnotationCanvas::hasActiveInteraction() const {
  return m_textDraft || m_draft || m_movement || m_textResize || m_highlightResize ||
         m_draggingCrop || m_externallyFrozen;
}

void AnnotationCanvas::setPreviewMargin(double margin) {
  m_previewMargin = margin;
  markForDisplay();
  invalidateCursorRects();
}

// --- Selection ---

void AnnotationCanvas::setSelectedID(std::optional<Uuid> id) {
  // The old id is kept aside because selectionChanged needs both values. Setting the same id again
  // triggers no repaint and no callback.
  std::optional<Uuid> previous = std::move(m_selectedID);
  m_selectedID = std::move(id);
  selectionChanged(previous);
}

void AnnotationCanvas::selectionChanged(const std::optional<Uuid>& previous) {
  if (previous == m_selectedID) return;
  m_hoverPoint.reset();
  markForDisplay();
  invalidateCursorRects();
  if (onInteractionChanged) onInteractionChanged();
  if (onSelectionChanged) onSelectionChanged();
}

void AnnotationCanvas::alignmentChanged() {
  // Guides found under the previous setting are dropped, while the move itself goes on.
  if (m_movement) m_movement->guides.clear();
  markForDisplay();
}

// Prefers the live copy held by a resize, a move or a text draft over the stored annotation, so
// callers see the change in progress. The document is searched only when none of these has the
// selected id; an id it no longer contains gives nullopt.
std::optional<Annotation> AnnotationCanvas::selectedAnnotation() const {
  if (!m_selectedID) return std::nullopt;
  const Uuid& id = *m_selectedID;
  if (m_textResize && m_textResize->current.id == id) {
    return documentFrame().normalizedAnnotation(m_textResize->current);
  }
  if (m_highlightResize && m_highlightResize->current.id == id) return m_highlightResize->current;
  if (m_movement && m_movement->current.id == id) return m_movement->current;
  // Without the in-place editor the draft's own text is what is typed.
  if (m_textDraft && m_textDraft->id == id) return m_textDraft;
  const std::vector<Annotation>& annotations = m_document->annotations();
  const auto stored = std::ranges::find(annotations, id, &Annotation::id);
  if (stored == annotations.end()) return std::nullopt;
  return documentFrame().normalizedAnnotation(*stored);
}

// --- Geometry ---

void AnnotationCanvas::setViewportProvider(std::function<CanvasViewport()> provider) {
  m_viewportProvider = std::move(provider);
  markForDisplay();
  invalidateCursorRects();
}

// Falls back to 1 without a provider and for zero, negative or non-finite readings, because
// strokeScale divides by the result.
double AnnotationCanvas::magnification() const {
  if (!m_viewportProvider) return 1;
  const double m = m_viewportProvider().magnification;
  return std::isfinite(m) && m > 0 ? m : 1;
}

// Nothing is cached, so an edit or a new crop shows up in the next conversion without any
// invalidation.
CaptureSnapshot AnnotationCanvas::documentFrame() const {
  return CaptureSnapshot{m_document->id(),
                         m_document->revision(),
                         m_document->image(),
                         m_document->density(),
                         {},
                         m_document->composition(),
                         m_document->isScreenCapture()};
}

CanvasGeometry AnnotationCanvas::geometry() const {
  return CanvasGeometry::fitting(documentFrame().canvasSize(), fromQt(QRectF(rect())),
                                 m_previewMargin);
}

// Combines the fit into the widget with the zoom around it: a fit of 0.5 under magnification 2
// gives 1.
double AnnotationCanvas::viewScale() const {
  return geometry().scale * magnification();
}

Point AnnotationCanvas::imagePoint(QPointF viewPoint) const {
  return geometry().imagePoint(fromQt(viewPoint), documentFrame().imageOrigin());
}

// Sends the point through viewRect as a rectangle of no size, so points and rectangles are
// converted by the same rule.
QPointF AnnotationCanvas::viewPoint(Point imagePoint) const {
  const Rect rect =
      geometry().viewRect(Rect(imagePoint, Size{0, 0}), documentFrame().imageOrigin());
  return {rect.origin.x, rect.origin.y};
}

QRectF AnnotationCanvas::viewRect(const Rect& imageRect) const {
  return toQt(geometry().viewRect(imageRect, documentFrame().imageOrigin()));
}

// Divides the viewport's stroke scale by the zoom and the fit, so that drawing through both
// cancels them out. With a stroke scale of 1.5, magnification 2 and a fit of 0.25, the result is
// 1.5 / 0.5 = 3. Without a provider the widget's own size stands for the viewport.
double AnnotationCanvas::strokeScale() const {
  QSizeF viewport = size();
  double m = 1;
  if (m_viewportProvider) {
    const CanvasViewport reading = m_viewportProvider();
    viewport = reading.size;
    m = magnification();
  }
  return EditorStrokeSizing::scale(viewport.width(), viewport.height(), m_previewMargin) /
         (m * geometry().scale);
}

AnnotationStyleEditing::Context AnnotationCanvas::styleEditingContext() const {
  AnnotationStyleEditing::Context context;
  context.strokeScale = strokeScale();
  context.viewScale = viewScale();
  // The pixel ratio is read only once the window has a native handle; until then 2 is assumed.
  // minimumBorderWidth makes the same choice, and the two must stay in step.
  context.backingScale = window() && window()->windowHandle() ? devicePixelRatioF() : 2;
  context.canvasBounds = fromQt(QRectF(rect()));
  context.viewportSize =
      m_viewportProvider ? fromQt(m_viewportProvider().size) : fromQt(QSizeF(size()));
  context.margin = m_previewMargin;
  context.magnification = magnification();
  return context;
}

double AnnotationCanvas::minimumBorderWidth(Tool tool, ShapeBorderStyle style) const {
  const double backing = window() && window()->windowHandle() ? devicePixelRatioF() : 2;
  return ShapeBorderSizing::minimumWidth(tool, style, viewScale(), strokeScale(),
                                         m_document->density(), backing);
}

std::vector<AnnotationAlignment::Guide> AnnotationCanvas::alignmentGuides() const {
  // Every paint asks: the settings are read only while something moves.
  if (!m_movement || isFrozen() || !m_settings.annotationSnapping()) return {};
  return m_movement->guides;
}

// Ends text editing and gestures, since a new size changes the fit and the same view position then
// means another image point.
void AnnotationCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  commitTextEditing();
  finishPendingGestures();
  m_overlay->setGeometry(rect());
  markForDisplay();
  invalidateCursorRects();
}

void AnnotationCanvas::makeFirstResponder() {
  if (window() && window()->isVisible()) setFocus(Qt::OtherFocusReason);
}

// --- Highlight recognition ---

void AnnotationCanvas::startHighlightRecognition() {
  // Submits the document's image once. m_highlightOCRImage stays set after completion, so choosing
  // the tool again for the same image starts nothing, even if recognition failed or found no text.
  // A different image cancels the earlier task and clears its lines.
  if (m_activeTool != Tool::highlight) return;
  const ImageRef image = m_document->image();
  if (m_highlightOCRImage && *m_highlightOCRImage == image) return;
  m_highlightOCRTask.handle.cancel();
  m_highlightOCRImage = image;
  m_highlightTextLines.clear();
  m_recognizingHighlightText = true;
  if (onHighlightRecognitionChanged) onHighlightRecognitionChanged();
  // Each submission gets its own id, so a late result from a replaced task can be told apart and
  // dropped.
  m_highlightOCRGeneration = Uuid::random();
  const Uuid generation = m_highlightOCRGeneration;
  // The widget may be destroyed while the task waits; the QPointer then turns null and the task
  // ends without touching it. The other values it needs are captured by copy.
  QPointer<AnnotationCanvas> self(this);
  m_highlightOCRTask.handle =
      startTask([self, image, recognizer = recognizeHighlightText, generation,
                 density = m_document->density()](CancellationToken token) -> Task<> {
        std::vector<HighlightTextLine> lines;
        try {
          lines = co_await HighlightRecognitionQueue::shared().run(image.image(), density,
                                                                   recognizer, token);
        } catch (...) {
          // A failure counts as no text.
        }
        // A cancelled task reports nothing, so whoever cancels has to set the recognition state,
        // as startHighlightRecognition does.
        if (token.isCancelled() || !self) co_return;
        self->completeHighlightRecognition(generation, image, std::move(lines));
      });
}

void AnnotationCanvas::completeHighlightRecognition(const Uuid& generation, const ImageRef& image,
                                                    std::vector<HighlightTextLine> lines) {
  if (generation != m_highlightOCRGeneration) return;
  if (!(m_document->image() == image)) {
    // The image changed while another tool was active, so nothing newer was
    // submitted: end the recognition, or a return to this image (an undo)
    // would find it submitted and the canvas recognising for good.
    m_highlightOCRImage.reset();
    m_highlightOCRTask.handle = {};
    m_recognizingHighlightText = false;
    if (onHighlightRecognitionChanged) onHighlightRecognitionChanged();
    return;
  }
  // The state is settled before the callback runs, so a listener that asks finds recognition
  // finished and the new lines in place.
  m_recognizingHighlightText = false;
  m_highlightOCRTask.handle = {};
  setHighlightTextLines(std::move(lines));
  if (onHighlightRecognitionChanged) onHighlightRecognitionChanged();
}

// Lines can arrive in the middle of a highlight drag. The draft is then fitted again from the same
// anchor and pointer, so it follows the text without waiting for another mouse move.
void AnnotationCanvas::setHighlightTextLines(std::vector<HighlightTextLine> lines) {
  m_highlightTextLines = std::move(lines);
  if (m_highlightAnchor && m_highlightPointer && m_draft && m_draft->tool == Tool::highlight) {
    fitHighlight(*m_draft, *m_highlightAnchor, *m_highlightPointer);
    markForDisplay();
  }
}

}  // namespace quillmark
