/*
 * Paints nothing of its own: each paint event hands a context in view coordinates to the canvas it
 * was given, and draws nothing while no canvas is set or after the canvas has been destroyed.
 */
#include "app/canvas/AnnotationInteractionOverlay.h"

#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/CanvasPainting.h"

#include <QPaintEvent>
#include <QPainter>

namespace quillmark {

AnnotationInteractionOverlay::AnnotationInteractionOverlay(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Qt does not fill the widget beforehand, so the canvas below shows through.
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
}

void AnnotationInteractionOverlay::paintEvent(QPaintEvent* event) {
  if (!m_canvas) return;
  QPainter painter(this);
  paintInViewCoordinates(painter, event->rect(), devicePixelRatioF(),
                         [&](GraphicsContext& context, std::vector<CanvasText>& texts) {
                           m_canvas->drawInteractionOverlay(context, texts);
                         });
}

AnnotationCanvas* AnnotationInteractionOverlay::canvas() const { return m_canvas; }
void AnnotationInteractionOverlay::setCanvas(AnnotationCanvas* canvas) { m_canvas = canvas; }

}  // namespace quillmark
