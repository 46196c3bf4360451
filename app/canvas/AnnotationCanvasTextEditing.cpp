// In-place text editing on the canvas: opening an editor over a text
// annotation, keeping the text draft and its growing box while typing,
// committing it as one undoable change, the text box's resize handles and
// the switch between a banner's title and body.

#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/AnnotationInteractionOverlay.h"
#include "app/canvas/AnnotationTextView.h"
#include "app/model/AnnotationShadow.h"
#include "app/model/AnnotationTextAttributes.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/Composition.h"
#include "app/model/ShadowLighting.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/TextBoxes.h"
#include "app/model/TextLayout.h"
#include "app/model/TextSizing.h"
#include "app/model/ToolStyleChange.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/geometry/QtGeometry.h"
#include "platform/text/TextAttributes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quillmark {

namespace {

// Margins on each side of the text in image units; callers multiply them by the view scale before
// handing them to the widget.
struct TextInsets {
  double x = 0;
  double y = 0;
};

// Beyond being non-empty, the edges have to be finite, so a rectangle computed from a broken size
// or position makes the caller fall back instead of spreading NaN.
bool usableRect(const Rect& rect) {
  return !rect.isNull() && !rect.isEmpty() && std::isfinite(rect.minX()) &&
         std::isfinite(rect.minY()) && std::isfinite(rect.maxX()) && std::isfinite(rect.maxY());
}

// The box of a text: the renderer's padded box, else a 24-unit square at start.
Rect textBox(const Annotation& text, double density) {
  const Rect box = CompositionRenderer::textBoxRect(text, density);
  if (usableRect(box)) return box;
  // The fallback keeps the text's own extent where that exceeds 24: a text from (10, 10) to (15,
  // 60) gets a box 24 wide and 50 high.
  return Rect(text.start.x, text.start.y, std::max(text.end.x - text.start.x, 24.0),
              std::max(text.end.y - text.start.y, 24.0));
}

// The corners run round the box from (minX, minY), in the same order as resize handles 0 to 3. The
// corner opposite i is therefore (i + 2) % 4, which updateTextResize relies on.
std::array<Point, 4> boxCorners(const Rect& box) {
  return {Point{box.minX(), box.minY()}, Point{box.maxX(), box.minY()},
          Point{box.maxX(), box.maxY()}, Point{box.minX(), box.maxY()}};
}

// The room between the text and the editor's frame, in image units: the
// banner's padding or the outline, the shadow's reach, and at least 14 by 10
// view points so the caret and the box edge never touch.
TextInsets editorInsets(const Annotation& a, TextBannerStyle style, const CaptureSnapshot& snapshot,
                        double s) {
  const double o = snapshot.annotationOutset(a);
  double bx = o;
  double by = o;
  // Banner padding is a multiple of the font size and takes the place of the outline's outset; the
  // two are not added.
  if (style != TextBannerStyle::none || a.resolvedTextBackdrop()) {
    const BannerMetrics padding = a.bannerPadding();
    bx = padding.horizontal * a.fontSize;
    by = padding.vertical * a.fontSize;
  }
  double e = 0;
  const double c =
      ShadowLighting::clampedElevation(snapshot.composition.effectiveShadowLighting().elevation);
  // The layer that reaches furthest decides. A blur of 4 and a distance of 5 with c at 1 reach 12
  // + 5 + 2 = 19 units.
  for (const AnnotationShadow::Layer& layer : a.effectiveShadow().layers(false)) {
    e = std::max(e, layer.blur * 3 + layer.distance * c + 2);
  }
  const double safe = std::isfinite(s) && s > 0 ? s : 1;
  // Non-finite candidates are skipped, and starting from 0 means that an inset can't be negative.
  auto largest = [](std::initializer_list<double> values) {
    double result = 0;
    for (double value : values) {
      if (std::isfinite(value)) result = std::max(result, value);
    }
    return result;
  };
  // Dividing by the scale turns view points into image units: at scale 2 the 14 points are 7
  // units, at scale 0.5 they are 28.
  return {largest({bx, 14 / safe, e}), largest({by, 10 / safe, e})};
}

// Under a banner with a title the editor's main text is only the description part, so its
// attributes come from that part and not from the whole annotation.
TextAttributes bodyAttributes(const Annotation& a) {
  if (hasTitle(a.resolvedTextBanner())) {
    const CompositionRenderer::BannerParts parts = CompositionRenderer::bannerParts(a);
    return CompositionRenderer::textAttributes(parts.description, a.bannerTextInk(), a.underline);
  }
  return CompositionRenderer::textAttributes(a, a.bannerTextInk(), a.underline);
}

TextAttributes titleAttributes(const Annotation& a) {
  const CompositionRenderer::BannerParts parts = CompositionRenderer::bannerParts(a);
  return CompositionRenderer::textAttributes(parts.title, a.bannerTitleInk(), a.underline);
}

Color colorOf(const Ink& ink) {
  return Color{ink.r, ink.g, ink.b, ink.a};
}

// A view scale Qt may see: finite and positive, else 1.
double safeScale(double s) {
  return std::isfinite(s) && s > 0 ? s : 1;
}

}  // namespace

