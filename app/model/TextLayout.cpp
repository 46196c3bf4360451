#include "app/model/TextLayout.h"

#include "app/model/Annotation.h"
#include "app/model/AnnotationTextAttributes.h"
#include "app/model/TextBoxes.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextLayoutEngine.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace quillmark::CompositionRenderer {

namespace {

// The larger of a value and a floor; a value that is not a number gives the floor.
double atLeast(double value, double floor) {
  if (std::isnan(value)) return floor;
  return std::max(value, floor);
}

bool isTitleBanner(const Annotation& annotation) {
  return hasTitle(annotation.textBanner);
}

bool isBoxedText(const Annotation& annotation) {
  return annotation.textBanner != TextBannerStyle::none || annotation.resolvedTextBackdrop();
}

Rect spannedBox(const Annotation& annotation) {
  const Point start = annotation.start;
  return Rect(start.x, start.y, atLeast(annotation.end.x - start.x, 1),
              atLeast(annotation.end.y - start.y, 1));
}

// The frames of geometry are laid out in the default markup colour, with the
// annotation's underline; text drawing lays out its own colours.
std::shared_ptr<const TextFrame> geometryFrame(const Annotation& annotation,
                                               const Rect& container) {
  const TextAttributes attributes =
      textAttributes(annotation, Ink::defaultMarkup, annotation.underline);
  return cachedTextFrame(annotation.text, attributes, container.size);
}

// A text longer than the layout's caches take is laid out afresh on every
// call, and one drawing of it asks for the same frame and size several times
// (its bounds, shadow, knock-out and glyphs): the latest of each is kept
// here, one for the whole process, so that a long text costs a few layouts
// rather than dozens, and holds no more than its own.
struct LatestLongLayouts {
  std::mutex mutex;
  QString frameText;
  TextAttributes frameAttributes;
  Size frameContainer;
  std::shared_ptr<const TextFrame> frame;
  QString sizeText;
  TextAttributes sizeAttributes;
  double sizeWidth = 0;
  std::optional<Size> size;
};

LatestLongLayouts& latestLongLayouts() {
  static LatestLongLayouts latest;
  return latest;
}

bool isLong(const QString& text) {
  return text.size() > TextLayoutEngine::maximumCachedLength;
}

Size measured(const QString& text, const TextAttributes& attributes, double width) {
  if (!isLong(text)) return TextLayoutEngine::measure(text, attributes, width);
  LatestLongLayouts& latest = latestLongLayouts();
  {
    std::lock_guard lock(latest.mutex);
    if (latest.size && latest.sizeWidth == width && latest.sizeAttributes == attributes &&
        latest.sizeText == text) {
      return *latest.size;
    }
  }
  const Size size = TextLayoutEngine::measure(text, attributes, width);
  std::lock_guard lock(latest.mutex);
  latest.sizeText = text;
  latest.sizeAttributes = attributes;
  latest.sizeWidth = width;
  latest.size = size;
  return size;
}

}  // namespace

std::shared_ptr<const TextFrame> cachedTextFrame(const QString& text,
                                                 const TextAttributes& attributes,
                                                 const Size& container) {
  if (!isLong(text)) return TextLayoutEngine::frame(text, attributes, container);
  LatestLongLayouts& latest = latestLongLayouts();
  {
    std::lock_guard lock(latest.mutex);
    if (latest.frame && latest.frameContainer == container &&
        latest.frameAttributes == attributes && latest.frameText == text) {
      return latest.frame;
    }
  }
  std::shared_ptr<const TextFrame> frame = TextLayoutEngine::frame(text, attributes, container);
  std::lock_guard lock(latest.mutex);
  latest.frameText = text;
  latest.frameAttributes = attributes;
  latest.frameContainer = container;
  latest.frame = frame;
  return frame;
}

Rect textContainerRect(const Annotation& annotation) {
  const Rect box = spannedBox(annotation);
  if (annotation.resolvedTextBoxHeight()) return box;
  if (isTitleBanner(annotation)) return box;
  if (!isBoxedText(annotation)) return box;
  // A banner without title, or text on a backdrop, shrinks to its text.
  const double measured = measuredTextSize(annotation).width;
  const double width = std::min(atLeast(std::ceil(measured) + 2, 1), box.width());
  return Rect(box.minX(), box.minY(), width, box.height());
}

