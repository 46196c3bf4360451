/*
 * Shows a capture in a magnifiable scroll view, with the annotation overlay on top and floating
 * buttons at the edges, and pans the picture inside its crop by wheel or drag. Input comes in
 * through callbacks and Qt signals, edits go to the shared document or the overlay, and refresh()
 * then brings the picture, the overlay and the buttons back in line with the document. Positions
 * are kept in unmagnified layer points, which layoutContent() and the scroll bars multiply by
 * m_magnification. A crop pan stays open over several events so that it undoes as one step:
 * m_cropPanRevision marks it as open and finishCropPan() closes it.
 */
#include "app/canvas/CanvasContainer.h"

#include "app/canvas/PDFPagePicker.h"
#include "app/canvas/PreviewActionButton.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/EditorControlGroup.h"
#include "app/chrome/RaisedControl.h"
#include "app/chrome/ScrollIndicators.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/ImportedPDFPage.h"
#include "app/render/CompositionGeometry.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/DynamicPalette.h"
#include "platform/appearance/SystemColors.h"
#include "platform/geometry/QtGeometry.h"
#include "platform/graphics/Path.h"
#include "shared/automation/AutomationFailure.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

// A wheel pan that has been quiet for this long is closed, so the next notch starts a new undo
// step.
constexpr double settleSeconds = 0.3;

// The image-only look every floating button shares.
void configureButton(PreviewActionButton* button, const QString& symbol, const QString& text,
                     bool grouped, double symbolSize) {
  button->setGrouped(grouped);
  button->setText(QString());
  ControlImage image = ControlImage::symbol(symbol, symbolSize);
  image.setAccessibilityDescription(text);
  button->setImage(image);
  button->setImagePosition(ImagePosition::imageOnly);
  button->setBezelStyle(2);
  button->setControlSize(ControlSize::regular);
  button->setButtonType(ButtonType::momentaryPushIn);
  button->setToolTip(text);
  button->setAccessibleName(text);
  button->setFixedSize(32, 32);
}

// Keeps the order of the annotations, so comparing two results also notices redactions that merely
// changed places.
std::vector<Annotation> redactionsOf(const CaptureSnapshot& snapshot) {
  std::vector<Annotation> redactions;
  for (const Annotation& annotation : snapshot.annotations) {
    if (annotation.tool == Tool::redact) redactions.push_back(annotation);
  }
  return redactions;
}

QString pageText(int n, int count) {
  return QStringLiteral("Page %1 of %2").arg(n).arg(count);
}

}  // namespace

// --- The scroll view ---

CropScrollView::CropScrollView(QWidget* parent) : QScrollArea(parent) {}

// The crop pan gets the event first. Once it reports the event as used, the scroll area must not
// see it, or the layer would scroll while the picture moves in its crop.
void CropScrollView::wheelEvent(QWheelEvent* event) {
  if (onCropScroll && onCropScroll(event)) {
    event->accept();
    return;
  }
  QScrollArea::wheelEvent(event);
}

// A pinch reaches the scroll area through its viewport. The gesture's value is the change since
// the last event, not the total, and unhandled gestures fall through to the scroll area.
bool CropScrollView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture && onMagnify) {
      onMagnify(gesture->value(), gesture->position());
      return true;
    }
    if (gesture->gestureType() == Qt::EndNativeGesture && onMagnifyEnded) {
      onMagnifyEnded();
      return true;
    }
  }
  return QScrollArea::viewportEvent(event);
}

// --- Creation ---