// Runs from a text view's focusInEvent, so clicks and Tab both end up here. Repainting the overlay
// is enough, because the view draws its own text.
void AnnotationCanvas::setActiveTextArea(AnnotationTextView* view) {
  m_activeTextArea = view;
  m_overlay->update();
}

// Passes the annotation's style to the editor and its title view, but no geometry. Callers follow
// it with layoutTextEditor; textDidChange calls only the latter, since typing leaves the style as
// it was.
void AnnotationCanvas::configureTextEditor(AnnotationTextView& editor, const Annotation& a) {
  const CaptureSnapshot snapshot = m_document->snapshot();
  const double s = safeScale(geometry().scale);
  editor.bannerScale = s;
  editor.setTypingAttributes(bodyAttributes(a));
  OutlinedTextLayoutManager& layout = editor.layoutManager();
  layout.outlineWidth = snapshot.annotationOutset(a) * s;
  if (!std::isfinite(layout.outlineWidth)) layout.outlineWidth = 0;
  layout.outlineColor = a.resolvedTextBanner() == TextBannerStyle::gradientText
                            ? colorOf(a.bannerBorderInk())
                            : colorOf(a.bannerTextInk().contrastingInk());
  // Cleared first, so a shadow from an earlier style does not linger when the banner is a
  // different one or the font size is not finite.
  layout.textShadow.reset();
  if (a.textBanner == TextBannerStyle::shadow) {
    const double fs = a.fontSize * s;
    if (std::isfinite(fs)) {
      // The shadow grows with the text as seen on screen: font size 50 at scale 2 makes fs 100,
      // which gives 16 and a vertical offset of -8.
      layout.textShadow = OutlinedTextLayoutManager::TextShadow{Color{0, 0, 0, 0.4}, 0.16 * fs,
                                                                Size{0, -0.08 * fs}};
    }
  }
  if (AnnotationTextView* title = editor.titleEditor) {
    title->bannerScale = s;
    title->setTypingAttributes(titleAttributes(a));
  }
}

