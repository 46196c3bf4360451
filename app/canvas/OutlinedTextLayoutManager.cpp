/*
 * Lays out text for in-place editing, answers where characters, carets and selections are, and
 * draws the glyphs with outline, shadow or gradient. The setters just mark the layout invalid, and
 * the next query or draw rebuilds it. The text frame is unscaled with y pointing up from the
 * bottom of a very tall container, while line fragments and results are in view points with y
 * down, so nearly every method flips y and multiplies by the scale. A vertical shift for capped
 * handwriting text is built into the fragments but not into the frame, so drawing adds it
 * separately.
 */
#include "app/canvas/OutlinedTextLayoutManager.h"

#include "app/render/TextDrawing.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/text/TextFrame.h"
#include "platform/text/TextLayoutEngine.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmark {

namespace {

// The container grows downward without limit as the user types; this is
// far more than any text of the contract's 16,384 characters needs, and
// small enough to keep frame coordinates precise.
constexpr double containerHeight = 1'000'000;

// NaN, infinity, zero and negative values all fail.
bool usable(double value) {
  return std::isfinite(value) && value > 0;
}

double naturalLineHeight(const TextFontMetrics& metrics) {
  return metrics.ascent + metrics.descent + metrics.leading;
}

}  // namespace

void OutlinedTextLayoutManager::setTextStorage(const QString& text,
                                               const TextAttributes& attributes) {
  // Equal input keeps the layout, so this can be called before each query at little cost.
  if (text == m_text && attributes == m_attributes) return;
  m_text = text;
  m_attributes = attributes;
  m_valid = false;
}

void OutlinedTextLayoutManager::setContainer(double width, double scale) {
  if (width == m_width && scale == m_scale) return;
  m_width = width;
  // An unusable scale becomes 1, so the divisions by m_scale elsewhere stay defined.
  m_scale = usable(scale) ? scale : 1;
  m_valid = false;
}

void OutlinedTextLayoutManager::ensureLayout() {
  if (m_valid) return;
  // Set before the work is done, because handwritingLineHeightExcess below calls ensureLayout
  // again and would otherwise recurse without end.
  m_valid = true;
  m_fragments.clear();
  // The width comes in view points and the text is laid out unscaled: 300 points at scale 1.5 wrap
  // at 200.
  const double width = usable(m_width) ? m_width / m_scale : 0;
  m_containerHeight = containerHeight;
  m_frame = TextLayoutEngine::frame(m_text, m_attributes, Size{width, containerHeight});
  m_shift = 0;

  const double s = m_scale;
  double previousBottom = 0;
  const auto& lines = m_frame->lines();
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const TextFrameLine& line = lines[index];
    // Turns the height above the container's bottom into a depth below its top: an origin at
    // 999,980 is a baseline at 20.
    const double baseline = containerHeight - line.origin.y;
    // The first fragment reaches at least to the container's top and the others begin where the
    // previous one ended. Without gaps, characterIndex can find a line by comparing bottoms alone.
    const double top = index == 0 ? std::min(0.0, baseline - line.ascent) : previousBottom;
    const double bottom = std::max(baseline + line.descent + line.leading, top);
    previousBottom = bottom;
    LineFragment fragment;
    fragment.rect = QRectF(0, top * s, width * s, (bottom - top) * s);
    fragment.usedRect =
        QRectF(line.origin.x * s, top * s,
               std::max(line.typographicWidth - line.trailingWhitespaceWidth, 0.0) * s,
               (bottom - top) * s);
    fragment.baseline = baseline * s;
    fragment.start = line.start;
    fragment.length = line.length;
    m_fragments.push_back(fragment);
  }
  // The first line of a capped handwriting text grows by the excess, upward,
  // so that the baselines stay where the renderer puts them.
  // The first line of a capped handwriting text grows by the excess and
  // every baseline moves down by it; the view moves the container up by the
  // same amount, so the glyphs stay where the renderer puts them.
  m_shift = handwritingLineHeightExcess();
  // With a shift of 6, a first line from 0 to 20 moves to 6 to 26 and then gets its top back, so
  // it spans 0 to 26. Later lines just move down by 6.
  if (m_shift > 0) {
    for (LineFragment& fragment : m_fragments) {
      fragment.rect.translate(0, m_shift);
      fragment.usedRect.translate(0, m_shift);
      fragment.baseline += m_shift;
    }
    LineFragment& first = m_fragments.front();
    first.rect.setTop(first.rect.top() - m_shift);
    first.usedRect.setTop(first.usedRect.top() - m_shift);
  }
}

