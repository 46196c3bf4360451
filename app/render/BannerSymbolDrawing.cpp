/*
 * Turns a text annotation into what the banner drawing needs: the box description, the shadow's
 * outline, the symbol's place and the title and description text. The symbol is rasterised in
 * white at one of a few fixed sizes, kept in a shared cache and used as a mask that is filled with
 * the wanted colour. A plain text backdrop takes precedence over a banner style both in the shadow
 * outline and behind the editor. The folder the symbols are read from is a process-wide choice.
 */
#include "app/render/BannerSymbolDrawing.h"

#include "app/model/Annotation.h"
#include "app/model/Enumeration.h"
#include "app/model/TextBoxes.h"
#include "app/model/TextLayout.h"
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/BannerDrawing.h"
#include "app/render/FolderChoice.h"
#include "app/render/RasterImageCache.h"
#include "app/render/TextDrawing.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/symbols/SymbolRegistry.h"
#include "platform/text/TextFrame.h"

#include <QColor>
#include <QImage>
#include <QRawFont>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cmath>

namespace quillmark::CompositionRenderer {

namespace {

// Created on first use and shared by the setter at the end and by every tile that has to be drawn
// anew.
FolderChoice& symbolSource() {
  static FolderChoice source;
  return source;
}

QString symbolFolder() {
  return symbolSource().chosenOr(SymbolRegistry::defaultFolder());
}

// The larger of a value and a floor; a value that is not a number gives the floor.
double atLeast(double value, double floor) {
  // The test is needed because std::max returns its first argument when a comparison with NaN
  // fails, which would let the NaN through.
  return std::isnan(value) ? floor : std::max(value, floor);
}

// Corner radius of a text backdrop: at most 0.6 of the font size and half
// the shorter side, times the rounding (0 gives square corners).
double backdropRadius(const Annotation& annotation, const Rect& box) {
  // A 200 by 40 box with font size 30 gives min(20, 18) = 18; a rounding of 0.5 makes that 9.
  return std::min(std::min(box.width(), box.height()) / 2, 0.6 * annotation.fontSize) *
         annotation.resolvedTextBackdropRounding();
}

// Parts whose end lies at or before their start still get a rect 1 wide and 1 high.
Rect partRect(const Annotation& part) {
  return Rect(part.start.x, part.start.y, atLeast(part.end.x - part.start.x, 1),
              atLeast(part.end.y - part.start.y, 1));
}

// Used for measuring only: bannerSymbolRect reads the ascent and capital height of the enlarged
// title from it. Without a face only the pixel size is set.
QRawFont titleRawFont(const Annotation& annotation) {
  const std::optional<FontFace> face = annotation.bannerTitleFace();
  TextRunFont font;
  font.face = face;
  if (face) {
    font.family = face->family;
    font.styleName = face->styleName;
    font.weight = face->weight;
    font.italic = face->italic;
  }
  font.pixelSize = textBannerTitleFontScale * annotation.fontSize;
  return font.rawFont();
}

// The symbol's shape at tile × tile pixels, from the cache or newly drawn.
// Null when the symbol cannot be had.
QImage symbolTile(BannerIcon icon, int tileSize) {
  RasterImageCache& cache = RasterImageCache::bannerSymbols();
  const std::string key = bannerSymbolKey(icon, tileSize);
  if (std::optional<QImage> cached = cache.image(key)) return *cached;
  const QString name = QString::fromUtf8(symbolName(icon));
  // White will do for every colour because the tile only masks a later fill; that is also why the
  // cache key names icon and size but no colour.
  const QImage tile =
      SymbolRegistry(symbolFolder()).image(name, QSize(tileSize, tileSize), QColor(Qt::white));
  // A failed symbol is not cached, so the next draw tries again.
  if (tile.isNull()) return tile;
  // A cache with no room now still lets this draw go ahead.
  if (cache.reserve(RasterImageCache::cost(tile))) cache.insert(tile, key);
  return tile;
}

}  // namespace

// Leaves shadow and glow off; a caller that wants them sets them on the result, as
// drawBannerBehindEditor does.
BannerBox textBannerBox(const Annotation& annotation) {
  const TextBannerStyle style = annotation.resolvedTextBanner();
  BannerBox banner;
  banner.style = style;
  banner.gradient = annotation.bannerGradient;
  banner.background = annotation.resolvedBannerBackgroundColor();
  banner.border = annotation.resolvedBannerBorderColor();
  banner.text = annotation.bannerTextInk();
  if (style == TextBannerStyle::markerNote) {
    MarkerNoteLayout marks = markerNoteLayout(annotation);
    banner.markRects = std::move(marks.words);
    banner.swoosh = marks.swoosh;
  }
  banner.rect = bannerBoxRect(annotation);
  banner.size = annotation.fontSize;
  banner.lineScale = 1;
  return banner;
}

std::optional<Path> bannerShadowPath(const Annotation& annotation) {
  const Rect box = bannerBoxRect(annotation);
  if (box.isEmpty()) return std::nullopt;
  Path path;
  if (annotation.resolvedTextBackdrop()) {
    const double radius = backdropRadius(annotation, box);
    path = Path::roundedRect(box, radius, radius);
  } else {
    const TextBannerStyle style = annotation.resolvedTextBanner();
    if (!hasBackdrop(style)) return std::nullopt;
    // These two styles have lines instead of a closed box, so only a background colour gives them
    // an area to cast a shadow.
    if ((style == TextBannerStyle::bracket || style == TextBannerStyle::underline) &&
        !annotation.resolvedBannerBackgroundColor()) {
      return std::nullopt;
    }
    const double size = annotation.fontSize;
    if (style == TextBannerStyle::markerNote) {
      // A marker note's shadow follows the strokes over its words, not the box around them.
      const MarkerNoteLayout marks = markerNoteLayout(annotation);
      path = markerStrokesPath(marks.words, size);
    } else {
      path = bannerBoxPath(style, box, size);
      if (style == TextBannerStyle::caption) {
        const double h = box.height();
        // Adds the caption's tail at the lower left. For a box 50 high at size 20 with its bottom
        // left corner at (0, 50), the corners are (14, 48.4), (14, 54.6) and (32.5, 48.4): the top
        // edge lies 1.6 inside the box, so no gap opens between the two.
        path.moveTo({box.minX() + 0.28 * h, box.maxY() - 0.08 * size});
        path.addLineTo({box.minX() + 0.28 * h, box.maxY() + 0.23 * size});
        path.addLineTo({box.minX() + 0.65 * h, box.maxY() - 0.08 * size});
        path.closeSubpath();
      }
    }
  }
  // Everything above is built unrotated; the finished path is turned once, using the text's layout
  // rect. Without a layout rect it stays upright.
  if (annotation.resolvedTextRotation() != 0) {
    const Rect layout = textLayoutRect(annotation);
    if (!layout.isNull()) path = path.applying(textRotationTransform(annotation, layout));
  }
  return path;
}

Rect bannerSymbolRect(const Annotation& annotation) {
  const double fontSize = annotation.fontSize;
  // The side is 30 percent of the annotation's width, at least 1 and at most 1.25 font sizes: a
  // width of 200 at size 24 gives min(60, 30) = 30.
  const double side =
      std::min(atLeast(0.3 * (annotation.end.x - annotation.start.x), 1), 1.25 * fontSize);
  if (annotation.resolvedTextBanner() == TextBannerStyle::titleClassic) {
    return Rect(annotation.start.x, annotation.start.y, side, side);
  }
  const Annotation title = bannerParts(annotation).title;
  const std::vector<double> baselines = textBaselines(title);
  const QRawFont font = titleRawFont(annotation);
  const double ascent = font.isValid() ? font.ascent() : 0;
  const double capHeight = font.isValid() ? font.capHeight() : 0;
  // A title without lines has no baseline, so one is assumed an ascent below the title's top.
  const double baseline = baselines.empty() ? title.start.y + ascent : baselines.front();
  // Centres the symbol on the capitals of the first title line. With baseline 50, capital height
  // 14 and side 30 the top is 50 - 7 - 15 = 28, and both centres lie at 43. An invalid font has
  // capital height 0 and centres the symbol on the baseline.
  return Rect(annotation.start.x, baseline - capHeight / 2 - side / 2, side, side);
}

// Picks the first listed size that covers the wanted pixels, so a tile is normally shrunk, not
// enlarged. This relies on the list being in ascending order; a request beyond its end gets the
// last size.
std::optional<int> bannerSymbolTileSize(double pixels) {
  if (!std::isfinite(pixels) || !(pixels > 0)) return std::nullopt;
  for (const int size : bannerSymbolTileSizes) {
    if (size >= pixels) return size;
  }
  return bannerSymbolTileSizes[std::size(bannerSymbolTileSizes) - 1];
}

std::string bannerSymbolKey(BannerIcon icon, int tileSize) {
  return "banner-symbol-" + std::to_string(rawValue(icon)) + "-" + std::to_string(tileSize);
}

void drawBannerSymbol(const Annotation& annotation, GraphicsContext& context) {
  // An unset visibility counts as visible.
  if (!annotation.bannerIconVisible.value_or(true)) return;
  const Rect rect = bannerSymbolRect(annotation);
  if (rect.isEmpty() || !std::isfinite(rect.minX()) || !std::isfinite(rect.minY()) ||
      !std::isfinite(rect.width())) {
    return;
  }
  const AffineTransform t = context.currentTransform();
  // The lengths of the transformed unit vectors give the scale even under rotation, and the larger
  // one wins: scaled 2 by 3, a symbol 30 wide asks for 90 pixels.
  const double scale = std::max(std::hypot(t.a, t.b), std::hypot(t.c, t.d));
  const std::optional<int> tileSize = bannerSymbolTileSize(rect.width() * scale);
  if (!tileSize) return;
  const QImage tile = symbolTile(annotation.resolvedBannerIcon(), *tileSize);
  if (tile.isNull()) return;

  context.saveGState();
  // Upright: the tile's first row at the top of the rect.
  context.translateBy(rect.minX(), rect.maxY());
  context.scaleBy(1, -1);
  const Rect square(0, 0, rect.width(), rect.height());
  // The fill colours only what the mask lets through. Clip and flipped axis both end with the
  // restored state.
  context.clipToMask(square, tile);
  context.setFillColor(drawingColor(annotation.bannerIconInk()));
  context.fill(square);
  context.restoreGState();
}

void drawBannerTitleText(const Annotation& annotation, GraphicsContext& context) {
  const BannerParts parts = bannerParts(annotation);
  const std::optional<FontFace> titleFace = annotation.bannerTitleFace();
  // The face is passed as a pointer into the local optional, null when there is none, so the
  // optional has to outlive the call.
  drawText(parts.title.text, parts.title.fontName, drawingColor(annotation.bannerTitleInk()),
           titleFace ? &*titleFace : nullptr, annotation.underline, annotation.textAlignment,
           parts.title.fontSize, partRect(parts.title), 0, std::nullopt, std::nullopt, std::nullopt,
           context);
  // The description's own face: a lock card without title drops the bold.
  const std::optional<FontFace> textFace = parts.description.textFace();
  drawText(parts.description.text, parts.description.fontName,
           drawingColor(annotation.bannerTextInk()), textFace ? &*textFace : nullptr,
           annotation.underline, annotation.textAlignment, parts.description.fontSize,
           partRect(parts.description), 0, std::nullopt, std::nullopt, std::nullopt, context);
}

void drawBannerBehindEditor(const Annotation& annotation, BannerEffects effects,
                            GraphicsContext& context, double lineScale) {
  context.saveGState();
  if (const std::optional<Ink> backdrop = annotation.resolvedTextBackdrop()) {
    const Rect box = bannerBoxRect(annotation);
    if (!box.isEmpty()) {
      const double radius = backdropRadius(annotation, box);
      context.setFillColor(drawingColor(*backdrop));
      context.fillPath(Path::roundedRect(box, radius, radius));
    }
  } else {
    BannerBox banner = textBannerBox(annotation);
    // The effects are bit flags, so shadow and glow can be on together, singly or not at all.
    const int flags = static_cast<int>(effects);
    banner.shadow = (flags & static_cast<int>(BannerEffects::shadow)) != 0;
    banner.glow = (flags & static_cast<int>(BannerEffects::glow)) != 0;
    banner.lineScale = lineScale;
    drawBanner(banner, context);
    // Only the symbol is added here; title and description text are not drawn by this function.
    if (hasTitle(banner.style)) drawBannerSymbol(annotation, context);
  }
  context.restoreGState();
}

// Stores the folder in the shared choice that symbolFolder consults when a tile is not in the
// cache.
void setBannerSymbolFolder(const QString& folder) {
  symbolSource().choose(folder);
}

}  // namespace quillmark::CompositionRenderer