Size measuredTextSize(const Annotation& annotation) {
  const double fs = annotation.fontSize;
  if (isTitleBanner(annotation)) {
    const BannerParts parts = bannerParts(annotation);
    const Annotation& title = parts.title;
    const Annotation& description = parts.description;
    const Size d = measuredTextSize(description);
    const Size t = measuredTextSize(title);
    const double titleX = title.start.x - annotation.start.x;
    const double descriptionY = description.start.y - annotation.start.y;
    return Size{std::max(d.width, titleX + t.width),
                descriptionY + std::max(1.25 * fs, std::ceil(d.height) + 2)};
  }
  const double width = atLeast(annotation.end.x - annotation.start.x, 1);
  // Colours and underline do not change the size.
  TextAttributes attributes = textAttributes(annotation, Ink::black, false);
  attributes.foreground.reset();
  return measured(annotation.text, attributes, width);
}

Rect textFrame(const Annotation& annotation) {
  const Rect container = textContainerRect(annotation);
  const auto frame = cachedTextFrame(annotation.text, textAttributes(annotation, Ink::white, false),
                                     container.size);
  const Rect glyphs = frame->glyphBounds();
  if (glyphs.isNull()) return container;
  return Rect(container.minX() + glyphs.minX(), container.maxY() - glyphs.maxY(), glyphs.width(),
              glyphs.height());
}

Rect textLayoutRect(const Annotation& annotation) {
  const std::optional<double> boxHeight = annotation.resolvedTextBoxHeight();
  if (isTitleBanner(annotation)) {
    const Point start = annotation.start;
    const double measured = measuredTextSize(annotation).height;
    const double height =
        boxHeight && *boxHeight >= 1 ? std::max(measured, *boxHeight) : atLeast(measured, 1);
    return Rect(start.x, start.y, atLeast(annotation.end.x - start.x, 1), height);
  }
  const Rect container = textContainerRect(annotation);
  const auto frame = geometryFrame(annotation, container);
  if (frame->lines().empty()) return Rect::null();

  Rect united = Rect::null();
  for (const TextFrameLine& line : frame->lines()) {
    const Rect& g = line.glyphBounds;
    if (g.isEmpty()) continue;
    united =
        united.unionWith(Rect(container.minX() + line.origin.x + g.minX(),
                              container.maxY() - line.origin.y - g.maxY(), g.width(), g.height()));
  }
  if (annotation.underline) {
    for (const Rect& q : frame->underlineRects()) {
      united = united.unionWith(
          Rect(container.minX() + q.minX(), container.maxY() - q.maxY(), q.width(), q.height()));
    }
  }
  if (boxHeight) {
    const double measured = measuredTextSize(annotation).height;
    return Rect(container.minX(), container.minY(), container.width(),
                std::max(*boxHeight, std::ceil(measured) + 2));
  }
  if (united.isNull() || !isBoxedText(annotation)) return united;
  // A boxed text spans its whole container width.
  return Rect(container.minX(), united.minY(), container.width(), united.height());
}

std::vector<double> textBaselines(const Annotation& annotation) {
  if (isTitleBanner(annotation)) {
    const BannerParts parts = bannerParts(annotation);
    std::vector<double> baselines = textBaselines(parts.title);
    const std::vector<double> description = textBaselines(parts.description);
    baselines.insert(baselines.end(), description.begin(), description.end());
    return baselines;
  }
  const Rect container = textContainerRect(annotation);
  const auto frame = geometryFrame(annotation, container);
  std::vector<double> collected;
  for (const TextFrameLine& line : frame->lines()) {
    if (line.glyphBounds.isEmpty()) continue;
    collected.push_back(container.maxY() - line.origin.y);
  }
  if (collected.empty()) return {};
  if (collected.front() == collected.back()) return {collected.front()};
  return {collected.front(), collected.back()};
}

std::vector<double> textLineRects(const Annotation& annotation) {
  if (isTitleBanner(annotation)) {
    const BannerParts parts = bannerParts(annotation);
    std::vector<double> baselines = textLineRects(parts.title);
    const std::vector<double> description = textLineRects(parts.description);
    baselines.insert(baselines.end(), description.begin(), description.end());
    return baselines;
  }
  const Rect container = textContainerRect(annotation);
  const auto frame = geometryFrame(annotation, container);
  std::vector<double> baselines;
  baselines.reserve(frame->lines().size());
  for (const TextFrameLine& line : frame->lines())
    baselines.push_back(container.maxY() - line.origin.y);
  return baselines;
}

}  // namespace quillmark::CompositionRenderer
