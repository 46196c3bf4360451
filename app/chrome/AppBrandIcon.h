#pragma once

// The application's icon, read from "AppIcon.icns" in the installed
// resource folder and drawn as artwork: the status menu, the permission
// guide, the welcome and setup windows and the editor's brand mark draw it.
// Only that folder is looked in; without the file there is no icon and every
// draw does nothing.

#include <QImage>
#include <QString>

#include <optional>

class QPainter;
class QRectF;

namespace quillmark::AppBrandIcon {

// The icon file in the bundle's resource folder, or empty when it is not a readable regular file.
QString iconPath();

// The largest representation of the icon file, read at each call.
QImage image();
// That representation cropped to its pixels of alpha above 199 (the whole
// image when none is that opaque), read once and kept for drawing.
QImage trimmedImage();

// What the two values are for one icon file; null images when it cannot be
// read.
struct Loaded {
  QImage image;
  QImage trimmed;
};
Loaded load(const QString& path);

// The sides, in pixels, that desktops show an application's icon at: each
// window hands these to the window manager, and the install puts them in the
// icon theme.
inline constexpr int desktopSides[] = {16, 24, 32, 48, 64, 128, 256};
// The artwork (`image()`) at one of those sides, smoothly scaled.
QImage desktopImage(const QImage& artwork, int side);

// The trimmed icon as a square centred in the rect, as large as fits.
void draw(QPainter& painter, const QRectF& rect);
// The same for a given trimmed icon (`trimmedImage()` or `load(...).trimmed`).
void draw(QPainter& painter, const QRectF& rect, const QImage& trimmed);

}  // namespace quillmark::AppBrandIcon
