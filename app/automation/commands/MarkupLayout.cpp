/*
 * Turns the regions an assistant names into a list of edit operations. Every region is validated
 * and scaled to image points before any mark is made, since placing one callout needs the
 * rectangles of all the others. The image is sampled once, and each region in turn gets a colour
 * read from those samples, its mark and, for some treatments, an arrow. Callouts already placed
 * weigh on later ones, so the order of the regions affects the layout. An exception at any step
 * drops the whole list.
 */
#include "app/automation/commands/MarkupLayout.h"

#include "app/automation/commands/CoordinateSpaces.h"
#include "app/model/CaptureSnapshot.h"
#include "app/render/CompositionRenderer.h"
#include "platform/graphics/GraphicsContext.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationFailure.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillmark::MarkupLayout {

namespace {

// A 64 x 64 copy of the image is all the colour choice looks at, so its cost
// does not grow with the image.
constexpr int sampleSide = 64;

// The luminance is worked out beforehand from the hex text, so the two must change together.
struct PaletteColor {
  std::string_view hex;
  double luminance;
};

// The markup colours, red first: it is kept wherever it reads well enough.
constexpr std::array<PaletteColor, 4> palette{{{"#EF4444", 0.2290232193127885},
                                               {"#FFFFFF", 1.0},
                                               {"#000000", 0.0},
                                               {"#FFD60A", 0.6937504923382604}}};

// Diagonals first, then above, left, right and below.
constexpr std::array<Point, 8> calloutDirections{
    {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, -1}, {-1, 0}, {1, 0}, {0, 1}}};

// Nothing has been applied when these are thrown, and the same arguments would fail again, hence
// neither committed nor retryable.
AutomationFailure failure(std::string code, std::string message) {
  return AutomationFailure(std::move(code), std::move(message), Committed::no, Retryable::no);
}

// "arrows" gets a callout without a box; "automatic" and "hand_drawn" appear in both tests and so
// get a pair.
bool takesCallout(std::string_view treatment) {
  return treatment == "automatic" || treatment == "hand_drawn" || treatment == "arrows";
}

// "circles" counts as a box here, and operations() switches the tool later. A treatment in neither
// test is given no colour.
bool takesBox(std::string_view treatment) {
  return treatment == "automatic" || treatment == "hand_drawn" || treatment == "boxes" ||
         treatment == "circles";
}

// The image scaled into the sampling bitmap. The context's device space is
// y-up with the image drawn upright, so its first scan line is the image's
// top row.
QImage samplingImage(const CaptureSnapshot& snapshot) {
  // The image is stretched to a square whatever its proportions, so a reader of the samples must
  // scale x and y separately.
  auto context = CompositionRenderer::makeBitmapContext(sampleSide, sampleSide);
  if (!context) throw std::runtime_error(std::string(errorDescription(context.error())));
  context.value().drawImage(Rect(0, 0, sampleSide, sampleSide), snapshot.image.image());
  return context.value().makeImage();
}

// The sRGB decoding curve, for a component from 0 to 1: linear near black, a power above that. A
// component of 0.5 becomes about 0.214.
double linearised(double component) {
  return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

// The relative luminance of a premultiplied pixel composited over white.
double luminance(QRgb pixel) {
  // The share of white showing through. The channels are already multiplied by alpha, so adding
  // this share completes the compositing: opaque pixels add 0, and a fully transparent one becomes
  // white.
  const double uncovered = 1 - qAlpha(pixel) / 255.0;
  const auto channel = [&](int value) { return linearised(value / 255.0 + uncovered); };
  // The weights add up to 1, so white gives 1 and black 0, the same scale as the palette's
  // luminances.
  return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) +
         0.0722 * channel(qBlue(pixel));
}

