#pragma once

// What inspect_document shows an assistant: one bounded PNG preview of a
// document (its composed image, or its raw source pixels, optionally cropped)
// and a JSON object with its identity, version, annotations, composition,
// page, editor state and the transforms from preview pixels to the edit
// spaces. Image acquisition, the page switch and edit staging answer with
// the same inspection of their resulting document.

#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/model/CaptureSnapshot.h"
#include "platform/geometry/Rect.h"
#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"
#include "shared/automation/AutomationImage.h"
#include "shared/automation/AutomationValue.h"

#include <cstddef>

namespace quillmark {

enum class InspectionView : int { source = 0, composition = 1 };

struct InspectionPreview {
  AutomationImage image;
  int width = 0;
  int height = 0;
  AutomationValue::Array annotations;
};

namespace DocumentInspection {

// The longer side of a preview, in pixels.
inline constexpr double maximumPreviewSide = 1600;
// The canonical JSON of one result, the preview not counted.
inline constexpr std::size_t maximumResultBytes = 4'194'304;

// The rendering task, off the main thread. `crop` is source-normalized and
// only read for the source view. Throws AutomationFailure ("The crop is
// outside the source."), std::runtime_error for a render or encoding failure,
// and CancellationError.
InspectionPreview renderPreview(const CaptureSnapshot& snapshot, InspectionView view,
                                const Rect& crop, const CancellationToken& cancellation);

// The "preview_to_..." members for a preview of pw × ph pixels.
AutomationValue::Object transforms(const CaptureSnapshot& snapshot, InspectionView view,
                                   const Rect& crop, int previewWidth, int previewHeight);

// LIMIT_EXCEEDED when the canonical JSON of `result` is over the bound.
void requireBoundedResult(const AutomationValue& result);

// The inspection of `document` with the arguments "view" and "crop".
Task<AutomationToolResult> inspect(AutomationWorkspace& workspace,
                                   AutomationWorkspace::Document document,
                                   AutomationValue::Object arguments, CancellationToken token);

}  // namespace DocumentInspection

}  // namespace quillmark
