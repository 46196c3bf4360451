/*
 * Turns a press followed by a short move into a drag to another application. The press stores a
 * point, the move measures its distance from it, and startDrag asks prepare for the content,
 * starts the wait for a late preview and runs the drag. m_activePayload also marks a drag as under
 * way: presses and moves are ignored while it is set, and the preview task compares it before
 * touching the image. draggingEnded clears that state once the drag returns.
 */
#include "app/chrome/ImageDragHandle.h"

#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorSurface.h"
#include "app/chrome/RaisedControl.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/SystemColors.h"
#include "platform/tasks/CancellationError.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quillmark {

ImageDragHandle::ImageDragHandle(QWidget* parent) : RedrawsOnAppearanceChange(parent) {
  setToolTip(QStringLiteral("Drag image into another app"));
  setAccessibleName(QStringLiteral("Drag Me"));
  setAccessibleDescription(QStringLiteral("Drag the screenshot into another app"));
  setCursor(Qt::OpenHandCursor);
  mouseIsPressed = [] { return QApplication::mouseButtons().testFlag(Qt::LeftButton); };
  runDrag = [](QDrag& drag) { drag.exec(Qt::CopyAction, Qt::CopyAction); };
}

ImageDragHandle::~ImageDragHandle() {
  if (m_previewUpdate) m_previewUpdate->cancel();
}

// The halves keep the point inside small images: 400 by 300 gives (20, 20), 30 by 10 gives (15,
// 5).
QPoint ImageDragHandle::grabPoint(QSize image) {
  return QPoint(std::min(image.width() / 2, 20), std::min(image.height() / 2, 20));
}

void ImageDragHandle::paintEvent(QPaintEvent*) {
  const DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = QRectF(rect()).adjusted(0.5, 3, -0.5, -3);
  QPainterPath path;
  path.addRoundedRect(bounds, 6, 6);
  drawRaisedControl(painter, path);
  painter.setPen(QPen(SystemColors::label().resolved(0.08), 0.75));
  painter.drawPath(path);

  const QString title = QStringLiteral("Drag Me");
  const QFont font = systemFont(13, QFont::Medium);
  const QSizeF size = measureText(title, font);
  const QColor color = EditorPalette::primaryText().resolved();
  const double midX = rect().width() / 2.0;
  const double midY = rect().height() / 2.0;
  // The 20 is the 14-point symbol plus a gap of 6, so symbol and title are centred as one group.
  const double x0 = midX - (size.width() + 20) / 2;
  ControlImage::symbol(QStringLiteral("circle.grid.3x3.fill"), 14)
      .drawTinted(painter, QRectF(x0, midY - 7, 14, 14), color);
  drawText(painter, title, font, color, QPointF(x0 + 20, midY - size.height() / 2));
}

void ImageDragHandle::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (onDragIntent) onDragIntent();
}

void ImageDragHandle::mousePressEvent(QMouseEvent* event) {
  if (m_activePayload || event->button() != Qt::LeftButton) return;
  m_pressPoint = mapTo(window(), event->position());
}

void ImageDragHandle::mouseReleaseEvent(QMouseEvent*) {
  m_pressPoint.reset();
}

void ImageDragHandle::mouseMoveEvent(QMouseEvent* event) {
  if (m_activePayload || !m_pressPoint || !prepare || !window()) return;
  // A move that arrives after the button went up must not start a drag. With no mouseIsPressed
  // set, the button counts as down.
  if (mouseIsPressed && !mouseIsPressed()) return;
  const QPointF at = mapTo(window(), event->position());
  const QPointF moved = at - *m_pressPoint;
  // The distance is measured in a straight line: a move of (2, 2) is about 2.8 and waits, (3, 0)
  // starts the drag.
  if (std::hypot(moved.x(), moved.y()) < 3) return;
  startDrag(event->position());
}

void ImageDragHandle::startDrag(QPointF) {
  // Cleared before prepare runs, so after a cancelled or failed attempt a new press is needed to
  // try again.
  m_pressPoint.reset();
  Drag drag;
  try {
    drag = prepare();
  } catch (const CancellationError&) {
    return;
  } catch (...) {
    if (onError) onError(std::current_exception());
    return;
  }
  // A drag without a payload gets a placeholder, because a null pointer here would read as no drag
  // under way.
  m_activePayload = drag.payload ? drag.payload : std::make_shared<int>(0);
  const std::shared_ptr<void> payload = m_activePayload;

  auto* session = new QDrag(this);
  // QDrag takes ownership of the data, and it refuses to start without any, hence the empty
  // object.
  session->setMimeData(drag.mimeData ? drag.mimeData : new QMimeData);
  if (!drag.thumbnail.isNull()) {
    session->setPixmap(QPixmap::fromImage(drag.thumbnail));
    session->setHotSpot(grabPoint(drag.thumbnail.size()));
  }
  if (drag.setImage && !drag.thumbnail.isNull()) {
    drag.setImage(drag.thumbnail, grabPoint(drag.thumbnail.size()));
  }

  if (drag.preview) {
    if (m_previewUpdate) m_previewUpdate->cancel();
    QPointer<ImageDragHandle> weak(this);
    const TaskHandle<QImage> preview = *drag.preview;
    const auto setImage = drag.setImage;
    m_previewUpdate =
        startTask([weak, preview, payload, setImage](CancellationToken token) -> Task<> {
          QImage image;
          // A preview that fails or is cancelled ends the task quietly; the error goes no further.
          try {
            image = co_await preview.value();
          } catch (...) {
            co_return;  // the drag keeps the image it has
          }
          // Checked after the wait, since by then the handle may be gone, the task cancelled, or
          // the drag over and another one started. The task's own copy of the payload keeps it
          // alive, so a later payload cannot reuse its address and pass for this one.
          if (!weak || token.isCancelled() || weak->m_activePayload != payload) co_return;
          if (setImage) setImage(image, grabPoint(image.size()));
        });
  }
  // QDrag::exec processes events until the drop, and the handle can be deleted meanwhile; the
  // guarded pointer is tested before any member is used again.
  QPointer<ImageDragHandle> weak(this);
  // Qt deletes the session itself: the receiving program may ask for the
  // data after the drop, so it must outlive exec().
  if (runDrag) runDrag(*session);
  if (weak) draggingEnded();
}

void ImageDragHandle::draggingEnded() {
  if (m_previewUpdate) m_previewUpdate->cancel();
  m_previewUpdate.reset();
  m_activePayload.reset();
  m_pressPoint.reset();
}

}  // namespace quillmark
