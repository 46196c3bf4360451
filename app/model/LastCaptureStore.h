#pragma once

#include "app/model/ImageRef.h"
#include "app/model/LastCaptureArchive.h"
#include "platform/base/Expected.h"
#include "platform/files/FileError.h"
#include "platform/tasks/Clock.h"
#include "platform/tasks/Task.h"

#include <QByteArray>
#include <QImage>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillmark {

class CaptureDocument;
class SerialExecutor;

// The one-slot hand-over of the newest state from the main thread to the
// store's queue. Safe from any thread.
class LatestCaptureSave {
 public:
  struct Work {
    ImageRef image;
    // imageData left empty.
    LastCaptureArchive state;
  };

  // Puts the work into the slot, replacing what waited there; true when no
  // writer was active, so that the caller must start one.
  bool enqueue(Work work);
  // Takes the waiting work; when none waits, marks no writer active (in the
  // same step, so that an enqueue after it starts a new writer).
  std::optional<Work> take();

 private:
  std::mutex m_lock;
  std::optional<Work> m_pending;
  bool m_active = false;
};

// Keeps the most recent capture alive across restarts in LastCapture.plist:
// it tracks one document, writes it a quarter of a second after its last
// change on a serial queue that only ever writes the newest state, and reads
// it back at launch. It also makes clean-review copies of the last capture
// (the image and framing without annotations) and lets such a copy take over
// as the last capture at its first real edit.
//
// Main thread only, except where noted. Its timers and callbacks hold it
// weakly, so make() is the only way to create one.
class LastCaptureStore : public std::enable_shared_from_this<LastCaptureStore> {
 public:
  // The PNG bytes of an image, deterministic (the same image gives the same
  // bytes); called on the store's queue and in background tasks, so it must
  // be safe on any thread. The application passes PNGCompression::pngData.
  using PNGEncoder = std::function<Expected<QByteArray, std::string>(const QImage&)>;
  // A save's failure, for logs and for flush()'s caller.
  using SaveResult = Expected<void, std::string>;

  static constexpr std::chrono::milliseconds saveDelay{250};
  // Larger files are refused before they are read: an archive holds at most
  // an encoded image and a PDF of RasterBudget::maximumEncodedBytes each,
  // plus its annotations and history.
  static constexpr std::int64_t maximumFileBytes = 2 * 134'217'728 + 16'777'216;

  // LastCapture.plist in the application-support folder.
  static Expected<std::filesystem::path, FileError> defaultURL();

  // Without a URL the store never reads or writes.
  static std::shared_ptr<LastCaptureStore> make(std::optional<std::filesystem::path> url,
                                                PNGEncoder encoder);
  ~LastCaptureStore();
  LastCaptureStore(const LastCaptureStore&) = delete;
  LastCaptureStore& operator=(const LastCaptureStore&) = delete;

  const std::optional<std::filesystem::path>& url() const { return m_url; }

  // Makes the document the last capture and schedules a save; a clean-review
  // copy is ignored. The previously tracked document stops scheduling saves.
  void track(const std::shared_ptr<CaptureDocument>& document);
  // Starts or restarts the debounce on the current clock.
  void scheduleSave();
  // Hands the tracked document's current state to the queue now.
  void save();
  // Saves now and resumes when every write handed over before it has
  // finished; answers how the last of them ended (success without a URL or a
  // tracked document, as nothing was to be written).
  Task<SaveResult> flush();
  // Reads the file on the queue and, when it holds a valid archive and still
  // nothing is tracked, makes the rebuilt document the tracked one (without
  // scheduling a save). Read with trackedDocument().
  Task<> restore();
  // Once the tracked document's newest state is written and nothing but the
  // store holds it, lets it and its pixels go: an idle program keeps no
  // frame. trackedDocument() reads it back from the file when next asked.
  Task<> releaseWrittenDocument();
  // Whether a document is tracked: held, or written and let go with its file
  // still there (a regular file within the cap; its status is read, not its
  // bytes), so that what this answers can be opened.
  bool hasTrackedDocument() const;

  // Nothing when no document is tracked; the tracked document, or a new
  // clean-review copy of it. A document let go is read back from the file
  // first (nothing when that fails).
  enum class Copy : int { tracked = 0, cleanReview = 1 };
  std::shared_ptr<CaptureDocument> trackedDocument(Copy copy = Copy::tracked);

  // A new document with the source's image, density, composition, name and
  // page, without annotations or history, marked as its clean review.
  std::shared_ptr<CaptureDocument> makeCleanReviewDocument(const CaptureDocument& source);
  // Lets the copy take over as the last capture at its first real edit, as
  // long as the tracked document is still the source with the same image.
  void attachCleanReview(const std::shared_ptr<CaptureDocument>& copy,
                         const CaptureDocument& source);
  // attachCleanReview with the tracked document when that is the copy's
  // source and its image's PNG bytes still hash to `expectedHash`.
  Task<> adoptCleanReview(std::shared_ptr<CaptureDocument> copy, QString expectedHash);
  // Whether the lower-case hexadecimal SHA-256 of the image's PNG bytes is
  // `expected`; false when the encoding fails. Any thread.
  static bool imageMatchesHash(const PNGEncoder& encoder, const QImage& image,
                               const QString& expected);

  // What the queue's reader answers: the archive with its decoded image.
  struct RestoredCapture {
    LastCaptureArchive archive;
    QImage image;
  };
  // On the queue (or any thread in tests). Nothing for a missing, unsafe,
  // oversized or invalid file, which is left as it is. Temporaries that
  // killed saves left in the folder are removed first.
  static std::optional<RestoredCapture> readArchive(const std::filesystem::path& url);
  // The writer's file step, on the queue (or any thread in tests): the folder
  // made private, abandoned temporaries removed, the bytes written atomically.
  static SaveResult writeArchiveFile(const std::filesystem::path& url, const QByteArray& data);

 private:
  struct Shared;

  LastCaptureStore(std::optional<std::filesystem::path> url, PNGEncoder encoder);
  void installSaveCallback(CaptureDocument& document);
  void cancelPendingSave();
  // Whether there was anything to hand over.
  bool handOver();
  static void writePending(const std::shared_ptr<Shared>& shared);

  std::optional<std::filesystem::path> m_url;
  // Reads back the document let go; nothing when the file no longer holds it.
  void readBackReleased();

  std::shared_ptr<CaptureDocument> m_document;
  // The tracked document was let go with its state on disk.
  bool m_released = false;
  std::shared_ptr<Shared> m_shared;
  std::unique_ptr<SerialExecutor> m_queue;
  Clock* m_pendingClock = nullptr;
  Clock::TimerId m_pendingSave = 0;
};

}  // namespace quillmark
