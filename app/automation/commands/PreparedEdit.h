#pragma once

// What an assistant's edit computes before it is applied: the whole state the
// document is to have afterwards. It travels from the edit operations to the
// workspace's stage, which previews it and, on commit, applies it to the
// document as one undo action. It holds no reference to the document it was
// computed from, so a stage owns its copy outright.

#include "app/model/Annotation.h"
#include "app/model/Composition.h"
#include "platform/coding/Uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::AutomationCommands {

struct Prepared {
  // The two undo action names.
  static constexpr std::string_view assistantEditAction = "Assistant Edit";
  static constexpr std::string_view markRegionsAction = "Mark Regions";

  // The complete list after the edit, first drawn first.
  std::vector<Annotation> annotations;
  Composition composition;
  // The undo action's name: "Assistant Edit", or "Mark Regions" for a stage
  // made from marked regions.
  std::string action;
  // The annotation the editor selects after the commit: set only when the
  // edit duplicated an annotation that is still in `annotations`.
  std::optional<Uuid> selectionID;

  bool operator==(const Prepared&) const;
};

}  // namespace quillmark::AutomationCommands
