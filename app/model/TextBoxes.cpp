#include "app/model/TextBoxes.h"

#include "app/model/AnnotationTextAttributes.h"
#include "app/model/TextLayout.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/geometry/QtGeometry.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextLayoutEngine.h"

#include <QPainterPath>
#include <QRegularExpression>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmark::CompositionRenderer {

namespace {

Rect grown(const Rect& rect, double dx, double dy) {
  return rect.insetBy(-dx, -dy);
}

struct BannerLayout {
  Annotation title;
  Annotation description;
  double descriptionOffset = 0;
};

// The parts in banner coordinates (origin at the annotation's start).
BannerLayout bannerLayout(const Annotation& a) {
  const double fs = a.fontSize;
  const Point size{a.end.x - a.start.x, a.end.y - a.start.y};
  const bool iconVisible = a.bannerIconVisible.value_or(true);

  Annotation title = a;
  title.start = Point{0, 0};
  title.end = size;
  title.textBanner = TextBannerStyle::none;
  title.text = a.resolvedBannerTitle();
  const std::optional<FontFace> titleFace = a.bannerTitleFace();
  if (titleFace) title.fontName = titleFace->postScriptName;
  title.bold = true;
  title.fontSize = textBannerTitleFontScale * fs;

  Annotation description = a;
  description.start = Point{0, 0};
  description.end = size;
  description.textBanner = TextBannerStyle::none;
  description.text = a.bodyText();
  if (a.isLockCardWithoutTitle()) description.bold = false;

  if (a.textBanner != TextBannerStyle::titleClassic && iconVisible) {
    // Room for the icon left of the title: 0.3 of the width held to 1...1.25 fs.
    const double wanted = 0.3 * size.x;
    double icon;
    if (wanted >= 1) {
      icon = std::min(wanted, 1.25 * fs);
    } else {
      icon = 1.25 * fs > 1 ? 1 : 1.25 * fs;
    }
    const double room = std::isnan(size.x) ? 0 : std::max(0.4 * size.x, 0.0);
    title.start.x = std::min(room, 0.4 * fs + icon);
  }
  const bool iconAbove = a.textBanner == TextBannerStyle::titleClassic && iconVisible;
  title.start.y = iconAbove ? 2.05 * fs : 0.12 * fs;
  const double titleHeight = measuredTextSize(title).height;
  title.end.y =
      title.start.y + std::max(1.25 * textBannerTitleFontScale * fs, std::ceil(titleHeight) + 2);

  description.start.y = 0.4 * fs + std::max(title.end.y, 1.6 * fs);
  const double descriptionHeight = measuredTextSize(description).height;
  description.end.y =
      std::max(description.start.y + std::max(1.25 * fs, std::ceil(descriptionHeight) + 2), size.y);
  return {std::move(title), std::move(description), description.start.y};
}

void moveBy(Annotation& part, Point offset) {
  part.start = Point{part.start.x + offset.x, part.start.y + offset.y};
  part.end = Point{part.end.x + offset.x, part.end.y + offset.y};
}

const QRegularExpression& wordPattern() {
  static const QRegularExpression pattern(QStringLiteral("\\S+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

}  // namespace

BannerParts bannerParts(const Annotation& annotation) {
  BannerLayout layout = bannerLayout(annotation);
  moveBy(layout.title, annotation.start);
  moveBy(layout.description, annotation.start);
  return {std::move(layout.title), std::move(layout.description)};
}

double bannerDescriptionOffset(const Annotation& annotation) {
  return bannerLayout(annotation).descriptionOffset;
}

MarkerNoteLayout markerNoteLayout(const Annotation& annotation) {
  const double fs = annotation.fontSize;
  const Rect container = textContainerRect(annotation);
  const TextAttributes attributes = textAttributes(annotation, Ink::black, false);
  const auto frame = cachedTextFrame(annotation.text, attributes, container.size);
  TextAttributes wordAttributes = attributes;
  wordAttributes.foreground.reset();
  wordAttributes.lineSpacing = {};
  wordAttributes.alignment = TextLayoutAlignment::left;

  MarkerNoteLayout layout;
  Rect united = Rect::null();
  std::size_t lastLineBegin = 0;
  std::size_t lastLineEnd = 0;
  for (const TextFrameLine& line : frame->lines()) {
    const std::size_t lineBegin = layout.words.size();
    QRegularExpressionMatchIterator matches =
        wordPattern().globalMatch(annotation.text.left(line.start + line.length), line.start);
    while (matches.hasNext()) {
      const QRegularExpressionMatch match = matches.next();
      const int from = static_cast<int>(match.capturedStart());
      const int to = static_cast<int>(match.capturedEnd());
      const Rect g = TextLayoutEngine::singleLine(match.captured(), wordAttributes).glyphBounds;
      if (g.isEmpty()) continue;
      const double x0 = line.offsetForStringIndex(from);
      const double x1 = line.offsetForStringIndex(to);
      const Rect word(container.minX() + line.origin.x + std::min(x0, x1) + g.minX(),
                      container.maxY() - line.origin.y - g.maxY(),
                      std::max(g.width(), std::abs(x1 - x0)), g.height());
      const Rect marked = grown(word, 0.24 * fs, 0.18 * fs);
      layout.words.push_back(marked);
      united = united.unionWith(marked);
    }
    if (!united.isNull()) {
      lastLineBegin = lineBegin;
      lastLineEnd = layout.words.size();
    }
  }
  if (united.isNull()) {
    layout.words.clear();
    return layout;
  }
  // The last line's marks reach lower, over the swoosh.
  for (std::size_t i = lastLineBegin; i < lastLineEnd; ++i) {
    layout.words[i].size.height += 0.25 * fs;
  }
  const double b = std::min(0.85 * fs, 0.22 * united.width());
  const double e = std::min(0.16 * fs, 0.16 * united.width());
  const double swooshWidth = united.width() - b - e;
  layout.swoosh = Rect(united.minX() + b, united.maxY() - 0.04 * fs,
                       std::isnan(swooshWidth) ? 1 : std::max(swooshWidth, 1.0), 0.15 * fs);
  return layout;
}

Rect bannerBoxRect(const Annotation& annotation) {
  const double fs = annotation.fontSize;
  if (annotation.textBanner == TextBannerStyle::markerNote) {
    const MarkerNoteLayout marks = markerNoteLayout(annotation);
    Rect box = marks.swoosh;
    for (const Rect& word : marks.words) box = box.unionWith(word);
    return box;
  }
  const BannerMetrics insets = annotation.textBackdropInsets();
  Rect box = grown(textLayoutRect(annotation), insets.horizontal * fs, insets.vertical * fs);
  if (box.isNull()) return box;
  if (annotation.textBanner == TextBannerStyle::warning) {
    // Room for the warning badge on the left.
    box.origin.x -= 0.85 * fs;
    box.size.width += 0.85 * fs;
  } else if (annotation.textBanner == TextBannerStyle::ribbon) {
    box.size.width += 0.5 * fs;
  }
  return box;
}

Rect textBoxRect(const Annotation& annotation, double scale) {
  const double fs = annotation.fontSize;
  if (annotation.resolvedTextBackdrop()) return bannerBoxRect(annotation);
  // The text insets are the outline width of plain text at the scale.
  const double insets = annotation.textOutlineWidth(scale);
  if (annotation.textBanner == TextBannerStyle::none) {
    return grown(textLayoutRect(annotation), insets, insets);
  }
  Rect box = bannerBoxRect(annotation);
  if (annotation.textBanner == TextBannerStyle::caption && !box.isNull()) {
    box.size.height += 0.23 * fs;
  } else if (annotation.textBanner == TextBannerStyle::markerNote) {
    box = box.unionWith(textLayoutRect(annotation));
  }
  const double minimum = annotation.textBanner == TextBannerStyle::lockCard ? 1.2 * fs : 0.08 * fs;
  double padding = std::isnan(minimum) ? insets : std::max(insets, minimum);
  if (annotation.textBanner == TextBannerStyle::pink) padding = std::max(padding, 8.0);
  return grown(box, padding, padding);
}

AffineTransform textRotationTransform(const Annotation& annotation,
                                      const std::optional<Rect>& pivot) {
  const double degrees = annotation.resolvedTextRotation();
  if (degrees == 0) return AffineTransform::identity();
  const Rect centre = pivot ? *pivot : textLayoutRect(annotation);
  if (centre.isNull() || !std::isfinite(centre.midX()) || !std::isfinite(centre.midY())) {
    return AffineTransform::identity();
  }
  const double x = centre.midX();
  const double y = centre.midY();
  return AffineTransform::translation(-x, -y)
      .concatenating(AffineTransform::rotation(degrees * std::numbers::pi / 180))
      .concatenating(AffineTransform::translation(x, y));
}

QPainterPath textBoxPath(const Annotation& annotation, double scale, double outset) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  const Rect box = textBoxRect(annotation, scale);
  if (box.isNull() || !std::isfinite(outset)) return path;
  const Rect outlined = grown(box, outset, outset);
  if (outlined.isNull() || !std::isfinite(outlined.width()) || !std::isfinite(outlined.height())) {
    return path;
  }
  QPainterPath rect;
  rect.addRect(toQt(outlined));
  path.addPath(toQt(textRotationTransform(annotation)).map(rect));
  return path;
}

Rect textBoxBounds(const Annotation& annotation, double scale) {
  const double degrees = annotation.resolvedTextRotation();
  const Rect box = textBoxRect(annotation, scale);
  if (degrees == 0 || box.isNull()) return box;
  return box.applying(textRotationTransform(annotation));
}

}  // namespace quillmark::CompositionRenderer
