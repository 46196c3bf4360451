#pragma once

// Keeps the user's open and recovered documents in the retained-editor
// journal, so that they survive a quit, a restart and a crash. The application
// controller owns one for its whole run and calls preserve before a quit, when
// presenting a document and after focusing an editor.

#include "platform/tasks/Task.h"

#include <functional>
#include <memory>
#include <vector>

namespace quillmark {

class AutomationJournal;
class CaptureDocument;

class EditorPreservation {
 public:
  // What the controller holds at the moment of asking, in the order a later
  // entry of the same identifier replaces an earlier one.
  struct KeptDocuments {
    std::vector<std::shared_ptr<CaptureDocument>> recovered;
    std::vector<std::shared_ptr<CaptureDocument>> retained;
    std::shared_ptr<CaptureDocument> current;
  };
  using Gather = std::function<KeptDocuments()>;

  static constexpr int maximumPasses = 3;

  // The journal outlives this object and every task it starts.
  EditorPreservation(AutomationJournal& journal, Gather gather);

  // A save is under way (the controller's retainingDocuments).
  bool isRunning() const { return m_running; }

  // Writes a record and a source for every kept document (and `extra`, last)
  // and deletes every other record. Throws AutomationFailure (DOCUMENT_BUSY,
  // DOCUMENT_CONFLICT, LIMIT_EXCEEDED) or the journal's failure; records
  // written before a failure stay.
  Task<> preserve(std::shared_ptr<CaptureDocument> extra = nullptr);

 private:
  AutomationJournal& m_journal;
  Gather m_gather;
  bool m_running = false;
};

}  // namespace quillmark
