/*
 * Applies a transform to a control's finished drawing, about an anchor point. The transform is the
 * newest unfinished animation's value or, when there is none, the model value. All animations
 * share one repeating timer, which starts with the first and stops when the map empties. The timer
 * only asks for redraws and drops finished entries; values come from the current Clock at drawing
 * time, so a late tick does not slow an animation down.
 */
#include "app/chrome/ControlLayer.h"

#include "platform/tasks/Timer.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillmark {

namespace {

// Redraws while an animation runs, about sixty times a second.
constexpr auto kFrameInterval = std::chrono::milliseconds(16);

// At t = 0.5 with a = 0.42 and b = 1 the terms are 0.1575 + 0.375 + 0.125 = 0.6575.
double bezier(double a, double b, double t) {
  // One coordinate of the curve with end points 0 and 1.
  const double u = 1 - t;
  return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

// Blends the six affine entries one by one, leaving any perspective out. Halfway from scale 1 to
// scale 1.1 gives 1.05.
QTransform interpolate(const QTransform& from, const QTransform& to, double f) {
  auto mix = [f](double a, double b) { return a + (b - a) * f; };
  return QTransform(mix(from.m11(), to.m11()), mix(from.m12(), to.m12()), mix(from.m21(), to.m21()),
                    mix(from.m22(), to.m22()), mix(from.dx(), to.dx()), mix(from.dy(), to.dy()));
}

}  // namespace

double TimingFunction::value(double progress) const {
  // A progress that is not finite counts as the start, so NaN never reaches the search.
  if (!std::isfinite(progress) || progress <= 0) return 0;
  if (progress >= 1) return 1;
  // Solve x(t) = progress by bisection; x is monotonic for these curves.
  double low = 0, high = 1, t = progress;
  // Forty halvings narrow the interval to 2^-40, far finer than a frame can show, at a fixed cost.
  for (int step = 0; step < 40; ++step) {
    t = (low + high) / 2;
    if (bezier(x1, x2, t) < progress) {
      low = t;
    } else {
      high = t;
    }
  }
  return bezier(y1, y2, t);
}

QTransform TransformAnimation::valueAt(double elapsed) const {
  if (values.empty()) return QTransform();
  // Written as a negated comparison so that a NaN duration also lands here and never becomes a
  // divisor.
  if (values.size() == 1 || !(duration > 0)) return values.back();
  double progress = elapsed / duration;
  if (repeatsForever) {
    // Keeps only the part within the current cycle: 2.5 s into a 1 s animation gives 0.5.
    progress = progress - std::floor(progress);
  } else if (progress >= 1) {
    return values.back();
  }
  progress = std::max(progress, 0.0);
  for (std::size_t index = 0; index + 1 < values.size(); ++index) {
    const double start = index < keyTimes.size() ? keyTimes[index] : 0;
    const double end = index + 1 < keyTimes.size() ? keyTimes[index + 1] : 1;
    // With key times 0, 0.5, 1 a progress of 0.75 skips the first segment and is halfway through
    // the second. The last segment also takes whatever lies past its end time.
    if (progress <= end || index + 2 == values.size()) {
      const double span = end - start;
      // A segment without length jumps to its end value instead of dividing by zero.
      const double local = span > 0 ? std::clamp((progress - start) / span, 0.0, 1.0) : 1.0;
      const TimingFunction curve = index < timing.size() ? timing[index] : TimingFunction::linear();
      return interpolate(values[index], values[index + 1], curve.value(local));
    }
  }
  return values.back();
}

ControlLayer* ControlLayer::of(const QWidget& control) {
  return qobject_cast<ControlLayer*>(control.graphicsEffect());
}

// The widget owns its graphics effect and deletes the previous one when another is set, so a
// control holding a different kind of effect loses it here.
ControlLayer* ControlLayer::ensure(QWidget& control) {
  if (ControlLayer* layer = of(control)) return layer;
  auto* layer = new ControlLayer(control);
  control.setGraphicsEffect(layer);
  return layer;
}

ControlLayer::ControlLayer(QWidget& control)
    : QGraphicsEffect(&control), m_control(control), m_ticker(std::make_unique<Timer>()) {}

ControlLayer::~ControlLayer() = default;

void ControlLayer::setTransform(const QTransform& transform) {
  m_transform = transform;
  changed();
}

void ControlLayer::setAnchorPoint(QPointF anchor) {
  m_anchor = anchor;
  changed();
}

void ControlLayer::addAnimation(const QString& key, TransformAnimation animation) {
  // The rising order number makes a key that is added again the newest, whatever its place in the
  // map.
  m_animations[key] = Running{std::move(animation), Clock::current().now(), m_nextOrder++};
  if (!m_ticker->isActive()) {
    m_ticker->start(kFrameInterval, TimerMode::repeating, [this] { tick(); });
  }
  changed();
}

void ControlLayer::removeAnimation(const QString& key) {
  if (m_animations.erase(key) == 0) return;
  if (m_animations.empty()) m_ticker->stop();
  changed();
}

const TransformAnimation* ControlLayer::animation(const QString& key) const {
  auto found = m_animations.find(key);
  return found == m_animations.end() ? nullptr : &found->second.animation;
}

double ControlLayer::elapsed(const Running& running) const {
  return secondsFromDuration(Clock::current().now() - running.start);
}

QTransform ControlLayer::presentationTransform() const {
  const Running* latest = nullptr;
  for (const auto& [key, running] : m_animations) {
    // Finished entries are passed over here as well, because one can linger until the next tick
    // removes it.
    const bool finished =
        !running.animation.repeatsForever && elapsed(running) >= running.animation.duration;
    if (!finished && (!latest || running.order > latest->order)) latest = &running;
  }
  if (!latest) return m_transform;
  return latest->animation.valueAt(elapsed(*latest));
}

// QTransform products apply the left factor first: move the anchor to the origin, transform, move
// back. For a control 100 wide, anchored at its centre and scaled by 1.1, x = 0 goes to -50, then
// -55, then -5.
QTransform ControlLayer::drawingTransform(const QTransform& layerTransform) const {
  const QPointF anchor(m_anchor.x() * m_control.width(), m_anchor.y() * m_control.height());
  return QTransform::fromTranslate(-anchor.x(), -anchor.y()) * layerTransform *
         QTransform::fromTranslate(anchor.x(), anchor.y());
}

void ControlLayer::tick() {
  // Finished animations are removed, as the platform's layers do.
  for (auto it = m_animations.begin(); it != m_animations.end();) {
    const TransformAnimation& animation = it->second.animation;
    if (!animation.repeatsForever && elapsed(it->second) >= animation.duration) {
      it = m_animations.erase(it);
    } else {
      ++it;
    }
  }
  if (m_animations.empty()) m_ticker->stop();
  changed();
}

void ControlLayer::changed() {
  updateBoundingRect();
  update();
}

// Covers each keyframe from the start, so the area need not change with every frame. Blends of two
// keyframes stay inside as long as the easing stays within 0...1.
QRectF ControlLayer::boundingRectFor(const QRectF& rect) const {
  QRectF bounds = rect | drawingTransform(m_transform).mapRect(rect);
  for (const auto& [key, running] : m_animations) {
    for (const QTransform& value : running.animation.values) {
      bounds |= drawingTransform(value).mapRect(rect);
    }
  }
  // A pixel more for the antialiased edge of the scaled picture.
  return bounds.adjusted(-1, -1, 1, 1);
}

void ControlLayer::draw(QPainter* painter) {
  const QTransform layer = presentationTransform();
  if (layer.isIdentity()) {
    drawSource(painter);
    return;
  }
  QPoint offset;
  // The pixmap holds the control alone, without padding; the offset says where it belongs in
  // logical coordinates.
  const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  // setWorldTransform replaces the painter's transform, so the existing one is multiplied in, to
  // act after the layer's.
  painter->setWorldTransform(drawingTransform(layer) * painter->worldTransform());
  painter->drawPixmap(offset, pixmap);
  painter->restore();
}

}  // namespace quillmark
