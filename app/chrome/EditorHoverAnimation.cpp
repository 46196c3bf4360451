/*
 * Pulses a control by setting its layer's resting transform and playing a key-frame animation that
 * leads to it. The functions keep no state of their own: they meet only through the layer and one
 * shared animation key, and do nothing when the view has no layer.
 */
#include "app/chrome/EditorHoverAnimation.h"

#include "app/chrome/ControlLayer.h"
#include "platform/appearance/AccessibilityOptions.h"

#include <QWidget>

namespace quillmark::EditorHoverAnimation {

namespace {

bool reducedMotion() {
  return AccessibilityOptions::shared().reduceMotion();
}

}  // namespace

QTransform scaleTransform(const QWidget& view, double scale) {
  const ControlLayer* layer = ControlLayer::of(view);
  const QPointF anchor = layer ? layer->anchorPoint() : QPointF(0.5, 0.5);
  const double width = view.width();
  const double height = view.height();
  // Scaling about the anchor moves the centre, and this translation moves it back. With a width of
  // 100, anchor x 0 and scale 1.1 it is -0.1 * 50 = -5, half of the 10 points gained; a centred
  // anchor gives 0.
  return QTransform(scale, 0, 0, scale, (1 - scale) * ((0.5 - anchor.x()) * width),
                    (1 - scale) * ((0.5 - anchor.y()) * height));
}

void begin(QWidget& view, bool repeats) {
  ControlLayer* layer = ControlLayer::of(view);
  if (!view.isEnabled() || reducedMotion() || !layer) return;
  TransformAnimation animation;
  if (repeats) {
    animation.values = {QTransform(), scaleTransform(view, 1.025), QTransform()};
    animation.duration = 1.4;
    animation.timing = {TimingFunction::easeInEaseOut(), TimingFunction::easeInEaseOut()};
    animation.repeatsForever = true;
  } else {
    // Starts from the transform on screen, so a hover that interrupts a settling control does not
    // jump.
    animation.values = {layer->presentationTransform(), scaleTransform(view, 1.1),
                        scaleTransform(view, 1.04)};
    animation.duration = 0.26;
    animation.timing = {TimingFunction::easeOut(), TimingFunction::easeInEaseOut()};
  }
  animation.keyTimes = {0, 0.5, 1};
  // The resting transform equals the last key frame, so the control holds 1.04 once the single
  // pulse has run out.
  layer->setTransform(animation.values.back());
  layer->addAnimation(QString::fromLatin1(key), std::move(animation));
}

void end(QWidget& view) {
  ControlLayer* layer = ControlLayer::of(view);
  if (!layer) return;
  // Read before the animation is removed, or the settle would lose the size it has to start from.
  const QTransform current = layer->presentationTransform();
  layer->removeAnimation(QString::fromLatin1(key));
  layer->setTransform(QTransform());
  if (reducedMotion()) return;
  TransformAnimation settle;
  settle.values = {current, QTransform()};
  settle.keyTimes = {0, 1};
  settle.timing = {TimingFunction::easeOut()};
  settle.duration = 0.12;
  layer->addAnimation(QString::fromLatin1(key), std::move(settle));
}

void cancel(QWidget& view) {
  ControlLayer* layer = ControlLayer::of(view);
  if (!layer) return;
  layer->removeAnimation(QString::fromLatin1(key));
  layer->setTransform(QTransform());
}

}  // namespace quillmark::EditorHoverAnimation
