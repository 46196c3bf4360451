// Draws and converts large images after an address-space limit has left no
// room for another thread, as a user's limit does once the images are in
// memory. Exits 0 when everything came back right, 5 when the
// limit did not stop threads (the check would prove nothing), other codes for wrong results; a wait
// on a thread that never started shows as a process that does not end.

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageScaling.h"
#include "tests/support/ThreadLimit.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>

#include <pthread.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool near(QRgb pixel, QRgb wanted) {
  if (std::abs(qRed(pixel) - qRed(wanted)) > 3 || std::abs(qGreen(pixel) - qGreen(wanted)) > 3 ||
      std::abs(qBlue(pixel) - qBlue(wanted)) > 3 || std::abs(qAlpha(pixel) - qAlpha(wanted)) > 3)
    std::fprintf(stderr, "pixel %08x, wanted %08x\n", pixel, wanted);
  return std::abs(qRed(pixel) - qRed(wanted)) <= 3 &&
         std::abs(qGreen(pixel) - qGreen(wanted)) <= 3 &&
         std::abs(qBlue(pixel) - qBlue(wanted)) <= 3 &&
         std::abs(qAlpha(pixel) - qAlpha(wanted)) <= 3;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication application(argc, argv);
  using namespace quillmark;
  // The opened picture: 5600 × 5600, opaque, shown at a tenth of its size.
  QImage picture(5600, 5600, QImage::Format_RGB32);
  picture.fill(QColor(200, 40, 40));
  // Large enough for Qt to cut a conversion into stripes for its pool.
  QImage translucent(1000, 1000, QImage::Format_ARGB32);
  translucent.fill(QColor(40, 40, 200, 128));
  QImage target(600, 600, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::transparent);
  GraphicsContext context(target);
  target = QImage();

  // Room for what is drawn below, not for another thread's stack.
  const rlimit limit{rlim_t(test::addressSpaceInUse() + (6ll << 20)), RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 6;
  if (test::threadStarts()) return 5;

  context.setInterpolationQuality(InterpolationQuality::high);
  context.drawImage(Rect(0, 0, 560, 560), picture);
  if (!near(context.image().pixel(280, 280), qRgb(200, 40, 40))) return 7;

  {
    const QImage converted = convertedImage(translucent, QImage::Format_ARGB32_Premultiplied);
    if (converted.isNull() || converted.format() != QImage::Format_ARGB32_Premultiplied) return 8;
    if (!near(converted.pixel(500, 500), qPremultiply(qRgba(40, 40, 200, 128)))) return 9;
  }
  {
    const QImage reduced = reducedImage(translucent, QSize(100, 100));
    if (!near(reduced.pixel(50, 50), qPremultiply(qRgba(40, 40, 200, 128)))) return 10;
  }
  {
    // A context made over an image of another format converts it.
    GraphicsContext over(translucent);
    if (!near(over.image().pixel(500, 500), qPremultiply(qRgba(40, 40, 200, 128)))) return 11;
  }
  std::puts("drawn under the limit");
  return 0;
}
