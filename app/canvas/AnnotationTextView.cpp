/*
 * Edits a text in place with a widget that keeps its own string, selection, caret and layout.
 * Keys, input methods and drops change the string through insertText, which lays the text out
 * again and reports through onTextChange; the canvas answers by resizing the view. Drawing happens
 * in the frame's upright coordinates and a transform does the turning. A title editor is a second
 * view nested in the first, and the outer view passes presses on resize handles or outside the
 * text box on to the canvas.
 */
#include "app/canvas/AnnotationTextView.h"

#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/CanvasPainting.h"
#include "app/canvas/EditorImageDropTarget.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/Composition.h"
#include "app/model/ShadowLighting.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/TextBoxes.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/BannerSymbolDrawing.h"
#include "app/render/OutlinedTextDrawing.h"
#include "platform/graphics/GraphicsContext.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

constexpr double caretWidth = 3;

bool finite(QPointF point) {
  return std::isfinite(point.x()) && std::isfinite(point.y());
}

QColor selectionColor() {
  QColor color = CanvasColors::accent();
  color.setAlphaF(0.3);
  return color;
}

}  // namespace

AnnotationTextView::AnnotationTextView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::ClickFocus);
  setAcceptDrops(true);
  setCursor(Qt::IBeamCursor);
  // The text keeps no undo steps of its own; the canvas records a whole edit as one change when it
  // commits.
  m_document.setUndoRedoEnabled(false);
  // The flash time covers one full on and off cycle, so the caret toggles after half of it, though
  // not faster than every 250 ms.
  m_blink.setInterval(std::max(QApplication::cursorFlashTime() / 2, 250));
  QObject::connect(&m_blink, &QTimer::timeout, this, [this] { blink(); });
}

AnnotationTextView::~AnnotationTextView() = default;

// An untouched title returns the stored optional instead of the displayed string, so a default
// title that is merely shown is not written into the annotation.
std::optional<QString> AnnotationTextView::titleText() const {
  if (titleEditor) {
    const QString edited = titleEditor->string();
    if (!bannerAnnotation) return edited;
    if (edited != bannerAnnotation->resolvedBannerTitle()) return edited;
    return bannerAnnotation->bannerTitle;
  }
  if (!bannerAnnotation) return std::nullopt;
  return bannerAnnotation->bannerTitle;
}

// --- Text storage ---

QString AnnotationTextView::string() const {
  return m_document.toPlainText();
}

// Loads a text without calling onTextChange or onSelectionChange, puts the caret at the end and
// drops any unfinished input method text.
void AnnotationTextView::setString(const QString& text) {
  m_document.setPlainText(text);
  m_preedit.clear();
  m_anchor = m_position = int(string().size());
  syncLayout();
  update();
}

void AnnotationTextView::setTypingAttributes(const TextAttributes& attributes) {
  m_layout.setTextStorage(m_layout.text(), attributes);
  syncLayout();
  update();
}

// Must run after each change to the string, the input method's text, the frame or the inset. The
// unfinished text is inserted at the caret in the layout only, so layout offsets beyond the caret
// are ahead of the string's by its length.
void AnnotationTextView::syncLayout() {
  QString shown = string();
  if (!m_preedit.isEmpty()) shown.insert(std::clamp(m_position, 0, int(shown.size())), m_preedit);
  m_layout.setTextStorage(shown, m_layout.attributes());
  const double scale = bannerScale;
  // The inset applies on both sides: a frame 300 wide with an inset of 20 wraps its lines at 260.
  m_layout.setContainer(m_frame.width() - 2 * m_inset.width(), scale);
}

// --- Geometry ---

void AnnotationTextView::setTextContainerInset(QSizeF inset) {
  m_inset = QSizeF(std::isfinite(inset.width()) ? inset.width() : 0,
                   std::isfinite(inset.height()) ? inset.height() : 0);
  syncLayout();
  update();
}

QPointF AnnotationTextView::textContainerOrigin() {
  // Lifts the text by the extra line height of handwriting; layoutTextEditor keeps the inset large
  // enough for this.
  return QPointF(m_inset.width(), m_inset.height() - m_layout.handwritingLineHeightExcess());
}

void AnnotationTextView::setFrame(const QRectF& frame) {
  const bool usable =
      finite(frame.topLeft()) && std::isfinite(frame.width()) && std::isfinite(frame.height());
  // Broken numbers give an empty frame, which paintEvent skips.
  m_frame = usable ? frame.normalized() : QRectF();
  syncLayout();
  updateWidgetGeometry();
}

