/*
 * Holds a picture from one of three sources, a bitmap, a named symbol or a drawing function, and
 * paints it in its own colours or in a tint. The factories return a null image for unusable input,
 * and a null image has an empty size and draws nothing. Symbols are rendered at the exact pixel
 * size and colour needed and kept in a cache shared by the whole process, while drawing functions
 * run at each paint. Changing the symbol folder replaces the registry and empties that cache.
 */
#include "app/chrome/ControlImage.h"

#include "app/chrome/ChromeDrawing.h"
#include "platform/symbols/SymbolRegistry.h"
#include "platform/text/LruCache.h"

#include <QColor>
#include <QPaintDevice>
#include <QPainter>
#include <QRectF>

#include <cmath>
#include <string>

namespace quillmark {

// Each factory fills just one of `bitmap`, `symbol` and `drawing`; the draw methods test them to
// find the source.
struct ControlImage::Picture {
  QImage bitmap;
  QString symbol;
  Drawing drawing;
  QSizeF size;
  bool isTemplate = false;
  QString description;
};

namespace {

// Held by pointer so that setChromeSymbolFolder() can replace it. That destroys the old registry,
// so a reference from chromeSymbols() must not be kept across the change.
std::unique_ptr<SymbolRegistry>& registrySlot() {
  static std::unique_ptr<SymbolRegistry> registry = std::make_unique<SymbolRegistry>();
  return registry;
}

// The pixel size a rect needs on the painter's device.
QSize pixelSize(const QPainter& painter, const QRectF& rect) {
  double scale = chrome::deviceScale(painter);
  // A degenerate transform falls back to one pixel per point.
  if (!std::isfinite(scale) || scale <= 0) scale = 1;
  // Rounded up, so the bitmap is never coarser than the device: 18 points at scale 1.25 need 22.5
  // pixels and get 23. The minimum of 1 keeps a tiny rect from asking for an empty image.
  return QSize(std::max(1, static_cast<int>(std::ceil(rect.width() * scale))),
               std::max(1, static_cast<int>(std::ceil(rect.height() * scale))));
}

// Rendering a symbol parses its file and draws the vector picture; buttons
// repaint far more often than their icon, size or tint change.
using SymbolImages = LruCache<std::string, QImage>;

SymbolImages& symbolImages() {
  // Created on first use and not deleted, so no destructor runs at exit while something might
  // still draw.
  static SymbolImages* instance = new SymbolImages(512, 16u << 20);
  return *instance;
}

QImage symbolImage(const QString& name, const QSize& pixels, const QColor& tint) {
  std::string key = name.toStdString();
  // The zero byte ends the name, so its characters can't run into the raw size and colour bytes
  // that follow. Everything that alters the rendering has to be in this key, or one button would
  // be given another's image.
  key += '\0';
  const int size[] = {pixels.width(), pixels.height()};
  key.append(reinterpret_cast<const char*>(size), sizeof size);
  const QRgba64 colour = tint.rgba64();
  key.append(reinterpret_cast<const char*>(&colour), sizeof colour);
  if (auto found = symbolImages().find(key)) return *found;
  QImage image = chromeSymbols().image(name, pixels, tint);
  // A failed rendering is not stored, so the next draw tries again.
  if (!image.isNull()) symbolImages().insert(key, image, std::size_t(image.sizeInBytes()));
  return image;
}

bool drawable(const QRectF& rect) {
  // The limit is in points, before the device scale; it bounds the layer that drawTinted()
  // allocates.
  return std::isfinite(rect.width()) && std::isfinite(rect.height()) && rect.width() > 0 &&
         rect.height() > 0 && rect.width() < 8192 && rect.height() < 8192;
}

}  // namespace

SymbolRegistry& chromeSymbols() {
  return *registrySlot();
}

void setChromeSymbolFolder(const QString& folder) {
  registrySlot() = std::make_unique<SymbolRegistry>(folder);
  // The key does not name the folder, so old entries would go on supplying pictures from the
  // previous one.
  symbolImages().clear();
}

ControlImage ControlImage::fromImage(QImage image, QSizeF size) {
  if (image.isNull()) return {};
  ControlImage result;
  result.m_picture = std::make_shared<Picture>();
  // With no size given, the pixels are divided by the pixel ratio: 36 × 36 at ratio 2 is 18 × 18
  // points. This reads `image`, so it has to come before the move below.
  result.m_picture->size = size.isEmpty() ? QSizeF(image.size()) / image.devicePixelRatio() : size;
  result.m_picture->bitmap = std::move(image);
  return result;
}

ControlImage ControlImage::symbol(const QString& name, double pointSize) {
  // The negated comparison refuses a NaN size along with zero and negative ones.
  if (!SymbolRegistry::contains(name) || !(pointSize > 0)) return {};
  ControlImage result;
  result.m_picture = std::make_shared<Picture>();
  result.m_picture->symbol = name;
  result.m_picture->size = QSizeF(pointSize, pointSize);
  result.m_picture->isTemplate = true;
  return result;
}

ControlImage ControlImage::drawn(QSizeF size, Drawing drawing) {
  if (!drawing || size.isEmpty()) return {};
  ControlImage result;
  result.m_picture = std::make_shared<Picture>();
  result.m_picture->size = size;
  result.m_picture->drawing = std::move(drawing);
  return result;
}

QSizeF ControlImage::size() const {
  return m_picture ? m_picture->size : QSizeF();
}

bool ControlImage::isTemplate() const {
  return m_picture && m_picture->isTemplate;
}

ControlImage ControlImage::asTemplate(bool isTemplate) const {
  if (!m_picture) return {};
  ControlImage copy;
  // The picture is cloned first, so the flag changes in the result and not in this image.
  copy.m_picture = std::make_shared<Picture>(*m_picture);
  copy.m_picture->isTemplate = isTemplate;
  return copy;
}

QString ControlImage::symbolName() const {
  return m_picture ? m_picture->symbol : QString();
}

QString ControlImage::accessibilityDescription() const {
  return m_picture ? m_picture->description : QString();
}

void ControlImage::setAccessibilityDescription(const QString& description) {
  if (m_picture) m_picture->description = description;
}

void ControlImage::draw(QPainter& painter, const QRectF& rect, double fraction) const {
  if (!m_picture || !drawable(rect)) return;
  painter.save();
  // Multiplied into the opacity already set, so fades combine: 0.5 on the painter and 0.45 here
  // give 0.225.
  painter.setOpacity(painter.opacity() * fraction);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!m_picture->bitmap.isNull()) {
    painter.drawImage(rect, m_picture->bitmap);
  } else if (!m_picture->symbol.isEmpty()) {
    // A symbol drawn untinted keeps its drawing colour, black.
    painter.drawImage(rect,
                      symbolImage(m_picture->symbol, pixelSize(painter, rect), QColor(Qt::black)));
  } else if (m_picture->drawing) {
    // The surrounding save and restore keep the function's pen, brush and transform changes from
    // reaching the caller.
    m_picture->drawing(painter, rect);
  }
  painter.restore();
}

