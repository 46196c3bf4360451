#include "platform/text/TextLayoutEngine.h"

#include "platform/text/FontRegistry.h"
#include "platform/text/LruCache.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextLayoutDevice.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QStringBuilder>
#include <QTextLayout>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace quillmark {

const QPaintDevice& textLayoutDevice() {
  thread_local const QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    // 2835 dots per metre reads back as 72 dots per inch.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    return image;
  }();
  return device;
}

namespace {

using FramePointer = std::shared_ptr<const TextFrame>;

struct Caches {
  LruCache<QString, FramePointer> frames{TextLayoutEngine::frameCacheCount,
                                         TextLayoutEngine::frameCacheCost};
  LruCache<QString, Size> sizes{TextLayoutEngine::sizeCacheCount, TextLayoutEngine::sizeCacheCost};
  std::atomic<std::size_t> frameHits{0};
  std::atomic<std::size_t> frameMisses{0};
  std::atomic<std::size_t> sizeHits{0};
  std::atomic<std::size_t> sizeMisses{0};
};

Caches& caches() {
  static Caches instance;
  return instance;
}

// Outline bounds of single glyphs, y-down about the baseline, by font and
// glyph: texts repeat their letters, and an outline is costly to extract.
class GlyphBoundsCache {
 public:
  QRectF bounds(const QString& fontKey, const QRawFont& font, quint32 glyph) {
    {
      std::lock_guard lock(m_mutex);
      if (auto found = m_bounds.find(Key{fontKey, glyph}); found != m_bounds.end()) {
        return found->second;
      }
    }
    const QPainterPath path = font.pathForGlyph(glyph);
    const QRectF rect = path.isEmpty() ? QRectF() : path.boundingRect();
    std::lock_guard lock(m_mutex);
    if (m_bounds.size() >= 65536) m_bounds.clear();
    m_bounds.emplace(Key{fontKey, glyph}, rect);
    return rect;
  }

