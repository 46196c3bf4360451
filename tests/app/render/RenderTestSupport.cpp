#include "RenderTestSupport.h"

#include "app/model/PresetChangeLists.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/TextLayout.h"
#include "app/model/ToolStyleChange.h"
#include "platform/graphics/GraphicsContext.h"
#include "tests/support/TestSupport.h"

#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace quillmark::test {

Annotation bannerAnnotation(TextBannerStyle style, Point origin, double width, const QString& text,
                            double fontSize) {
  Annotation annotation(Tool::text, origin, Point{origin.x + width, origin.y + 1});
  annotation.text = text;
  annotation.fontSize = fontSize;
  annotation.apply(styleChanges(style));
  annotation.textBanner = style;
  if (hasTitle(style)) annotation.bannerTitle = QStringLiteral("Title");
  annotation.end.y =
      origin.y + std::ceil(CompositionRenderer::measuredTextSize(annotation).height) + 2;
  return annotation;
}

GraphicsContext flippedContext(int width, int height, double scale, QColor ground) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(ground);
  GraphicsContext context(image);
  context.translateBy(0, height);
  context.scaleBy(scale, -scale);
  return context;
}

QImage windowImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(244, 245, 247));
  QPainter painter(&image);
  painter.fillRect(QRectF(0, 0, width, height * 0.16), QColor(43, 47, 54));
  painter.fillRect(QRectF(width * 0.06, height * 0.3, width * 0.36, height * 0.5),
                   QColor(52, 120, 246));
  painter.fillRect(QRectF(width * 0.5, height * 0.3, width * 0.44, height * 0.22),
                   QColor(255, 149, 0));
  painter.fillRect(QRectF(width * 0.5, height * 0.6, width * 0.3, height * 0.08),
                   QColor(52, 199, 89));
  painter.fillRect(QRectF(width * 0.5, height * 0.74, width * 0.2, height * 0.08),
                   QColor(175, 82, 222));
  painter.end();
  return image;
}

QImage windowImageWithHole(int width, int height) {
  QImage image = windowImage(width, height).convertToFormat(QImage::Format_ARGB32);
  for (int y = height * 2 / 5; y < height * 3 / 5; ++y) {
    for (int x = 0; x < width; ++x) image.setPixelColor(x, y, QColor(0, 0, 0, 0));
  }
  return image;
}

QImage filledImage(int width, int height, QColor color, QImage::Format format) {
  QImage image(width, height, format);
  image.fill(color);
  return image;
}

CaptureSnapshot makeSnapshot(const QImage& image, const Composition& composition, double density) {
  return CaptureSnapshot{Uuid::random(), 1, ImageRef::make(image), density, {}, composition, false};
}

Composition bareComposition() {
  Composition composition;
  composition.presentationMode = ScreenshotPresentationMode::framed;
  composition.padding = 0;
  composition.cornerRadius = 0;
  composition.innerCornerRadius = 0;
  composition.background = Background::solid;
  return composition;
}

QColor pixel(const QImage& image, int x, int y) {
  return image.pixelColor(x, y);
}

bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

bool isBlank(const QImage& image) {
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
      if (row[x] != 0) return false;
    }
  }
  return true;
}

std::string compareWithReference(const QImage& image, const std::string& name, int tolerance) {
  const std::filesystem::path path = fixturePath("render/" + name + ".png");
  const QImage actual = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const char* update = std::getenv("QUILLMARK_UPDATE_REFERENCES");
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    // Straight alpha in the file; the comparison reads it back premultiplied.
    if (!actual.convertToFormat(QImage::Format_ARGB32)
             .save(QString::fromStdString(path.string()), "PNG")) {
      return "could not write " + path.string();
    }
    return {};
  }
  QImage reference(QString::fromStdString(path.string()), "PNG");
  if (reference.isNull()) {
    return "no reference " + path.string() + " (QUILLMARK_UPDATE_REFERENCES=1 writes it)";
  }
  const std::string difference = compareImages(actual, reference, tolerance);
  return difference.empty() ? difference : name + ": " + difference;
}

std::string compareImages(const QImage& actualImage, const QImage& expectedImage, int tolerance) {
  const QImage actual = actualImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage reference = expectedImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (reference.size() != actual.size()) {
    std::ostringstream message;
    message << "size " << actual.width() << "x" << actual.height() << ", expected "
            << reference.width() << "x" << reference.height();
    return message.str();
  }
  for (int y = 0; y < actual.height(); ++y) {
    const auto* got = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
    const auto* want = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
    for (int x = 0; x < actual.width(); ++x) {
      const int differences[] = {qRed(got[x]) - qRed(want[x]), qGreen(got[x]) - qGreen(want[x]),
                                 qBlue(got[x]) - qBlue(want[x]), qAlpha(got[x]) - qAlpha(want[x])};
      for (int difference : differences) {
        if (std::abs(difference) > tolerance) {
          std::ostringstream message;
          message << "pixel (" << x << ", " << y << ") is " << std::hex << got[x] << ", expected "
                  << want[x] << " (tolerance " << std::dec << tolerance << ")";
          return message.str();
        }
      }
    }
  }
  return {};
}

}  // namespace quillmark::test