// The shared pointer keeps a frame alive for its holder after a new layout has replaced it here.
std::shared_ptr<const TextFrame> OutlinedTextLayoutManager::frame() {
  ensureLayout();
  return m_frame;
}

// The font's natural line height less the cap, in view points: 26 against a maximum of 20 at scale
// 2 gives 12. Text without a cap, or in another family, has no excess.
double OutlinedTextLayoutManager::handwritingLineHeightExcess() {
  if (m_text.isEmpty()) return 0;
  if (!m_attributes.face || m_attributes.face->family != QLatin1String("Kalam")) return 0;
  const double maximum = m_attributes.lineSpacing.maximumLineHeight;
  if (!(maximum > 0)) return 0;
  ensureLayout();
  if (!m_frame) return 0;
  const double excess = naturalLineHeight(m_frame->fontMetrics()) - maximum;
  return std::isfinite(excess) && excess > 0 ? excess * m_scale : 0;
}

std::vector<OutlinedTextLayoutManager::LineFragment> OutlinedTextLayoutManager::lineFragments() {
  ensureLayout();
  return m_fragments;
}

QRectF OutlinedTextLayoutManager::usedRect() {
  ensureLayout();
  QRectF united;
  for (const LineFragment& fragment : m_fragments) {
    // An empty line counts as one point wide, so it still takes part in the union. Without
    // fragments the result is a null rectangle.
    const QRectF used(fragment.usedRect.left(), fragment.usedRect.top(),
                      std::max(fragment.usedRect.width(), 1.0), fragment.usedRect.height());
    united = united.isNull() ? used : united.united(used);
  }
  return united;
}

// An index where a line wraps belongs to the earlier line, which is met first. After a line break
// it belongs to the next: in "ab\ncd" index 3 is on the second line. No value is returned when no
// laid-out line takes the index, as can happen after a final break.
std::optional<std::size_t> OutlinedTextLayoutManager::lineOfIndex(int index) {
  ensureLayout();
  for (std::size_t line = 0; line < m_fragments.size(); ++line) {
    const LineFragment& fragment = m_fragments[line];
    const int end = fragment.start + fragment.length;
    const bool endsWithBreak =
        fragment.length > 0 && end <= m_text.size() && m_text.at(end - 1) == QLatin1Char('\n');
    if (index >= fragment.start && (index < end || (index == end && !endsWithBreak))) return line;
  }
  return std::nullopt;
}

int OutlinedTextLayoutManager::characterIndex(QPointF point) {
  ensureLayout();
  if (m_fragments.empty()) return 0;
  // A point below all lines falls to the last one, and a point above them matches the first.
  std::size_t line = m_fragments.size() - 1;
  for (std::size_t index = 0; index < m_fragments.size(); ++index) {
    if (point.y() < m_fragments[index].rect.bottom()) {
      line = index;
      break;
    }
  }
  const LineFragment& fragment = m_fragments[line];
  const TextFrameLine& laid = m_frame->lines()[line];
  int last = fragment.start + fragment.length;
  // The position after the break belongs to the next line, so a click far to the right stops in
  // front of it.
  if (fragment.length > 0 && last <= m_text.size() && m_text.at(last - 1) == QLatin1Char('\n')) {
    --last;
  }
  // A click below the last line of a text ending in a line break goes to
  // the empty line after it.
  if (line + 1 == m_fragments.size() && point.y() >= fragment.rect.bottom() &&
      m_text.endsWith(QLatin1Char('\n'))) {
    return int(m_text.size());
  }
  // Undoes scale and line origin, since the frame measures offsets unscaled from the line's start.
  const double x = point.x() / m_scale - laid.origin.x;
  int best = fragment.start;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (int index = fragment.start; index <= last; ++index) {
    // Never returns a position inside a surrogate pair, where an insertion would split the
    // character.
    if (index > 0 && index < m_text.size() && m_text.at(index).isLowSurrogate()) continue;
    const double distance = std::abs(laid.offsetForStringIndex(index) - x);
    // On a tie the earlier index wins: with offsets 0 and 10, an x of 5 gives the first.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = index;
    }
  }
  return best;
}