CanvasContainer::CanvasContainer(std::shared_ptr<CaptureDocument> document, AppSettings& settings,
                                 QWidget* parent)
    : QWidget(parent), m_document(std::move(document)) {
  m_scrollView = new CropScrollView(this);
  m_scrollView->setFrameShape(QFrame::NoFrame);
  // layoutContent() sets the size of the base view itself, as the visible size times the
  // magnification. A resizable widget would be fitted to the viewport instead and could not be
  // zoomed.
  m_scrollView->setWidgetResizable(false);
  // The scrollers take no room: the magnified view is panned by wheel and
  // by the assistant's pan, and the layer always fills the visible area.
  m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scrollView->setAutoFillBackground(false);
  m_scrollView->viewport()->setAutoFillBackground(false);
  // Created without a parent because setWidget() below hands it to the scroll area. The overlay is
  // its child, so both scroll together.
  m_base = new ImageBaseView();
  m_overlay = new AnnotationCanvas(m_document, settings, NotificationCenter::shared(), m_base);
  m_scrollView->setWidget(m_base);
  // The scroll view fills its document; the workspace backdrop shows instead.
  m_base->setAutoFillBackground(false);
  m_overlay->setViewportProvider([this] {
    // The layers are already magnified, so the canvas's screen points are
    // its own units.
    return CanvasViewport{1, QSizeF(size())};
  });
  // The callbacks below hold this guarded pointer and do nothing once the container is gone.
  QPointer<CanvasContainer> weak(this);
  m_scrollView->onCropScroll = [weak](QWheelEvent* event) {
    return weak ? weak->handleCropScroll(event) : false;
  };
  m_scrollView->onMagnify = [weak](double change, QPointF at) {
    if (weak && weak->editingAllowed() && !weak->isInteracting()) {
      // The change is relative: at magnification 2 a change of 0.1 gives 2.2.
      weak->magnifyAt(weak->m_magnification * (1 + change), at);
    }
  };
  // During the pinch the read-out follows the scroll bars' valueChanged. A pinch that leaves both
  // bars where they are, as one at the top left corner of an unscrolled layer does, is picked up
  // here.
  m_scrollView->onMagnifyEnded = [weak] {
    if (weak) weak->zoomChanged();
  };

  // Over the picture, under the controls.
  m_scrollIndicators = new ScrollIndicators(*m_scrollView, this);

  // Zoom group.
  m_zoomControl = new EditorControlGroup(this);
  m_zoomControl->setAccessibleName(QStringLiteral("Preview zoom"));
  m_zoomControl->row()->setSpacing(8);
  m_zoomOutButton = new PreviewActionButton();
  m_zoomInButton = new PreviewActionButton();
  configureButton(m_zoomOutButton, QStringLiteral("minus.magnifyingglass"),
                  QStringLiteral("Zoom out"), true, 19);
  configureButton(m_zoomInButton, QStringLiteral("plus.magnifyingglass"), QStringLiteral("Zoom in"),
                  true, 19);
  m_zoomControl->addControl(m_zoomOutButton);
  m_zoomControl->addControl(m_zoomInButton);
  m_zoomPercentage = new QLabel(QStringLiteral("100%"));
  m_zoomPercentage->setFont(monospacedDigitSystemFont(12, QFont::Medium));
  m_zoomPercentage->setAlignment(Qt::AlignCenter);
  m_zoomPercentage->setAccessibleName(QStringLiteral("Preview magnification"));
  m_zoomPercentage->setFixedWidth(46);
  m_zoomControl->row()->insertWidget(1, m_zoomPercentage);

  // Pixel size.
  m_imageDimensions = new QLabel(this);
  m_imageDimensions->setFont(systemFont(12.5));
  m_imageDimensions->setAlignment(Qt::AlignCenter);
  m_imageDimensions->setAccessibleName(QStringLiteral("Image pixel dimensions"));

  // PDF pages.
  m_pdfPageControl = new EditorControlGroup(this);
  m_pdfPageControl->row()->setSpacing(0);
  m_pdfPageControl->setAccessibleName(QStringLiteral("PDF pages"));
  m_previousPDFPageButton = new PreviewActionButton();
  m_nextPDFPageButton = new PreviewActionButton();
  configureButton(m_previousPDFPageButton, QStringLiteral("chevron.left"),
                  QStringLiteral("Previous PDF page"), true, 13);
  configureButton(m_nextPDFPageButton, QStringLiteral("chevron.right"),
                  QStringLiteral("Next PDF page"), true, 13);
  m_pdfPageControl->addControl(m_previousPDFPageButton);
  m_pdfPageControl->addControl(m_nextPDFPageButton);
  m_pdfPagePicker = new PDFPagePicker();
  m_pdfPagePicker->setFont(monospacedDigitSystemFont(12, QFont::Medium));
  m_pdfPagePicker->setAccessibleName(QStringLiteral("Active PDF page"));
  m_pdfPagePicker->setMinimumWidth(64);
  m_pdfPagePicker->setFixedHeight(32);
  m_pdfPageControl->row()->insertWidget(1, m_pdfPagePicker, 1);

  // Annotation order.
  m_orderControl = new EditorControlGroup(this);
  m_orderControl->setAccessibleName(QStringLiteral("Annotation order"));
  m_bringToFrontButton = new PreviewActionButton();
  m_sendToBackButton = new PreviewActionButton();
  configureButton(m_bringToFrontButton, QStringLiteral("square.3.layers.3d.top.filled"),
                  QStringLiteral("Bring selected annotation to front"), true, 16);
  configureButton(m_sendToBackButton, QStringLiteral("square.3.layers.3d.bottom.filled"),
                  QStringLiteral("Send selected annotation to back"), true, 16);
  m_orderControl->addControl(m_bringToFrontButton);
  m_orderControl->addControl(m_sendToBackButton);
  auto* separator = new QFrame();
  separator->setFrameShape(QFrame::VLine);
  separator->setFrameShadow(QFrame::Plain);
  separator->setFixedSize(1, 22);
  m_orderControl->row()->insertWidget(1, separator);

  // Duplicate and delete.
  m_duplicateControl = new EditorControlGroup(this);
  m_duplicateControl->setAccessibleName(QStringLiteral("Duplicate annotation"));
  m_duplicateControl->row()->setContentsMargins(5, 5, 5, 5);
  m_duplicateButton = new PreviewActionButton();
  configureButton(m_duplicateButton, QStringLiteral("plus.square.on.square"),
                  QStringLiteral("Duplicate selected annotation"), true, 16);
  m_duplicateButton->setAccessibleDescription(QStringLiteral(
      "Create a copy 20 pixels to the right and 20 pixels below the selected annotation."));
  m_duplicateControl->addControl(m_duplicateButton);
  m_deleteButton = new PreviewActionButton(this);
  configureButton(m_deleteButton, QStringLiteral("trash"),
                  QStringLiteral("Delete selected annotation"), false, 16);
  // Replaces the 32 by 32 that configureButton() fixed. It has to match the rect in
  // placeControls(), since a fixed size overrides the one given to setGeometry().
  m_deleteButton->setFixedSize(34, 30);

  // Actions.
  for (PreviewActionButton* button : {m_zoomInButton, m_zoomOutButton}) {
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { zoomClicked(button); });
  }
  for (PreviewActionButton* button : {m_nextPDFPageButton, m_previousPDFPageButton}) {
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { pdfPageClicked(button); });
  }
  // activated is emitted for a choice by the user and not for setCurrentIndex(), so
  // updatePDFControls() can move the picker without opening a page.
  QObject::connect(m_pdfPagePicker, &QComboBox::activated, this, [this] { pdfPageSelected(); });
  QObject::connect(m_deleteButton, &QAbstractButton::clicked, this,
                   [this] { deleteClicked(m_deleteButton); });
  QObject::connect(m_duplicateButton, &QAbstractButton::clicked, this,
                   [this] { duplicateClicked(m_duplicateButton); });
  for (PreviewActionButton* button : {m_bringToFrontButton, m_sendToBackButton}) {
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { orderClicked(button); });
  }

  // Scrolling, undo and redo.
  QObject::connect(m_scrollView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                   [this] { zoomChanged(); });
  QObject::connect(m_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this,
                   [this] { zoomChanged(); });
  // Undo and redo close an open pan. The next wheel step then registers its own undo step instead
  // of carrying on with the one just undone or redone.
  m_didUndo = m_document->undo().observe(UndoManager::Change::didUndo, [weak] {
    if (weak) weak->finishCropPan();
  });
  m_didRedo = m_document->undo().observe(UndoManager::Change::didRedo, [weak] {
    if (weak) weak->finishCropPan();
  });

  m_overlay->onCropDragBegan = [weak](QPointF point) {
    if (weak) weak->beginCropDrag(point);
  };
  m_overlay->onCropDragged = [weak](QPointF point) {
    if (weak) weak->continueCropDrag(point);
  };
  m_overlay->onCropDragEnded = [weak] {
    if (weak) weak->finishCropPan();
  };
  m_overlay->onInteractionChanged = [weak] {
    if (weak) weak->updateControls();
  };

  applyAppearance();
  refresh();
  updateControls();
}

