/*
 * Paints raised controls, panels and selection chips, reusing bitmaps where the painter allows it.
 * The public functions pick a light or dark recipe, build a byte key from what shapes its pixels,
 * and pass both to drawCachedControl. That function replays the recipe into a bitmap on a miss and
 * blits the stored one on a hit. Whatever a recipe reads that can change must therefore be in its
 * key, or a stale picture is shown. Tints and the workspace backdrop bypass the cache and are
 * worked out on each call.
 */
#include "app/chrome/RaisedControl.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/EditorMaterials.h"
#include "app/chrome/EditorPalette.h"
#include "platform/appearance/Appearance.h"
#include "platform/graphics/Filters.h"
#include "platform/text/LruCache.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

namespace quillmark {

using namespace chrome;

namespace {

// Maps the unit square onto the bounds, (0, 0) at the visual bottom left.
QTransform unitSpace(const QRectF& rect) {
  // For a rect at (10, 20) sized 100 × 40, (0, 0) lands on (10, 60) and (1, 1) on (110, 20).
  return QTransform(rect.width(), 0, 0, -rect.height(), rect.x(), rect.y() + rect.height());
}

using ControlImages = LruCache<std::string, QImage>;

// The instance is made on first use and never deleted, so it is not torn down with the other
// statics at exit.
ControlImages& controlImages() {
  static ControlImages* instance = new ControlImages(256, 32u << 20);
  return *instance;
}

// Read with relaxed order when drawing: the flag only picks a route and publishes no other data.
std::atomic<bool> cachingEnabled{true};

// Appends the value's raw bytes, so T must be trivially copyable and without padding; stray
// padding bytes would give equal values different keys.
template <typename T>
void appendKey(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A QColor's own bytes are no good as a key, so its 16-bit channels are appended instead. Being a
// plain function, this overload wins over the template for a QColor.
void appendKey(std::string& key, const QColor& color) {
  appendKey(key, color.rgba64());
}

// How far a shadow of `blur` points spreads past its shape, in points.
double shadowReach(double blur, double ratio) {
  // Three sigmas are rounded up in device pixels, two more are added, and the sum goes back to
  // points. A sigma of 2.5 pixels at ratio 2 gives (8 + 2) / 2 = 5 points.
  return (std::ceil(3 * shadowBlurSigma(blur * ratio)) + 2) / ratio;
}

// The path's elements relative to its bounds' corner: equal shapes anywhere
// share one bitmap.
std::string pathKey(const char* kind, const QPainterPath& path) {
  // The kind keeps recipes apart that draw the same path. Corner radii need no entry of their own,
  // since the curve elements carry them.
  std::string key(kind);
  const QPointF corner = path.boundingRect().topLeft();
  appendKey(key, int(path.fillRule()));
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element element = path.elementAt(i);
    appendKey(key, int(element.type));
    appendKey(key, element.x - corner.x());
    appendKey(key, element.y - corner.y());
  }
  return key;
}

double deviceRatio(const QPainter& painter) {
  return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

// The panel fill casts the shadow, the raised surface is painted over the same path, and the
// accent wash comes last so that it tints the finished surface.
void drawDirectRaisedPanel(QPainter& painter, bool highlighted, const QPainterPath& path,
                           bool dark) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  fillWithShadow(painter, path, EditorPalette::panelFill().resolved(),
                 Shadow{dark ? rgb(0, 0, 0, 0.28) : rgbF(0.23, 0.35, 0.56, 0.14), 3, {0, -1}});
  painter.restore();
  if (dark) {
    drawDarkRaisedControl(painter, path);
  } else {
    drawLightRaisedControl(painter, path);
  }
  if (highlighted) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, EditorPalette::accent().resolved(0.09));
    painter.restore();
  }
}

}  // namespace

namespace RaisedControlCache {

// Turning the cache off keeps the stored bitmaps, which serve again once it is back on; clear() is
// what drops them.
void setEnabled(bool enabled) {
  cachingEnabled = enabled;
}

void clear() {
  controlImages().clear();
}

std::size_t count() {
  return controlImages().count();
}

}  // namespace RaisedControlCache

