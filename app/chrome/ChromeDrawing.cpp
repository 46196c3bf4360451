/*
 * Builds colours, gradients and paths for painting, and draws soft shadows. The builders are plain
 * functions of their arguments; only the shadow code is involved, since it works in device pixels.
 * It maps the path to the device, paints it into a bitmap of its own, blurs that and puts it back
 * with the painter's transform switched off. The fill must come after the shadow, as
 * fillWithShadow() does.
 */
#include "app/chrome/ChromeDrawing.h"

#include "platform/graphics/Filters.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmark::chrome {

QColor rgb(int red, int green, int blue, double alpha) {
  // Rounded, not truncated: 0.5 gives 127.5 and so 128. The clamp keeps an alpha outside 0...1
  // from making the colour invalid.
  return QColor(red, green, blue, std::clamp(static_cast<int>(std::lround(alpha * 255)), 0, 255));
}

QColor rgbF(double red, double green, double blue, double alpha) {
  return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                          static_cast<float>(blue), static_cast<float>(alpha));
}

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
  return color;
}

QLinearGradient linearGradient(QPointF start, QPointF end, const GradientStops& stops) {
  QLinearGradient gradient(start, end);
  for (const auto& [location, color] : stops) gradient.setColorAt(location, color);
  return gradient;
}

QLinearGradient angledGradient(const QRectF& rect, double angle, const GradientStops& stops) {
  const double radians = angle * std::numbers::pi / 180;
  // Qt's y grows downwards: an angle measured with y up turns the other way.
  const QPointF direction(std::cos(radians), -std::sin(radians));
  // Half the rect's extent along the direction, so the end stops fall on its outermost corners or
  // edges. For 100 × 40 at 90 degrees it is 20, from bottom edge to top edge; at 45 degrees it is
  // about 49.5.
  const double half =
      (std::abs(rect.width() * direction.x()) + std::abs(rect.height() * direction.y())) / 2;
  const QPointF center = rect.center();
  return linearGradient(center - direction * half, center + direction * half, stops);
}

QRadialGradient glow(QPointF center, double radius, const QColor& color, double alpha) {
  QRadialGradient gradient(center, radius);
  gradient.setColorAt(0, withAlpha(color, alpha));
  // Qt continues the last stop outwards, so a fill larger than the radius paints nothing beyond
  // it.
  gradient.setColorAt(1, withAlpha(color, 0));
  return gradient;
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
  QPainterPath path;
  // A radius over half the shorter side is cut to that half: 20 on a 100 × 24 rect becomes 12, a
  // capsule. An empty rect ends with 0 and takes the plain branch.
  const double limit = std::min(rect.width(), rect.height()) / 2;
  const double r = std::clamp(radius, 0.0, std::max(limit, 0.0));
  if (r > 0) {
    path.addRoundedRect(rect, r, r);
  } else {
    path.addRect(rect);
  }
  return path;
}

QPainterPath strokeArea(const QPainterPath& path, double width) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setJoinStyle(Qt::MiterJoin);
  return stroker.createStroke(path);
}

double deviceScale(const QPainter& painter) {
  const QTransform& world = painter.worldTransform();
  const double pixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // The length of the transformed x unit, which a rotation leaves alone: a doubled and rotated
  // painter on a device of ratio 2 gives 4.
  return std::hypot(world.m11(), world.m12()) * pixelRatio;
}

void drawShadow(QPainter& painter, const QPainterPath& path, const Shadow& shadow) {
  if (shadow.color.alpha() == 0 || path.isEmpty() || !std::isfinite(shadow.blur)) return;
  const double pixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // The world transform does not contain the device's pixel ratio, so it is applied afterwards to
  // reach real pixels.
  const QTransform toDevice =
      painter.worldTransform() * QTransform::fromScale(pixelRatio, pixelRatio);
  const double scale = std::hypot(toDevice.m11(), toDevice.m12());
  if (!std::isfinite(scale) || scale <= 0) return;
  const double sigma = shadowBlurSigma(std::max(shadow.blur, 0.0) * scale);
  // A Gaussian has all but vanished three sigmas out. The 2 extra pixels leave room for
  // antialiased edges, so the blur does not end in a visible line.
  const double reach = std::ceil(3 * sigma) + 2;
  // The sign turns the y-up offset into y-down pixels: (0, -1) at scale 2 becomes 2 pixels down.
  // It is added after the transform, so the shadow falls the same way on a rotated shape.
  const QPointF offset(shadow.offset.x() * scale, -shadow.offset.y() * scale);
  const QPainterPath devicePath = toDevice.map(path).translated(offset);
  const QRectF bounds = devicePath.boundingRect().adjusted(-reach, -reach, reach, reach);
  // Shapes beyond any bitmap's reach are not the kit's: draw no shadow.
  if (!std::isfinite(bounds.width()) || bounds.width() > 8192 || bounds.height() > 8192) return;
  const QRect area = bounds.toAlignedRect();
  if (area.isEmpty()) return;

  QImage mask(area.size(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter maskPainter(&mask);
    maskPainter.setRenderHint(QPainter::Antialiasing);
    maskPainter.translate(-area.topLeft());
    // Filled in the shadow's own colour and alpha, so the blurred mask can be drawn as it is.
    maskPainter.fillPath(devicePath, shadow.color);
  }
  if (sigma > 0) mask = gaussianBlur(mask, sigma);

  painter.save();
  // The mask already carries the transform, so it must not be applied again. The painter still
  // multiplies by the pixel ratio, hence the division: at ratio 2 an area at (100, 40) is drawn at
  // (50, 20).
  painter.setWorldTransform(QTransform());
  painter.drawImage(QRectF(QPointF(area.topLeft()) / pixelRatio, QSizeF(area.size()) / pixelRatio),
                    mask);
  painter.restore();
}

void fillWithShadow(QPainter& painter, const QPainterPath& path, const QBrush& fill,
                    const Shadow& shadow) {
  drawShadow(painter, path, shadow);
  painter.fillPath(path, fill);
}

}  // namespace quillmark::chrome
