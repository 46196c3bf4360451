#pragma once

// The editor toolbar's "Drag Me" view, from which the screenshot is dragged
// out into another application. A press that moves 3 points asks `prepare`
// for what the drag carries and starts it at once with the best image at
// hand; a preview that finishes later replaces the drag's image. The output
// side supplies the payload; the toolbar host only recognises the view.

// moc cannot read the coroutine headers; it needs nothing from them.
#ifndef Q_MOC_RUN
#include "app/chrome/EditorSurface.h"
#include "platform/tasks/Task.h"
#endif

#include <QImage>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QDrag;
class QMimeData;

namespace quillmark {

class ImageDragHandle : public RedrawsOnAppearanceChange<QWidget> {
  Q_OBJECT

 public:
  // What one drag carries, from `prepare`.
  struct Drag {
    QImage thumbnail;
    // Handed to the drag, which owns it from then on.
    QMimeData* mimeData = nullptr;
#ifndef Q_MOC_RUN
    // A preview still rendering: its image replaces the thumbnail.
    std::optional<TaskHandle<QImage>> preview;
#endif
    // The payload behind it, kept while the drag lasts.
    std::shared_ptr<void> payload;
    // Called with a new image and its grab point while the drag is on.
    std::function<void(const QImage&, QPoint)> setImage;
  };

  explicit ImageDragHandle(QWidget* parent = nullptr);
  ~ImageDragHandle() override;

  // Throws to start no drag: a CancellationError silently, anything else
  // through onError.
  std::function<Drag()> prepare;
  std::function<void()> onDragIntent;
  std::function<void(std::exception_ptr)> onError;
  // Whether the primary button is still down.
  std::function<bool()> mouseIsPressed;
  // Runs the drag to its end (QDrag::exec by default); replaceable for tests.
  std::function<void(QDrag&)> runDrag;

  // Where the pointer holds an image: min(w / 2, 20) from its left edge and
  // min(h / 2, 20) below its top.
  static QPoint grabPoint(QSize image);

  const std::shared_ptr<void>& activePayload() const {
    return m_activePayload;
  }
  bool hasPendingPress() const {
    return m_pressPoint.has_value();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;

 private:
  void startDrag(QPointF at);
  void draggingEnded();

  std::shared_ptr<void> m_activePayload;
#ifndef Q_MOC_RUN
  std::optional<TaskHandle<>> m_previewUpdate;
#endif
  std::optional<QPointF> m_pressPoint;  // in window coordinates
};

}  // namespace quillmark
