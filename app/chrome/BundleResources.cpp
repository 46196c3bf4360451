/*
 * Finds files beside the executable's folder and turns the menu bar SVG into a tintable picture,
 * then into a bitmap. A missing, unreadable or invalid file travels through each step as an empty
 * path or a null image, so callers test only the final result.
 */
#include "app/chrome/BundleResources.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace quillmark::BundleResources {

QString resourceFolder() {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources"));
}

QString resourcePath(const QString& fileName) {
  const QFileInfo file(QDir(resourceFolder()).filePath(fileName));
  if (!file.isFile() || !file.isReadable()) return {};
  return file.absoluteFilePath();
}

ControlImage menuBarIconTemplate(const QString& svgPath) {
  auto renderer = std::make_shared<QSvgRenderer>(svgPath);
  if (!renderer->isValid()) return {};
  // The lambda shares ownership of the renderer, which therefore lives as long as the drawing that
  // uses it.
  return ControlImage::drawn(QSizeF(18, 18),
                             [renderer](QPainter& painter, const QRectF& rect) {
                               renderer->render(&painter, rect);
                             })
      .asTemplate(true);
}

ControlImage menuBarIconTemplate() {
  const QString path = resourcePath(QString::fromLatin1(menuBarIconName) + QStringLiteral(".svg"));
  return path.isEmpty() ? ControlImage() : menuBarIconTemplate(path);
}

QImage menuBarIcon(const QColor& tint, double devicePixelRatio) {
  const ControlImage icon = menuBarIconTemplate();
  if (icon.isNull()) return {};
  // A ratio that is NaN, infinite, zero or negative counts as 1, and one above 4 as 4, so the
  // bitmap is at most 72 pixels a side.
  const double ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0
                           ? std::min(devicePixelRatio, 4.0)
                           : 1.0;
  QImage image(QSize(18, 18) * ratio, QImage::Format_ARGB32_Premultiplied);
  // Set before the painter opens, so that drawing is in points: at ratio 2 the bitmap has 36 × 36
  // pixels and the 18 × 18 rect below still fills it.
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  icon.drawTinted(painter, QRectF(0, 0, 18, 18), tint);
  return image;
}

}  // namespace quillmark::BundleResources
