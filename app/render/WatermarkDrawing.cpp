#include "app/render/WatermarkDrawing.h"

#include "app/model/Annotation.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/Composition.h"
#include "app/model/WatermarkStyle.h"
#include "app/render/CachedLayer.h"
#include "app/render/RasterImageCache.h"
#include "app/render/RedactedImages.h"
#include "app/render/RenderKeys.h"
#include "app/render/RenderThreadState.h"
#include "app/render/WatermarkTone.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/geometry/Rect.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextFrame.h"
#include "platform/text/TextLayoutEngine.h"

#include <QImage>
#include <QPainterPath>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace quillmark::CompositionRenderer {
namespace {

constexpr int maximumStyledCharacters = 200;
constexpr double opacityWhenNotFinite = 0.3;
constexpr double scaleTolerance = 0.0001;
// A line of a tiled watermark larger than this is drawn on its own each time.
constexpr std::int64_t maximumTileBytes = 4 * 1024 * 1024;
// The intensity at which the classic pattern's outline and shadow have their
// nominal strength; they follow the intensity in proportion.
constexpr double classicReferenceIntensity = Composition::defaultWatermarkIntensity;

QString firstCharacters(const QString& text, int count) {
  if (text.size() <= count) return text;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (int n = 0; n < count; ++n) {
    const qsizetype next = finder.toNextBoundary();
    if (next < 0) return text;
    end = next;
  }
  return text.left(end);
}

// Core Text's stroke width is a percentage of the point size.
WatermarkLine makeLine(const QString& text, const QString& fontName, double fontSize,
                       const Color& fill, std::optional<Color> stroke, double strokePercent) {
  WatermarkLine line;
  line.fill = fill;
  line.stroke = stroke;
  line.strokeWidth = stroke ? std::abs(strokePercent) / 100 * fontSize : 0;
  if (text.isEmpty() || !layoutFontSize(fontSize)) return line;
  TextAttributes attributes;
  attributes.face = FontRegistry::face(fontName);
  attributes.fontSize = fontSize;
  TextFrameLine laid = TextLayoutEngine::singleLine(text, attributes);
  line.typographicWidth = laid.typographicWidth;
  line.ascent = laid.ascent;
  line.descent = laid.descent;
  const TextFrame frame(text, attributes, Size{laid.typographicWidth, laid.ascent + laid.descent},
                        {std::move(laid)}, TextFontMetrics{});
  line.glyphs = fromQt(frame.glyphPath(0));
  return line;
}

// The stroke of a line as an outline to fill, made once for all of its tiles
// with the context's line style; empty when the line has no stroke.
Path strokeOutline(const WatermarkLine& line, const GraphicsContext& context) {
  if (!line.stroke || !(line.strokeWidth > 0) || line.glyphs.isEmpty()) return Path();
  return line.glyphs.strokedOutline(line.strokeWidth, context.lineCap(), context.lineJoin(),
                                    context.miterLimit());
}

// The line with its baseline origin at (x, y) of a y-down space: the fill,
// then the stroke's outline over it.
void paintLine(const WatermarkLine& line, const Path& outline, GraphicsContext& context, double x,
               double y) {
  if (line.glyphs.isEmpty()) return;
  context.saveGState();
  context.translateBy(x, y);
  context.scaleBy(1, -1);
  context.setFillColor(line.fill);
  context.fillPath(line.glyphs);
  if (!outline.isEmpty()) {
    context.setFillColor(*line.stroke);
    context.fillPath(outline);
  }
  context.restoreGState();
}

// Fill and stroke of one line are one drawing, so they cast one shadow and
// take the alpha once.
void drawLine(const WatermarkLine& line, const Path& outline, GraphicsContext& context, double x,
              double y) {
  if (outline.isEmpty()) {
    paintLine(line, outline, context, x, y);
    return;
  }
  const Rect ink = outline.boundingBox();
  if (ink.isNull()) return;
  // The line is drawn with its y axis turned upwards about the baseline.
  context.beginTransparencyLayer(Rect(x + ink.minX(), y - ink.maxY(), ink.width(), ink.height()));
  paintLine(line, outline, context, x, y);
  context.endTransparencyLayer();
}

double contextScale(const GraphicsContext& context) {
  const AffineTransform transform = context.currentTransform();
  return std::hypot(transform.a, transform.b);
}

bool isDrawable(const Rect& clip) {
  return !clip.isEmpty() && std::isfinite(clip.minX()) && std::isfinite(clip.minY()) &&
         std::isfinite(clip.maxX()) && std::isfinite(clip.maxY());
}

// What may be drawn of the pattern, in the pattern's (rotated) space: the
// clip, limited to the image, so a clip reaching far past the image never
// asks for more rows and columns than the image can show.
Rect patternArea(const GraphicsContext& context, double width, double height,
                 const AffineTransform& imageToPattern) {
  const Rect clip = context.clipBoundingBox();
  if (!isDrawable(clip)) return Rect::null();
  const Rect image = Rect(0, 0, width, height).applying(imageToPattern);
  const Rect area = clip.intersection(image);
  return isDrawable(area) ? area : Rect::null();
}

// A loop bound that an int can hold, or none.
std::optional<int> loopBound(double value) {
  if (!std::isfinite(value) || value < double(std::numeric_limits<int>::min()) + 1 ||
      value > double(std::numeric_limits<int>::max()) - 1) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

std::string styleKey(const WatermarkStyle& style) {
  return std::to_string(rawValue(style.type)) + "," + std::to_string(rawValue(style.colorMode)) +
         "," + RenderKeys::number(style.size) + "," + RenderKeys::number(style.weight) + "," +
         std::to_string(rawValue(style.placement)) + "," + RenderKeys::number(style.insets) + "," +
         RenderKeys::number(style.scale) + "," + RenderKeys::number(style.spacing) + "," +
         RenderKeys::number(style.angle) + "," + std::to_string(rawValue(style.appearance));
}

// The text's length goes first so that no text can run into the fields after it.
std::string tilesKey(const QString& text, double width, double height, double density,
                     const WatermarkStyle& style, double intensity, bool isLight) {
  const QByteArray utf8 = text.toUtf8();
  return "watermark-" + std::to_string(utf8.size()) + ":" + utf8.toStdString() + "-" +
         RenderKeys::size(Size{width, height}) + "-" + RenderKeys::number(density) + "-" +
         styleKey(style) + "-" + RenderKeys::number(intensity) + "-" + RenderKeys::flag(isLight);
}

// One line of the tiled pattern drawn once in device pixels, as it would land
// on a clear bitmap, opacity included.
struct LineTile {
  QImage image;
  // The image's place about the device pixel nearest the line's origin.
  Rect rect;
};

// Made once per text, style, opacity, tone, density and device transform
// (`linear`, the pattern's to the device's without its translation); none
// when the line has no ink, or its tile would be too large to keep or cannot
// be made.
std::optional<LineTile> lineTile(const QString& text, const WatermarkStyle& style, bool isLight,
                                 double density, double alpha, const WatermarkLine& line,
                                 const Path& outline, const AffineTransform& linear) {
  const double determinant = linear.a * linear.d - linear.b * linear.c;
  if (line.glyphs.isEmpty() || !std::isfinite(determinant) || determinant == 0) return std::nullopt;
  const Rect ink = (outline.isEmpty() ? line.glyphs : outline).boundingBox();
  if (ink.isNull() || ink.isEmpty()) return std::nullopt;
  // The glyphs stand with y upwards about the baseline; two clear pixels
  // round them keep their antialiasing.
  const Rect rect = Rect(ink.minX(), -ink.maxY(), ink.width(), ink.height())
                        .applying(linear)
                        .integral()
                        .insetBy(-2, -2);
  if (!isDrawable(rect) || rect.width() * rect.height() * 4 > double(maximumTileBytes)) {
    return std::nullopt;
  }
  const QByteArray utf8 = text.toUtf8();
  const std::string key = "watermark-line-" + std::to_string(utf8.size()) + ":" +
                          utf8.toStdString() + "-" + styleKey(style) + "-" +
                          RenderKeys::number(density) + "-" + RenderKeys::number(alpha) + "-" +
                          RenderKeys::flag(isLight) + "-" + RenderKeys::number(linear.a) + "," +
                          RenderKeys::number(linear.b) + "," + RenderKeys::number(linear.c) + "," +
                          RenderKeys::number(linear.d);
  RasterImageCache& cache = RasterImageCache::watermarkLines();
  if (std::optional<QImage> cached = cache.image(key)) return LineTile{std::move(*cached), rect};

  Expected<GraphicsContext, BitmapError> made =
      GraphicsContext::create(int(rect.width()), int(rect.height()));
  if (!made) return std::nullopt;
  GraphicsContext& drawn = *made;
  drawn.concatenate({linear.a, linear.b, linear.c, linear.d, -rect.minX(), -rect.minY()});
  drawn.setAlpha(alpha);
  drawLine(line, outline, drawn, 0, 0);
  QImage image = drawn.makeImage();
  if (image.isNull()) return std::nullopt;
  // The least recently used tiles make room: no canvas frame spares them.
  cache.insert(image, key);
  return LineTile{std::move(image), rect};
}

void drawSingle(const QString& text, const WatermarkStyle& style, bool isLight,
                const QString& fontName, double fontSize, GraphicsContext& context, double width,
                double height, double inset) {
  const double availableWidth = std::max(width - 2 * inset, 1.0);
  const double availableHeight = std::max(height - 2 * inset, 1.0);
  WatermarkLine line = watermarkLine(style, isLight, fontName, text, fontSize);
  const double fit = std::min({availableHeight / std::max(line.ascent + line.descent, 1.0),
                               availableWidth / std::max(line.typographicWidth, 1.0), 1.0});
  if (fit < 1) line = watermarkLine(style, isLight, fontName, text, fontSize * fit);
  const double textWidth = line.typographicWidth;
  const double textHeight = line.ascent + line.descent;
  const int column = quillmark::column(style.placement);
  const int row = quillmark::row(style.placement);
  const double x = inset + std::max(availableWidth - textWidth, 0.0) * column / 2;
  const double y = line.ascent + inset + std::max(availableHeight - textHeight, 0.0) * row / 2;
  drawLine(line, strokeOutline(line, context), context, x, y);
}

void drawTiled(const QString& text, const WatermarkStyle& style, bool isLight,
               const QString& fontName, double fontSize, GraphicsContext& context, double width,
               double height, double density, double alpha) {
  const WatermarkLine line = watermarkLine(style, isLight, fontName, text, fontSize);
  const double angle = style.angle * std::numbers::pi / 180;
  context.translateBy(width / 2, height / 2);
  context.rotateBy(angle);
  const AffineTransform imageToPattern =
      AffineTransform::translation(-width / 2, -height / 2)
          .concatenating(AffineTransform::rotation(angle).inverted());
  const Rect area = patternArea(context, width, height, imageToPattern);
  if (area.isNull()) return;

  const double textWidth = line.typographicWidth;
  const double minimumPitch = std::max(width, height) / 128;
  const double columnPitch =
      std::max(textWidth + style.spacing / density, std::max(24 / density, minimumPitch));
  const double rowPitch = std::max(style.spacing / density, std::max(minimumPitch, 2 * fontSize));
  const std::optional<int> firstRow = loopBound(std::floor(area.minY() / rowPitch) - 1);
  const std::optional<int> lastRow = loopBound(std::ceil(area.maxY() / rowPitch) + 1);
  const std::optional<int> firstColumn =
      loopBound(std::floor((area.minX() + textWidth / 2) / columnPitch) - 1);
  const std::optional<int> lastColumn =
      loopBound(std::ceil((area.maxX() + textWidth / 2) / columnPitch) + 1);
  if (!firstRow || !lastRow || !firstColumn || !lastColumn) return;

  const Path outline = strokeOutline(line, context);
  // The line is drawn once and its image put down on whole device pixels at
  // every place, half a pixel at most from where it would be drawn; without
  // an image each line is drawn on its own.
  const AffineTransform toDevice = context.currentTransform();
  const std::optional<LineTile> tile =
      lineTile(text, style, isLight, density, alpha, line, outline,
               {toDevice.a, toDevice.b, toDevice.c, toDevice.d, 0, 0});
  if (tile) {
    context.concatenate(toDevice.inverted());
    context.setAlpha(1);
  }
  for (int i = *firstRow; i <= *lastRow; ++i) {
    const double y = rowPitch * i + line.ascent / 2;
    for (int j = *firstColumn; j <= *lastColumn; ++j) {
      const double x = columnPitch * j - textWidth / 2;
      const Rect reach(x - fontSize, y - line.ascent, textWidth + 2 * fontSize,
                       line.ascent + line.descent);
      if (!reach.intersects(area)) continue;
      if (tile) {
        const Point origin = Point{x, y}.applying(toDevice);
        context.drawImage(tile->rect.offsetBy(std::round(origin.x), std::round(origin.y)),
                          tile->image);
      } else {
        drawLine(line, outline, context, x, y);
      }
    }
  }
}

Color adaptiveFill(bool isLight) {
  return isLight ? Color{0.30, 0.34, 0.45, 1} : Color{0.86, 0.91, 1.0, 1};
}

Color adaptiveOutline(bool isLight) {
  return isLight ? Color::gray(1, 0.2) : Color::gray(0, 0.2);
}

using SamplePoints = std::array<Point, 9>;

// The centre of the image pixel under the centre of each ninth of the
// visible image, in the pixels of the uncropped image (y down).
SamplePoints samplePoints(const CaptureSnapshot& snapshot) {
  const Composition& composition = snapshot.composition;
  const double scale = composition.cropScale();
  const Point pan = composition.effectiveCropOffset();
  const Size size = snapshot.imageSize();
  const double density = snapshot.density;
  const double offsetX = (pan.x - 1) * size.width * (scale - 1) / 2;
  const double offsetY = (pan.y - 1) * size.height * (scale - 1) / 2;
  SamplePoints points;
  for (int n = 0; n < 9; ++n) {
    const int column = n % 3;
    const int row = n / 3;
    points[n] = {std::floor(density * (size.width * (column + 0.5) / 3 - offsetX) / scale) + 0.5,
                 std::floor(density * (size.height * (row + 0.5) / 3 - offsetY) / scale) + 0.5};
  }
  return points;
}

double luminance(double red, double green, double blue) {
  return 0.2126 * red + 0.7152 * green + 0.0722 * blue;
}

// The pixel composited over opaque white, as a 1 × 1 bitmap filled white and
// drawn into would give it; a point off the image leaves the white.
double sampleLuminance(const QImage& image, Point point) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return 1;
  const double x = std::floor(point.x);
  const double y = std::floor(point.y);
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 1;
  const QImage pixel = image.copy(static_cast<int>(x), static_cast<int>(y), 1, 1)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (pixel.isNull()) return 1;
  const QRgb value = *reinterpret_cast<const QRgb*>(pixel.constScanLine(0));
  const int uncovered = 255 - qAlpha(value);
  return luminance(qRed(value) + uncovered, qGreen(value) + uncovered, qBlue(value) + uncovered) /
         255;
}

std::vector<double> sampleImage(const QImage& image, const SamplePoints& points) {
  std::vector<double> luminances;
  luminances.reserve(points.size());
  for (const Point& point : points) luminances.push_back(sampleLuminance(image, point));
  return luminances;
}

// Each point under a redaction takes the colour of the topmost one there.
void coverRedactions(const CaptureSnapshot& snapshot, std::span<const Annotation> redactions,
                     const SamplePoints& points, std::vector<double>& luminances) {
  if (redactions.empty()) return;
  std::vector<std::pair<QPainterPath, double>> covers;
  covers.reserve(redactions.size());
  for (const Annotation& redaction : redactions) {
    QPainterPath path = redactionPath(snapshot, redaction);
    path.setFillRule(Qt::WindingFill);
    const Ink colour = redaction.resolvedRedactionColor();
    covers.emplace_back(std::move(path), luminance(colour.r, colour.g, colour.b));
  }
  for (std::size_t n = 0; n < points.size() && n < luminances.size(); ++n) {
    const QPointF point(points[n].x, points[n].y);
    for (auto cover = covers.rbegin(); cover != covers.rend(); ++cover) {
      if (cover->first.contains(point)) {
        luminances[n] = cover->second;
        break;
      }
    }
  }
}

}  // namespace

