#pragma once

// The transparent view above the canvas that draws what follows the pointer
// and the keyboard focus: the placement preview with its hint and the chrome
// of a selected text. It never takes a mouse event, so every press reaches
// the canvas below; redrawing it leaves the canvas's rendering alone.

#include <QPointer>
#include <QWidget>

namespace quillmark {

class AnnotationCanvas;

class AnnotationInteractionOverlay : public QWidget {
 public:
  explicit AnnotationInteractionOverlay(QWidget* parent = nullptr);

  AnnotationCanvas* canvas() const;
  void setCanvas(AnnotationCanvas* canvas);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<AnnotationCanvas> m_canvas;
};

}  // namespace quillmark