void drawCachedControl(QPainter& painter, const QRectF& area, std::string key,
                       const std::function<void(QPainter&)>& recipe) {
  const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QTransform& world = painter.worldTransform();
  // A scaled or rotated painter, a partial opacity or another composition mode would make the blit
  // differ from direct drawing. The 1024-pixel limit on each side keeps large bitmaps out: at
  // ratio 2, an area wider than 512 points is drawn directly.
  const bool plain = cachingEnabled.load(std::memory_order_relaxed) &&
                     world.type() <= QTransform::TxTranslate && painter.opacity() == 1 &&
                     painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                     area.isValid() && area.width() * ratio <= 1024 &&
                     area.height() * ratio <= 1024 && std::isfinite(ratio) && ratio > 0;
  if (!plain) {
    recipe(painter);
    return;
  }
  // Splits the device position into a whole pixel and a remainder in [0, 1). An x of 10.3 points
  // at ratio 2 is 20.6 pixels: origin 20, phase 0.6. Antialiased edges depend on the phase, so it
  // joins the key, while the origin only places the blit.
  const QPointF deviceTopLeft = world.map(area.topLeft()) * ratio;
  const QPointF origin(std::floor(deviceTopLeft.x()), std::floor(deviceTopLeft.y()));
  const QPointF phase = deviceTopLeft - origin;
  appendKey(key, ratio);
  appendKey(key, phase.x());
  appendKey(key, phase.y());
  appendKey(key, area.width());
  appendKey(key, area.height());
  appendKey(key, int(painter.renderHints()));
  std::optional<QImage> image = controlImages().find(key);
  if (!image) {
    // The phase shifts the drawing right and down, so it counts towards the size: 20 pixels at
    // phase 0.6 need 21.
    const QSize size(int(std::ceil(area.width() * ratio + phase.x())),
                     int(std::ceil(area.height() * ratio + phase.y())));
    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    drawn.setDevicePixelRatio(ratio);
    {
      // The block ends this painter before the image is copied into the cache and moved.
      QPainter bitmap(&drawn);
      bitmap.setRenderHints(painter.renderHints());
      // Puts the area's corner `phase` pixels inside the bitmap, where it would fall within its
      // device pixel on screen.
      bitmap.translate(phase / ratio - area.topLeft());
      recipe(bitmap);
    }
    controlImages().insert(key, drawn, std::size_t(drawn.sizeInBytes()));
    image = std::move(drawn);
  }
  painter.save();
  // Without the transform, and with the image at the same ratio as the device, each bitmap pixel
  // lands on one whole device pixel and nothing is resampled.
  painter.resetTransform();
  painter.drawImage(origin / ratio, *image);
  painter.restore();
}

bool isDarkEditorAppearance() {
  return isDarkDrawingAppearance();
}

// The surface is painted under a clip to the path. The edge follows after the restore, because the
// clip would cut off the half of it that lies outside the path.
void drawDarkRaisedControl(QPainter& painter, const QPainterPath& path) {
  if (!painter.isActive() || path.isEmpty()) return;
  const QRectF bounds = path.boundingRect();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(path, Qt::IntersectClip);
  painter.fillRect(
      bounds,
      linearGradient(QPointF(bounds.center().x(), bounds.top()),
                     QPointF(bounds.center().x(), bounds.bottom()),
                     {{0, rgb(48, 66, 94)}, {0.16, rgb(33, 50, 77)}, {1, rgb(23, 37, 59)}}));
  painter.save();
  // Combined with the current transform, this stretches the glow with the bounds. Here y runs
  // upwards, so 1.05 lies just above the top edge.
  painter.setTransform(unitSpace(bounds), true);
  painter.fillRect(QRectF(0, 0, 1, 1), glow({0.25, 1.05}, 0.8, rgb(142, 175, 226), 0.12));
  painter.restore();
  EditorDarkMaterial::drawGrain(painter, bounds);
  painter.restore();

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(strokeArea(path, 0.75), linearGradient(bounds.topLeft(), bounds.bottomLeft(),
                                                          {{0, rgb(142, 170, 210, 0.46)},
                                                           {0.3, rgb(76, 108, 152, 0.28)},
                                                           {1, rgb(45, 69, 105, 0.75)}}));
  painter.restore();
}

void drawLightRaisedControl(QPainter& painter, const QPainterPath& path) {
  if (!painter.isActive() || path.isEmpty()) return;
  const QRectF bounds = path.boundingRect();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(path, Qt::IntersectClip);
  painter.fillRect(
      bounds, linearGradient(
                  bounds.topLeft(), bounds.bottomLeft(),
                  {{0, rgb(255, 255, 255)}, {0.3, rgb(252, 253, 255)}, {1, rgb(241, 245, 252)}}));
  // A bright line just below the top edge, ending 5 points short of either side; it is still under
  // the clip, unlike the border below.
  painter.setPen(QPen(rgb(255, 255, 255, 0.9), 1));
  painter.drawLine(QPointF(bounds.left() + 5, bounds.top() + 0.8),
                   QPointF(bounds.right() - 5, bounds.top() + 0.8));
  painter.restore();

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.strokePath(path, QPen(rgb(220, 229, 242), 0.75));
  painter.restore();
}

void drawRaisedControl(QPainter& painter, const QPainterPath& path) {
  if (!painter.isActive() || path.isEmpty()) return;
  const bool dark = isDarkEditorAppearance();
  // The edge stroke and its antialiasing reach a little past the path.
  const QRectF area = path.boundingRect().adjusted(-2, -2, 2, 2);
  // The recipes' own colours are literals, so the path and the appearance, which is part of the
  // kind, are enough for the key.
  drawCachedControl(painter, area, pathKey(dark ? "raised-dark" : "raised-light", path),
                    [&](QPainter& target) {
                      if (dark) {
                        drawDarkRaisedControl(target, path);
                      } else {
                        drawLightRaisedControl(target, path);
                      }
                    });
}

