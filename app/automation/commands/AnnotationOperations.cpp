// "add", "update" and "reset": the operations that make or change the content
// of one annotation, one sequence of steps for all three.

#include "app/automation/commands/AnnotationSettings.h"
#include "app/automation/commands/CoordinateSpaces.h"
#include "app/automation/commands/EditBatch.h"
#include "app/automation/commands/SettingValues.h"
#include "app/automation/commands/StyleIdentifiers.h"
#include "app/model/AnnotationAutomation.h"
#include "app/model/AutomationGeometry.h"
#include "app/model/FreehandStroke.h"
#include "app/model/HighlightSnapping.h"
#include "app/model/TextLayout.h"
#include "app/model/ToolStyleChange.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationFailure.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace quillmark::AutomationCommands {

namespace {

using Members = std::set<std::string, std::less<>>;

// The two sets are built once, on first use. Reset does not belong here: it would be given the
// update set, so runContentOperation checks its members separately.
const Members& contentMembers(ContentOperation kind) {
  static const Members add{"op",        "tool",     "start",
                           "end",       "text",     "title",
                           "number",    "settings", "coordinate_space",
                           "points",    "regions",  "text_box_height",
                           "whole_line"};
  // Derived from the add set, so a member added there is accepted by update as well. An update
  // names its target by id and cannot name a tool.
  static const Members update = [] {
    Members members = add;
    members.erase("tool");
    members.insert("id");
    return members;
  }();
  return kind == ContentOperation::add ? add : update;
}

// A new annotation of the operation's tool: the user's template when there is
// one, else the factory style, in the batch's group and at the origin.
Annotation newAnnotation(const EditBatch& batch, const AutomationValue::Object& operation) {
  // An identifier missing from the tool table ends the operation here, before any annotation
  // exists.
  const std::string identifier = stringArgument("tool", std::nullopt, operation);
  const auto& tools = AutomationCatalog::tools();
  const auto found = tools.find(identifier);
  if (found == tools.end())
    throw AutomationFailure("UNSUPPORTED_STYLE", "Unknown annotation tool.", Committed::no,
                            Retryable::no);
  const Tool tool = found->second;
  const auto templateAnnotation = batch.defaults.find(tool);
  // Copied, so the edits below leave the template in batch.defaults as it was.
  Annotation annotation = templateAnnotation != batch.defaults.end() ? templateAnnotation->second
                                                                     : Annotation(tool, {}, {});
  // The template contributes its style only. Identity, position and tag are overwritten, otherwise
  // two annotations made from one template would share an id.
  annotation.id = Uuid::random();
  annotation.start = {};
  annotation.end = {};
  annotation.automation =
      AnnotationAutomation{batch.groupID, std::nullopt, QStringLiteral("annotation"), std::nullopt};
  // Replaces whatever number the template carries. A "number" member in the operation is read
  // later and overrides this one.
  if (tool == Tool::counter) annotation.number = batch.nextCounterNumber();
  // The factory style is applied only without a template, since on top of one it would overwrite
  // the user's choices.
  if (templateAnnotation == batch.defaults.end())
    annotation.apply(ToolStyleChange::defaultChanges(tool));
  return annotation;
}

// What converts the operation's points: its space under the working
// composition and snapshot. The space is only judged when a point is read.
struct PointReader {
  // The two references below are borrowed from the batch and from the snapshot local to
  // runContentOperation, so a reader must not outlive that call.
  std::string space;
  const Composition& composition;
  const CaptureSnapshot& snapshot;