// Opens the editor in a fixed order: settle the draft's box, build the views, style them, lay them
// out, then publish m_textEditor and move the focus. While an editor is already open the call does
// nothing, so that one has to be committed first.
void AnnotationCanvas::beginTextEditing(const Annotation& annotation, bool existing) {
  if (m_textEditor) return;
  const CaptureSnapshot snapshot = m_document->snapshot();
  Annotation a = snapshot.normalizedAnnotation(annotation);
  a.normalizeLockCardTitle();
  const Rect canvas = snapshot.canvasBounds();
  if (existing) {
    // A stored box may be too short for its text, so it is grown before the editor covers it. A
    // measured height of 40.3 needs 41 + 2 = 43; an own box height of 60 would win over that,
    // while one below 24 is disregarded.
    if (hasVisibleText(a)) {
      const double h = a.resolvedTextBoxHeight().value_or(0);
      const double measured = std::ceil(CompositionRenderer::measuredTextSize(a).height) + 2;
      const double needed = h >= 24 ? std::max(h, measured) : std::max(measured, 24.0);
      // The small tolerance keeps a rounding difference from counting as a box that is too short.
      if (a.end.y - a.start.y + 0.000001 < needed) {
        a.end.y = a.start.y + needed;
        a = AnnotationStyleEditing::constrainedToCanvas(a, snapshot);
      }
    }
    // Remembered for commitTextEditing, which updates the annotation with this id, or adds a new
    // one when no id is set.
    m_editingID = a.id;
  } else {
    if (a.textBanner == TextBannerStyle::lockCard) a.text = QStringLiteral("Description");
    a.end.x = std::min(a.start.x + TextSizing::initialBoxWidth(a.fontSize), canvas.maxX());
    // A new box is one and a half font sizes high but at least 110, cut off at the canvas edge:
    // font size 100 gives 150, font size 20 gives 110. A banner with a title replaces this below
    // with its measured height.
    a.end.y = std::min(a.start.y + std::max(1.5 * a.fontSize, 110.0), canvas.maxY());
    if (hasTitle(a.resolvedTextBanner())) {
      a.end.y = a.start.y + std::ceil(CompositionRenderer::measuredTextSize(a).height) + 2;
    }
    m_editingID.reset();
  }
  m_textDraft = a;
  setSelectedID(a.id);

  const double s = safeScale(geometry().scale);
  const TextInsets insets = editorInsets(a, a.textBanner, snapshot, s);
  auto* body = new AnnotationTextView(this);
  body->canvas = this;
  body->bannerAnnotation = a;
  body->bannerScale = s;
  body->setAccessibleName(QStringLiteral("Text annotation"));
  body->setTextContainerInset(QSizeF(insets.x * s, insets.y * s));
  // A provisional frame, without rotation or title offset; layoutTextEditor sets the final one
  // once the views are styled.
  body->setFrame(
      viewRect(Rect(a.start.x - insets.x, a.start.y - insets.y, a.end.x - a.start.x + 2 * insets.x,
                    a.end.y - a.start.y + 2 * insets.y)));
  if (hasTitle(a.resolvedTextBanner())) {
    body->isTitleBannerArea = true;
    body->setAccessibleName(a.resolvedTextBanner() == TextBannerStyle::lockCard
                                ? QStringLiteral("Banner description")
                                : QStringLiteral("Banner content"));
    // The title is a child widget of the body, so it moves, hides and is destroyed together with
    // it.
    auto* title = new AnnotationTextView(body);
    title->isTitleBannerArea = true;
    title->canvas = this;
    title->setAccessibleName(QStringLiteral("Banner title"));
    title->setString(a.resolvedBannerTitle());
    body->titleEditor = title;
    title->onTextChange = [this] { textDidChange(); };
    title->onCommand = [this](AnnotationTextView::Command command) {
      return textCommand(int(command));
    };
  }
  // Has to come after titleEditor is set, because the title is styled through that pointer.
  configureTextEditor(*body, a);
  body->setString(a.text);
  body->onTextChange = [this] { textDidChange(); };
  body->onCommand = [this](AnnotationTextView::Command command) {
    return textCommand(int(command));
  };
  layoutTextEditor(*body, a);
  // Until this assignment textDidChange returns at once, so nothing done while building the views
  // can alter the draft.
  m_textEditor = body;
  // A newly created child widget lies on top of its siblings; moving it below the overlay keeps
  // the selection chrome visible over the text.
  body->stackUnder(m_overlay);
  body->show();
  if (body->titleEditor) body->titleEditor->show();
  body->setFocus(Qt::OtherFocusReason);
  // Set directly as well, since Qt sends no focus event while the window is inactive.
  m_activeTextArea = body;
  body->setSelectedRange(int(body->string().size()), 0);
  // In a new banner the title comes first, fully selected, so the first key typed replaces it.
  if (!existing && body->titleEditor) {
    body->titleEditor->setFocus(Qt::OtherFocusReason);
    m_activeTextArea = body->titleEditor;
    body->titleEditor->selectAll();
  }
  markForDisplay();
}