QRectF OutlinedTextLayoutManager::caretRect(int index) {
  ensureLayout();
  const double s = m_scale;
  const TextFontMetrics& metrics = m_frame->fontMetrics();
  const double height = std::max(metrics.ascent + metrics.descent, 1.0) * s;
  // Already in view points, because m_width is not divided by the scale here.
  auto emptyLineX = [&] {
    const double width = usable(m_width) ? m_width : 0;
    switch (m_attributes.alignment) {
      case TextLayoutAlignment::center:
        return width / 2;
      case TextLayoutAlignment::right:
        return width;
      case TextLayoutAlignment::left:
        break;
    }
    return 0.0;
  };
  if (const std::optional<std::size_t> line = lineOfIndex(index)) {
    const TextFrameLine& laid = m_frame->lines()[*line];
    const double x = (laid.origin.x + laid.offsetForStringIndex(index)) * s;
    const double baseline = m_fragments[*line].baseline;
    return QRectF(x, baseline - laid.ascent * s, 0, (laid.ascent + laid.descent) * s);
  }
  // After a final line break, or in an empty text: a line of its own.
  double baseline = metrics.ascent * s;
  if (!m_fragments.empty()) {
    const LineFragment& last = m_fragments.back();
    // The height of a single line includes the shift, which is already in its baseline. With a
    // height of 26 and a shift of 6 the next baseline is 20 further down; adding 26 would count
    // the shift twice.
    const double step = last.rect.height() - (m_fragments.size() == 1 ? m_shift : 0);
    baseline = last.baseline + (step > 0 ? step : height);
  }
  return QRectF(emptyLineX(), baseline - metrics.ascent * s, 0, height);
}

std::vector<QRectF> OutlinedTextLayoutManager::selectionRects(int from, int to) {
  ensureLayout();
  std::vector<QRectF> rects;
  // The ends may come in either order; an empty range gives no rectangles.
  if (from > to) std::swap(from, to);
  if (from == to) return rects;
  const double s = m_scale;
  for (std::size_t line = 0; line < m_fragments.size(); ++line) {
    const LineFragment& fragment = m_fragments[line];
    const int start = std::max(from, fragment.start);
    const int end = std::min(to, fragment.start + fragment.length);
    // The second condition keeps an empty line that lies wholly inside the selection; it gets the
    // two-point minimum width below.
    if (start >= end && !(from <= fragment.start && to > fragment.start + fragment.length)) {
      continue;
    }
    const TextFrameLine& laid = m_frame->lines()[line];
    const double x0 = (laid.origin.x + laid.offsetForStringIndex(start)) * s;
    double x1 = (laid.origin.x + laid.offsetForStringIndex(end)) * s;
    if (x1 - x0 < 2) x1 = x0 + 2;  // a selected line break shows
    // Uses the line's ascent and descent instead of the fragment's height, so the extra space
    // above a capped first line is not highlighted.
    rects.emplace_back(x0, fragment.baseline - laid.ascent * s, x1 - x0,
                       (laid.ascent + laid.descent) * s);
  }
  return rects;
}

void OutlinedTextLayoutManager::drawGlyphs(GraphicsContext& context, QPointF origin) {
  ensureLayout();
  // A set painter replaces all drawing here, underlines and outlines included.
  if (illustratedPainter) {
    illustratedPainter(context);
    return;
  }
  context.saveGState();
  // The frame's lines do not contain the shift, so the origin is lowered to match the fragments.
  context.translateBy(origin.x(), origin.y() + m_shift);
  context.scaleBy(m_scale, m_scale);
  if (outlineWidth > 0) drawUnderlineOutlines(context);
  context.restoreGState();

  auto drawAtOrigin = [&](GraphicsContext& target) {
    target.saveGState();
    target.translateBy(origin.x(), origin.y() + m_shift);
    target.scaleBy(m_scale, m_scale);
    drawLines(target);
    target.restoreGState();
  };
  if (textGradient) {
    if (outlineWidth > 0) {
      // The pass is a member because drawTextGradient calls drawAtOrigin back and showGlyphs must
      // know which half to draw. The outline goes straight to the context first, the fill then
      // passes through the gradient, and the pass returns to combined for later draws.
      m_glyphPass = GlyphPass::outline;
      drawAtOrigin(context);
    }
    m_glyphPass = GlyphPass::fill;
    CompositionRenderer::drawTextGradient(textGradient, textGradientTint, true, context,
                                          textGradientBounds, drawAtOrigin);
    m_glyphPass = GlyphPass::combined;
    return;
  }
  m_glyphPass = GlyphPass::combined;
  drawAtOrigin(context);
}

