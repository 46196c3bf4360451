#pragma once

// What acquisitions and page switches share about the source image of a
// document: storing it in the journal (or only hashing it), the reservation
// that keeps it until the document's record names it, and that record.

#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/model/ImageRef.h"
#include "app/model/LastCaptureArchive.h"
#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"

#include <string>

namespace quillmark {

// The image's source hash: stored under `reservation` with a journal, else
// hashed off the main thread (cancelled with `token`).
Task<std::string> storeOrHashSource(AutomationWorkspace& workspace, ImageRef image,
                                    Uuid reservation, CancellationToken token);

// Hands the reservation back on every way out of the scope.
class ReservationGuard {
 public:
  ReservationGuard(const AutomationWorkspace& workspace, Uuid reservation)
      : m_workspace(workspace), m_reservation(reservation) {}
  ~ReservationGuard() { m_workspace.releaseSourceReservationLater(m_reservation); }
  ReservationGuard(const ReservationGuard&) = delete;
  ReservationGuard& operator=(const ReservationGuard&) = delete;

 private:
  const AutomationWorkspace& m_workspace;
  Uuid m_reservation;
};

// The journal record of `document` at `sequence`, keeping the document's
// receipts followed by `receipt`.
AutomationStoredDocument documentRecord(const AutomationWorkspace& workspace, const Uuid& grant,
                                        const AutomationWorkspace::Document& document,
                                        std::int64_t sequence, LastCaptureArchive archive,
                                        const AutomationReceipt& receipt);

}  // namespace quillmark
