#pragma once

// What a banner shows besides its box: the silhouette that casts its shadow,
// the symbol beside a title and its tile cache, the title and description of
// a title banner, and the box behind the in-place text editor. Everything is
// in image points on a flipped context (y down) and leaves the graphics state
// as it found it.

#include "app/model/BannerIcon.h"

#include <optional>
#include <string>

class QString;

namespace quillmark {

class GraphicsContext;
class Path;
struct Annotation;
struct Rect;

namespace CompositionRenderer {

struct BannerBox;

// The banner box of a text annotation as its drawing paints it: style,
// colours, marker-note marks and box rect, without shadow or glow, line
// scale 1.
BannerBox textBannerBox(const Annotation& annotation);

// The symbol tiles' sides in pixels; a symbol is drawn from the first tile at
// least as large as it is on the device, else from the largest.
inline constexpr int bannerSymbolTileSizes[] = {32, 64, 128, 256, 512, 1024};

// The silhouette that casts a text annotation's drop shadow, rotated with the
// text; none for a text without a box, or a bracket or underline banner
// without a background colour.
std::optional<Path> bannerShadowPath(const Annotation& annotation);

// The square the banner symbol fills: the annotation's top-left corner for
// titleClassic; else at the start of the title line, centred on its cap height.
Rect bannerSymbolRect(const Annotation& annotation);

// The tile side for a symbol `pixels` wide on the device; none when it is not
// a finite positive number.
std::optional<int> bannerSymbolTileSize(double pixels);

// The cache key of a symbol tile.
std::string bannerSymbolKey(BannerIcon icon, int tileSize);

// The banner's symbol in its icon colour, through the process's symbol tile
// cache. Draws nothing when the icon is hidden or its symbol is unknown.
void drawBannerSymbol(const Annotation& annotation, GraphicsContext& context);

// The title and then the description of a title banner, each with its own
// font and colour, without outline.
void drawBannerTitleText(const Annotation& annotation, GraphicsContext& context);

enum class BannerEffects : int {
  none = 0,
  shadow = 1,
  glow = 2,
  shadowAndGlow = 3,
};

// The box the in-place text editor paints behind the text being typed: the
// text backdrop, or the banner box with its symbol. The text is not drawn.
void drawBannerBehindEditor(const Annotation& annotation, BannerEffects effects,
                            GraphicsContext& context, double lineScale);

// Where banner symbols are read from: the bundle's Symbols folder unless set
// (tests point it at the sources). Set it before the first symbol is drawn:
// tiles already cached stay.
void setBannerSymbolFolder(const QString& folder);

}  // namespace CompositionRenderer
}  // namespace quillmark