 private:
  struct Key {
    QString font;
    quint32 glyph;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const { return qHash(key.font, key.glyph); }
  };
  std::mutex m_mutex;
  std::unordered_map<Key, QRectF, KeyHash> m_bounds;
};

GlyphBoundsCache& glyphBoundsCache() {
  static GlyphBoundsCache cache;
  return cache;
}

// Qt breaks lines only at its line separator; the model's texts use "\n",
// "\r" and "\r\n". Each is replaced in place, so string indices stay those
// of the original text ("\r\n" becomes a zero-width space and a separator).
QString layoutText(const QString& text) {
  QString result = text;
  for (qsizetype i = 0; i < result.size(); ++i) {
    const char16_t c = result.at(i).unicode();
    if (c == u'\r' && i + 1 < result.size() && result.at(i + 1) == u'\n') {
      result[i] = QChar(0x200B);
    } else if (c == u'\n' || c == u'\r' || c == 0x2029 || c == 0x0085) {
      result[i] = QChar::LineSeparator;
    }
  }
  return result;
}

QFont layoutFont(const TextAttributes& attributes, double size) {
  QFont font = attributes.face ? FontRegistry::font(*attributes.face, size) : QFont();
  font.setPointSizeF(size);
  font.setHintingPreference(QFont::PreferNoHinting);
  return QFont(font, &textLayoutDevice());
}

TextRunFont describe(const QRawFont& raw, const std::optional<FontFace>& face) {
  TextRunFont font;
  font.family = raw.familyName();
  font.styleName = raw.styleName();
  font.weight = raw.weight();
  font.italic = raw.style() != QFont::StyleNormal;
  font.pixelSize = raw.pixelSize();
  // Qt names a family of one foundry "Family [Foundry]".
  const bool sameFamily =
      face && (font.family.compare(face->family, Qt::CaseInsensitive) == 0 ||
               font.family.startsWith(face->family + QStringLiteral(" ["), Qt::CaseInsensitive));
  if (sameFamily && font.styleName.compare(face->styleName, Qt::CaseInsensitive) == 0) {
    font.face = face;
  }
  return font;
}

TextFontMetrics fontMetrics(const QFont& font) {
  const QFontMetricsF metrics(font, &textLayoutDevice());
  TextFontMetrics result;
  result.ascent = metrics.ascent();
  result.descent = metrics.descent();
  result.leading = std::max(metrics.leading(), 0.0);
  result.underlinePosition = -metrics.underlinePos();
  result.underlineThickness = metrics.lineWidth();
  return result;
}

double alignmentFactor(TextLayoutAlignment alignment) {
  switch (alignment) {
    case TextLayoutAlignment::center:
      return 0.5;
    case TextLayoutAlignment::right:
      return 1;
    case TextLayoutAlignment::left:
      break;
  }
  return 0;
}

// Natural height (ascent + descent + leading) scaled by the multiple, then
// held to the minimum and maximum; the difference comes off above the ascent.
struct LineBox {
  double height = 0;
  double baseline = 0;  // from the line's top, downwards
};

LineBox lineBox(const TextFrameLine& line, const TextLineSpacing& spacing) {
  const double natural = line.ascent + line.descent + line.leading;
  double height = natural;
  if (std::isfinite(spacing.lineHeightMultiple) && spacing.lineHeightMultiple > 0) {
    height *= spacing.lineHeightMultiple;
  }
  if (std::isfinite(spacing.minimumLineHeight) && spacing.minimumLineHeight > 0) {
    height = std::max(height, spacing.minimumLineHeight);
  }
  if (std::isfinite(spacing.maximumLineHeight) && spacing.maximumLineHeight > 0) {
    height = std::min(height, spacing.maximumLineHeight);
  }
  return {height, std::max(height - line.descent - line.leading, 0.0)};
}

bool isWhitespace(const QString& text, int index) {
  return text.at(index).isSpace();
}

// How far right of the line's start Qt may count a glyph when it decides
// whether the line fits: the advance up to the glyph's end plus its negative
// right bearing, which Qt takes as its bounding box (whole pixels) past its
// advance rounded to whole pixels. The rounding is taken low, so the reach is
// never less than what Qt counts.
double glyphReach(const QRawFont& font, quint32 glyph, double x, double advance) {
  const double boxRight = font.boundingRect(glyph).right();
  const double roundedAdvance = std::floor(advance - 1.0 / 64 + 0.5);
  return x + advance + std::max(boxRight - roundedAdvance, 0.0);
}

// One Qt line turned into a frame line with its origin still at (0, 0); with
// a reach, also the farthest glyphReach of its glyphs.
TextFrameLine frameLine(const QTextLine& qtLine, const QString& text,
                        const std::optional<FontFace>& face, double* reach = nullptr) {
  TextFrameLine line;
  line.start = qtLine.textStart();
  line.length = qtLine.textLength();
  line.ascent = qtLine.ascent();
  line.descent = qtLine.descent();
  line.leading = std::max(qtLine.leading(), 0.0);

  const int end = line.start + line.length;
  const double startX = qtLine.cursorToX(line.start);
  line.edgeOffsets.emplace_back(line.start, 0.0);
  for (int i = line.start + 1; i < end; ++i) {
    if (isWhitespace(text, i) != isWhitespace(text, i - 1)) {
      line.edgeOffsets.emplace_back(i, qtLine.cursorToX(i) - startX);
    }
  }
  line.typographicWidth = qtLine.cursorToX(end) - startX;
  if (end > line.start) line.edgeOffsets.emplace_back(end, line.typographicWidth);

  int lastVisible = end - 1;
  while (lastVisible >= line.start && isWhitespace(text, lastVisible)) --lastVisible;
  line.trailingWhitespaceWidth = line.typographicWidth - line.offsetForStringIndex(lastVisible + 1);

  GlyphBoundsCache& boundsCache = glyphBoundsCache();
  for (const QGlyphRun& qtRun : qtLine.glyphRuns()) {
    const QRawFont raw = qtRun.rawFont();
    TextGlyphRun run;
    run.font = describe(raw, face);
    const QString fontKey =
        run.font.family % u'|' % run.font.styleName % u'|' % QString::number(run.font.weight) %
        u'|' % (run.font.italic ? u'i' : u'r') % u'|' % shortestNumberText(run.font.pixelSize);
    const QList<quint32> glyphs = qtRun.glyphIndexes();
    const QList<QPointF> positions = qtRun.positions();
    run.glyphs.reserve(static_cast<std::size_t>(glyphs.size()));
    run.positions.reserve(static_cast<std::size_t>(glyphs.size()));
    const QList<QPointF> advances =
        reach ? raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics) : QList<QPointF>();
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
      // The Qt line sits at y = 0, so its baseline is at its ascent.
      const double x = positions[i].x() - startX;
      const double y = positions[i].y() - line.ascent;
      if (reach && i < advances.size()) {
        *reach = std::max(*reach, glyphReach(raw, glyphs[i], x, advances[i].x()));
      }
      run.glyphs.push_back(glyphs[i]);
      run.positions.push_back(Point{x, -y});
      const QRectF glyph = boundsCache.bounds(fontKey, raw, glyphs[i]);
      if (glyph.isNull()) continue;
      const Rect placed(x + glyph.left(), -(y + glyph.bottom()), glyph.width(), glyph.height());
      line.glyphBounds = line.glyphBounds.unionWith(placed);
    }
    line.runs.push_back(std::move(run));
  }
  return line;
}