void AnnotationTextView::setFrameOrigin(QPointF origin) {
  // A broken origin leaves the view where it was. Moving or turning does not alter the wrap width,
  // so unlike setFrame these two setters need no new layout.
  if (!finite(origin)) return;
  m_frame.moveTopLeft(origin);
  updateWidgetGeometry();
}

void AnnotationTextView::setFrameRotation(double degrees) {
  m_rotation = std::isfinite(degrees) ? degrees : 0;
  updateWidgetGeometry();
}

// The point is turned about the frame's top-left corner first and then moved to the frame's
// origin. A nested title adds its parent's transform: a frame at (10, 5) in an unrotated body at
// (100, 50) starts at (110, 55) on the canvas.
QTransform AnnotationTextView::localToCanvas() const {
  QTransform transform;
  transform.translate(m_frame.x(), m_frame.y());
  transform.rotate(m_rotation);
  if (auto* parentView = dynamic_cast<const AnnotationTextView*>(parentWidget())) {
    return transform * parentView->localToCanvas();
  }
  return transform;
}

// Qt widgets are upright, so the widget takes the bounding box of the turned frame: 200 by 100
// turned by 90 degrees needs 100 by 200, plus the margin.
void AnnotationTextView::updateWidgetGeometry() {
  const QRectF turned = localToCanvas().mapRect(QRectF(QPointF(0, 0), m_frame.size()));
  QPointF parentOrigin(0, 0);
  // setGeometry expects coordinates relative to the parent widget. For a title the origins of the
  // enclosing text views are summed and subtracted.
  if (auto* parentView = dynamic_cast<const AnnotationTextView*>(parentWidget())) {
    parentOrigin = parentView->geometry().topLeft();
    // The parent's widget origin in canvas coordinates.
    for (const QWidget* w = parentView->parentWidget(); w; w = w->parentWidget()) {
      if (!dynamic_cast<const AnnotationTextView*>(w)) break;
      parentOrigin += w->geometry().topLeft();
    }
  }
  // Two extra points on each side keep smoothed edges from being cut off.
  const QRect bounds = turned.translated(-parentOrigin).toAlignedRect().adjusted(-2, -2, 2, 2);
  setGeometry(bounds);
  // The title's place on the canvas depends on this view's frame and rotation, so it has to
  // follow.
  if (titleEditor) titleEditor->updateWidgetGeometry();
  update();
}

double AnnotationTextView::magnification() const {
  return canvas ? canvas->magnification() : 1;
}

// Climbs through enclosing text views only; the first other parent is taken as the canvas, whose
// coordinates are the result.
QPointF AnnotationTextView::canvasPoint(QPointF widgetPoint) const {
  QPointF origin = geometry().topLeft();
  for (const QWidget* w = parentWidget(); w && dynamic_cast<const AnnotationTextView*>(w);
       w = w->parentWidget()) {
    origin += w->geometry().topLeft();
  }
  return widgetPoint + origin;
}

QPointF AnnotationTextView::localPoint(QPointF widgetPoint) const {
  bool invertible = false;
  const QTransform inverse = localToCanvas().inverted(&invertible);
  return invertible ? inverse.map(canvasPoint(widgetPoint)) : QPointF();
}

// --- Selection ---

int AnnotationTextView::selectionLocation() const {
  // The anchor stays where the selection began and the position moves, so either may be the
  // larger. Anchor 7 and position 3 mean location 3 and length 4.
  return std::min(m_anchor, m_position);
}

int AnnotationTextView::selectionLength() const {
  return std::abs(m_position - m_anchor);
}

void AnnotationTextView::setSelectedRange(int location, int length) {
  const int size = int(string().size());
  // Out-of-range values are cut to the text: location 8 and length 5 in ten characters select 8 to
  // 10.
  const int from = std::clamp(location, 0, size);
  m_anchor = from;
  m_position = std::clamp(from + std::max(length, 0), 0, size);
  selectionChanged();
}

void AnnotationTextView::selectAll() {
  setSelectedRange(0, int(string().size()));
}

void AnnotationTextView::selectionChanged() {
  // The caret is hidden first; the next caret drawing shows it where it belongs.
  if (insertionView) insertionView->hidden = true;
  // Each caret move restarts the blink in its visible phase, so the caret does not vanish while it
  // is being moved.
  m_caretOn = true;
  if (hasFocus()) m_blink.start();
  if (onSelectionChange) onSelectionChange();
  update();
}