void ControlImage::drawTinted(QPainter& painter, const QRectF& rect, const QColor& tint) const {
  if (!m_picture || !drawable(rect)) return;
  const QSize pixels = pixelSize(painter, rect);
  QImage layer;
  if (!m_picture->symbol.isEmpty()) {
    // A symbol is rendered in the tint directly, which lets the cache serve repeated paints; the
    // other sources are recoloured in a layer.
    layer = symbolImage(m_picture->symbol, pixels, tint);
  } else {
    layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
      // The inner scope ends this painter before the layer is drawn; a QImage should not be read
      // while it is being painted on.
      QPainter inner(&layer);
      inner.setRenderHint(QPainter::Antialiasing);
      inner.setRenderHint(QPainter::SmoothPixmapTransform);
      // Maps the rect's points onto the rounded-up pixels: 18 points on 23 pixels scale by 23 /
      // 18, so the picture fills the layer to its edges.
      inner.scale(pixels.width() / rect.width(), pixels.height() / rect.height());
      draw(inner, QRectF(QPointF(0, 0), rect.size()));
      // Source-atop paints only where the picture already has coverage and keeps its alpha, so it
      // must follow the draw. An opaque tint replaces the colours completely; a translucent one
      // mixes with them.
      inner.setCompositionMode(QPainter::CompositionMode_SourceAtop);
      inner.fillRect(QRectF(QPointF(0, 0), rect.size()), tint);
    }
  }
  // A symbol that could not be rendered leaves the painter untouched.
  if (layer.isNull()) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect, layer);
  painter.restore();
}

}  // namespace quillmark