// One bar per line whose first character is underlined, as wide as the line
// without its trailing white space, under the underline drawn with the glyphs.
void OutlinedTextLayoutManager::drawUnderlineOutlines(GraphicsContext& context) {
  if (!m_attributes.underline) return;
  // The context is already scaled, so a width of 4 at scale 2 becomes 2 units and shows as 4
  // points again.
  const double outline = outlineWidth / m_scale;
  const auto& lines = m_frame->lines();
  const std::vector<Rect> underlines = m_frame->underlineRects();
  context.setFillColor(outlineColor);
  for (std::size_t index = 0; index < lines.size() && index < underlines.size(); ++index) {
    if (lines[index].length < 1 || lines[index].start >= m_text.size()) continue;
    const Rect& bar = underlines[index];
    // Frame coordinates are y up from the container's bottom.
    const Rect flipped(bar.minX(), m_containerHeight - bar.maxY(), bar.width(), bar.height());
    if (flipped.width() <= 0) continue;
    // The negative inset widens the bar by the outline on all sides, and the equal radius rounds
    // its corners to match the round joins of the glyphs.
    context.fillPath(Path::roundedRect(flipped.insetBy(-outline, -outline), outline, outline));
  }
}

void OutlinedTextLayoutManager::drawLines(GraphicsContext& context) {
  // One path for all lines: one stroke and one fill rasterise far faster than
  // a stroke and a fill per line.
  const auto& lines = m_frame->lines();
  QPainterPath glyphs;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const TextFrameLine& laid = lines[index];
    const QPainterPath line = m_frame->glyphPath(index);
    if (line.isEmpty()) continue;
    // Glyph paths have y up from the baseline. For a baseline at depth 20, a point 10 above it
    // lands at depth 10.
    const QTransform place(1, 0, 0, -1, laid.origin.x, m_containerHeight - laid.origin.y);
    glyphs.addPath(place.map(line));
  }
  if (!glyphs.isEmpty()) showGlyphs(context, glyphs);
  // The underline belongs to the fill; drawn in the outline pass as well it would appear twice
  // under a gradient.
  if (m_glyphPass == GlyphPass::outline || !m_attributes.underline) return;
  const TextColor foreground = m_attributes.foreground.value_or(TextColor{});
  context.setFillColor(Color{foreground.r, foreground.g, foreground.b, foreground.a});
  for (const Rect& bar : m_frame->underlineRects()) {
    context.fill(Rect(bar.minX(), m_containerHeight - bar.maxY(), bar.width(), bar.height()));
  }
}

// Stroked at twice the outline width with round joins (the fill covers the
// inner half), then filled; the outline pass stops after the stroke.
void OutlinedTextLayoutManager::showGlyphs(GraphicsContext& context, const QPainterPath& glyphs) {
  if (outlineWidth > 0 && m_glyphPass != GlyphPass::fill) {
    context.saveGState();
    context.setStrokeColor(outlineColor);
    // Divided by the scale for the same reason as the underline's outline: a width of 3 at scale
    // 1.5 strokes 4 units, or 6 points, of which the outer 3 stay visible.
    context.setLineWidth(2 * outlineWidth / m_scale);
    context.setLineJoin(LineJoin::round);
    context.strokePath(glyphs);
    context.restoreGState();
  }
  if (m_glyphPass != GlyphPass::outline) {
    const TextColor foreground = m_attributes.foreground.value_or(TextColor{});
    // Saved and restored around the fill so that the shadow does not carry over to the underline
    // bars that drawLines fills next.
    context.saveGState();
    if (textShadow) {
      // Shadows are set in device space: view points times the device scale.
      const Size unit = context.convertToDeviceSpace(Size{m_scale, 0});
      const double device = std::hypot(unit.width, unit.height) / m_scale;
      // A degenerate transform drops the shadow alone; the glyphs are still filled.
      if (std::isfinite(device) && device > 0) {
        context.setShadow(
            Size{textShadow->offset.width * device, textShadow->offset.height * device},
            textShadow->blur * device, textShadow->color);
      }
    }
    context.setFillColor(Color{foreground.r, foreground.g, foreground.b, foreground.a});
    context.fillPath(glyphs);
    context.restoreGState();
  }
}

}  // namespace quillmark