// The timer is cancelled on the clock that scheduled it, which need not be the current clock by
// now.
CanvasContainer::~CanvasContainer() {
  if (m_cropPanTimer != 0 && m_cropPanClock) m_cropPanClock->cancel(m_cropPanTimer);
}

// False while the overlay is frozen from outside or automation is committing to the document. The
// click handlers ask again at the click, because the state may have changed since the buttons were
// last updated.
bool CanvasContainer::editingAllowed() const {
  return !m_overlay->externallyFrozen() && !m_document->isAutomationCommitting();
}

// --- Layout ---

void CanvasContainer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutContent();
}

// Sizes the layers for the current magnification: an 800 by 600 container at 1.25 gets a layer of
// 1000 by 750. At magnification 1 the layer is as large as the visible area and there is nothing
// to scroll. Code that changes the size, the margin or the magnification has to run this before it
// sets scroll positions.
void CanvasContainer::layoutContent() {
  m_scrollView->setGeometry(rect());
  m_scrollIndicators->setGeometry(rect());
  // The scroll view has neither frame nor scrollers: the visible area is
  // the container's size (also before the view was first shown).
  const QSize visible = size();
  const QSize magnified(int(std::lround(visible.width() * m_magnification)),
                        int(std::lround(visible.height() * m_magnification)));
  // The margin is stored in unmagnified points, so a margin of 20 becomes 40 at magnification 2
  // and keeps its proportion to the picture.
  m_base->setPreviewMargin(m_previewMargin * m_magnification);
  m_overlay->setPreviewMargin(m_previewMargin * m_magnification);
  if (m_base->size() != magnified) m_base->resize(magnified);
  // The base has to have its new size first, as the overlay copies its rect. The call names
  // QWidget because the canvas has a geometry() of its own, the one fitScale() reads.
  if (m_overlay->QWidget::geometry() != m_base->rect()) m_overlay->setGeometry(m_base->rect());
  m_base->update();
  placeControls();
}