void drawRaisedPanel(QPainter& painter, bool highlighted, const QRectF& rect, double radius) {
  if (!painter.isActive()) return;
  const QPainterPath path = roundedRect(rect.adjusted(2, 2, -2, -2), radius);
  if (path.isEmpty()) return;
  const bool dark = isDarkEditorAppearance();
  std::string key = pathKey("panel", path);
  appendKey(key, dark);
  appendKey(key, highlighted);
  // These two colours come from the palette and can change while the shape and appearance stay the
  // same, so their resolved values are part of the key.
  appendKey(key, EditorPalette::panelFill().resolved());
  appendKey(key, EditorPalette::accent().resolved());
  // The shadow's blur and its offset of 1.
  const double reach = shadowReach(3, deviceRatio(painter)) + 1;
  drawCachedControl(
      painter, path.boundingRect().adjusted(-reach, -reach, reach, reach), std::move(key),
      [&](QPainter& target) { drawDirectRaisedPanel(target, highlighted, path, dark); });
}

namespace {

// Takes `dark` and `accent` as arguments instead of resolving them again, so the pixels match the
// values already in the key. A disabled dark chip ignores `pressed`.
void drawDirectSelectionChip(QPainter& painter, bool enabled, bool pressed, const QRectF& rect,
                             bool dark, const QColor& accent) {
  const QPainterPath path = roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 6);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (dark && enabled) {
    fillWithShadow(painter, path, rgbF(0.08, 0.21, 0.48, 0.65),
                   Shadow{withAlpha(accent, 0.22), 4, {0, 0}});
    painter.fillPath(path, angledGradient(path.boundingRect(), 90,
                                          {{0, rgbF(0.06, 0.14, 0.29)},
                                           {0.8, rgbF(0.08, 0.2, 0.4)},
                                           {1, rgbF(0.15, 0.34, 0.63)}}));
    painter.strokePath(roundedRect(rect.adjusted(1.5, 1.5, -1.5, -1.5), 5),
                       QPen(rgb(255, 255, 255, 0.08), 0.5));
    if (pressed) painter.fillPath(path, rgb(0, 0, 0, 0.12));
  } else if (dark) {
    painter.fillPath(path, withAlpha(accent, 0.05));
  } else {
    // The inner save confines the 0.35 opacity of a disabled chip to its fill and inner highlight;
    // the outer border has its own alpha below.
    painter.save();
    painter.setOpacity(enabled ? 1 : 0.35);
    painter.fillPath(path,
                     angledGradient(path.boundingRect(), 90,
                                    {{0, rgbF(0.86, 0.91, 1.0)}, {1, rgbF(0.94, 0.97, 1.0)}}));
    if (pressed) painter.fillPath(path, withAlpha(accent, 0.05));
    painter.strokePath(roundedRect(path.boundingRect().adjusted(0.8, 0.8, -0.8, -0.8), 5),
                       QPen(rgb(255, 255, 255, 0.8), 0.5));
    painter.restore();
  }
  const double strokeAlpha = !enabled ? 0.2 : (dark ? 0.95 : 0.65);
  painter.strokePath(path, QPen(withAlpha(accent, strokeAlpha), 1));
  painter.restore();
}

}  // namespace

void drawSelectionChip(QPainter& painter, bool enabled, bool pressed, const QRectF& rect) {
  if (!painter.isActive() || !rect.isValid()) return;
  const bool dark = isDarkEditorAppearance();
  const QColor accent = EditorPalette::accent().resolved();
  // No path is needed here: the radii are fixed and drawCachedControl adds the area's size, from
  // which the chip's shape follows.
  std::string key("chip");
  appendKey(key, dark);
  appendKey(key, enabled);
  appendKey(key, pressed);
  appendKey(key, accent);
  // The dark chip's glow blurs by 4; the rest stays within a point.
  const double reach = shadowReach(4, deviceRatio(painter)) + 1;
  drawCachedControl(painter, rect.adjusted(-reach, -reach, reach, reach), std::move(key),
                    [&](QPainter& target) {
                      drawDirectSelectionChip(target, enabled, pressed, rect, dark, accent);
                    });
}

// Disabled outranks selected, and only a selected, enabled control has a tint that depends on the
// dark-appearance test here.
QColor editorControlTint(bool selected, bool enabled) {
  if (!enabled) return EditorPalette::disabledText().resolved();
  if (!selected) return EditorPalette::primaryText().resolved();
  if (isDarkEditorAppearance()) return selectedTint().resolved();
  return EditorPalette::accentText().resolved();
}

void fillWorkspaceBackdrop(QPainter& painter, const QWidget& view, const QWidget* reference) {
  QRectF rect = view.rect();
  // The reference's corner is expressed in the view's coordinates. If the reference starts at
  // global x 100 and the view at 300, the picture begins at x -200, so the view shows the slice
  // from 200 on.
  if (reference) {
    rect = QRectF(view.mapFromGlobal(reference->mapToGlobal(QPoint(0, 0))), reference->size());
  }
  painter.save();
  painter.setClipRect(view.rect(), Qt::IntersectClip);
  if (isDarkEditorAppearance()) {
    EditorDarkMaterial::drawWorkspace(painter, rect);
  } else {
    EditorLightMaterial::drawWorkspace(painter, rect);
  }
  painter.restore();
}

}  // namespace quillmark