void AnnotationTextView::moveCaret(int index, bool extend) {
  const int size = int(string().size());
  m_position = std::clamp(index, 0, size);
  // Leaving the anchor in place is what extends the selection; otherwise both ends meet and it
  // collapses.
  if (!extend) m_anchor = m_position;
  selectionChanged();
}

void AnnotationTextView::textChanged() {
  // The layout has to be current before the callback, because the canvas reads the used height
  // from it to size the box.
  syncLayout();
  if (onTextChange) onTextChange();
  update();
}

// Replaces the selection, or inserts at the caret when there is none. An empty string deletes the
// selection, which is how cut, Backspace and Delete work.
void AnnotationTextView::insertText(const QString& text) {
  QTextCursor cursor(&m_document);
  cursor.setPosition(std::clamp(m_anchor, 0, int(string().size())));
  cursor.setPosition(std::clamp(m_position, 0, int(string().size())), QTextCursor::KeepAnchor);
  cursor.insertText(text);
  // Both ends are set before the callback runs, so the layout and the canvas see a caret that fits
  // the new text.
  m_anchor = m_position = cursor.position();
  textChanged();
  selectionChanged();
}

// --- Caret ---

void AnnotationTextView::updateInsertionView(const QRectF& rect, bool turnedOn) {
  if (!insertionView) insertionView = std::make_unique<AnnotationInsertionView>();
  const double m = magnification();
  // Dividing by the magnification keeps the caret 3 points wide on screen: at 2 it is 1.5 wide
  // here.
  insertionView->frame = QRectF(rect.x(), rect.y(), caretWidth / m, rect.height());
  // The caret shows only in the visible blink phase, with no selection and with the focus in this
  // view.
  insertionView->hidden = !(turnedOn && selectionLength() == 0 && hasFocus());
}

void AnnotationTextView::blink() {
  m_caretOn = !m_caretOn;
  update();
}

void AnnotationTextView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // Reporting here covers all ways of gaining focus, so the canvas knows which of title and body
  // is being edited.
  if (canvas) canvas->setActiveTextArea(this);
  m_caretOn = true;
  m_blink.start();
  update();
}

void AnnotationTextView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (insertionView) insertionView->hidden = true;
  m_blink.stop();
  update();
}

// --- Drawing ---