// QRect::right() and bottom() lie one short of the edge, hence the added 1. In an 800 by 600
// container the zoom group starts at 799 + 1 - 16 - 140 = 644 and 542, which leaves 16 to the
// right and below. The delete button goes 12 above it, at 744 and 500.
void CanvasContainer::placeControls() {
  const QRect bounds = rect();
  const QRect zoom(bounds.right() + 1 - 16 - 140, bounds.bottom() + 1 - 16 - 42, 140, 42);
  const QRect order(bounds.left() + 16, bounds.bottom() + 1 - 16 - 42, 90, 42);
  const QRect duplicate(order.right() + 1 + 8, order.top(), 42, 42);
  const QRect remove(zoom.right() + 1 - 6 - 34, zoom.top() - 12 - 30, 34, 30);
  m_zoomControl->setGeometry(zoom);
  m_orderControl->setGeometry(order);
  m_duplicateControl->setGeometry(duplicate);
  m_deleteButton->setGeometry(remove);

  // The page group is centred, and kept between the duplicate and the zoom
  // group while a PDF is shown.
  int pageWidth = 180;
  int pageX = bounds.center().x() + 1 - pageWidth / 2;
  if (m_pageSpacingActive) {
    const int left = duplicate.right() + 1 + 8;
    const int right = zoom.left() - 8;
    // Wider than usual where the longest page title needs it, as far as the
    // room between the groups allows.
    const int wanted = std::max(180, m_pdfPagePicker->widthForTitles() + 76);
    // The minimum of 140 wins even when the room is smaller. In a container 400 wide the room runs
    // from 164 to 236, so the group is 140 wide and reaches under the zoom group's area.
    pageWidth = std::max(140, std::min(wanted, right - left));
    // std::clamp needs an upper bound no smaller than the lower one. In the 400 wide container
    // right - pageWidth is 96, below left at 164, so the inner maximum raises it to 164 and the
    // group starts there.
    pageX = std::clamp(bounds.center().x() + 1 - pageWidth / 2, left,
                       std::max(left, right - pageWidth));
  }
  // The group ends 8 below the top of the zoom group, which is 4 above the pixel size label: for a
  // zoom group at 542 the page group ends at 550 and the label starts at 554.
  m_pdfPageControl->setGeometry(pageX, zoom.top() + 8 - 42, pageWidth, 42);
  // 76 of the group's width is kept for the two 32 wide buttons and 12 of margin. The usual 180
  // leaves the picker 104, and the smallest group of 140 leaves exactly its minimum of 64.
  m_pdfPagePicker->setFixedWidth(
      std::max(64, std::min(std::max(104, m_pdfPagePicker->widthForTitles()), pageWidth - 76)));

  // The pixel size sits in the free room between the bottom groups.
  const double midX = bounds.x() + bounds.width() / 2.0;
  const double leftRoom = midX - (duplicate.right() + 1 + 8);
  const double rightRoom = zoom.left() - 8 - midX;
  // Twice the smaller side keeps the label centred in the container without touching either group.
  // A width of 800 gives 236 on both sides and a label of 472; a width of 400 gives 36, so 72, and
  // the label is hidden.
  double width = 2 * std::min(leftRoom, rightRoom);
  if (width < 0) width = 0;
  m_imageDimensions->setHidden(width < 100);
  const double midY = zoom.top() + zoom.height() / 2.0;
  m_imageDimensions->setGeometry(QRectF(midX - width / 2, midY - 9, width, 18).toRect());
  // The tool tip holds the full text and the label the shortened one. Eliding the label's own text
  // would not bring the lost characters back when the window grows.
  m_imageDimensions->setText(m_imageDimensions->fontMetrics().elidedText(
      m_imageDimensions->toolTip(), Qt::ElideMiddle, int(width)));
  if (onStrokeMetricsChanged) onStrokeMetricsChanged();
}

void CanvasContainer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawingAppearanceScope appearance(this);
  fillWorkspaceBackdrop(painter, *this, workspaceView.data());
}

// The appearance change is a registered event type without a handler of its own in QWidget, so it
// is picked out here after the base class has run.
bool CanvasContainer::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == AppearanceChangeEvent::eventType()) applyAppearance();
  return handled;
}

void CanvasContainer::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    applyAppearance();
  }
}

void CanvasContainer::applyAppearance() {
  // The read-outs' colours resolve as they paint.
  setDynamicPaletteColor(*m_imageDimensions, QPalette::WindowText, SystemColors::secondaryLabel());
  setDynamicPaletteColor(*m_zoomPercentage, QPalette::WindowText, SystemColors::secondaryLabel());
  update();
  m_base->update();
}

// --- Zoom and pan ---

QRectF CanvasContainer::clipBounds() const {
  // The visible part of the layer in unmagnified points. An 800 by 600 container at magnification
  // 2, scrolled to 300 and 200, shows the rect at 150, 100 of size 400 by 300.
  const QSizeF visible(size());
  const double m = m_magnification;
  return QRectF(m_scrollView->horizontalScrollBar()->value() / m,
                m_scrollView->verticalScrollBar()->value() / m, visible.width() / m,
                visible.height() / m);
}

// Zooms with the given unmagnified layer point in the middle, as far as the scroll range allows.
// The layout comes first because a scroll bar clamps its value to its range, and the range follows
// the layer's size. In a container 800 wide, going to 2 around 400 scrolls to 400 * 2 - 400 = 400.
void CanvasContainer::setMagnification(double magnification, QPointF centre) {
  m_magnification = std::clamp(magnification, minMagnification, maxMagnification);
  layoutContent();
  const QSizeF visible(size());
  m_scrollView->horizontalScrollBar()->setValue(
      int(std::lround(centre.x() * m_magnification - visible.width() / 2)));
  m_scrollView->verticalScrollBar()->setValue(
      int(std::lround(centre.y() * m_magnification - visible.height() / 2)));
  m_scrollIndicators->flash();
}