  Point operator()(const AutomationValue& value) const {
    return AutomationGeometry::convertPoint(value, space, composition, &snapshot,
                                            snapshot.imageSize());
  }
};

QString textMember(std::string_view key, const AutomationValue::Object& operation) {
  return QString::fromStdString(stringArgument(key, std::nullopt, operation));
}

// 3.0 is accepted as 3, while 3.5 fails the truncation test. NaN fails it too, as it is unequal to
// itself, and infinity fails the upper bound. The cast at the end therefore only sees whole
// numbers from 1 to 9999.
std::int64_t counterNumber(const AutomationValue& value, Tool tool) {
  const std::optional<double> number = value.number();
  if (!number || tool != Tool::counter || std::trunc(*number) != *number || *number < 1 ||
      *number > 9999)
    throw AutomationFailure::invalid("Counter numbers must be integers from 1 to 9999.");
  return static_cast<std::int64_t>(*number);
}

void readPoints(Annotation& annotation, const AutomationValue& value, bool hasGesture,
                const PointReader& read) {
  // A stroke takes its start and end from its first and last point, so a start or end given
  // alongside would compete with them and is refused.
  const AutomationValue::Array* points = value.array();
  if (annotation.tool != Tool::freehand || !points || points->size() < 2 ||
      std::ssize(*points) > FreehandStroke::maximumPointCount || hasGesture)
    throw AutomationFailure::invalid(
        "Freehand points must contain 2–4096 points, without start/end.");
  // All points are converted before the annotation is touched, as the first and last are needed in
  // their converted form.
  std::vector<Point> converted;
  converted.reserve(points->size());
  for (const AutomationValue& point : *points) converted.push_back(read(point));
  annotation.start = converted.front();
  annotation.end = converted.back();
  std::vector<Point> relative;
  relative.reserve(converted.size());
  // Converted points (10, 20) and (15, 18) give start (10, 20), end (15, 18) and the stored
  // offsets (0, 0) and (5, -2). The first offset is always zero, and describe adds start back when
  // reading.
  for (const Point point : converted)
    relative.push_back({point.x - annotation.start.x, point.y - annotation.start.y});
  annotation.freehandPoints = std::move(relative);
}

void readRegions(Annotation& annotation, const AutomationValue& value, bool hasGesture,
                 const PointReader& read) {
  const AutomationValue::Array* regions = value.array();
  // The space is checked here because convertRegion is not told one: regions are taken as
  // source-normalized whatever the operation's points would use.
  if (annotation.tool != Tool::highlight ||
      read.space != AutomationGeometry::sourceNormalizedSpace || !regions || regions->empty() ||
      regions->size() > 1024 || hasGesture)
    throw AutomationFailure::invalid(
        "Highlight regions must be 1–1024 source-normalized rectangles, without start/end.");
  const Size imageSize = read.snapshot.imageSize();
  std::vector<Rect> rectangles;
  rectangles.reserve(regions->size());
  for (const AutomationValue& region : *regions) {
    const Rect normalized = AutomationGeometry::convertRegion(region);
    // The two corners are mapped into the image separately and the size is their difference,
    // mirroring how describe writes regions.
    const Point topLeft =
        AutomationGeometry::imagePoint(normalized.origin, read.composition, imageSize);
    const Point bottomRight = AutomationGeometry::imagePoint({normalized.maxX(), normalized.maxY()},
                                                             read.composition, imageSize);
    rectangles.push_back(
        {topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y});
  }
  annotation.setHighlightRects(rectangles);
}

// A new text's box grown to hold its text, at least 24 points high, and kept
// on the canvas.
void fitTextBox(Annotation& annotation, const CaptureSnapshot& snapshot) {
  // Text is measured in the normalized style, but between the annotation's own corners, which are
  // put back before measuring.
  Annotation normalized = snapshot.normalizedAnnotation(annotation);
  normalized.start = annotation.start;
  normalized.end = annotation.end;
  // Rounded up with two points to spare: a measured height of 30.2 becomes 33.
  const double measured = std::ceil(CompositionRenderer::measuredTextSize(normalized).height) + 2;
  // The tallest of four heights wins. A box drawn from y 100 to 110 without a fixed height,
  // holding text that measures 33, gets max(24, 10, 0, 33) = 33 and ends at 133. When end lies
  // above start the drawn height is negative and another candidate decides, so the box always
  // opens downwards.
  const double height = std::max({24.0, normalized.end.y - normalized.start.y,
                                  normalized.resolvedTextBoxHeight().value_or(0), measured});
  normalized.end.y = normalized.start.y + height;
  const Annotation fitted = AnnotationStyleEditing::constrainedToCanvas(normalized, snapshot);
  // Only size and position are copied back. Assigning the whole fitted annotation would store the
  // normalized values of every other setting in place of the annotation's own.
  annotation.fontSize = fitted.fontSize;
  annotation.textSizePercent = fitted.textSizePercent;
  annotation.start = fitted.start;
  annotation.end = fitted.end;
}

// A highlight drawn from start to end covers the recognised words between
// them (or their whole lines) when it snaps and there are words there;
// otherwise it is the plain box.
void snapHighlight(Annotation& annotation, const EditBatch& batch, const CaptureSnapshot& snapshot,
                   bool wholeLine) {
  // Cleared first, so that each early return below leaves the plain box and not the rectangles of
  // an earlier gesture.
  annotation.highlightRects.reset();
  if (!annotation.resolvedHighlightSnap()) return;
  const std::vector<HighlightTextLine> lines =
      HighlightSnapping::visibleLines(batch.lines, snapshot);
  const std::optional<std::vector<Rect>> covered = HighlightSnapping::highlightRects(
      lines, annotation.start, annotation.end,
      wholeLine ? HighlightSnapping::LineSpan::wholeLines : HighlightSnapping::LineSpan::words);
  if (!covered) return;
  const Size imageSize = snapshot.imageSize();
  const Rect image{0, 0, imageSize.width, imageSize.height};
  // Rectangles are cut to the image, and those lying wholly outside it are dropped.
  std::vector<Rect> kept;
  for (const Rect& rect : *covered)
    if (const Rect clipped = rect.intersection(image); !clipped.isEmpty()) kept.push_back(clipped);
  annotation.setHighlightRects(kept);
}

}  // namespace

