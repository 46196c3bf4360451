#pragma once

// What the user granted assistants in Assistant Connections.

namespace quillmark {

struct AutomationAccess {
  // Without it every request is refused.
  bool enabled = false;
  bool capture = false;
  // Documents the user already has open, read-only unless the next flag is set.
  bool existingDocuments = false;
  bool editExistingDocuments = false;
  bool finishDocuments = false;
  bool clipboard = false;
  bool fileExport = false;
  bool preferences = false;

  bool operator==(const AutomationAccess&) const = default;
};

}  // namespace quillmark