// Zooms so that the layer point under viewportPoint stays under it. The anchor has to be worked
// out before m_magnification changes. Going from 1 to 2 at viewport x 200, the anchor is 200 and
// the scroll value 200 * 2 - 200 = 200, which puts layer point 200 at viewport x 200 again.
void CanvasContainer::magnifyAt(double magnification, QPointF viewportPoint) {
  const QRectF clip = clipBounds();
  const QPointF anchor = clip.topLeft() + viewportPoint / m_magnification;
  m_magnification = std::clamp(magnification, minMagnification, maxMagnification);
  layoutContent();
  m_scrollView->horizontalScrollBar()->setValue(
      int(std::lround(anchor.x() * m_magnification - viewportPoint.x())));
  m_scrollView->verticalScrollBar()->setValue(
      int(std::lround(anchor.y() * m_magnification - viewportPoint.y())));
  m_scrollIndicators->flash();
}

void CanvasContainer::zoomChanged() {
  m_scrollIndicators->flash();
  updateControls();
}

void CanvasContainer::zoomClicked(PreviewActionButton* sender) {
  if (!editingAllowed() || !sender->isEnabled()) return;
  finishCropPan();
  // The factors are reciprocal, so one step in and one step out cancel unless a limit cut the
  // first. From 1, nine steps in give about 7.45 and the tenth is clamped to 8.
  const double factor = sender == m_zoomInButton ? 1.25 : 0.8;
  setMagnification(m_magnification * factor, clipBounds().center());
  updateControls();
}

// An open wheel pan counts until it settles, so pan() and setZoom() are still refused for up to
// settleSeconds after the last notch.
bool CanvasContainer::isInteracting() const {
  return m_overlay->hasActiveInteraction() || m_cropDrag || m_cropPanRevision ||
         m_base->interactiveCropPreview();
}

// The middle of the visible area as a fraction of the layer, the same measure pan() takes. The
// lower bound of 1 avoids a division by zero while the layer has no size.
QPointF CanvasContainer::viewportCenter() const {
  const QRectF clip = clipBounds();
  const QSizeF unmagnified = QSizeF(m_base->size()) / m_magnification;
  return QPointF(clip.center().x() / std::max(unmagnified.width(), 1.0),
                 clip.center().y() / std::max(unmagnified.height(), 1.0));
}

// Scrolls so that the given fraction of the layer is in the middle. The scroll bars clamp what
// lies too near an edge: with a layer 800 wide at magnification 2, a fraction of 1 asks for 1200,
// the bar stops at 800, and viewportCenter() then reads 0.75.
void CanvasContainer::pan(QPointF point) {
  if (isInteracting()) {
    throw AutomationFailure("DOCUMENT_BUSY", "Finish the active crop/drag before panning the view.",
                            Committed::no, Retryable::no);
  }
  const QSizeF layer = QSizeF(m_base->size()) / m_magnification;
  const QRectF clip = clipBounds();
  const QPointF origin(layer.width() * point.x() - clip.width() * 0.5,
                       layer.height() * point.y() - clip.height() * 0.5);
  m_scrollView->horizontalScrollBar()->setValue(int(std::lround(origin.x() * m_magnification)));
  m_scrollView->verticalScrollBar()->setValue(int(std::lround(origin.y() * m_magnification)));
}

void CanvasContainer::setZoom(double magnification) {
  if (isInteracting()) {
    throw AutomationFailure("DOCUMENT_BUSY", "Finish the active crop/drag before changing zoom.",
                            Committed::no, Retryable::no);
  }
  // Unlike the buttons and the pinch, a value out of range is an error here and is not clamped.
  // The finite check is needed for NaN, which passes both comparisons.
  if (!std::isfinite(magnification) || magnification < minMagnification ||
      magnification > maxMagnification) {
    throw AutomationFailure::invalid("Native zoom must be from 1 (fit) through 8.");
  }
  setMagnification(magnification, clipBounds().center());
  updateControls();
}

// --- Document ---

void CanvasContainer::refresh() {
  const CaptureSnapshot snapshot = m_document->snapshot();
  const QString dimensions =
      QStringLiteral("%1 \u00D7 %2 px").arg(snapshot.image.width()).arg(snapshot.image.height());
  // Compared with the tool tip because the label's text may be elided. placeControls() reads the
  // tool tip, so that is set first.
  if (m_imageDimensions->toolTip() != dimensions) {
    m_imageDimensions->setToolTip(dimensions);
    m_imageDimensions->setText(dimensions);
    placeControls();
  }
  m_base->resetGeometryPreview();
  const std::optional<CaptureSnapshot>& shown = m_base->snapshot();
  // Handing the base a new snapshot is skipped when nothing it depends on has changed. Editing an
  // annotation alone does not count, except that a changed redaction does while the background is
  // a blur.
  const bool same = shown && shown->composition == snapshot.composition &&
                    shown->id == snapshot.id && shown->image == snapshot.image &&
                    shown->density == snapshot.density &&
                    (snapshot.effectiveBackground() != Background::blur ||
                     redactionsOf(*shown) == redactionsOf(snapshot));
  if (!same) m_base->setSnapshot(snapshot);
  m_base->updateCropPreview(false);
  m_overlay->reconcileWithDocument();
  m_overlay->markForDisplay();
  updateControls();
}

// Shows a geometry in progress without touching the document. refresh() and updateSnapshot() drop
// the preview again.
void CanvasContainer::previewGeometry(const CaptureSnapshot& snapshot, bool tracking) {
  m_base->previewGeometry(snapshot, tracking);
  m_overlay->markForDisplay();
}