// Fits the editor over the annotation. The frame is set unrotated, the title is placed inside it,
// and only then is the view turned and moved to its final origin.
void AnnotationCanvas::layoutTextEditor(AnnotationTextView& editor, const Annotation& a) {
  const CaptureSnapshot snapshot = m_document->snapshot();
  const double s = safeScale(geometry().scale);
  const double k = editor.layoutManager().handwritingLineHeightExcess();
  TextInsets insets = editorInsets(a, a.resolvedTextBanner(), snapshot, s);
  // The text container's origin is raised by this excess, so the top inset must be at least as
  // large or the first line would start above the frame.
  if (std::isfinite(k)) insets.y = std::max(insets.y, k / s);
  QSizeF inset(insets.x * s, insets.y * s);
  const Rect container = CompositionRenderer::textContainerRect(a);
  const Rect r(container.minX() - insets.x, container.minY() - insets.y,
               container.width() + 2 * insets.x, container.height() + 2 * insets.y);
  if (editor.titleEditor) {
    const double offset = CompositionRenderer::bannerDescriptionOffset(a) * s;
    // The description starts below the title. The offset goes into the inset alone, which leaves
    // room at the top of the frame for the title view.
    if (std::isfinite(offset)) inset.rheight() += offset;
  }
  editor.setTextContainerInset(inset);
  editor.setFrameRotation(0);
  editor.setFrame(viewRect(r));
  if (AnnotationTextView* title = editor.titleEditor) {
    const Annotation t = CompositionRenderer::bannerParts(a).title;
    // The title's frame is relative to the body's top-left corner, hence the insets plus the
    // distance from a.start. The width stays at least 1 so that normalizing the frame cannot flip
    // or empty it.
    title->setFrame(QRectF((insets.x + t.start.x - a.start.x) * s,
                           (insets.y + t.start.y - a.start.y) * s,
                           std::max((t.end.x - t.start.x) * s, 1.0), (t.end.y - t.start.y) * s));
  }
  editor.setFrameRotation(a.resolvedTextRotation());
  // The view turns about its own top-left corner, while the annotation turns by its own transform.
  // Sending the corner through that transform and moving the view there makes the two coincide.
  const Point origin = r.origin.applying(CompositionRenderer::textRotationTransform(a));
  editor.setFrameOrigin(viewPoint(origin));
  // The view paints the banner and compares the title against this copy, so it must follow each
  // change of the draft.
  editor.bannerAnnotation = a;

  OutlinedTextLayoutManager& layout = editor.layoutManager();
  const bool gradientText = a.resolvedTextBanner() == TextBannerStyle::gradientText;
  layout.textGradient = gradientText ? std::optional(a.bannerGradient) : std::nullopt;
  layout.textGradientTint = gradientText ? a.bannerTextColor : std::nullopt;
  const Rect glyphs = CompositionRenderer::textFrame(a);
  // The gradient spans the glyphs rather than the padded frame, expressed in the editor's own
  // scaled coordinates.
  layout.textGradientBounds = Rect((glyphs.minX() - r.minX()) * s, (glyphs.minY() - r.minY()) * s,
                                   glyphs.width() * s, glyphs.height() * s);
  editor.update();
}

