#pragma once

// An assistant's batch of edit operations run against a copy of a document's
// snapshot. Nothing here touches a document: a batch computes the annotation
// list and composition the document is to have, and the caller stages that
// and applies it on commit. A batch is all or nothing; its first failure
// (an AutomationFailure, never committed nor retryable) discards it.

#include "app/automation/commands/PreparedEdit.h"
#include "app/model/AnnotationStyleEditing.h"
#include "app/model/Forward.h"
#include "app/model/HighlightTextLine.h"
#include "app/model/Tool.h"
#include "platform/tasks/CancellationToken.h"
#include "shared/automation/AutomationValue.h"

#include <map>
#include <span>

namespace quillmark::AutomationCommands {

// The user's template annotation of each tool an "add" names; a tool without
// one gets the factory style.
using ToolTemplates = std::map<Tool, Annotation>;

// Runs the operations (1 to 128 objects, each with a string "op") in order.
// `lines` is the text recognised on the snapshot's image, empty when the
// caller did not recognise it (see needsHighlightSnapping). The token is
// checked before each operation; a cancelled batch throws CancellationError.
// Safe on any thread: only the arguments are read.
Prepared prepare(const AutomationValue::Array& operations, const CaptureSnapshot& snapshot,
                 std::span<const HighlightTextLine> lines,
                 const AnnotationStyleEditing::Context& context, const ToolTemplates& defaults,
                 const CancellationToken& cancellation = {});

// Whether some "add" or "update" draws a highlight by a start/end gesture that
// snaps to text, so that the caller must recognise the image's text first.
// An existing highlight is found only by its upper-case identifier. Never
// throws: what cannot be read needs no recognition.
bool needsHighlightSnapping(const AutomationValue::Array& operations,
                            const CaptureSnapshot& snapshot);

}  // namespace quillmark::AutomationCommands
