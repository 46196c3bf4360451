/*
 * Shrinks the journal folder: it cuts a released document down to its receipts, deletes the
 * records of documents or grants that are no longer kept, and removes source images that nothing
 * needs. Records change first and removeOrphanedSources runs last, because it judges the images by
 * the records then left in the folder. Images still reserved in m_sourceReservations count as
 * needed too.
 */
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/JournalFolder.h"
#include "shared/automation/AutomationContract.h"

#include <map>
#include <set>
#include <variant>

namespace quillmark {

using namespace journal_detail;

namespace {

// The record as whichever kind it is; the second decoder's error is thrown
// when it is neither.
template <typename First, typename Second>
std::variant<First, Second> decodeEither(const QByteArray& bytes) {
  // The order of the types matters: bytes that both decoders accept come back as First.
  try {
    return decodeRecord<First>(bytes);
  } catch (const std::exception&) {
  }
  return decodeRecord<Second>(bytes);
}

}  // namespace

void AutomationJournal::Store::releaseDocument(const Uuid& document,
                                               const std::optional<Uuid>& incarnation,
                                               const std::vector<AutomationReceipt>& receipts,
                                               Date now) const {
  prepareRoot();
  const std::filesystem::path file = m_root / JournalFiles::documentFileName(document);
  if (!entryStatus(file)) {
    removeOrphanedSources();
    return;
  }
  const QByteArray bytes = readJsonRecord(file);
  std::optional<AutomationStoredDocument> stored;
  try {
    stored = decodeRecord<AutomationStoredDocument>(bytes);
  } catch (const std::exception&) {
    // A record that is already a released one makes a second release harmless: only the images are
    // swept. When neither decoder accepts the bytes, the file stays where it is and the caller
    // gets the failure.
    try {
      decodeRecord<AutomationReleasedDocument>(bytes);
    } catch (const std::exception&) {
      throw failure("CORRUPT_WORKSPACE", "The document record could not be released safely.");
    }
    removeOrphanedSources();
    return;
  }
  // Another incarnation owns the record now; it is not ours to release.
  if (incarnation && stored->incarnation != incarnation) return;

  // Keyed by receipt key, with the caller's receipts added last, so they win. Stored k1 and k2
  // with passed k2 and k3 give k1, the passed k2, and k3.
  std::map<std::string, AutomationReceipt> kept;
  auto keep = [&](const AutomationReceipt& receipt) {
    // A receipt exactly as old as the lifetime still counts. An expired one returns before the
    // insert, so it can't replace a fresh one under the same key.
    if (age(now, receipt.created) > AutomationContract::receiptLifetime) return;
    AutomationReceipt copy = receipt;
    // Receipts take the grant of the stored record, so the released record and its contents name
    // one owner.
    copy.grantID = stored->grantID;
    kept.insert_or_assign(copy.key, std::move(copy));
  };
  for (const AutomationReceipt& receipt : stored->receipts) keep(receipt);
  for (const AutomationReceipt& receipt : receipts) keep(receipt);

  // With no receipt left there is nothing to answer a repeated call with, so the whole record
  // goes.
  if (kept.empty()) {
    removeEntry(file);
  } else {
    AutomationReleasedDocument released;
    released.grantID = stored->grantID;
    for (auto& [key, receipt] : kept) released.receipts.push_back(std::move(receipt));
    // Written over the same file name: the stored form and its source hash are gone once this
    // returns, which lets the sweep below drop the image.
    writeRecord(recordJson(released), file, false);
  }
  removeOrphanedSources();
}

void AutomationJournal::Store::removeDocuments(const std::unordered_set<Uuid>& keeping) const {
  prepareRoot();
  const std::string_view suffix = JournalFiles::documentSuffix;
  for (const std::string& name : listFolder(m_root)) {
    if (!endsWith(name, suffix)) continue;
    const std::optional<Uuid> id =
        Uuid::parse(std::string_view(name).substr(0, name.size() - suffix.size()));
    // A name whose stem isn't a Uuid is left alone, as it can't be matched against the documents
    // to keep.
    if (!id || keeping.contains(*id)) continue;
    removeEntry(m_root / name);
  }
  removeOrphanedSources();
}

void AutomationJournal::Store::removeRetiredRecords(const Uuid& grant) const {
  prepareRoot();
  for (const std::string& name : listFolder(m_root)) {
    const std::filesystem::path file = m_root / name;
    std::optional<Uuid> recordGrant;
    try {
      if (endsWith(name, JournalFiles::documentSuffix)) {
        auto record = decodeEither<AutomationReleasedDocument, AutomationStoredDocument>(
            readJsonRecord(file));
        recordGrant = std::visit([](const auto& decoded) { return decoded.grantID; }, record);
      } else if (endsWith(name, JournalFiles::intentSuffix) ||
                 endsWith(name, JournalFiles::operationSuffix)) {
        recordGrant = decodeRecord<AutomationReceipt>(readJsonRecord(file)).grantID;
      } else {
        continue;
      }
    } catch (const std::exception& damaged) {
      setAsideRecord(file, damaged.what());
      continue;
    }
    // A record without a grant differs from the given one as well, so it is removed too.
    if (recordGrant != grant) removeEntry(file);
  }
  removeOrphanedSources();
}

void AutomationJournal::Store::removeOrphanedSources() const {
  const std::vector<std::string> names = listFolder(m_root);
  std::set<std::string> needed;
  for (const auto& [reservation, hash] : m_sourceReservations) {
    needed.insert(JournalFiles::sourceFileName(hash));
  }
  // Every record is read before any image goes. One that cannot be read is
  // set aside, its source kept beside it, and the clean-up goes on.
  for (const std::string& name : names) {
    if (!endsWith(name, JournalFiles::documentSuffix)) continue;
    const std::filesystem::path file = m_root / name;
    try {
      const QByteArray bytes = readJsonRecord(file);
      auto record = decodeEither<AutomationReleasedDocument, AutomationStoredDocument>(bytes);
      // A record saying "released": false is read back as a stored document by
      // recovery, so its source must stay.
      if (auto* released = std::get_if<AutomationReleasedDocument>(&record);
          released && released->released) {
        continue;
      }
      // Here the bytes are either a stored document or a released one with "released": false. The
      // latter is decoded again as a stored document to get its source hash; if that fails, the
      // record is set aside.
      auto* stored = std::get_if<AutomationStoredDocument>(&record);
      const AutomationStoredDocument document =
          stored ? *stored : decodeRecord<AutomationStoredDocument>(bytes);
      needed.insert(JournalFiles::sourceFileName(document.sourceHash));
    } catch (const std::exception& damaged) {
      setAsideRecord(file, damaged.what());
    }
  }
  for (const std::string& name : names) {
    // The extension is the last suffix only: "<hash>.png.corrupt" has ".corrupt" and so survives
    // this loop, while a "<hash>.png" that no record or reservation needs is removed.
    if (std::filesystem::path(name).extension() != ".png" || needed.contains(name)) continue;
    removeEntry(m_root / name);
  }
}

}  // namespace quillmark
