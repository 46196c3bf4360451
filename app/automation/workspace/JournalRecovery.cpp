/*
 * Rebuilds the workspace from the journal folder in one pass: documents with their decoded images,
 * finished operations, and interrupted calls. Each record is checked for size, grant, age and
 * limits before it is accepted, and damage to one record sets only that one aside. A breach of the
 * workspace's own limits travels as WorkspaceLimit and ends the recovery. The running memory
 * total, the decoded images and the damaged hashes are shared by the whole loop, so later records
 * depend on earlier ones.
 */
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/JournalFolder.h"
#include "app/automation/workspace/PrivateRecord.h"
#include "app/model/RasterBudget.h"
#include "platform/coding/Sha256.h"
#include "shared/automation/AutomationContract.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

namespace quillmark {

using namespace journal_detail;

namespace {

// The hash becomes a file name, so 64 hex digits and nothing else also rules out a path separator.
bool isSourceHash(const std::string& hash) {
  return hash.size() == 64 && std::all_of(hash.begin(), hash.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

AutomationFailure damagedImage() {
  return failure("CORRUPT_WORKSPACE", "A saved image failed integrity or memory validation.");
}

// With no wanted grant every record matches; with one, a record that has no grant does not.
bool ofGrant(const std::optional<Uuid>& wanted, const std::optional<Uuid>& recordGrant) {
  return !wanted || recordGrant == wanted;
}

// Decoded at once, so that its memory is known before anyone receives it.
QImage decodeSource(const QByteArray& bytes, const std::string& hash, std::int64_t memoryTotal) {
  if (sha256Hex(bytes).toStdString() != hash) throw damagedImage();
  // QBuffer takes a pointer to a QByteArray it could change, hence the copy of the const input.
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Keeps the pixels as stored, not turned by orientation metadata, so the image has the size that
  // is checked below.
  reader.setAutoTransform(false);
  // The size is asked for before the pixels are read, so an image over the budget is refused
  // before its memory is allocated.
  const QSize size = reader.size();
  if (!reader.canRead() || !size.isValid()) throw damagedImage();
  const std::int64_t width = size.width();
  const std::int64_t height = size.height();
  if (!RasterBudget::acceptsSource(width, height, 4)) throw damagedImage();
  // Estimated at four bytes a pixel: 4000 by 3000 adds 48,000,000 bytes. The caller's total
  // already includes this document's PDF.
  if (memoryTotal + width * height * 4 > AutomationJournal::maximumRecoveredBytes) {
    throw failure("LIMIT_EXCEEDED", "Saved images exceed the workspace memory limit.");
  }
  QImage image = reader.read();
  if (image.isNull()) throw damagedImage();
  return image;
}

// The workspace's own limits, which no single record's removal would cure.
struct WorkspaceLimit {
  // Held as a member with no base class, so the handler for std::exception doesn't catch it and
  // set a sound record aside.
  AutomationFailure failure;
};

}  // namespace

AutomationJournal::Recovery AutomationJournal::Store::recover(const std::optional<Uuid>& grant,
                                                              Date now) const {
  prepareRoot();
  std::vector<std::string> names = listFolder(m_root);
  // A fixed order makes the same folder reach the limits at the same record each time.
  std::sort(names.begin(), names.end());

  Recovery recovery;
  std::int64_t memoryTotal = 0;
  std::map<std::string, ImageRef> decoded;
  // Sources found damaged once: every record that uses one goes aside with it.
  std::set<std::string> damagedSources;
  int accepted = 0;

  for (const std::string& name : names) {
    const bool isDocument = endsWith(name, JournalFiles::documentSuffix);
    const bool isIntent = endsWith(name, JournalFiles::intentSuffix);
    const bool isOperation = endsWith(name, JournalFiles::operationSuffix);
    if (!isDocument && !isIntent && !isOperation) continue;
    const std::filesystem::path file = m_root / name;

    // One record that cannot be read is set aside; the others still recover.
    // Only the workspace's own limits end the whole recovery.
    try {
      const std::optional<EntryStatus> status = entryStatus(file);
      if (!status) {
        // The entry went away after the listing, which is no damage. errno is still the one from
        // entryStatus, so no other call may come between.
        if (errno == ENOENT) continue;
        throw JournalFileError(
            makeFileError(FileErrorCode::openFailed, errno, file, "Could not inspect"));
      }
      if (!status->regularFile || status->size > AutomationContract::maximumMessageBytes) {
        throw failure("CORRUPT_WORKSPACE", "An assistant workspace record has an invalid size.");
      }
      const QByteArray bytes = readJsonRecord(file);

      if (!isDocument) {
        AutomationReceipt receipt = decodeRecord<AutomationReceipt>(bytes);
        // Tested before the age, so an expired receipt of another grant is passed over and not
        // deleted.
        if (!ofGrant(grant, receipt.grantID)) continue;
        if (age(now, receipt.created) > AutomationContract::receiptLifetime) {
          removeEntry(file);
          continue;
        }
        (isOperation ? recovery.operations : recovery.interrupted).push_back(std::move(receipt));
        continue;
      }

      std::optional<AutomationReleasedDocument> released;
      try {
        released = decodeRecord<AutomationReleasedDocument>(bytes);
      } catch (const std::exception&) {
      }
      // A record with "released": false falls through and is decoded as a stored document below.
      if (released && released->released) {
        if (!ofGrant(grant, released->grantID)) continue;
        bool kept = false;
        for (AutomationReceipt& receipt : released->receipts) {
          if (age(now, receipt.created) <= AutomationContract::receiptLifetime) {
            recovery.operations.push_back(std::move(receipt));
            kept = true;
          }
        }
        // The file goes only when all its receipts have expired. With one fresh receipt out of
        // three, only that one is recovered and the file stays as it is.
        if (!kept) removeEntry(file);
        continue;
      }

      AutomationStoredDocument document = decodeRecord<AutomationStoredDocument>(bytes);
      if (!ofGrant(grant, document.grantID)) continue;
      if (document.schema != AutomationStoredDocument::currentSchema ||
          !isSourceHash(document.sourceHash) ||
          document.archive.annotations.size() >
              static_cast<std::size_t>(AutomationContract::maximumAnnotations)) {
        throw failure("CORRUPT_WORKSPACE",
                      "The saved assistant workspace has an unsupported document record.");
      }
      if (accepted >= AutomationContract::maximumDocuments) {
        throw WorkspaceLimit(
            failure("CORRUPT_WORKSPACE",
                    "The saved assistant workspace has an unsupported document record."));
      }
      // A working copy: memoryTotal moves only when the document is accepted, so a record set
      // aside costs the others nothing.
      std::int64_t memory = memoryTotal;
      if (document.archive.pdfData) memory += document.archive.pdfData->size();
      if (memory > maximumRecoveredBytes) {
        throw WorkspaceLimit(
            failure("LIMIT_EXCEEDED", "Saved PDF inputs exceed the workspace memory limit."));
      }
      if (damagedSources.contains(document.sourceHash)) throw damagedImage();
      // Documents with the same source share one decoded image. Its pixels were charged with the
      // first record, so this one adds only its PDF.
      if (auto shared = decoded.find(document.sourceHash); shared != decoded.end()) {
        ++accepted;
        memoryTotal = memory;
        recovery.documents.push_back({std::move(document), shared->second});
        continue;
      }

      const std::filesystem::path source =
          m_root / JournalFiles::sourceFileName(document.sourceHash);
      try {
        const std::optional<EntryStatus> sourceStatus = entryStatus(source);
        if (!sourceStatus) {
          throw JournalFileError(
              makeFileError(errno == ENOENT ? FileErrorCode::notFound : FileErrorCode::openFailed,
                            errno, source, "Could not inspect"));
        }
        if (sourceStatus->size > maximumSourceBytes) {
          throw failure("CORRUPT_WORKSPACE", "A saved source image exceeds its limit.");
        }
        const QByteArray png = readPrivateRecord(source, maximumSourceBytes);
        QImage image = decodeSource(png, document.sourceHash, memory);
        // Charged at what the decoded image occupies, row padding included, in place of the
        // estimate made in decodeSource.
        memory += static_cast<std::int64_t>(image.bytesPerLine()) * image.height();
        ImageRef reference = ImageRef::make(std::move(image));
        decoded.emplace(document.sourceHash, reference);
        ++accepted;
        memoryTotal = memory;
        recovery.documents.push_back({std::move(document), std::move(reference)});
      } catch (const AutomationFailure& damaged) {
        // The code tells the two cases apart: a limit ends the recovery, while other failures mark
        // the hash as damaged, so later records that use it are set aside without reading the
        // image again.
        if (damaged.code == "LIMIT_EXCEEDED") throw WorkspaceLimit(damaged);
        damagedSources.insert(document.sourceHash);
        throw;
      } catch (const JournalFileError&) {
        damagedSources.insert(document.sourceHash);
        throw;
      }
    } catch (const WorkspaceLimit& limit) {
      // Unwrapped, so that the caller sees an ordinary AutomationFailure.
      throw limit.failure;
    } catch (const std::exception& damaged) {
      setAsideRecord(file, damaged.what());
    }
  }
  return recovery;
}

}  // namespace quillmark
