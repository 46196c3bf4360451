#pragma once

// The state of one batch of edit operations, private to the library: the
// operations that work on one annotation's content share it with the batch
// that runs them.

#include "app/automation/commands/EditOperations.h"
#include "app/model/Annotation.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/Composition.h"
#include "platform/coding/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillmark::AutomationCommands {

struct EditBatch {
  const CaptureSnapshot& snapshot;
  std::span<const HighlightTextLine> lines;
  const AnnotationStyleEditing::Context& context;
  const ToolTemplates& defaults;
  // The annotations as changed so far.
  std::vector<Annotation> working;
  // The snapshot's annotations as the batch found them, remapped with the
  // working list and emptied by reset_all: what reattach compares against.
  std::vector<Annotation> reference;
  Composition composition;
  // The group of every annotation the batch adds.
  Uuid groupID;
  std::optional<Uuid> selection;

  // The snapshot's identity, image and density with the working list and
  // composition; the one snapshot an operation converts and styles under.
  CaptureSnapshot workingSnapshot() const;
  // One more than the largest counter number of the working list; 1 without
  // counters.
  std::int64_t nextCounterNumber() const;
};

enum class ContentOperation { add, update, reset };

// Runs "add" (index none) or "update" and "reset" of the annotation at
// `index` of the working list.
void runContentOperation(EditBatch& batch, ContentOperation kind,
                         const AutomationValue::Object& operation,
                         std::optional<std::size_t> index);

}  // namespace quillmark::AutomationCommands