// Runs after each edit in the body or the title: copies both strings into the draft, grows or
// shrinks the box to fit and lays the editor out again. The document is not touched until the
// commit.
void AnnotationCanvas::textDidChange() {
  if (!m_textEditor || !m_textDraft) return;
  AnnotationTextView& editor = *m_textEditor;
  Annotation draft = *m_textDraft;
  draft.text = editor.string();
  if (const std::optional<QString> title = editor.titleText()) draft.bannerTitle = *title;
  OutlinedTextLayoutManager& layout = editor.layoutManager();
  layout.ensureLayout();

  const CaptureSnapshot snapshot = m_document->snapshot();
  const double s = safeScale(geometry().scale);
  const double v = std::ceil(CompositionRenderer::measuredTextSize(draft).height) + 2;
  const double t = hasTitle(draft.resolvedTextBanner())
                       ? CompositionRenderer::bannerDescriptionOffset(draft)
                       : 0;
  const double k = layout.handwritingLineHeightExcess();
  const QRectF used = layout.usedRect();
  // The used height in view points, including any part that reaches above zero.
  const double u = used.isNull() ? 0 : used.bottom() - std::min(used.top(), 0.0);
  // The editor's own measure converted to image units. With t = 10, u = 120, k = 0 and s = 2 it is
  // 10 + 122 / 2 = 71.
  const double fromEditor = t + (u - k + 2) / s;
  const double h = draft.resolvedTextBoxHeight().value_or(0);
  double height = 24;
  // The tallest finite candidate wins, so neither the renderer nor the editor clips the last line,
  // and a height the box already has is kept as a minimum.
  for (double candidate : {v, fromEditor, h}) {
    if (std::isfinite(candidate)) height = std::max(height, candidate);
  }
  // Only the bottom edge follows the text; the top stays put unless the canvas constraint moves
  // the box.
  draft.end.y = draft.start.y + height;
  draft = AnnotationStyleEditing::constrainedToCanvas(draft, snapshot);
  m_textDraft = draft;
  const QRect before = editor.geometry();
  layoutTextEditor(editor, draft);
  editor.update();
  // The canvas draws only the selection chrome around the editor; the text
  // itself is the editor's, so only the area it covered and covers is stale.
  markForDisplay(QRectF(before.united(editor.geometry()).adjusted(-16, -16, 16, 16)));
  if (onInteractionChanged) onInteractionChanged();
}

// Closes the editor and writes the result to the document: visible text is added or updated, while
// emptied text removes the annotation it came from.
void AnnotationCanvas::commitTextEditing() {
  if (!m_textEditor || !m_textDraft) return;
  AnnotationTextView* editor = m_textEditor;
  Annotation draft = *m_textDraft;
  draft.text = editor->string();
  if (const std::optional<QString> title = editor->titleText()) draft.bannerTitle = *title;

  const std::optional<Uuid> id = m_editingID;
  // The members are cleared before the widget is hidden and the document changed, so a nested call
  // to this method or to textDidChange finds no editor and returns.
  m_activeTextArea = nullptr;
  m_textEditor = nullptr;
  m_textDraft.reset();
  m_editingID.reset();
  editor->onTextChange = nullptr;
  editor->onCommand = nullptr;
  if (editor->titleEditor) {
    editor->titleEditor->onTextChange = nullptr;
    editor->titleEditor->onCommand = nullptr;
  }
  // Must be read before hide(), which takes the focus away from the widget.
  const bool hadFocus =
      editor->hasFocus() || (editor->titleEditor && editor->titleEditor->hasFocus());
  editor->hide();
  // Deletion waits for the event loop, so an event handler of the editor that is still on the
  // stack can finish. Detaching it takes it off the canvas right away.
  editor->deleteLater();
  editor->setParent(nullptr);
  if (hadFocus) makeFirstResponder();

  if (hasVisibleText(draft)) {
    if (!id) {
      m_document->addAnnotation(draft);
    } else {
      // Normalising a stored text again can move its font size by a rounding
      // step; that is no edit of the user's and must not become one.
      for (const Annotation& stored : m_document->annotations()) {
        if (stored.id != *id) continue;
        // The tolerance is relative: for a stored size of 48, differences up to 0.000000048 are
        // treated as no change.
        if (std::abs(stored.fontSize - draft.fontSize) <= 1e-9 * std::abs(stored.fontSize)) {
          draft.fontSize = stored.fontSize;
        }
      }
      m_document->updateAnnotation(draft, QStringLiteral("Edit Text"));
    }
  } else {
    // A new text left empty was never in the document, so there is nothing to delete and only the
    // selection is dropped.
    if (id) m_document->deleteAnnotation(*id);
    setSelectedID(std::nullopt);
  }
  markForDisplay();
  invalidateCursorRects();
}

