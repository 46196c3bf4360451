#include "platform/text/TextFrame.h"

#include "platform/text/FontRegistry.h"
#include "platform/text/TextLayoutDevice.h"

#include <QFont>
#include <QPainterPath>
#include <QRawFont>
#include <QStringBuilder>
#include <QTransform>

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace quillmark {

namespace {

QString runFontKey(const TextRunFont& font) {
  const QString face =
      font.face ? font.face->file % u'#' % QString::number(font.face->index) : QStringLiteral("~");
  return face % u'|' % font.family % u'|' % font.styleName % u'|' % QString::number(font.weight) %
         u'|' % (font.italic ? u'i' : u'r') % u'|' % shortestNumberText(font.pixelSize);
}

QRawFont makeRawFont(const TextRunFont& description) {
  QFont font;
  if (description.face) {
    font = FontRegistry::font(*description.face, description.pixelSize);
  } else {
    font = QFont(description.family);
    font.setStyleName(description.styleName);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(description.weight, 1, 1000)));
    font.setStyle(description.italic ? QFont::StyleItalic : QFont::StyleNormal);
    if (description.pixelSize > 0) font.setPointSizeF(description.pixelSize);
  }
  font.setStyleStrategy(QFont::NoFontMerging);
  font.setHintingPreference(QFont::PreferNoHinting);
  return QRawFont::fromFont(QFont(font, &textLayoutDevice()));
}

}  // namespace

QRawFont TextRunFont::rawFont() const {
  // Bounded: a thread drawing many fonts rebuilds the few it needs again.
  thread_local std::unordered_map<QString, QRawFont> cache;
  const QString key = runFontKey(*this);
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  if (cache.size() >= 64) cache.clear();
  return cache.emplace(key, makeRawFont(*this)).first->second;
}

double TextFrameLine::offsetForStringIndex(int index) const {
  if (edgeOffsets.empty()) return 0;
  if (index <= edgeOffsets.front().first) return edgeOffsets.front().second;
  if (index >= edgeOffsets.back().first) return edgeOffsets.back().second;
  auto after = std::lower_bound(
      edgeOffsets.begin(), edgeOffsets.end(), index,
      [](const std::pair<int, double>& edge, int value) { return edge.first < value; });
  if (after->first == index) return after->second;
  auto before = std::prev(after);
  const double fraction = static_cast<double>(index - before->first) /
                          static_cast<double>(after->first - before->first);
  return before->second + fraction * (after->second - before->second);
}

namespace {

// Outlines are kept for lines of at most this many glyphs, so that a cache
// of frames holds a bounded amount of them.
constexpr std::size_t mostGlyphsKept = 256;

// One glyph's outline in a run's font, as the font gives it. Every new
// frame (each keystroke makes one) outlines its glyphs again, and asking
// the font costs far more than drawing the outline, so they are kept for
// all frames and threads. Bounded: a drawing of many fonts and sizes makes
// the outlines it needs again.
QPainterPath glyphOutline(const QString& fontKey, const QRawFont& font, quint32 glyph) {
  struct Kept {
    std::mutex mutex;
    std::unordered_map<QString, std::unordered_map<quint32, QPainterPath>> byFont;
    std::size_t count = 0;
  };
  static Kept kept;
  constexpr std::size_t mostKept = 16384;
  {
    std::lock_guard lock(kept.mutex);
    if (auto inFont = kept.byFont.find(fontKey); inFont != kept.byFont.end()) {
      if (auto found = inFont->second.find(glyph); found != inFont->second.end()) {
        return found->second;
      }
    }
  }
  QPainterPath outline = font.pathForGlyph(glyph);
  std::lock_guard lock(kept.mutex);
  if (kept.count >= mostKept) {
    kept.byFont.clear();
    kept.count = 0;
  }
  if (kept.byFont[fontKey].emplace(glyph, outline).second) ++kept.count;
  return outline;
}

}  // namespace

struct TextFrame::Outlines {
  std::mutex mutex;
  std::vector<std::optional<QPainterPath>> lines;
};

TextFrame::TextFrame(QString text, TextAttributes attributes, Size container,
                     std::vector<TextFrameLine> lines, TextFontMetrics metrics)
    : m_text(std::move(text)),
      m_attributes(std::move(attributes)),
      m_container(container),
      m_lines(std::move(lines)),
      m_metrics(metrics),
      m_outlines(std::make_shared<Outlines>()) {
  m_outlines->lines.resize(m_lines.size());
}

Rect TextFrame::glyphBounds() const {
  Rect bounds = Rect::null();
  for (const TextFrameLine& line : m_lines) {
    if (line.glyphBounds.isEmpty()) continue;
    bounds = bounds.unionWith(line.glyphBounds.offsetBy(line.origin.x, line.origin.y));
  }
  return bounds;
}

std::vector<Rect> TextFrame::underlineRects() const {
  const double thickness = std::max(m_metrics.underlineThickness, 1.0);
  std::vector<Rect> rects;
  rects.reserve(m_lines.size());
  for (const TextFrameLine& line : m_lines) {
    const double width = std::max(line.typographicWidth - line.trailingWhitespaceWidth, 0.0);
    rects.emplace_back(line.origin.x, m_metrics.underlinePosition + line.origin.y - thickness / 2,
                       width, thickness);
  }
  return rects;
}

QPainterPath TextFrame::glyphPath(std::size_t index) const {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  if (index >= m_lines.size()) return path;
  {
    std::lock_guard lock(m_outlines->mutex);
    if (const std::optional<QPainterPath>& kept = m_outlines->lines[index]) return *kept;
  }
  // Made outside the lock: two threads at once only make the same outlines twice.
  for (const TextGlyphRun& run : m_lines[index].runs) {
    const QRawFont font = run.font.rawFont();
    if (!font.isValid()) continue;
    const QString fontKey = runFontKey(run.font);
    for (std::size_t i = 0; i < run.glyphs.size() && i < run.positions.size(); ++i) {
      // Qt's outlines are y-down about the baseline; turn them y-up.
      const QTransform place(1, 0, 0, -1, run.positions[i].x, run.positions[i].y);
      path.addPath(place.map(glyphOutline(fontKey, font, run.glyphs[i])));
    }
  }
  std::size_t glyphs = 0;
  for (const TextGlyphRun& run : m_lines[index].runs) glyphs += run.glyphs.size();
  if (glyphs <= mostGlyphsKept) {
    std::lock_guard lock(m_outlines->mutex);
    m_outlines->lines[index] = path;
  }
  return path;
}

QPainterPath TextFrame::glyphPath() const {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (std::size_t index = 0; index < m_lines.size(); ++index) {
    const Point origin = m_lines[index].origin;
    path.addPath(glyphPath(index).translated(origin.x, origin.y));
  }
  return path;
}

std::size_t TextFrame::approximateCost() const {
  return std::max<std::size_t>(64 * static_cast<std::size_t>(m_text.size()), 256);
}

}  // namespace quillmark
