#pragma once

// How assistants read a document's annotations: in the vocabulary in which
// they write them, with points in the default coordinate space, so that an
// annotation reads back where an assistant would place it whatever the crop.

#include "app/model/Forward.h"
#include "shared/automation/AutomationValue.h"

namespace quillmark::AutomationCommands {

// One annotation of the snapshot as an object: "id" (upper case), "tool",
// "start" and "end", "text", "title", "number", its "settings" as stored and
// its "effective_settings" on this document, "coordinate_space"; for text
// "text_box_height" (null without a fixed height), for freehand "points", for
// highlights "regions"; and, from an automation tag, "group_id",
// "target_role" and, where the tag has them, "target_id" and "target_label".
// Absent members are left out. Never fails.
AutomationValue describe(const Annotation& annotation, const CaptureSnapshot& snapshot);

}  // namespace quillmark::AutomationCommands
