/*
 * Runs a list of edit operations on copies of a snapshot's annotations and composition and returns
 * the outcome as one Prepared value. prepare builds an EditBatch, and run sends each operation by
 * its op name to a helper or to runContentOperation. They change the batch in place, so an
 * operation sees the results of those before it. A throw ends prepare before anything is returned.
 * needsHighlightSnapping reads the same kind of list without running it and tells whether an
 * operation asks for a highlight to be snapped.
 */
#include "app/automation/commands/EditOperations.h"

#include "app/automation/commands/CompositionSettings.h"
#include "app/automation/commands/CoordinateSpaces.h"
#include "app/automation/commands/EditBatch.h"
#include "app/model/AnnotationAttachments.h"
#include "app/model/AnnotationDuplication.h"
#include "app/model/AnnotationInteraction.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationFailure.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

namespace quillmark::AutomationCommands {

namespace {

using Members = std::set<std::string, std::less<>>;

// A wide first filter, applied before the op is read. The helpers then test narrower sets, so
// "delta" on remove_group passes here and is refused there.
const Members& everyMember() {
  static const Members members{"op",     "id",      "group_id",        "tool",
                               "start",  "end",     "delta",           "text",
                               "title",  "number",  "settings",        "coordinate_space",
                               "points", "regions", "text_box_height", "whole_line"};
  return members;
}

AutomationFailure limitExceeded(std::string message) {
  return AutomationFailure("LIMIT_EXCEEDED", std::move(message), Committed::no, Retryable::no);
}

// The index of the annotation "id" names; resolved before anything else of
// the operation is looked at, whatever its name.
std::size_t resolvedIndex(const AutomationValue::Object& operation,
                          const std::vector<Annotation>& annotations) {
  const std::string text = stringArgument("id", std::nullopt, operation);
  if (const std::optional<Uuid> id = Uuid::parse(text)) {
    // Searches the list as changed so far, so an annotation removed earlier in the batch is no
    // longer found. The index holds only until the list changes again.
    const auto found =
        std::find_if(annotations.begin(), annotations.end(),
                     [&](const Annotation& annotation) { return annotation.id == *id; });
    if (found != annotations.end()) return static_cast<std::size_t>(found - annotations.begin());
  }
  throw AutomationFailure::invalid("No annotation has this ID.");
}

void resetAll(EditBatch& batch, const AutomationValue::Object& operation) {
  requireKnownArguments({"op"}, operation);
  batch.working.clear();
  batch.reference.clear();
  // Nothing is remapped, since no annotations are left to follow the composition. A selection made
  // earlier stays in the batch, and prepare drops it.
  batch.composition = Composition::plain();
}

void changeComposition(EditBatch& batch, const AutomationValue::Object& operation) {
  requireKnownArguments({"op", "settings"}, operation);
  const auto found = operation.find("settings");
  if (found == operation.end() || !found->second.object())
    throw AutomationFailure::invalid("Composition settings must be an object.");
  // Kept in a local because the remapping needs the old and the new composition side by side. A
  // bad setting throws here, before the batch is touched.
  Composition composition =
      AutomationCatalog::applyCompositionSettings(*found->second.object(), batch.composition);
  const Size imageSize = batch.snapshot.imageSize();
  // Both lists get the same remapping, so that the comparison in reattach does not take the effect
  // of the new layout for an edit.
  batch.working =
      AnnotationAttachments::remap(batch.working, batch.composition, composition, imageSize);
  batch.reference =
      AnnotationAttachments::remap(batch.reference, batch.composition, composition, imageSize);
  // Must come last: both calls above still read the old composition.
  batch.composition = std::move(composition);
}

void removeGroup(EditBatch& batch, const AutomationValue::Object& operation) {
  requireKnownArguments({"op", "group_id"}, operation);
  const std::optional<Uuid> group =
      Uuid::parse(stringArgument("group_id", std::nullopt, operation));
  const auto inGroup = [&](const Annotation& annotation) {
    return annotation.automation && annotation.automation->groupID == *group;
  };
  // The !group test has to stand first, because inGroup dereferences group, which is empty when
  // the text is no UUID. A group without annotations is refused too, so removing the same group
  // twice in one batch fails the second time.
  if (!group || std::none_of(batch.working.begin(), batch.working.end(), inGroup))
    throw AutomationFailure::invalid("This annotation group is unavailable.");
  std::erase_if(batch.working, inGroup);
}

void move(EditBatch& batch, const AutomationValue::Object& operation, std::size_t index) {
  requireKnownArguments({"op", "id", "delta", "coordinate_space"}, operation);
  const auto delta = operation.find("delta");
  if (delta == operation.end()) throw AutomationFailure::invalid("move requires delta [x,y].");
  // Reflects the operations already run, so the move is measured and bounded under the current
  // composition. Passing it to convertPoint is what makes composition_pixels usable here.
  const CaptureSnapshot snapshot = batch.workingSnapshot();
  const std::string space =
      stringArgument("coordinate_space", AutomationGeometry::defaultCoordinateSpace, operation);
  const Size imageSize = snapshot.imageSize();
  // The delta is read as if it were a position, so it is held to the ranges for positions: -2 to 3
  // on each axis in source_normalized.
  const Point moved = AutomationGeometry::convertPoint(delta->second, space, batch.composition,
                                                       &snapshot, imageSize);
  // Converting a position may add an offset that a distance must not have. Converting [0,0] as
  // well and subtracting cancels it: in composition_pixels at density 2 with image origin (10,10),
  // [20,0] becomes (0,-10) and [0,0] becomes (-10,-10), a move of (10,0).
  const Point origin = AutomationGeometry::convertPoint(AutomationValue::Array{0, 0}, space,
                                                        batch.composition, &snapshot, imageSize);
  Annotation& annotation = batch.working[index];
  annotation = AnnotationInteraction::moved(annotation, {moved.x - origin.x, moved.y - origin.y},
                                            snapshot.annotationOutset(annotation),
                                            snapshot.canvasBounds(), snapshot.density);
}

// remove, remove_target, duplicate, front and back; false for any other name.
bool runListOperation(EditBatch& batch, const std::string& op,
                      const AutomationValue::Object& operation, std::size_t index) {
  static const Members listOperations{"remove", "remove_target", "duplicate", "front", "back"};
  // Has to return before the member test below, which would refuse the "delta" that move needs.
  if (!listOperations.contains(op)) return false;
  requireKnownArguments({"op", "id"}, operation);
  std::vector<Annotation>& working = batch.working;
  if (op == "remove") {
    working.erase(working.begin() + static_cast<std::ptrdiff_t>(index));
  } else if (op == "remove_target") {
    // The ID is copied out first, because erase_if shifts elements while it runs and
    // working[index] could then be another annotation.
    const Uuid target = working[index].id;
    std::erase_if(working, [&](const Annotation& annotation) {
      return annotation.id == target ||
             (annotation.automation && annotation.automation->targetID == target);
    });
  } else if (op == "duplicate") {
    Annotation copy = AnnotationDuplication::duplicate(working[index], batch.nextCounterNumber(),
                                                       batch.snapshot.density);
    // Read before copy is moved from. A later duplicate replaces this selection.
    batch.selection = copy.id;
    working.push_back(std::move(copy));
  } else {
    const auto at = working.begin() + static_cast<std::ptrdiff_t>(index);
    // The end of the list is the front. A rotation moves one annotation and keeps the order of the
    // others: with [A,B,C,D] and index 1, front gives [A,C,D,B] and back gives [B,A,C,D].
    if (op == "front")
      std::rotate(at, at + 1, working.end());
    else
      std::rotate(working.begin(), at, at + 1);
  }
  return true;
}

void run(EditBatch& batch, const AutomationValue& element) {
  const AutomationValue::Object* operation = element.object();
  if (!operation) throw AutomationFailure::invalid("Each edit must be an object.");
  requireKnownArguments(everyMember(), *operation);
  const std::string op = stringArgument("op", std::nullopt, *operation);

  // These three never grow the list, so the annotation limit is not tested
  // after them: a document over the limit can still be cleaned up.
  if (op == "reset_all") return resetAll(batch, *operation);
  if (op == "composition") return changeComposition(batch, *operation);
  if (op == "remove_group") return removeGroup(batch, *operation);

  if (op == "add") {
    runContentOperation(batch, ContentOperation::add, *operation, std::nullopt);
  } else {
    const std::size_t index = resolvedIndex(*operation, batch.working);
    // The empty body is intended: the work is done once this returns true. The index may be out of
    // date by then, so nothing after it may use it.
    if (runListOperation(batch, op, *operation, index)) {
    } else if (op == "move") {
      move(batch, *operation, index);
    } else if (op == "update") {
      runContentOperation(batch, ContentOperation::update, *operation, index);
    } else if (op == "reset") {
      runContentOperation(batch, ContentOperation::reset, *operation, index);
    } else {
      throw AutomationFailure::invalid("Unknown edit operation: " + op + ".");
    }
  }
  // Tested after each of these operations and not once at the end, so a batch cannot go over the
  // limit and make up for it with a later removal.
  if (std::ssize(batch.working) > AutomationContract::maximumAnnotations)
    throw limitExceeded("The document has too many annotations.");
}

}  // namespace

CaptureSnapshot EditBatch::workingSnapshot() const {
  return CaptureSnapshot{snapshot.id, snapshot.revision, snapshot.image, snapshot.density,
                         working,     composition,       false};
}

std::int64_t EditBatch::nextCounterNumber() const {
  // Stays empty until a counter is found instead of starting at 0, which keeps negative numbers
  // right: counters -5 and -3 give -2, not 1.
  std::optional<std::int64_t> largest;
  for (const Annotation& annotation : working)
    if (annotation.tool == Tool::counter)
      largest = std::max(largest.value_or(annotation.number), annotation.number);
  return largest ? *largest + 1 : 1;
}

Prepared prepare(const AutomationValue::Array& operations, const CaptureSnapshot& snapshot,
                 std::span<const HighlightTextLine> lines,
                 const AnnotationStyleEditing::Context& context, const ToolTemplates& defaults,
                 const CancellationToken& cancellation) {
  // An empty list fails with the same code and message as one that is too long.
  if (operations.empty() || std::ssize(operations) > AutomationContract::maximumOperations)
    throw limitExceeded("Supply 1–128 edit operations.");
  // The values are matched to the fields by position. Working and reference list have the same
  // type and start out equal, so swapping them would still compile. The group ID is drawn once,
  // which lets a single remove_group take back the batch's additions.
  EditBatch batch{snapshot,
                  lines,
                  context,
                  defaults,
                  snapshot.annotations,
                  snapshot.annotations,
                  snapshot.composition,
                  Uuid::random(),
                  std::nullopt};
  for (const AutomationValue& operation : operations) {
    // Checked before each operation, so a cancelled batch stops at the next one and returns
    // nothing.
    cancellation.throwIfCancelled();
    run(batch, operation);
  }
  Prepared prepared;
  // Runs once, after the last operation, because it needs the final working list.
  prepared.annotations = AnnotationAttachments::reattach(batch.reference, batch.working);
  prepared.composition = std::move(batch.composition);
  prepared.action = std::string(Prepared::assistantEditAction);
  // A later operation may have removed the selected annotation, as with duplicate followed by
  // reset_all. selectionID is then left unset.
  if (batch.selection &&
      std::any_of(batch.working.begin(), batch.working.end(),
                  [&](const Annotation& annotation) { return annotation.id == *batch.selection; }))
    prepared.selectionID = batch.selection;
  return prepared;
}

bool needsHighlightSnapping(const AutomationValue::Array& operations,
                            const CaptureSnapshot& snapshot) {
  for (const AutomationValue& element : operations) {
    const AutomationValue::Object* operation = element.object();
    // Malformed elements are skipped and not reported, since run refuses them when the batch is
    // carried out.
    if (!operation) continue;
    const AutomationValue* op = element["op"];
    if (!op || !op->string() || (*op->string() != "add" && *op->string() != "update")) continue;
    // Operations with regions, or with neither start nor end, do not count, even for a highlight
    // that has snapping on.
    if (operation->contains("regions") ||
        (!operation->contains("start") && !operation->contains("end")))
      continue;

    const Annotation* existing = nullptr;
    bool highlight = false;
    // A tool of "highlight" settles the question without a lookup. Otherwise the id is searched
    // among the snapshot's highlights, which do not include annotations added by this same list.
    if (const AutomationValue* tool = element["tool"];
        tool && tool->string() && *tool->string() == "highlight") {
      highlight = true;
    } else if (const AutomationValue* id = element["id"]; id && id->string()) {
      for (const Annotation& annotation : snapshot.annotations)
        if (annotation.tool == Tool::highlight && annotation.id.string() == *id->string()) {
          existing = &annotation;
          highlight = true;
          break;
        }
    }
    if (!highlight) continue;

    const AutomationValue* settings = element["settings"];
    const AutomationValue* snap = settings ? (*settings)["highlight_snap"] : nullptr;
    // An explicit boolean wins, then the setting of the annotation found above, then true. A
    // highlight_snap that is not a boolean counts as not given.
    const bool snaps = snap && snap->boolean()
                           ? *snap->boolean()
                           : (existing ? existing->resolvedHighlightSnap() : true);
    if (snaps) return true;
  }
  return false;
}

}  // namespace quillmark::AutomationCommands
