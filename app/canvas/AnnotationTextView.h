#pragma once

// The view in which a text annotation is typed in place on the canvas, and
// its caret. The text is kept in a QTextDocument for editing (cursor, word
// and character steps, clipboard, input methods); it is laid out and drawn
// by an OutlinedTextLayoutManager, which lays it out as the renderer lays out
// the committed annotation. The view is drawn under its frame's rotation
// about the frame's origin, and events are mapped back through the inverse,
// so a rotated text is edited at the angle it is drawn at.
//
// Geometry: `frame` is the unrotated rect in the parent's local coordinates
// (the canvas's view coordinates for the body editor, the body's local
// coordinates for the title editor), `frameRotation` turns it about its
// origin. The widget's own geometry is the bounding box of the turned frame.
// Main thread only.

#include "app/canvas/OutlinedTextLayoutManager.h"
#include "app/model/Annotation.h"

#include <QPointer>
#include <QSizeF>
#include <QTextDocument>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace quillmark {

class AnnotationCanvas;
class EditorImageDropTarget;

// The caret: a bar in the system pink that its text view draws; it never
// takes a click. `frame` is in the text view's local coordinates.
struct AnnotationInsertionView {
  QRectF frame;
  bool hidden = true;
};

class AnnotationTextView : public QWidget {
 public:
  // Commands the text view hands to its delegate before acting on them.
  enum class Command : int { cancelOperation = 0 };

  explicit AnnotationTextView(QWidget* parent = nullptr);
  ~AnnotationTextView() override;

  std::unique_ptr<AnnotationInsertionView> insertionView;
  QPointer<AnnotationCanvas> canvas;
  // Owned as a child widget.
  AnnotationTextView* titleEditor = nullptr;
  bool isTitleBannerArea = false;
  std::optional<Annotation> bannerAnnotation;
  double bannerScale = 1;

  // Delegate callbacks: the text changed, the selection changed, a command
  // (true: the delegate handled it).
  std::function<void()> onTextChange;
  std::function<void()> onSelectionChange;
  std::function<bool(Command)> onCommand;

  // The banner title as edited: the title editor's text unless it still
  // shows the resolved title, in which case the stored title (maybe none).
  std::optional<QString> titleText() const;

  // --- Text storage ---
  QString string() const;
  void setString(const QString& text);
  QTextDocument& document() { return m_document; }
  OutlinedTextLayoutManager& layoutManager() { return m_layout; }
  // Font (in image units), colour, alignment, line spacing and underline
  // over the whole text and for what is typed.
  void setTypingAttributes(const TextAttributes& attributes);

  // --- Geometry ---
  QSizeF textContainerInset() const { return m_inset; }
  void setTextContainerInset(QSizeF inset);
  // The inset moved up by the handwriting font's line-height excess.
  QPointF textContainerOrigin();
  QRectF frame() const { return m_frame; }
  void setFrame(const QRectF& frame);
  void setFrameOrigin(QPointF origin);
  double frameRotation() const { return m_rotation; }
  void setFrameRotation(double degrees);
  // From this view's local coordinates to the canvas's view coordinates.
  QTransform localToCanvas() const;
  // Places the widget over its turned frame; called after any frame change.
  void updateWidgetGeometry();
  // The view points per layout unit of the enclosing zoom (1 without one).
  double magnification() const;

  // --- Selection ---
  int selectionLocation() const;
  int selectionLength() const;
  void setSelectedRange(int location, int length);
  void selectAll();
  // The selected text to the clipboard, then out of the text (nothing
  // without a selection); the clipboard's text over the selection.
  void cut();
  void paste();

  // --- Events as the canvas and the tests send them ---
  // Puts the caret under a canvas view point and takes the keyboard.
  void placeInsertionPoint(QPointF canvasPoint);
  // Shows the caret at a layout rect, or hides it.
  void updateInsertionView(const QRectF& rect, bool turnedOn);
  bool insertTab();
  bool insertBacktab();
  void insertText(const QString& text);

  enum class HitResult : int { canvas = 0, titleEditor = 1, self = 2 };
  // Who takes a click at a canvas view point: the canvas for its text
  // handles and outside the text box, the title editor on its frame.
  HitResult hitTest(QPointF canvasPoint) const;

  // The drop handling of the window; none when it is not an editor window.
  EditorImageDropTarget* dropTarget() const;

  // Draws the view's content in its local coordinates.
  void drawContent(class GraphicsContext& context);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QPointF localPoint(QPointF widgetPoint) const;
  QPointF canvasPoint(QPointF widgetPoint) const;
  int indexAt(QPointF localPoint);
  void textChanged();
  void selectionChanged();
  void syncLayout();
  void moveCaret(int index, bool extend);
  int lineStep(int index, int direction);
  void blink();

  QTextDocument m_document;
  OutlinedTextLayoutManager m_layout;
  // The editing cursor: anchor and position in UTF-16 units.
  int m_anchor = 0;
  int m_position = 0;
  QString m_preedit;
  int m_preeditCursor = 0;
  QSizeF m_inset{0, 0};
  QRectF m_frame;
  double m_rotation = 0;
  QTimer m_blink;
  bool m_caretOn = true;
  // A press the canvas took: its drags and release go there too.
  bool m_forwardingToCanvas = false;
  bool m_selecting = false;
};

}  // namespace quillmark
