#pragma once

// Marking regions an assistant names: which tools mark them, which colour
// reads against the pixels around each, and where an arrow callout finds
// clear space. The result is an ordinary list of edit operations for
// AutomationCommands::prepare; nothing here touches a document.

#include "app/model/Forward.h"
#include "platform/tasks/CancellationToken.h"
#include "shared/automation/AutomationValue.h"

#include <string_view>

namespace quillmark::MarkupLayout {

// The nine treatments, in the order they are documented to assistants.
inline constexpr std::string_view treatments[] = {"automatic", "hand_drawn", "boxes",
                                                  "circles",   "arrows",     "numbered",
                                                  "highlight", "spotlight",  "redact"};

// The "add" operations marking each of 1 to 64 regions ({"rect": [x, y,
// width, height] source-normalized, "label"?: string}) in region order: two
// per region for "automatic" and "hand_drawn" (the box, then its callout),
// one for the others; with `presentation`, a final "composition" operation.
// Only the snapshot's image and its size are read. Throws AutomationFailure
// (LIMIT_EXCEEDED, UNSUPPORTED_STYLE, INVALID_ARGUMENT, LAYOUT_CONGESTED and
// the region reader's failures), a std::runtime_error when the sampling
// bitmap cannot be made, and CancellationError, checked before each region's
// marks. No partial result.
AutomationValue::Array operations(const AutomationValue::Array& regions, std::string_view treatment,
                                  bool presentation, const CaptureSnapshot& snapshot,
                                  const CancellationToken& cancellation = {});

}  // namespace quillmark::MarkupLayout