// Shows the given snapshot in the base without comparing it first, and without reconciling the
// overlay with the document as refresh() does.
void CanvasContainer::updateSnapshot(const CaptureSnapshot& snapshot) {
  m_base->resetGeometryPreview();
  m_base->setSnapshot(snapshot);
  m_base->updateCropPreview(false);
  m_base->update();
  m_overlay->markForDisplay();
}

void CanvasContainer::setPreviewMargin(double margin) {
  m_previewMargin = margin;
  layoutContent();
  m_overlay->markForDisplay();
}

// --- Controls ---

void CanvasContainer::updateControls() {
  updatePDFControls();
  const bool allowed = editingAllowed();
  m_deleteButton->setEnabled(allowed && m_overlay->selectedAnnotation().has_value());
  m_duplicateButton->setEnabled(m_overlay->canDuplicateSelection());
  m_bringToFrontButton->setEnabled(m_overlay->canBringSelectionToFront());
  m_sendToBackButton->setEnabled(m_overlay->canSendSelectionToBack());
  // The tolerance lets a magnification that differs from a limit by mere rounding count as being
  // at the limit.
  m_zoomOutButton->setEnabled(allowed && m_magnification > minMagnification + 0.001);
  m_zoomInButton->setEnabled(allowed && m_magnification < maxMagnification - 0.001);
  m_zoomPercentage->setText(QStringLiteral("%1%").arg(std::lround(m_magnification * 100)));
  if (onStrokeMetricsChanged) onStrokeMetricsChanged();
}

void CanvasContainer::updatePDFControls() {
  const std::optional<ImportedPDFPage>& page = m_document->pdfPage();
  const bool allowed = editingAllowed();
  m_pdfPageControl->setHidden(!page);
  m_pdfPagePicker->setHidden(!page);
  // placeControls() reads m_pageSpacingActive to choose between the fixed width and the fitted
  // one, so the flag changes first and the layout follows.
  if (m_pageSpacingActive != page.has_value()) {
    m_pageSpacingActive = page.has_value();
    placeControls();
  }
  const std::shared_ptr<const ImportedPDF> source = page ? page->source : nullptr;
  // Compared by pointer, so turning pages inside one PDF does not refill the picker. Holding the
  // source in m_pdfSource keeps its address from being reused by another PDF. New page titles may
  // need another width, hence the new layout.
  if (source != m_pdfSource) {
    m_pdfSource = source;
    m_pdfPagePicker->setPageCount(source ? source->pageCount() : 0);
    placeControls();
  }
  const int count = page && page->source ? page->source->pageCount() : 0;
  const int n = page ? page->number : 0;
  if (page) {
    // Keeps the picker's signals quiet while it follows the document. Pages count from 1 and
    // picker rows from 0, so page 3 is row 2.
    const QSignalBlocker blocker(m_pdfPagePicker);
    m_pdfPagePicker->setCurrentIndex(n - 1);
  }
  m_pdfPagePicker->setEnabled(allowed && page && count > 1);
  m_pdfPagePicker->setToolTip(
      !page ? QString()
            : pageText(n, count) +
                  (count >= 2 ? QStringLiteral(". Click to jump to a page.") : QString()));
  m_pdfPagePicker->setAccessibleDescription(!page ? QString()
                                            : count > 1
                                                ? QStringLiteral("Choose a page from this PDF")
                                                : QStringLiteral("This PDF has one page"));
  m_nextPDFPageButton->setEnabled(allowed && page && n < count);
  m_previousPDFPageButton->setEnabled(allowed && page && n > 1);
  for (PreviewActionButton* button : {m_nextPDFPageButton, m_previousPDFPageButton}) {
    const bool next = button == m_nextPDFPageButton;
    const QString label =
        next ? QStringLiteral("Next PDF page") : QStringLiteral("Previous PDF page");
    button->setToolTip(label + QStringLiteral(". ") + (page ? pageText(n, count) : QString()));
    button->setAccessibleName(label);
    // Compared before stepping: the page may be the last an int can number.
    const bool hasTarget = page && (next ? n < count : n > 1);
    button->setAccessibleDescription(
        hasTarget ? QStringLiteral("Open page %1 of %2").arg(next ? n + 1 : n - 1).arg(count)
                  : QString());
  }
}

void CanvasContainer::pdfPageSelected() {
  if (!editingAllowed() || !m_pdfPagePicker->isEnabled() || m_pdfPagePicker->currentIndex() < 0) {
    return;
  }
  // Read before the pan is finished, since an updateControls() call on the way would set the
  // picker back to the document's page and lose the choice.
  const int tag = m_pdfPagePicker->currentData().toInt();
  finishCropPan();
  if (onPDFPageSelect) onPDFPageSelect(tag);
}

void CanvasContainer::pdfPageClicked(PreviewActionButton* sender) {
  if (!editingAllowed() || !sender->isEnabled()) return;
  finishCropPan();
  // The container does not turn the page itself. It reports the direction, and the new page shows
  // up in the controls when updatePDFControls() next reads the document.
  if (onPDFPageChange) onPDFPageChange(sender == m_nextPDFPageButton ? 1 : -1);
}

