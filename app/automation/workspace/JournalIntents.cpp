/*
 * Journals a call in steps, so that a crash leaves a trace of it: an intent goes down before the
 * work, an operation receipt after it, and the intent is then cleared. The public coroutines hand
 * each step to the matching Store method through m_executor, passing the raw m_store pointer, so
 * the store must outlive the run. The record key is built from the grant and the call's key
 * together, so the steps of one call must pass the same pair.
 */
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/JournalFolder.h"
#include "platform/coding/DateCoding.h"
#include "platform/tasks/SerialExecutor.h"

#include <chrono>

namespace quillmark {

using namespace journal_detail;

std::string AutomationJournal::intentOutcome(const std::string& tool) {
  if (tool == "export_document") return "export_may_have_occurred";
  if (tool == "update_preferences") return "preferences_may_have_changed";
  if (tool == "perform_native_action") return "native_action_may_have_occurred";
  return "capture_may_have_occurred";
}

Task<> AutomationJournal::recordIntent(std::string key, std::string fingerprint, std::string tool,
                                       std::optional<Uuid> grant) {
  // Taken before the work is queued, so the intent carries the time of the request and not of the
  // write.
  const Date now = dateFromTimePoint(std::chrono::system_clock::now());
  co_await m_executor->run(&Store::recordIntent, m_store.get(), key, fingerprint, tool, grant, now);
}

Task<> AutomationJournal::clearIntent(std::string key, std::optional<Uuid> grant) {
  co_await m_executor->run(&Store::clearIntent, m_store.get(), key, grant);
}

Task<> AutomationJournal::recordOperation(AutomationReceipt receipt) {
  co_await m_executor->run(&Store::recordOperation, m_store.get(), receipt);
}

void AutomationJournal::Store::recordIntent(const std::string& key, const std::string& fingerprint,
                                            const std::string& tool,
                                            const std::optional<Uuid>& grant, Date now) const {
  // A null "committed" means that nobody knows whether the change happened; "retry_safe" is false
  // for the same reason.
  const AutomationReceipt intent{key,
                                 fingerprint,
                                 tool,
                                 now,
                                 AutomationValue(AutomationValue::Object{
                                     {"status", "interrupted"},
                                     {"committed", nullptr},
                                     {"outcome", intentOutcome(tool)},
                                     {"retry_safe", false},
                                 }),
                                 grant};
  // Encoded first, so that a result that cannot be written leaves no file.
  const QByteArray json = recordJson(intent);
  writeRecord(json, m_root / (JournalFiles::recordKey(grant, key) + JournalFiles::intentSuffix),
              false);
}

// The folder is not synchronised afterwards: an intent that comes back after
// a crash only reports the call as interrupted, which its receipt then settles.
void AutomationJournal::Store::clearIntent(const std::string& key,
                                           const std::optional<Uuid>& grant) const {
  removeEntry(m_root / (JournalFiles::recordKey(grant, key) + JournalFiles::intentSuffix));
}

void AutomationJournal::Store::recordOperation(const AutomationReceipt& receipt) const {
  const QByteArray json = recordJson(receipt);
  // The name comes from the receipt's own grant and key. Until clearIntent runs, the intent and
  // the operation lie side by side under one stem.
  writeRecord(json,
              m_root / (JournalFiles::recordKey(receipt.grantID, receipt.key) +
                        JournalFiles::operationSuffix),
              true);
}

}  // namespace quillmark