void AnnotationTextView::drawContent(GraphicsContext& context) {
  // Paints from bottom to top: the banner's shadow and glow, the selection, the glyphs, the
  // underline of unfinished input and the caret.
  syncLayout();
  const QSizeF bounds = m_frame.size();
  std::optional<Annotation> shown;
  if (bannerAnnotation) {
    Annotation c = *bannerAnnotation;
    const double rotation = c.resolvedTextRotation();
    c.text = string();
    if (const std::optional<QString> title = titleText()) c.bannerTitle = *title;
    // paintEvent has already turned the context, so the copy is drawn upright; otherwise the
    // rotation would apply twice.
    c.textRotation = 0;
    // The lower bound keeps the divisions below from dividing by zero.
    const double k = std::max(std::isfinite(bannerScale) ? bannerScale : 1, 0.001);
    const double t =
        hasTitle(c.resolvedTextBanner()) ? CompositionRenderer::bannerDescriptionOffset(c) : 0;
    const double w = m_inset.width(), h = m_inset.height();
    // The top inset already includes the title's offset, so it is taken off again to get the start
    // of the whole banner: an inset of 60 at scale 2 with an offset of 20 gives 30 - 20 = 10.
    c.start = {w / k, h / k - t};
    c.end = {(bounds.width() - w) / k, (bounds.height() - h) / k};

    ShadowLighting lighting;
    double density = 1;
    if (canvas) {
      const CaptureSnapshot snapshot = canvas->document().snapshot();
      lighting = snapshot.composition.effectiveShadowLighting();
      density = snapshot.density;
    }
    // The light turns along with the context, so the angle is adjusted by the text's rotation.
    lighting.angle += rotation;
    context.saveGState();
    context.scaleBy(k, k);
    // Only the shadow and the glow come from the renderer here; the letters are drawn by the
    // layout below, so they are not painted twice.
    CompositionRenderer::drawAnnotation(c, AnnotationPieces::shadowOnly, context,
                                        c.textOutlineWidth(density), lighting);
    CompositionRenderer::drawBannerBehindEditor(c, CompositionRenderer::BannerEffects::glow,
                                                context, 1);
    context.restoreGState();
    if (usesIllustratedText(c.resolvedTextBanner())) {
      // Captures copies, because the painter runs later in drawGlyphs, when this block's variables
      // are gone. It is cleared right after that call so it cannot be used with an outdated text.
      m_layout.illustratedPainter = [c, k](GraphicsContext& target) {
        target.saveGState();
        target.scaleBy(k, k);
        CompositionRenderer::drawOutlinedText(c, target);
        target.restoreGState();
      };
    }
    shown = c;
  }
  const QPointF origin = textContainerOrigin();
  // The selection lies under the glyphs and over the banner.
  if (selectionLength() > 0) {
    const QColor color = selectionColor();
    context.setFillColor(toColor(color, color.alphaF()));
    for (const QRectF& rect :
         m_layout.selectionRects(selectionLocation(), selectionLocation() + selectionLength())) {
      context.fill(Rect(rect.x() + origin.x(), rect.y() + origin.y(), rect.width(), rect.height()));
    }
  }
  m_layout.drawGlyphs(context, origin);
  m_layout.illustratedPainter = nullptr;

  // The input method's text shown in place, underlined.
  if (!m_preedit.isEmpty()) {
    // syncLayout placed the unfinished text at the caret, so it takes up exactly this range in the
    // layout.
    const int from = m_position;
    for (const QRectF& rect : m_layout.selectionRects(from, from + int(m_preedit.size()))) {
      context.setFillColor(toColor(QColor(Qt::gray)));
      context.fill(Rect(rect.x() + origin.x(), rect.bottom() + origin.y() - 1, rect.width(), 1));
    }
  }
  const int caretIndex = m_position + (m_preedit.isEmpty() ? 0 : m_preeditCursor);
  const QRectF caret = m_layout.caretRect(caretIndex).translated(origin);
  updateInsertionView(caret, m_caretOn);
  if (insertionView && !insertionView->hidden) {
    context.setFillColor(toColor(CanvasColors::pink()));
    const QRectF& bar = insertionView->frame;
    // The bar is centered on the insertion point: at x 20 with width 3 it covers 18.5 to 21.5.
    context.fill(Rect(bar.x() - bar.width() / 2, bar.y(), bar.width(), bar.height()));
  }
}

void AnnotationTextView::paintEvent(QPaintEvent*) {
  if (m_frame.isEmpty()) return;
  QPainter painter(this);
  const double dpr = devicePixelRatioF();
  const QPointF widgetOrigin = canvasPoint(QPointF(0, 0));
  // Rounding up covers a partial pixel at the edge: 101 points at a ratio of 1.5 need 152 pixels.
  const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
  GraphicsContext context = viewContext(pixels, QPointF(0, 0), dpr);
  // The frame's transform leads to canvas coordinates; subtracting the widget's own origin there
  // brings it to the image being painted.
  QTransform local =
      localToCanvas() * QTransform::fromTranslate(-widgetOrigin.x(), -widgetOrigin.y());
  context.concatenate(
      AffineTransform{local.m11(), local.m12(), local.m21(), local.m22(), local.dx(), local.dy()});
  drawContent(context);
  QImage image = context.image();
  image.setDevicePixelRatio(dpr);
  painter.drawImage(QPointF(0, 0), image);
}

// --- Keys ---

// Tab and Shift-Tab belong to the text, not to the focus chain.
bool AnnotationTextView::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QWidget::event(event);
}

// Probes the layout one point above or below the caret, so a wrapped line counts as a line. Above
// the first line the result is the start of the text, below the last one its end.
int AnnotationTextView::lineStep(int index, int direction) {
  const QRectF caret = m_layout.caretRect(index);
  const QPointF target(caret.x(), direction < 0 ? caret.top() - 1 : caret.bottom() + 1);
  if (target.y() < 0) return 0;
  const QRectF used = m_layout.usedRect();
  if (direction > 0 && target.y() > used.bottom() && !string().endsWith(QLatin1Char('\n'))) {
    return int(string().size());
  }
  return m_layout.characterIndex(target);
}

bool AnnotationTextView::insertTab() {
  // In a banner with a title Tab switches between the two texts; elsewhere it is an ordinary
  // character.
  if (canvas && canvas->switchTextArea(this)) return true;
  insertText(QStringLiteral("\t"));
  return true;
}

