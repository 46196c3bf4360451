#pragma once

// The layout and glyph drawing of the in-place text editor. The text is laid
// out by the process's one text layout, in image units exactly as the
// renderer lays out the committed annotation, and scaled to the editor's view
// points, so the live text sits where the rendered text will. Drawing makes it
// look like the rendered annotation: an outline of a chosen colour and width
// around every glyph and underline, a banner gradient through the glyphs, or
// a painter that draws the illustrated styles in place of the glyphs.
//
// Layout coordinates are the editor's view points with the origin at the
// text container's top-left corner, y down. Main thread only.

#include "app/model/Ink.h"
#include "app/model/TextBannerGradient.h"
#include "platform/geometry/Rect.h"
#include "platform/geometry/Size.h"
#include "platform/graphics/Color.h"
#include "platform/text/TextAttributes.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillmark {

class GraphicsContext;
class TextFrame;

class OutlinedTextLayoutManager {
 public:
  enum class GlyphPass : int {
    // Outline, then fill.
    combined = 0,
    // Outline only, no underline.
    outline = 1,
    // Fill only.
    fill = 2,
  };

  // One laid-out line, in layout coordinates.
  struct LineFragment {
    QRectF rect;
    QRectF usedRect;
    double baseline = 0;
    int start = 0;
    int length = 0;
  };

  // View points outside the glyphs; 0 draws no outline.
  double outlineWidth = 0;
  Color outlineColor = Color::white;
  std::optional<TextBannerGradient> textGradient;
  std::optional<Ink> textGradientTint;
  // In the editor's view coordinates.
  Rect textGradientBounds;
  // A shadow under the filled glyphs, in view points (offset y up, as the
  // shadow of the banner style "shadow" falls below the text).
  struct TextShadow {
    Color color;
    double blur = 0;
    Size offset;
    bool operator==(const TextShadow&) const = default;
  };
  std::optional<TextShadow> textShadow;
  // When set, draws the whole text in place of the glyphs.
  std::function<void(GraphicsContext&)> illustratedPainter;

  GlyphPass glyphPass() const { return m_glyphPass; }

  // The text and its attributes in image units (the font size of the
  // annotation, not of the view).
  void setTextStorage(const QString& text, const TextAttributes& attributes);
  const QString& text() const { return m_text; }
  const TextAttributes& attributes() const { return m_attributes; }
  // The container's width in view points and the view points per image unit.
  // A width or scale that is not finite and positive lays nothing out.
  void setContainer(double width, double scale);
  double scale() const { return m_scale; }

  // Lays the text out when something changed since the last layout.
  void ensureLayout();
  std::shared_ptr<const TextFrame> frame();

  // The extra height the first line of "Kalam" text needs where its
  // paragraph style caps the line height below the font's natural one, in
  // view points; 0 for any other text.
  double handwritingLineHeightExcess();

  // The first fragment grows upward by the handwriting excess, so the
  // ascenders of a capped first line are inside it.
  std::vector<LineFragment> lineFragments();
  QRectF usedRect();

  // The string index nearest to a layout point, in UTF-16 units.
  int characterIndex(QPointF point);
  // The caret of a string index: x at the index, the height of its line.
  QRectF caretRect(int index);
  std::vector<QRectF> selectionRects(int from, int to);

  // Draws the glyphs with the container's top-left corner at `origin` of the
  // context's user space (view coordinates, y down).
  void drawGlyphs(GraphicsContext& context, QPointF origin);

 private:
  void drawUnderlineOutlines(GraphicsContext& context);
  void drawLines(GraphicsContext& context);
  void showGlyphs(GraphicsContext& context, const QPainterPath& glyphs);
  std::optional<std::size_t> lineOfIndex(int index);

  QString m_text;
  TextAttributes m_attributes;
  double m_width = 0;
  double m_scale = 1;
  bool m_valid = false;
  std::shared_ptr<const TextFrame> m_frame;
  std::vector<LineFragment> m_fragments;
  double m_containerHeight = 0;
  // The handwriting excess by which the lines sit lower, in view points.
  double m_shift = 0;
  GlyphPass m_glyphPass = GlyphPass::combined;
};

}  // namespace quillmark