// The order of the arguments does not matter. The result runs from 1 for equal luminances to 21
// for black on white; 0.05 keeps the divisor above zero.
double contrast(double first, double second) {
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// Red where it holds a contrast of 3 against every sample of the target's
// border, else the palette colour whose worst contrast is best.
std::string_view markupColor(const Rect& target, const QImage& samples, Size imageSize) {
  std::vector<double> luminances;
  const auto sample = [&](double x, double y) {
    // A point on the far edge would land one past the last sample: x = 1920 in an image 1920 wide
    // gives 64, clamped to 63.
    const auto index = [](double value) {
      return std::clamp(static_cast<int>(std::trunc(value)), 0, sampleSide - 1);
    };
    const int column = index(x / imageSize.width * sampleSide);
    const int row = index(y / imageSize.height * sampleSide);
    // The cast reads the scan line as 32-bit pixels, so the sampling bitmap must have such a
    // format.
    luminances.push_back(
        luminance(reinterpret_cast<const QRgb*>(samples.constScanLine(row))[column]));
  };
  // Five points along each side give 20 samples. Corners are taken twice, which is harmless
  // because only the lowest contrast counts.
  for (const double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    sample(target.minX() + t * target.width(), target.minY());
    sample(target.minX() + t * target.width(), target.maxY());
    sample(target.minX(), target.minY() + t * target.height());
    sample(target.maxX(), target.minY() + t * target.height());
  }
  // The minimum, not the average: a mark must stay visible along its whole border. Infinity is
  // replaced by the first sample.
  const auto worstContrast = [&](const PaletteColor& color) {
    double worst = std::numeric_limits<double>::infinity();
    for (const double value : luminances) worst = std::min(worst, contrast(color.luminance, value));
    return worst;
  };
  // On a border holding both pure white and pure black, red scores about 3.76 and 5.58 and is
  // kept, while white and black would each drop to 1.
  if (worstContrast(palette[0]) >= 3) return palette[0].hex;
  const PaletteColor* best = &palette[0];
  double bestContrast = worstContrast(palette[0]);
  // The strict comparison leaves ties with the earlier colour. Where the whole border has red's
  // own luminance, red scores 1, white 3.76, black 5.58 and yellow 2.67, so black is chosen.
  for (const PaletteColor& color : palette)
    if (const double value = worstContrast(color); value > bestContrast)
      best = &color, bestContrast = value;
  return best->hex;
}

// An arrow in image points, from its free end (anchor) to its tip on the target's border (edge).
// The box is the area it is taken to cover when later callouts are scored.
struct Callout {
  Point anchor;
  Point edge;
  Rect box;
};

// Both callers test intersects first, so the rectangles do meet here.
double overlapArea(const Rect& first, const Rect& second) {
  const Rect overlap = first.intersection(second);
  return overlap.width() * overlap.height();
}

// The direction whose arrow, from a free anchor to the target's edge, stays
// inside the image's margin and crosses the fewest other targets and
// callouts; none when every direction crosses something.
std::optional<Callout> placedCallout(std::size_t index, const std::vector<Rect>& targets,
                                     const std::vector<Rect>& callouts, Size imageSize,
                                     double stroke, double gap) {
  const Rect& target = targets[index];
  const double cx = target.midX(), cy = target.midY();
  const double w = target.width(), h = target.height();
  // Only the anchor is tested against this margin; the tip lies on the target's border, wherever
  // that is.
  const Rect margin = Rect(0, 0, imageSize.width, imageSize.height).insetBy(2 * stroke, 2 * stroke);
  std::optional<Callout> best;
  double bestScore = 0;
  for (const Point direction : calloutDirections) {
    // The gap is measured from the target's sides, not its centre. A 200 x 100 target centred at
    // (500, 400) with a gap of 160 has its upper left anchor at (240, 190).
    const Point anchor{cx + direction.x * (gap + w / 2), cy + direction.y * (gap + h / 2)};
    const double ox = anchor.x - cx, oy = anchor.y - cy;
    // Shrinks the line from centre to anchor until it ends on the border; the side reached first
    // decides. In the example above, k is the smaller of 100/260 and 50/210, about 0.238, so the
    // tip is at about (438, 350). A vertical direction has no x offset, hence infinity.
    double k = ox == 0 ? std::numeric_limits<double>::infinity() : (w / 2) / std::abs(ox);
    if (oy != 0) k = std::min(k, (h / 2) / std::abs(oy));
    const Point edge{cx + ox * k, cy + oy * k};
    // A level or upright arrow has no extent across its line, so each side is at least one stroke
    // before the box grows by a stroke all round.
    const Rect box = Rect(std::min(edge.x, anchor.x), std::min(edge.y, anchor.y),
                          std::max(std::abs(anchor.x - edge.x), stroke),
                          std::max(std::abs(anchor.y - edge.y), stroke))
                         .insetBy(-stroke, -stroke);

    // The penalties are ranked: leaving the margin costs far more than crossing a target, which
    // costs more than crossing a callout. The overlapping area separates candidates of the same
    // rank.
    double score = margin.contains(anchor) ? 0 : 1'000'000;
    for (std::size_t other = 0; other < targets.size(); ++other)
      if (other != index && box.intersects(targets[other]))
        score += overlapArea(box, targets[other]) + 10'000;
    for (const Rect& earlier : callouts)
      if (box.intersects(earlier)) score += overlapArea(box, earlier) + 5'000;

    // A tie keeps the earlier direction, so in clear space the callout goes to the upper left.
    if (!best || score < bestScore) best = Callout{anchor, edge, box}, bestScore = score;
  }
  // This limit refuses an anchor outside the margin and any contact with another target. Crossing
  // one earlier callout is tolerated while the overlap stays below 5,000 square points; two
  // crossings reach the limit by themselves.
  if (!best || bestScore >= 10'000) return std::nullopt;
  return best;
}

// The region's rectangle in image points, squared for hand-drawn marks and
// kept inside the image.
Rect targetRect(const Rect& region, Size imageSize, bool squared) {
  const Rect scaled(region.minX() * imageSize.width, region.minY() * imageSize.height,
                    region.width() * imageSize.width, region.height() * imageSize.height);
  if (!squared) return scaled;
  // The longer side is kept and the square is centred on the region, then shifted inwards. In a
  // 1000 x 800 image, a 300 x 100 region in the top left corner becomes 300 x 300, still starting
  // at (0, 0).
  const double side = std::max(scaled.width(), scaled.height());
  return Rect(std::max(0.0, std::min(scaled.midX() - side / 2, imageSize.width - side)),
              std::max(0.0, std::min(scaled.midY() - side / 2, imageSize.height - side)), side,
              side);
}

}  // namespace

AutomationValue::Array operations(const AutomationValue::Array& regions, std::string_view treatment,
                                  bool presentation, const CaptureSnapshot& snapshot,
                                  const CancellationToken& cancellation) {
  if (regions.empty() || regions.size() > 64)
    throw failure("LIMIT_EXCEEDED", "Supply 1–64 target regions.");
  if (std::find(std::begin(treatments), std::end(treatments), treatment) == std::end(treatments))
    throw failure("UNSUPPORTED_STYLE", "Unknown markup treatment.");

  std::vector<Rect> normalizedRegions;
  for (const AutomationValue& region : regions) {
    const AutomationValue::Object* members = region.object();
    if (!members || !members->contains("rect"))
      throw AutomationFailure::invalid("Each region requires rect [x,y,width,height].");
    requireKnownArguments({"rect", "label"}, *members);
    // The label is read just for its check; its text goes into no operation.
    if (members->contains("label")) stringArgument("label", std::nullopt, *members);
    normalizedRegions.push_back(AutomationGeometry::convertRegion(*region["rect"]));
  }

  const Size imageSize = snapshot.imageSize();
  // Index i here matches index i in `regions`; the loop below relies on it.
  std::vector<Rect> targets;
  for (const Rect& region : normalizedRegions)
    targets.push_back(targetRect(region, imageSize, treatment == "hand_drawn"));

  const QImage samples = samplingImage(snapshot);
  const double shorter = std::min(imageSize.width, imageSize.height);
  // 0.9% of the shorter side, held between 2 and 8: a side of 600 gives 5.4, and from about 889 on
  // it stays 8.
  const double stroke = std::max(2.0, std::min(8.0, 0.009 * shorter));
  // 16% of the shorter side, so 160 for 1000; below 150 the minimum of 24 applies.
  const double gap = std::max(24.0, 0.16 * shorter);
  // Layout is done in image points, but operations take positions as fractions of the image, so
  // every point goes back through here.
  const auto point = [&](Point at) {
    return AutomationValue::Array{at.x / imageSize.width, at.y / imageSize.height};
  };
  const auto add = [&](std::string_view tool, AutomationValue::Object members) {
    members.emplace("op", "add");
    members.emplace("tool", tool);
    return AutomationValue(std::move(members));
  };

  AutomationValue::Array result;
  std::vector<Rect> callouts;
  for (std::size_t index = 0; index < targets.size(); ++index) {
    cancellation.throwIfCancelled();
    const Rect& target = targets[index];
    const AutomationValue topLeft = point(target.origin);
    const AutomationValue bottomRight = point({target.maxX(), target.maxY()});
    const bool boxed = takesBox(treatment), calledOut = takesCallout(treatment);
    // Chosen once per region, so a box and its arrow match.
    const std::string color =
        boxed || calledOut ? std::string(markupColor(target, samples, imageSize)) : std::string();

    if (treatment == "highlight") {
      // Passes on the caller's own rectangle, since this operation takes regions instead of a
      // start and an end.
      result.push_back(
          add("highlight", {{"regions", AutomationValue::Array{*regions[index]["rect"]}},
                            {"settings", AutomationValue::Object{{"highlight_style", "clean"}}}}));
    } else if (treatment == "redact") {
      result.push_back(
          add("redact", {{"start", topLeft},
                         {"end", bottomRight},
                         {"settings", AutomationValue::Object{{"redaction_treatment", "solid"},
                                                              {"redaction_color", "black"}}}}));
    } else if (treatment == "spotlight") {
      result.push_back(
          add("spotlight", {{"start", topLeft},
                            {"end", bottomRight},
                            {"settings", AutomationValue::Object{{"spotlight_intensity", 0.7}}}}));
    } else if (treatment == "numbered") {
      // Start and end coincide at the centre, and numbering starts at 1 in region order.
      const AutomationValue centre = point({target.midX(), target.midY()});
      result.push_back(
          add("counter", {{"start", centre},
                          {"end", centre},
                          {"number", static_cast<double>(index + 1)},
                          {"settings", AutomationValue::Object{{"counter_scale", 8}}}}));
    } else if (boxed) {
      const bool circle = treatment == "circles";
      AutomationValue::Object settings{
          {"color", color},
          {"width", stroke},
          {"filled", false},
          {"shape_border_style", treatment == "hand_drawn" ? "hand_drawn" : "solid"}};
      if (!circle) settings.emplace("rectangle_rounding", 0.12);
      result.push_back(add(circle ? "circle" : "rectangle",
                           {{"start", topLeft}, {"end", bottomRight}, {"settings", settings}}));
    }

    // Not another branch of the chain above: a pair gets its box first and then its arrow, while
    // "arrows" arrives here with no mark yet.
    if (calledOut) {
      const std::optional<Callout> callout =
          placedCallout(index, targets, callouts, imageSize, stroke, gap);
      if (!callout)
        throw failure("LAYOUT_CONGESTED",
                      "There is insufficient clear space for this callout. Use boxes/circles or "
                      "adjust the target regions.");
      // Recorded after placement, so a callout is not scored against itself.
      callouts.push_back(callout->box);
      result.push_back(
          add("arrow", {{"start", point(callout->anchor)},
                        {"end", point(callout->edge)},
                        {"settings", AutomationValue::Object{{"arrow_preset", "hand_drawn"},
                                                             {"color", color},
                                                             {"width", 1.5 * stroke}}}}));
    }
  }

  if (presentation)
    result.push_back(AutomationValue::Object{
        {"op", "composition"},
        {"settings", AutomationValue::Object{{"presentation_mode", "floating"},
                                             {"background", "prism"},
                                             {"padding", 64},
                                             {"outer_corner_radius", 32}}}});
  // 64 pairs make 128 operations, which just fit a batch; the composition would be the 129th. With
  // 63 pairs it is the 127th.
  if (std::ssize(result) > AutomationContract::maximumOperations)
    throw failure("LIMIT_EXCEEDED",
                  "Use at most 63 targets when combining callout pairs with presentation styling.");
  return result;
}

}  // namespace quillmark::MarkupLayout
