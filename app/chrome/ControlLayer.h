#pragma once

// The layer of a layer-backed control: a transform applied to the control's
// drawing about its anchor point, and keyed animations of that transform run
// on the current Clock. It is a graphics effect, so a scaled control draws
// beyond its own rectangle into its host's margin: hosts leave room around
// controls that pulse (the dock's 6-point spacing holds a pulse's 10 %).
//
// A control without a ControlLayer is not layer-backed, and every layer
// operation leaves it alone.

#include "platform/tasks/Clock.h"

#include <QGraphicsEffect>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <map>
#include <memory>
#include <vector>

class QWidget;

namespace quillmark {

class Timer;

// A cubic Bézier easing curve from (0, 0) to (1, 1).
struct TimingFunction {
  double x1 = 0, y1 = 0, x2 = 1, y2 = 1;

  static TimingFunction linear() { return {0, 0, 1, 1}; }
  static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
  static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
  static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }

  bool operator==(const TimingFunction&) const = default;
  // The eased progress of a linear progress 0...1.
  double value(double progress) const;
};

// An animation of the layer's transform through keyframe values.
struct TransformAnimation {
  std::vector<QTransform> values;
  std::vector<double> keyTimes;        // 0...1, one per value
  std::vector<TimingFunction> timing;  // one per segment
  double duration = 0;                 // seconds
  bool repeatsForever = false;

  // The value at `elapsed` seconds from its start.
  QTransform valueAt(double elapsed) const;
};

class ControlLayer : public QGraphicsEffect {
  Q_OBJECT

 public:
  // The control's layer, or none when the control is not layer-backed.
  static ControlLayer* of(const QWidget& control);
  // Makes the control layer-backed (once) and answers its layer.
  static ControlLayer* ensure(QWidget& control);

  ~ControlLayer() override;

  // The model transform, applied about the anchor point (fractions of the
  // control's size, the centre by default).
  QTransform transform() const { return m_transform; }
  // Sets the model value; layers here have no implicit animations.
  void setTransform(const QTransform& transform);
  QPointF anchorPoint() const { return m_anchor; }
  void setAnchorPoint(QPointF anchor);

  // Replaces whatever ran under the key; the animation starts now.
  void addAnimation(const QString& key, TransformAnimation animation);
  void removeAnimation(const QString& key);
  const TransformAnimation* animation(const QString& key) const;
  bool hasAnimations() const { return !m_animations.empty(); }

  // What is on screen now: the running animation's value (the last added
  // wins) or, without one, the model transform.
  QTransform presentationTransform() const;

  // The transform a control's drawing goes through, in its own coordinates.
  QTransform drawingTransform(const QTransform& layerTransform) const;

 protected:
  QRectF boundingRectFor(const QRectF& rect) const override;
  void draw(QPainter* painter) override;

 private:
  explicit ControlLayer(QWidget& control);
  struct Running {
    TransformAnimation animation;
    Clock::TimePoint start;
    std::uint64_t order = 0;
  };
  double elapsed(const Running& running) const;
  void tick();
  void changed();

  QWidget& m_control;
  QTransform m_transform;
  QPointF m_anchor{0.5, 0.5};
  std::map<QString, Running> m_animations;
  std::uint64_t m_nextOrder = 0;
  std::unique_ptr<Timer> m_ticker;
};

}  // namespace quillmark