bool AnnotationTextView::insertBacktab() {
  return canvas && canvas->switchTextArea(this);
}

void AnnotationTextView::cut() {
  if (selectionLength() == 0) return;
  QApplication::clipboard()->setText(string().mid(selectionLocation(), selectionLength()));
  insertText(QString());
}

void AnnotationTextView::paste() {
  const QString pasted = QApplication::clipboard()->text();
  if (!pasted.isEmpty()) insertText(pasted);
}

// Handles keys in three stages: named editing keys, then the platform's shortcuts, then printable
// characters. What none of them takes is ignored, so Qt can offer it to the parent.
void AnnotationTextView::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool control = event->modifiers() & Qt::ControlModifier;
  const QString text = string();
  auto wordBoundary = [&](int index, int direction) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(index);
    const int next = direction > 0 ? finder.toNextBoundary() : finder.toPreviousBoundary();
    // The finder returns -1 when it runs off the text; the result is then the end or the start.
    return next < 0 ? (direction > 0 ? int(text.size()) : 0) : int(next);
  };
  // Steps over whole visible characters, so an emoji stored as two UTF-16 units is passed or
  // deleted in one go. At the edge of the text the index stays the same.
  auto graphemeBoundary = [&](int index, int direction) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(index);
    const int next = direction > 0 ? finder.toNextBoundary() : finder.toPreviousBoundary();
    return next < 0 ? index : int(next);
  };
  switch (event->key()) {
    case Qt::Key_Escape:
      if (onCommand && onCommand(Command::cancelOperation)) return;
      break;
    case Qt::Key_Tab:
      insertTab();
      return;
    case Qt::Key_Backtab:
      insertBacktab();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      insertText(QStringLiteral("\n"));
      return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
      if (selectionLength() == 0) {
        const int direction = event->key() == Qt::Key_Delete ? 1 : -1;
        const int to =
            control ? wordBoundary(m_position, direction) : graphemeBoundary(m_position, direction);
        // Without a selection, the anchor is moved to the far side of what should go, and the
        // shared deletion below removes it. At the edge of the text both ends are equal and no
        // change is reported.
        m_anchor = to;
        if (m_anchor == m_position) return;
      }
      insertText(QString());
      return;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const int direction = event->key() == Qt::Key_Right ? 1 : -1;
      // An arrow without Shift first collapses the selection to its edge: with 3 to 7 selected,
      // Left goes to 3 and Right to 7.
      if (!shift && selectionLength() > 0) {
        moveCaret(direction > 0 ? selectionLocation() + selectionLength() : selectionLocation(),
                  false);
        return;
      }
      moveCaret(
          control ? wordBoundary(m_position, direction) : graphemeBoundary(m_position, direction),
          shift);
      return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
      moveCaret(lineStep(m_position, event->key() == Qt::Key_Down ? 1 : -1), shift);
      return;
    case Qt::Key_Home:
    case Qt::Key_End: {
      const bool end = event->key() == Qt::Key_End;
      if (control) {
        moveCaret(end ? int(text.size()) : 0, shift);
        return;
      }
      // Home and End look for newline characters, so they move to the ends of the paragraph, not
      // of a wrapped line.
      int index = m_position;
      if (end) {
        while (index < text.size() && text.at(index) != QLatin1Char('\n')) ++index;
      } else {
        while (index > 0 && text.at(index - 1) != QLatin1Char('\n')) --index;
      }
      moveCaret(index, shift);
      return;
    }
    default:
      break;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    if (selectionLength() > 0)
      QApplication::clipboard()->setText(text.mid(selectionLocation(), selectionLength()));
    return;
  }
  if (event->matches(QKeySequence::Cut)) {
    cut();
    return;
  }
  if (event->matches(QKeySequence::Paste)) {
    paste();
    return;
  }
  const QString typed = event->text();
  // With Control held the key is a shortcut and must not type its letter; control characters fail
  // the printable test.
  if (!typed.isEmpty() && !control && typed.at(0).isPrint()) {
    insertText(typed);
    return;
  }
  event->ignore();
}

// --- Input methods ---