WatermarkLine watermarkLine(const WatermarkStyle& style, bool isLight, const QString& fontName,
                            const QString& text, double fontSize) {
  const QString shown = firstCharacters(text, maximumStyledCharacters);
  switch (style.colorMode) {
    case WatermarkColorMode::adaptive:
      return makeLine(shown, fontName, fontSize, adaptiveFill(isLight), adaptiveOutline(isLight),
                      -2);
    case WatermarkColorMode::light:
      return makeLine(shown, fontName, fontSize, Color::white, std::nullopt, 0);
    case WatermarkColorMode::dark:
      return makeLine(shown, fontName, fontSize, Color::black, std::nullopt, 0);
  }
  return makeLine(shown, fontName, fontSize, Color::white, std::nullopt, 0);
}

void drawWatermark(const QString& text, const WatermarkStyle& style, bool isLight,
                   GraphicsContext& context, double width, double height, double density,
                   double intensity) {
  const WatermarkStyle s = style.normalized();
  const double d = std::isfinite(density) ? std::max(density, 1.0) : 1;
  const double opacity = std::isfinite(intensity) ? std::min(intensity, 1.0) : opacityWhenNotFinite;
  // Nothing would be drawn: no layer is made for it either.
  if (!(opacity > 0)) return;
  if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0)) return;
  if (text.isEmpty() || context.clipBoundingBox().isEmpty()) return;

  if (RenderThreadState::usesPreviewArtwork() &&
      std::abs(contextScale(context) - d) > scaleTolerance) {
    const std::function<void(GraphicsContext&)> content = [&](GraphicsContext& layer) {
      drawWatermark(text, style, isLight, layer, width, height, density, intensity);
    };
    if (drawCachedLayer("tiles", BlendMode::normal,
                        tilesKey(text, width, height, d, s, intensity, isLight), context, content,
                        Rect(0, 0, width, height))) {
      return;
    }
  }

  context.saveGState();
  const bool tiled = s.type == WatermarkType::tiled;
  const double alpha =
      tiled && s.appearance == WatermarkAppearance::subtle ? opacity * 0.6 : opacity;
  context.setAlpha(alpha);
  const QString fontName = s.weight < 0.5   ? QStringLiteral("Helvetica-Light")
                           : s.weight < 1.5 ? QStringLiteral("Helvetica")
                                            : QStringLiteral("Helvetica-Bold");
  const double fontSize = s.size / d * (tiled ? s.scale : 1);
  if (tiled) {
    drawTiled(text, s, isLight, fontName, fontSize, context, width, height, d, alpha);
  } else {
    const double inset = std::min(s.insets / d, std::max(std::min(width, height) / 2 - 1, 0.0));
    drawSingle(text, s, isLight, fontName, fontSize, context, width, height, inset);
  }
  context.restoreGState();
}