// Returning false tells the view that the command was not taken, and its key handling then goes
// on.
bool AnnotationCanvas::textCommand(int command) {
  if (command != int(AnnotationTextView::Command::cancelOperation)) return false;
  cancelInteraction();
  return true;
}

// Moves the focus between title and body in either direction. False means that there is no title
// to switch to, in which case insertTab types a tab character instead.
bool AnnotationCanvas::switchTextArea(AnnotationTextView* from) {
  if (!m_textEditor || !m_textEditor->titleEditor || !from) return false;
  AnnotationTextView* title = m_textEditor->titleEditor;
  AnnotationTextView* next = nullptr;
  if (from == m_textEditor) next = title;
  if (from == title) next = m_textEditor;
  if (!next) return false;
  next->setFocus(Qt::TabFocusReason);
  m_activeTextArea = next;
  m_overlay->update();
  return true;
}

void AnnotationCanvas::forwardClickToTextEditor(QPointF viewPoint) {
  if (!m_textEditor) return;
  AnnotationTextView* target = m_textEditor;
  if (m_textEditor->hitTest(viewPoint) == AnnotationTextView::HitResult::titleEditor) {
    target = m_textEditor->titleEditor;
  }
  target->placeInsertionPoint(viewPoint);
}

// --- Hit testing ---

std::optional<int> AnnotationCanvas::textResizeHandle(QPointF viewPoint) const {
  const std::vector<QPointF> handles = textHandles();
  // The reach shrinks as the magnification grows: 8 units at 1, 4 at 2. Where two handles overlap,
  // the lower index wins.
  const double reach = 8 / magnification();
  for (std::size_t index = 0; index < handles.size(); ++index) {
    const QPointF d = handles[index] - viewPoint;
    if (std::hypot(d.x(), d.y()) <= reach) return int(index);
  }
  return std::nullopt;
}

bool AnnotationCanvas::textBoxContains(QPointF viewPoint) const {
  const std::optional<Annotation> selected = selectedAnnotation();
  if (!selected || selected->tool != Tool::text) return false;
  const CaptureSnapshot snapshot = m_document->snapshot();
  const Annotation text = snapshot.normalizedAnnotation(*selected);
  const Point image = imagePoint(viewPoint);
  // Turning the point back is simpler than turning the box: the test then works on an upright
  // rectangle.
  const Point unrotated =
      image.applying(CompositionRenderer::textRotationTransform(text).inverted());
  return textBox(text, snapshot.density).contains(unrotated);
}

// --- Text resize ---

void AnnotationCanvas::beginTextResize(const Annotation& selected, int handle, Point imagePoint) {
  // Two copies are kept: the stored annotation, which receives the result, and its normalized
  // form, which the drag is computed from. Normalization thus doesn't leak into fields the drag
  // leaves alone. While an editor is open the passed annotation is used as it is.
  Annotation base = selected;
  if (!m_textEditor) {
    for (const Annotation& stored : m_document->annotations()) {
      if (stored.id == selected.id) {
        base = stored;
        break;
      }
    }
  }
  m_textResize = TextResize{base,
                            m_document->snapshot().normalizedAnnotation(selected),
                            handle,
                            imagePoint,
                            m_textEditor != nullptr,
                            base};
}