void AnnotationTextView::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
    if (event->replacementLength() > 0) {
      // The replaced range is given relative to the caret: at 10, a start of -3 and a length of 3
      // select 7 to 10, which insertText then overwrites.
      m_anchor = std::clamp(m_position + event->replacementStart(), 0, int(string().size()));
      m_position = std::clamp(m_anchor + event->replacementLength(), 0, int(string().size()));
    }
    // Cleared before inserting, because insertText lays out the text and triggers the measuring;
    // the old unfinished text would otherwise be counted beside the committed one.
    m_preedit.clear();
    insertText(event->commitString());
  }
  // Unfinished text lives outside the document and is not reported through onTextChange, so the
  // draft holds committed text only.
  m_preedit = event->preeditString();
  m_preeditCursor = int(m_preedit.size());
  for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
    if (attribute.type == QInputMethodEvent::Cursor) {
      m_preeditCursor = std::clamp(attribute.start, 0, int(m_preedit.size()));
    }
  }
  syncLayout();
  update();
  event->accept();
}

QVariant AnnotationTextView::inputMethodQuery(Qt::InputMethodQuery query) const {
  auto* self = const_cast<AnnotationTextView*>(this);
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle: {
      const QRectF caret =
          self->m_layout.caretRect(m_position).translated(self->textContainerOrigin());
      const QPointF widgetOrigin = canvasPoint(QPointF(0, 0));
      // The input method expects the caret in widget coordinates; mapping it through the rotation
      // gives the upright box around the turned caret.
      return (localToCanvas() * QTransform::fromTranslate(-widgetOrigin.x(), -widgetOrigin.y()))
          .mapRect(caret)
          .toAlignedRect();
    }
    case Qt::ImCursorPosition:
      return m_position;
    case Qt::ImAnchorPosition:
      return m_anchor;
    case Qt::ImSurroundingText:
      return string();
    case Qt::ImCurrentSelection:
      return string().mid(selectionLocation(), selectionLength());
    default:
      return QWidget::inputMethodQuery(query);
  }
}

// --- Mouse ---

AnnotationTextView::HitResult AnnotationTextView::hitTest(QPointF point) const {
  // The point is in canvas coordinates. A resize handle wins even where it overlaps the text, and
  // anything outside the text box belongs to the canvas.
  if (canvas && (canvas->textResizeHandle(point) || !canvas->textBoxContains(point))) {
    return HitResult::canvas;
  }
  if (titleEditor) {
    bool invertible = false;
    const QPointF local = localToCanvas().inverted(&invertible).map(point);
    if (invertible && titleEditor->frame().contains(local)) return HitResult::titleEditor;
  }
  return HitResult::self;
}

int AnnotationTextView::indexAt(QPointF local) {
  const QPointF origin = textContainerOrigin();
  // The layout may hold unfinished input that the string lacks, so its index is cut to the
  // string's length.
  return std::clamp(m_layout.characterIndex(local - origin), 0, int(string().size()));
}

void AnnotationTextView::placeInsertionPoint(QPointF point) {
  setFocus(Qt::MouseFocusReason);
  bool invertible = false;
  const QPointF local = localToCanvas().inverted(&invertible).map(point);
  // If the transform cannot be inverted, the caret goes to the end of the text.
  moveCaret(invertible ? indexAt(local) : int(string().size()), false);
}

void AnnotationTextView::mousePressEvent(QMouseEvent* event) {
  const QPointF point = canvasPoint(event->position());
  // Non-null only in a title editor, since the main view's parent is the canvas.
  auto* body = dynamic_cast<AnnotationTextView*>(parentWidget());
  // The title editor's widget covers its turned frame's bounding box; a
  // press outside the frame itself belongs to the body.
  if (body && !QRectF(QPointF(0, 0), m_frame.size()).contains(localPoint(event->position()))) {
    body->placeInsertionPoint(point);
    body->m_selecting = true;
    return;
  }
  AnnotationTextView* target = this;
  if (!body) {
    switch (hitTest(point)) {
      case HitResult::canvas:
        if (canvas) {
          // Qt keeps sending moves and the release to the widget that was pressed, so the flag
          // passes the rest of the gesture on to the canvas.
          m_forwardingToCanvas = true;
          canvas->mouseDown({point, event->modifiers(), 1});
        }
        return;
      case HitResult::titleEditor:
        target = titleEditor;
        break;
      case HitResult::self:
        break;
    }
  }
  target->setFocus(Qt::MouseFocusReason);
  bool invertible = false;
  const QPointF local = target->localToCanvas().inverted(&invertible).map(point);
  // With Shift held the anchor stays, and the click extends the selection.
  if (invertible) target->moveCaret(target->indexAt(local), event->modifiers() & Qt::ShiftModifier);
  target->m_selecting = true;
}