struct Layout {
  std::vector<TextFrameLine> lines;
  std::vector<LineBox> boxes;
  // For measuring only: the width each line needs to be laid out the same.
  std::vector<double> fittingWidths;
  TextFontMetrics metrics;
};

enum class LayoutPurpose : int {
  frame = 0,
  measure = 1,
};

// The narrowest width at which Qt lays out this line as it is, so that a
// container of the measured width keeps every line. Qt counts the overhang of
// a word's last glyph when it decides whether the word fits, but its natural
// width leaves that overhang out when whitespace ended the line. The reach of
// the glyphs bounds what Qt counts; the line is laid out again at that width
// to confirm it, wider if Qt still breaks it earlier, and at most at the width
// it was laid out at, where it fits by definition. Leaves the line laid out
// as before.
double fittingWidth(QTextLine& qtLine, const TextFrameLine& line, double reach, double lineWidth) {
  const double used = line.typographicWidth - line.trailingWhitespaceWidth;
  const double natural = std::max(used, qtLine.naturalTextWidth());
  if (!(reach > natural) || natural >= lineWidth) return natural;
  if (reach >= lineWidth) return lineWidth;
  double step = 1;
  for (double width = std::min(reach, lineWidth); width < lineWidth;
       width = std::min(width + step, lineWidth), step *= 2) {
    qtLine.setLineWidth(width);
    if (qtLine.textStart() == line.start && qtLine.textLength() == line.length) return width;
  }
  qtLine.setLineWidth(lineWidth);
  return lineWidth;
}

// Lines from the top; a line is kept only when its bottom (baseline plus
// descent) lies within the height.
Layout layOut(const QString& text, const TextAttributes& attributes, double width, double height,
              LayoutPurpose purpose) {
  Layout layout;
  const std::optional<double> size = layoutFontSize(attributes.fontSize);
  if (!size || text.isEmpty() || !(width > 0) || !(height >= 0)) return layout;
  const double lineWidth = std::min(width, TextLayoutEngine::maximumLayoutWidth);

  const QFont font = layoutFont(attributes, *size);
  layout.metrics = fontMetrics(font);
  QTextLayout qtLayout(layoutText(text), font, &textLayoutDevice());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setUseDesignMetrics(true);
  option.setTabStopDistance(28);
  qtLayout.setTextOption(option);
  qtLayout.setCacheEnabled(true);

  constexpr double tolerance = 1e-6;
  double top = 0;
  qtLayout.beginLayout();
  while (true) {
    QTextLine qtLine = qtLayout.createLine();
    // Qt opens one more, empty line after a final line break; a text ends there.
    if (!qtLine.isValid() || qtLine.textStart() >= text.size()) break;
    qtLine.setLineWidth(lineWidth);
    double reach = 0;
    TextFrameLine line = frameLine(qtLine, text, attributes.face,
                                   purpose == LayoutPurpose::measure ? &reach : nullptr);
    const LineBox box = lineBox(line, attributes.lineSpacing);
    if (top + box.baseline + line.descent > height + tolerance) break;
    line.origin.x = 0;
    line.origin.y = top + box.baseline;  // top-down for now
    top += box.height;
    if (purpose == LayoutPurpose::measure) {
      layout.fittingWidths.push_back(fittingWidth(qtLine, line, reach, lineWidth));
    }
    layout.lines.push_back(std::move(line));
    layout.boxes.push_back(box);
  }
  qtLayout.endLayout();

  const double factor = alignmentFactor(attributes.alignment);
  for (TextFrameLine& line : layout.lines) {
    const double used = line.typographicWidth - line.trailingWhitespaceWidth;
    line.origin.x = factor * std::max(width - used, 0.0);
  }
  return layout;
}