void drawClassicWatermark(const QString& text, GraphicsContext& context, double width,
                          double height, double intensity) {
  if (text.isEmpty()) return;
  if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0)) return;
  const double e =
      std::isfinite(intensity) ? std::clamp(intensity, 0.0, 1.0) : classicReferenceIntensity;
  if (e == 0) return;
  const double r = e / classicReferenceIntensity;
  const double g = 1.25 * std::clamp(width / 18, 5.0, 17.0);
  const WatermarkLine line = makeLine(text, QStringLiteral("Helvetica-Bold"), g, Color::gray(1, e),
                                      Color::gray(0, 0.24 * r), -3);
  const double textWidth = line.typographicWidth;

  context.saveGState();
  const double angle = -std::numbers::pi / 6;
  context.translateBy(width / 2, height / 2);
  context.rotateBy(angle);
  const AffineTransform imageToPattern =
      AffineTransform::translation(-width / 2, -height / 2)
          .concatenating(AffineTransform::rotation(angle).inverted());
  const Rect area = patternArea(context, width, height, imageToPattern);
  if (area.isNull()) {
    context.restoreGState();
    return;
  }
  const double t = contextScale(context);
  context.setShadow(Size{0, 0.9 * t}, 1.4 * t, Color::gray(0, 0.2 * r));

  const double diagonal = std::hypot(width, height);
  const double rowPitch = std::max(5 * g, 35.0) * std::sqrt(3.0);
  const double columnPitch = std::max(textWidth + 28, 60.0) * std::sqrt(3.0);
  const std::optional<int> rows = loopBound(std::ceil(diagonal / rowPitch));
  const std::optional<int> columns = loopBound(std::ceil((textWidth / 2 + diagonal) / columnPitch));
  if (rows && columns) {
    const Path outline = strokeOutline(line, context);
    for (int i = -*rows; i <= *rows; ++i) {
      const double y = 0.35 * g + rowPitch * i;
      for (int j = -*columns; j <= *columns; ++j) {
        const double x = columnPitch * j - textWidth / 2;
        if (Rect(x - g, y - 1.5 * g, textWidth + 2 * g, 3 * g).intersects(area)) {
          drawLine(line, outline, context, x, y);
        }
      }
    }
  }
  context.restoreGState();
}

bool watermarkIsLight(const CaptureSnapshot& snapshot, std::span<const Annotation> redactions,
                      const WatermarkStyle& style) {
  const std::uint64_t source = snapshot.image.serial();
  const std::string toneKey = redactionKey(snapshot, redactions);
  if (const std::shared_ptr<const WatermarkTone> tone =
          watermarkToneCache().tone(toneKey, source)) {
    return tone->isLight(style);
  }

  const SamplePoints points = samplePoints(snapshot);
  const std::string contrastKey = redactionKey(snapshot, {}) + "-contrast-";
  std::vector<double> luminances;
  if (const std::shared_ptr<const WatermarkTone> base =
          watermarkContrastCache().tone(contrastKey, source)) {
    luminances = base->luminances();
  } else {
    luminances = sampleImage(snapshot.image.image(), points);
    watermarkContrastCache().insert(contrastKey,
                                    std::make_shared<const WatermarkTone>(source, luminances));
  }
  coverRedactions(snapshot, redactions, points, luminances);
  const auto tone = std::make_shared<const WatermarkTone>(source, std::move(luminances));
  watermarkToneCache().insert(toneKey, tone, watermarkToneCost);
  return tone->isLight(style);
}

}  // namespace quillmark::CompositionRenderer
