/*
 * Provides the hash that identifies a source image and builds the journal record that refers to
 * it. documentRecord copies the document's sourceHash into the record, and a save that passes a
 * reservation compares that value with the hash stored under it.
 */
#include "app/automation/tools/SourceStorage.h"

#include "app/automation/tools/AcquisitionTools.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/BackgroundWork.h"
#include "app/model/CaptureDocument.h"

namespace quillmark {

Task<std::string> storeOrHashSource(AutomationWorkspace& workspace, ImageRef image,
                                    Uuid reservation, CancellationToken token) {
  if (workspace.journal) {
    co_return co_await workspace.journal->storeSource(image.image(), reservation);
  }
  // The closure holds its own ImageRef, so the image does not depend on the caller's while the
  // hash is computed in the background.
  std::function<std::string(const CancellationToken&)> hash = [image](const CancellationToken&) {
    return sourceImageHash(image.image());
  };
  co_return co_await awaitBackgroundWork(std::move(hash), std::move(token));
}

AutomationStoredDocument documentRecord(const AutomationWorkspace& workspace, const Uuid& grant,
                                        const AutomationWorkspace::Document& document,
                                        std::int64_t sequence, LastCaptureArchive archive,
                                        const AutomationReceipt& receipt) {
  AutomationStoredDocument record;
  record.schema = AutomationStoredDocument::currentSchema;
  record.grantID = grant;
  record.incarnation = document.incarnation;
  record.sequence = sequence;
  record.owned = document.owned;
  record.sourceHash = document.sourceHash;
  record.archive = std::move(archive);
  record.receipts = workspace.documentReceipts(document.model->id());
  // The new receipt goes last, and only into the record: the workspace is const here and does not
  // gain it.
  record.receipts.push_back(receipt);
  record.modified = workspace.currentDate();
  return record;
}

}  // namespace quillmark
