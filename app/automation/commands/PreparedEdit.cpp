#include "app/automation/commands/PreparedEdit.h"

namespace quillmark::AutomationCommands {

// Out of line, so that every includer does not instantiate the comparison of
// whole annotation lists.
bool Prepared::operator==(const Prepared&) const = default;

}  // namespace quillmark::AutomationCommands