void CanvasContainer::deleteClicked(PreviewActionButton* sender) {
  if (!sender->isEnabled() || !editingAllowed()) return;
  if (m_overlay->selectedAnnotation()) m_overlay->deleteSelectedAnnotation();
  updateControls();
}

void CanvasContainer::duplicateClicked(PreviewActionButton* sender) {
  if (!sender->isEnabled() || !editingAllowed()) return;
  m_overlay->duplicateSelection();
  updateControls();
}

void CanvasContainer::orderClicked(PreviewActionButton* sender) {
  if (!sender->isEnabled() || !editingAllowed()) return;
  m_overlay->orderSelection(sender == m_bringToFrontButton);
  updateControls();
}

// --- Crop panning ---

double CanvasContainer::fitScale() const {
  // Layer units per image pixel at the layer's present size. The crop pans divide pointer and
  // wheel distances by it to get image pixels.
  return m_overlay->geometry().scale;
}

// Returns true when the event was used for panning the picture in its crop. That takes an
// effective crop, the fit magnification, no Control, Alt or Meta key, and the pointer on the
// picture; otherwise an open pan is closed and the scroll view gets the event. A wheel event also
// ends a mouse drag of the crop.
bool CanvasContainer::handleCropScroll(QWheelEvent* event) {
  if (m_cropDrag) finishCropPan();
  const CaptureSnapshot snapshot = m_document->snapshot();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  bool pans = editingAllowed() && snapshot.composition.effectiveCrop() > 0 &&
              std::abs(m_magnification - minMagnification) < 0.001 &&
              !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (pans) {
    const QPointF local = m_overlay->mapFrom(m_scrollView->viewport(), event->position());
    const Point image = m_overlay->imagePoint(local);
    const Point origin = snapshot.imageOrigin();
    // The overlay gives a point relative to the image, while the path is in composition
    // coordinates, so the image's origin is added.
    pans = CompositionRenderer::imagePath(snapshot).contains(
        Point{image.x + origin.x, image.y + origin.y});
  }
  if (!pans) {
    finishCropPan();
    return false;
  }
  const Clock::TimePoint now = Clock::current().now();
  // Closes the previous pan, so that the next change gets its own undo step, when a new gesture
  // begins, when another edit has moved the document's revision, or when the deadline has passed
  // and its timer has not run yet.
  if (event->phase() == Qt::ScrollBegin || !m_cropPanRevision ||
      *m_cropPanRevision != m_document->revision() ||
      (m_cropPanDeadline && now >= *m_cropPanDeadline)) {
    finishCropPan();
  }
  // A timer already scheduled may still fire. It compares its own deadline with this one, finds a
  // difference and leaves the pan open.
  m_cropPanDeadline.reset();
  if (event->phase() == Qt::ScrollBegin) m_gestureHadMomentum = false;
  if (event->phase() == Qt::ScrollMomentum) m_gestureHadMomentum = true;

  double dx = 0;
  double dy = 0;
  if (!event->pixelDelta().isNull()) {
    dx = event->pixelDelta().x();
    dy = event->pixelDelta().y();
  } else {
    // A classic wheel: notches of 120 turn into lines of the scroller.
    dx = event->angleDelta().x() / 120.0 * m_scrollView->horizontalScrollBar()->singleStep();
    dy = event->angleDelta().y() / 120.0 * m_scrollView->verticalScrollBar()->singleStep();
  }
  // Shift turns a plain vertical wheel sideways. A delta that already has a horizontal part is
  // left as it is.
  if ((modifiers & Qt::ShiftModifier) && dx == 0) {
    dx = dy;
    dy = 0;
  }
  if (std::isfinite(dx) && std::isfinite(dy) && (dx != 0 || dy != 0)) {
    const double s = fitScale();
    const double z = snapshot.composition.cropScale();
    const Size size = snapshot.imageSize();
    const Point o = snapshot.composition.effectiveCropOffset();
    // The crop offset is a share of the hidden half, (z - 1) * size / 2 image pixels. With an
    // image 1000 wide, crop scale 2 and fit scale 0.5, a delta of 50 is 100 image pixels out of
    // 500 and moves the offset by 0.2.
    applyCropPanOffset(Composition::clampCropOffset(o.x + dx / s / ((z - 1) * size.width * 0.5),
                                                    o.y + dy / s / ((z - 1) * size.height * 0.5)));
  }
  // Called for empty deltas as well, because an event that ends a gesture may carry no movement.
  settleCropPan(event, now);
  return true;
}