// All steps work on a local annotation that is stored in the last statement, so a failure on the
// way leaves batch.working unchanged. The order is geometry, text and number, settings, then the
// steps that depend on them: text fitting, highlight snapping and stroke processing. For update
// and reset, index must hold a position within batch.working; add ignores it.
void runContentOperation(EditBatch& batch, ContentOperation kind,
                         const AutomationValue::Object& operation,
                         std::optional<std::size_t> index) {
  const bool adding = kind == ContentOperation::add;
  if (kind != ContentOperation::reset) requireKnownArguments(contentMembers(kind), operation);
  if (kind == ContentOperation::reset && operation.contains("tool"))
    throw AutomationFailure::invalid(
        "Use shape_kind to change a rectangle/circle; update cannot replace tool identity.");

  Annotation annotation = adding ? newAnnotation(batch, operation) : batch.working[*index];
  // Taken once, before this operation stores its result, and shared by all the steps below.
  const CaptureSnapshot snapshot = batch.workingSnapshot();

  if (kind == ContentOperation::reset) {
    // With only "op" and "id" allowed, none of the members read below can be present. A reset
    // therefore passes through the rest of the function unchanged and is stored at the end.
    requireKnownArguments({"op", "id"}, operation);
    const Annotation normalized = snapshot.normalizedAnnotation(annotation);
    const std::vector<ToolStyleChange> changes =
        ToolStyleChange::resetChanges(annotation.tool, normalized);
    annotation =
        AnnotationStyleEditing::applying(changes, normalized, &annotation, snapshot, batch.context,
                                         AnnotationStyleEditing::TextBoxFit::refit);
  }
  // Done before any member is read, so that the values given in the operation override what is
  // configured here.
  if (adding)
    annotation = AnnotationStyleEditing::configuredForCanvas(annotation, snapshot, batch.context);

  // Gives null for an absent member but a valid pointer for one whose value is null.
  // "text_box_height" relies on that difference.
  const auto member = [&](std::string_view key) -> const AutomationValue* {
    const auto found = operation.find(key);
    return found == operation.end() ? nullptr : &found->second;
  };
  const PointReader read{
      stringArgument("coordinate_space", AutomationGeometry::defaultCoordinateSpace, operation),
      batch.composition, snapshot};
  const AutomationValue* start = member("start");
  const AutomationValue* end = member("end");
  const AutomationValue* points = member("points");
  const AutomationValue* regions = member("regions");
  // One end is enough: an update may move only start or only end, and the other stays where it
  // was.
  const bool hasGesture = start || end;
  // Copied before settings are applied. A shape_kind setting may still turn a rectangle into a
  // circle or back, but the tests after that point ask only for text, highlight and freehand,
  // which it cannot produce.
  const Tool tool = annotation.tool;

  // For an addition start and end are both required unless points or regions supply the geometry.
  // With points, readPoints fills in both.
  if (start)
    annotation.start = read(*start);
  else if (adding && !points && !regions)
    throw AutomationFailure::invalid("New annotations require start and end, points, or regions.");
  if (end)
    annotation.end = read(*end);
  else if (adding && !points && !regions)
    throw AutomationFailure::invalid("New annotations require an end point.");

  if (member("text")) {
    if (tool != Tool::text) throw AutomationFailure::invalid("text applies to text annotations.");
    annotation.text = textMember("text", operation);
  }
  if (member("title")) {
    if (tool != Tool::text) throw AutomationFailure::invalid("title applies to text annotations.");
    annotation.bannerTitle = textMember("title", operation);
  }
  if (const AutomationValue* number = member("number"))
    annotation.number = counterNumber(*number, tool);
  // Kept in a variable because its mere presence, even as null, also decides below whether the box
  // is refitted.
  const AutomationValue* boxHeight = member("text_box_height");
  if (boxHeight) {
    if (tool != Tool::text) throw AutomationFailure::invalid("text_box_height applies to text.");
    annotation.textBoxHeight =
        boxHeight->isNull() ? std::nullopt
                            : std::optional(AutomationCatalog::number(*boxHeight, {1, 10000}));
  }
  // An operation with both points and regions always fails, since the first call requires a
  // freehand annotation and the second a highlight.
  if (points) readPoints(annotation, *points, hasGesture, read);
  if (regions) readRegions(annotation, *regions, hasGesture, read);

  if (const AutomationValue* settings = member("settings")) {
    const AutomationValue::Object* object = settings->object();
    if (!object) throw AutomationFailure::invalid("Annotation settings must be an object.");
    // An empty object is skipped altogether, so it triggers no refit.
    if (!object->empty()) {
      // Read after geometry and text, so the changes are worked out and applied on the
      // annotation's new content.
      const std::vector<ToolStyleChange> changes =
          AutomationCatalog::applySettings(*object, annotation);
      // A restyled text keeps fitting its box unless the assistant set the
      // box itself.
      const bool refit = kind == ContentOperation::update && !hasGesture && !boxHeight;
      annotation = AnnotationStyleEditing::applying(
          changes, snapshot.normalizedAnnotation(annotation), &annotation, snapshot, batch.context,
          refit ? AnnotationStyleEditing::TextBoxFit::refit
                : AnnotationStyleEditing::TextBoxFit::keep);
    }
  }

  // Waits for the settings, because the measured height depends on the font they choose. A new
  // text with neither text nor title keeps its box as given.
  if (adding && tool == Tool::text &&
      (!annotation.text.isEmpty() ||
       (annotation.bannerTitle && !annotation.bannerTitle->isEmpty())))
    fitTextBox(annotation, snapshot);

  // The value and the presence of the member are judged separately: an explicit false on an arrow
  // is refused just as true is, although false is the default.
  const bool wholeLine = booleanArgument("whole_line", false, operation);
  const bool highlightGesture = tool == Tool::highlight && !regions && hasGesture;
  if (member("whole_line") && !highlightGesture)
    throw AutomationFailure::invalid(
        "whole_line requires a highlight start/end gesture, without explicit regions.");
  // Follows the settings, since highlight_snap in the same operation decides whether snapping
  // takes place.
  if (highlightGesture) snapHighlight(annotation, batch, snapshot, wholeLine);

  // Needed whenever the stroke is new or its geometry was given. An update of text-free settings
  // alone does not come here.
  if (tool == Tool::freehand && (adding || points || hasGesture))
    annotation.refreshFreehandProcessing();

  if (adding)
    batch.working.push_back(std::move(annotation));
  else
    batch.working[*index] = std::move(annotation);
}

}  // namespace quillmark::AutomationCommands