// Frames keep origins y-up from the container's bottom; an unbounded height
// is measured from a finite floor so the numbers stay usable.
constexpr double largestFrameHeight = 1e9;

FramePointer buildFrame(const QString& text, const TextAttributes& attributes, Size container) {
  const double height =
      std::isnan(container.height) ? -1 : std::min(container.height, largestFrameHeight);
  Layout layout = layOut(text, attributes, container.width, height, LayoutPurpose::frame);
  for (TextFrameLine& line : layout.lines) line.origin.y = height - line.origin.y;
  return std::make_shared<const TextFrame>(text, attributes, container, std::move(layout.lines),
                                           layout.metrics);
}

Size measureFresh(const QString& text, const TextAttributes& attributes, double width) {
  const Layout layout = layOut(text, attributes, width, std::numeric_limits<double>::infinity(),
                               LayoutPurpose::measure);
  Size size;
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    size.width = std::max(size.width, layout.fittingWidths[i]);
    size.height += layout.boxes[i].height;
  }
  return size;
}

bool cacheable(const QString& text) {
  return text.size() <= TextLayoutEngine::maximumCachedLength;
}

}  // namespace

std::shared_ptr<const TextFrame> TextLayoutEngine::frame(const QString& text,
                                                         const TextAttributes& attributes,
                                                         Size container) {
  if (!cacheable(text)) return buildFrame(text, attributes, container);
  Caches& shared = caches();
  const QString key = textFrameKey(text, attributes, container);
  if (std::optional<FramePointer> found = shared.frames.find(key)) {
    shared.frameHits.fetch_add(1, std::memory_order_relaxed);
    return *found;
  }
  shared.frameMisses.fetch_add(1, std::memory_order_relaxed);
  FramePointer built = buildFrame(text, attributes, container);
  shared.frames.insert(key, built, built->approximateCost());
  return built;
}

Size TextLayoutEngine::measure(const QString& text, const TextAttributes& attributes,
                               double widthConstraint) {
  if (!cacheable(text)) return measureFresh(text, attributes, widthConstraint);
  Caches& shared = caches();
  const QString key = textSizeKey(text, attributes, widthConstraint);
  if (std::optional<Size> found = shared.sizes.find(key)) {
    shared.sizeHits.fetch_add(1, std::memory_order_relaxed);
    return *found;
  }
  shared.sizeMisses.fetch_add(1, std::memory_order_relaxed);
  const Size size = measureFresh(text, attributes, widthConstraint);
  shared.sizes.insert(key, size,
                      std::max<std::size_t>(2 * static_cast<std::size_t>(text.size()), 128));
  return size;
}

TextFrameLine TextLayoutEngine::singleLine(const QString& text, const TextAttributes& attributes) {
  const std::optional<double> size = layoutFontSize(attributes.fontSize);
  if (!size || text.isEmpty()) return {};
  const QFont font = layoutFont(attributes, *size);
  QTextLayout qtLayout(text, font, &textLayoutDevice());
  QTextOption option;
  // Wrapped at the widest layout width rather than not at all: Qt sums an
  // unwrapped line in fixed point, which a huge text would overflow.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setUseDesignMetrics(true);
  qtLayout.setTextOption(option);
  qtLayout.beginLayout();
  QTextLine qtLine = qtLayout.createLine();
  TextFrameLine line;
  if (qtLine.isValid()) {
    qtLine.setLineWidth(maximumLayoutWidth);
    line = frameLine(qtLine, text, attributes.face);
  }
  qtLayout.endLayout();
  return line;
}

TextLayoutStatistics TextLayoutEngine::statistics() {
  const Caches& shared = caches();
  return {shared.frameHits.load(), shared.frameMisses.load(), shared.sizeHits.load(),
          shared.sizeMisses.load()};
}

void TextLayoutEngine::clearCaches() {
  caches().frames.clear();
  caches().sizes.clear();
}

}  // namespace quillmark