void AnnotationTextView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF point = canvasPoint(event->position());
  if (m_forwardingToCanvas) {
    if (canvas) canvas->mouseDragged({point, event->modifiers(), 1});
    return;
  }
  AnnotationTextView* target = this;
  // The press may have reached this view but been meant for the title; the title's flag then makes
  // it the one whose selection follows the drag.
  if (titleEditor && titleEditor->m_selecting) target = titleEditor;
  if (!target->m_selecting || !(event->buttons() & Qt::LeftButton)) return;
  bool invertible = false;
  const QPointF local = target->localToCanvas().inverted(&invertible).map(point);
  if (invertible) target->moveCaret(target->indexAt(local), true);
}

void AnnotationTextView::mouseReleaseEvent(QMouseEvent* event) {
  if (m_forwardingToCanvas) {
    // Reset before the call, so the gesture is over for this view whatever the canvas does in
    // response.
    m_forwardingToCanvas = false;
    if (canvas) canvas->mouseUp({canvasPoint(event->position()), event->modifiers(), 1});
    return;
  }
  m_selecting = false;
  if (titleEditor) titleEditor->m_selecting = false;
}

void AnnotationTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPointF point = canvasPoint(event->position());
  if (!dynamic_cast<AnnotationTextView*>(parentWidget()) && hitTest(point) == HitResult::canvas) {
    if (canvas) {
      m_forwardingToCanvas = true;
      canvas->mouseDown({point, event->modifiers(), 2});
    }
    return;
  }
  // Selects the word around the caret, which the first click has already placed. In "one two" with
  // the caret at 5 the boundaries are 4 and 7, so "two" is selected.
  const QString text = string();
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
  finder.setPosition(std::clamp(m_position, 0, int(text.size())));
  const int start =
      finder.isAtBoundary() && finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem
          ? m_position
          : std::max(int(finder.toPreviousBoundary()), 0);
  // Looking for the start may have moved the finder, so it is set back before searching for the
  // end.
  finder.setPosition(std::clamp(m_position, 0, int(text.size())));
  int end = int(finder.toNextBoundary());
  if (end < 0) end = int(text.size());
  setSelectedRange(start, end - start);
}

// --- Drops ---

EditorImageDropTarget* AnnotationTextView::dropTarget() const {
  // Null when the window does not take image drops; callers then handle text alone.
  return dynamic_cast<EditorImageDropTarget*>(window());
}

void AnnotationTextView::dragEnterEvent(QDragEnterEvent* event) {
  dragMoveEvent(event);
}

void AnnotationTextView::dragMoveEvent(QDragMoveEvent* event) {
  const QMimeData* data = event->mimeData();
  EditorImageDropTarget* target = dropTarget();
  // The window is asked first, so content it can import is not inserted as text.
  if (data && target && target->canImportPasteboard(*data)) {
    if (target->updateDropTarget(*data)) {
      event->setDropAction(Qt::CopyAction);
      event->accept();
    } else {
      event->ignore();
    }
    return;
  }
  // Dragged images and files can carry a text form as well; only data that is purely text is taken
  // here.
  if (data && data->hasText() && !data->hasImage() && !data->hasUrls()) {
    event->acceptProposedAction();
    return;
  }
  event->ignore();
}

void AnnotationTextView::dragLeaveEvent(QDragLeaveEvent* event) {
  if (EditorImageDropTarget* target = dropTarget()) target->setDropTargetActive(false);
  QWidget::dragLeaveEvent(event);
}

void AnnotationTextView::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  EditorImageDropTarget* target = dropTarget();
  if (data && target && target->canImportPasteboard(*data)) {
    // The import runs only if the preparation succeeds, and the drop highlight is switched off
    // either way.
    const bool imported =
        target->prepareForDragOperation(*data) && target->performDragOperation(*data);
    target->setDropTargetActive(false);
    if (imported)
      event->acceptProposedAction();
    else
      event->ignore();
    return;
  }
  if (target) target->setDropTargetActive(false);
  if (data && data->hasText() && !data->hasImage() && !data->hasUrls()) {
    // Placing the caret first collapses the selection, so the dropped text is inserted at the
    // pointer and replaces nothing.
    moveCaret(indexAt(localPoint(event->position())), false);
    insertText(data->text());
    event->acceptProposedAction();
    return;
  }
  event->ignore();
}

}  // namespace quillmark