void CanvasContainer::settleCropPan(QWheelEvent* event, Clock::TimePoint now) {
  const Qt::ScrollPhase phase = event->phase();
  // Qt ends a gesture with one end event, after its momentum when there was
  // any; the end of momentum finishes the pan at once.
  if (phase == Qt::ScrollEnd && m_gestureHadMomentum) {
    m_gestureHadMomentum = false;
    finishCropPan();
    return;
  }
  // While a gesture or its momentum is running, an end event is still to come and no timer is
  // needed. A plain wheel has no phases, so each notch sets a new deadline: notches at 0, 0.2 and
  // 0.4 seconds make one pan that closes at 0.7.
  if (phase != Qt::ScrollEnd && phase != Qt::NoScrollPhase) return;
  const Clock::TimePoint deadline = saturatingAdd(now, durationFromSeconds(settleSeconds));
  m_cropPanDeadline = deadline;
  if (m_cropPanTimer != 0 && m_cropPanClock) m_cropPanClock->cancel(m_cropPanTimer);
  QPointer<CanvasContainer> weak(this);
  m_cropPanClock = &Clock::current();
  m_cropPanTimer = m_cropPanClock->schedule(deadline, [weak, deadline] {
    if (!weak) return;
    weak->m_cropPanTimer = 0;
    // Acts only on the deadline it was scheduled for, as later events may have moved or cleared
    // it.
    if (weak->m_cropPanDeadline == deadline) weak->finishCropPan();
  });
}

// Both wheel and drag change the offset through here. An unchanged offset, as when pushing against
// the edge, returns before an undo step is registered. The first change of a pan registers the old
// offset; later ones find m_cropPanRevision set and add none.
void CanvasContainer::applyCropPanOffset(Point offset) {
  const Composition& composition = m_document->composition();
  if (composition.effectiveCropOffset() == offset) return;
  if (!m_cropPanRevision) registerCropPanUndo(composition.cropOffset);
  m_base->setInteractiveCropPreview(true);
  Composition panned = m_document->composition();
  panned.cropOffset = offset;
  m_document->setComposition(panned);
  // Taken after the edit, so that the pan's own change is not mistaken for a foreign one at the
  // next event.
  m_cropPanRevision = m_document->revision();
}

void CanvasContainer::registerCropPanUndo(Point offset) {
  CaptureUndoManager& undo = m_document->undo();
  // Closes a group only if it opened it, so a caller's open group stays open.
  const bool opened = undo.groupingLevel() == 0;
  if (opened) undo.beginUndoGrouping();
  QPointer<CanvasContainer> weak(this);
  // Held weakly because the document owns the undo manager that keeps this closure. A shared
  // pointer would be a cycle that keeps the document alive.
  std::weak_ptr<CaptureDocument> document = m_document;
  undo.registerUndo([weak, document, offset] {
    const std::shared_ptr<CaptureDocument> shown = document.lock();
    if (!weak || !shown) return;
    weak->finishCropPan();
    // The offset now in force is registered before it is replaced, which lets the step be reversed
    // again. Undoing a pan from 0 to 0.2 registers 0.2 and then restores 0.
    weak->registerCropPanUndo(shown->composition().cropOffset);
    Composition restored = shown->composition();
    restored.cropOffset = offset;
    shown->setComposition(restored);
  });
  undo.setActionName("Pan Crop");
  if (opened) undo.endUndoGrouping();
}

// Closes whatever pan is open and leaves the offset where it is. It may be called with nothing
// open, as many paths do. The timer is not cancelled: with the deadline cleared it finds no match
// and does nothing.
void CanvasContainer::finishCropPan() {
  m_base->setInteractiveCropPreview(false);
  m_cropPanDeadline.reset();
  m_cropPanRevision.reset();
  m_cropDrag.reset();
  m_overlay->endCropDrag();
}

void CanvasContainer::beginCropDrag(QPointF point) {
  // A wheel pan still settling is cut off here, so the drag registers an undo step of its own.
  m_cropPanDeadline.reset();
  m_cropPanRevision.reset();
  m_cropDrag = CropDrag{point, m_document->snapshot(), fitScale(), m_document->revision()};
}

void CanvasContainer::continueCropDrag(QPointF point) {
  if (!m_cropDrag) {
    finishCropPan();
    return;
  }
  // The drag works from the snapshot and scale taken at its start. After a foreign edit or a
  // resize these no longer fit, so the drag ends rather than overwrite the other change.
  if (!m_overlay->canPanCrop() || m_document->revision() != m_cropDrag->revision ||
      fitScale() != m_cropDrag->scale) {
    finishCropPan();
    return;
  }
  const QPointF d = point - m_cropDrag->anchor;
  if (!std::isfinite(d.x()) || !std::isfinite(d.y())) return;
  // Movement under 3 units does not start a pan: 2 by 2 is about 2.83 and is ignored. Once the pan
  // has begun, short distances count too, so the picture can be dragged back to where it started.
  if (std::hypot(d.x(), d.y()) < 3 && !m_cropPanRevision) return;
  const CaptureSnapshot& snapshot = m_cropDrag->snapshot;
  const double s = m_cropDrag->scale;
  const double z = snapshot.composition.cropScale();
  const Size size = snapshot.imageSize();
  const Point o = snapshot.composition.effectiveCropOffset();
  // Measured from the anchor and the offset at the start, not from the previous event, so rounding
  // and clamping do not add up over the drag.
  applyCropPanOffset(Composition::clampCropOffset(o.x + d.x() / s / ((z - 1) * size.width * 0.5),
                                                  o.y + d.y() / s / ((z - 1) * size.height * 0.5)));
  // Adopts the revision of the drag's own edit, or the next move would take it for a foreign one.
  // Checked again because the edit may have led to finishCropPan(), which clears the drag.
  if (m_cropDrag) m_cropDrag->revision = m_document->revision();
}

}  // namespace quillmark