// Each move is computed from the annotation as it was at the press, not from the previous move, so
// rounding does not add up during a long drag.
void AnnotationCanvas::updateTextResize(Point p) {
  if (!m_textResize) return;
  TextResize& r = *m_textResize;
  const CaptureSnapshot snapshot = documentFrame();
  const Annotation& v = r.visible;
  const AffineTransform transform = CompositionRenderer::textRotationTransform(v);
  const AffineTransform inverse = transform.inverted();
  // Press and pointer are both turned back into the text's upright frame, where the distances run
  // along the box's own axes.
  const Point a = r.anchor.applying(inverse);
  const Point q = p.applying(inverse);
  if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
  const Rect b = textBox(v, snapshot.density);
  Annotation n = v;
  int fixed = 0;
  if (r.handle == 4 || r.handle == 5) {
    // The smallest width is two font sizes but at least 24: font size 30 allows 60, font size 10
    // allows 24.
    const double least = std::max(2 * v.fontSize, 24.0);
    const Rect layout = CompositionRenderer::textLayoutRect(v);
    const bool plain = !v.resolvedTextBoxHeight() &&
                       v.resolvedTextBanner() == TextBannerStyle::none &&
                       !v.resolvedTextBackdrop() && usableRect(layout);
    const double baseWidth =
        plain ? layout.width() : CompositionRenderer::textContainerRect(v).width();
    double d = q.x - a.x;
    // On the left handle a move to the left widens the box: from a width of 200, going from x 50
    // to 30 gives d = 20 and a width of 220.
    if (r.handle == 4) d = -d;
    n.end.x = n.start.x + std::max(least, baseWidth + d);
    // A text without a box height gets 1, so the measured height of the rewrapped text decides the
    // bottom edge.
    const double boxHeight = v.resolvedTextBoxHeight().value_or(1);
    n.textBoxHeight = boxHeight;
    n.end.y = n.start.y +
              std::max(boxHeight, std::ceil(CompositionRenderer::measuredTextSize(n).height) + 2);
    fixed = r.handle == 4 ? 1 : 0;
  } else {
    const double w = (r.handle == 0 || r.handle == 3) ? -b.width() : b.width();
    const double h = (r.handle == 0 || r.handle == 1) ? -b.height() : b.height();
    // The drag is projected onto the box's diagonal. For a 200 by 100 box and handle 2, a move of
    // (20, 10) gives 5000 / 50000 + 1 = 1.1, while (-10, 20) runs across the diagonal and gives 1.
    double f = ((q.x - a.x) * w + (q.y - a.y) * h) / std::max(w * w + h * h, 1.0) + 1;
    // Pulling past the opposite corner would make the factor zero or negative; the floor of 0.01
    // prevents that.
    f = std::max(std::isfinite(f) ? f : 1, 0.01);
    const Size image = snapshot.imageSize();
    double percent = TextSizing::percent(v.fontSize * f, image.width, image.height);
    percent = std::max(percent,
                       TextSizing::minimumPercentFor(image.width, image.height, snapshot.density));
    percent = std::min(percent, TextSizing::maximumPercent);
    if (!std::isfinite(percent)) return;
    n = v;
    n.apply(ToolStyleChange::textScale(percent));
    // Normalizing settles the font size for the new percentage; the box is scaled afterwards,
    // against the text at the start of the drag.
    n = snapshot.normalizedAnnotation(n);
    n.scaleTextBox(v);
    fixed = (r.handle + 2) % 4;
  }
  const Rect nb = textBox(n, snapshot.density);
  // A different size changes the rotation transform too, so the corner that should stay still
  // would drift. Its old and new positions are compared on the canvas and the text is shifted by
  // the difference.
  const Point c = boxCorners(b)[fixed].applying(transform);
  const Point c2 = boxCorners(nb)[fixed].applying(CompositionRenderer::textRotationTransform(n));
  const double dx = c.x - c2.x;
  const double dy = c.y - c2.y;
  if (std::isfinite(dx) && std::isfinite(dy)) {
    n.start = {n.start.x + dx, n.start.y + dy};
    n.end = {n.end.x + dx, n.end.y + dy};
  }
  n = AnnotationStyleEditing::constrainedToCanvas(n, snapshot);

  r.current.start = n.start;
  r.current.end = n.end;
  r.current.textBoxHeight = n.textBoxHeight;
  // The side handles rewrap the text at the same size, so the font fields are written for corner
  // handles only.
  if (r.handle < 4) {
    r.current.fontSize = n.fontSize;
    r.current.textSizePercent = n.textSizePercent;
  }
  if (r.isDraft && m_textEditor) {
    m_textDraft = r.current;
    configureTextEditor(*m_textEditor, n);
    layoutTextEditor(*m_textEditor, n);
    m_textEditor->update();
  }
}

}  // namespace quillmark
