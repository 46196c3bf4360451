#include "app/model/LastCaptureStore.h"

#include "app/model/CaptureDocument.h"
#include "app/model/RasterBudget.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/PropertyList.h"
#include "platform/files/AtomicWrite.h"
#include "platform/files/CheckedRead.h"
#include "platform/files/PrivateFolder.h"
#include "platform/files/StandardLocations.h"
#include "platform/log/Logger.h"
#include "platform/tasks/Background.h"
#include "platform/tasks/SerialExecutor.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace quillmark {

namespace {

const Logger& logger() {
  static const Logger instance("LastCapture");
  return instance;
}

const char* const queueLabel = "com.torvanel.quillmark.last-capture";

// 8 bytes a pixel for more than 8 bits a sample, else 4. A PNG says so in its
// header; other formats by the pixel format their reader announces.
std::int64_t bytesPerPixel(const QByteArray& data, QImageReader& reader) {
  static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
  if (data.startsWith(pngSignature) && data.size() > 24 && data.mid(12, 4) == "IHDR")
    return static_cast<unsigned char>(data.at(24)) > 8 ? 8 : 4;
  switch (reader.imageFormat()) {
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
      return 8;
    default:
      return 4;
  }
}

std::optional<QImage> decodeWithinBudget(const QByteArray& data) {
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid()) return std::nullopt;
  if (!RasterBudget::acceptsSource(size.width(), size.height(), bytesPerPixel(data, reader)))
    return std::nullopt;
  // The budget above is ours; Qt's own limit would refuse a few sources it allows.
  reader.setAllocationLimit(512);
  QImage image = reader.read();
  if (image.isNull() || image.size() != size) return std::nullopt;
  return image;
}

LastCaptureStore::SaveResult failure(const std::string& message) {
  return unexpected(message);
}

// Each killed save leaves a whole document behind; nothing else would ever
// remove it. A failure here only leaves them for the next time.
void removeAbandonedTemporariesOf(const std::filesystem::path& folder) {
  Expected<std::size_t, FileError> removed = removeAbandonedTemporaries(folder);
  if (!removed)
    logger().notice("Could not look for abandoned temporaries: {}", removed.error().message);
  else if (*removed > 0)
    logger().notice("Removed {} temporaries of interrupted saves", *removed);
}

void setAsideOtherVersion(const std::filesystem::path& url, std::int64_t version) {
  std::filesystem::path kept = url;
  kept += ".version-" + std::to_string(version);
  if (::rename(url.c_str(), kept.c_str()) == 0)
    logger().notice("The last capture was saved by version {} of its format; it is kept as {}",
                    version, kept.filename().string());
  else
    logger().error("Could not keep the last capture of format version {} aside: {}", version,
                   std::strerror(errno));
}

}  // namespace

bool LatestCaptureSave::enqueue(Work work) {
  const std::lock_guard guard(m_lock);
  m_pending = std::move(work);
  if (m_active) return false;
  m_active = true;
  return true;
}

std::optional<LatestCaptureSave::Work> LatestCaptureSave::take() {
  const std::lock_guard guard(m_lock);
  std::optional<Work> work = std::move(m_pending);
  m_pending.reset();
  if (!work) m_active = false;
  return work;
}

// What the queue works with; the live document never reaches it.
struct LastCaptureStore::Shared {
  std::filesystem::path url;
  PNGEncoder encoder;
  LatestCaptureSave latestSave;
  // The image written last and its PNG bytes; queue only.
  std::optional<ImageRef> cachedImage;
  QByteArray cachedBytes;
  // How the last pass ended; read by flush's barrier on the queue.
  SaveResult lastOutcome;
  // The file found at the URL was read (and set aside if this version cannot
  // read it) before anything replaced it; queue only.
  bool inspected = false;
};

Expected<std::filesystem::path, FileError> LastCaptureStore::defaultURL() {
  Expected<std::filesystem::path, FileError> folder = applicationSupportFolder();
  if (!folder) return unexpected(folder.error());
  return *folder / "LastCapture.plist";
}

std::shared_ptr<LastCaptureStore> LastCaptureStore::make(std::optional<std::filesystem::path> url,
                                                         PNGEncoder encoder) {
  return std::shared_ptr<LastCaptureStore>(
      new LastCaptureStore(std::move(url), std::move(encoder)));
}

LastCaptureStore::LastCaptureStore(std::optional<std::filesystem::path> url, PNGEncoder encoder)
    : m_url(std::move(url)),
      m_shared(std::make_shared<Shared>()),
      m_queue(std::make_unique<SerialExecutor>(queueLabel)) {
  if (m_url) m_shared->url = *m_url;
  m_shared->encoder = std::move(encoder);
}

// The queue drains what was handed over before the thread stops.
LastCaptureStore::~LastCaptureStore() {
  cancelPendingSave();
}

void LastCaptureStore::track(const std::shared_ptr<CaptureDocument>& document) {
  if (!document || document->isCleanReview()) return;
  m_released = false;
  if (m_document && m_document != document) m_document->setOnPersistenceChange({});
  m_document = document;
  installSaveCallback(*document);
  scheduleSave();
}

void LastCaptureStore::installSaveCallback(CaptureDocument& document) {
  document.setOnPersistenceChange([store = weak_from_this()] {
    if (const auto target = store.lock()) target->scheduleSave();
  });
}

void LastCaptureStore::cancelPendingSave() {
  if (m_pendingClock && m_pendingSave != 0) m_pendingClock->cancel(m_pendingSave);
  m_pendingClock = nullptr;
  m_pendingSave = 0;
}

void LastCaptureStore::scheduleSave() {
  if (!m_url) return;
  cancelPendingSave();
  Clock& clock = Clock::current();
  m_pendingClock = &clock;
  m_pendingSave = clock.schedule(saturatingAdd(clock.now(), saveDelay), [store = weak_from_this()] {
    const auto target = store.lock();
    if (!target) return;
    // Fired: nothing is left to cancel.
    target->m_pendingClock = nullptr;
    target->m_pendingSave = 0;
    target->save();
  });
}

void LastCaptureStore::save() {
  handOver();
}

bool LastCaptureStore::handOver() {
  cancelPendingSave();
  if (!m_url || !m_document) return false;
  LatestCaptureSave::Work work{m_document->image(), m_document->archive()};
  if (m_shared->latestSave.enqueue(std::move(work)))
    m_queue->post([shared = m_shared] { writePending(shared); });
  return true;
}

void LastCaptureStore::writePending(const std::shared_ptr<Shared>& shared) {
  while (std::optional<LatestCaptureSave::Work> work = shared->latestSave.take()) {
    SaveResult outcome;
    // One failed pass, whatever failed, must neither stop the writer (the
    // slot would stay marked active and no save would run again) nor be
    // taken for a saved state.
    try {
      QByteArray bytes;
      if (shared->cachedImage && *shared->cachedImage == work->image) {
        bytes = shared->cachedBytes;
      } else {
        Expected<QByteArray, std::string> encoded = shared->encoder
                                                        ? shared->encoder(work->image.image())
                                                        : unexpected(std::string("no PNG encoder"));
        if (!encoded) throw std::runtime_error("PNG encoding failed: " + encoded.error());
        bytes = *encoded;
        shared->cachedImage = work->image;
        shared->cachedBytes = bytes;
      }
      work->state.imageData = std::move(bytes);
      // A capture taken before the launch read the file (or with none read
      // at all) must not replace one this version could not read.
      if (!shared->inspected) {
        shared->inspected = true;
        (void)readArchive(shared->url);
      }
      outcome = writeArchiveFile(shared->url, work->state.propertyListData());
    } catch (const std::exception& error) {
      outcome = failure(error.what());
    } catch (...) {
      outcome = failure("unknown error");
    }
    if (!outcome) logger().error("Could not save the last capture: {}", outcome.error());
    shared->lastOutcome = std::move(outcome);
  }
}

LastCaptureStore::SaveResult LastCaptureStore::writeArchiveFile(const std::filesystem::path& url,
                                                                const QByteArray& data) {
  const std::filesystem::path folder = url.parent_path();
  if (Expected<void, FileError> made = ensurePrivateFolder(folder); !made)
    return failure(made.error().message);
  removeAbandonedTemporariesOf(folder);
  if (Expected<void, FileError> written = writeFileAtomically(url, data); !written)
    return failure(written.error().message);
  return {};
}

Task<LastCaptureStore::SaveResult> LastCaptureStore::flush() {
  if (!handOver()) co_return SaveResult();
  // Runs after the writer that takes the state handed over just now.
  auto barrier = [shared = m_shared] { return shared->lastOutcome; };
  SaveResult outcome = co_await m_queue->run(barrier);
  co_return outcome;
}

Task<> LastCaptureStore::restore() {
  if (!m_url || m_document || m_released) co_return;
  const std::weak_ptr<LastCaptureStore> weak = weak_from_this();
  auto reader = [url = *m_url, shared = m_shared] {
    shared->inspected = true;
    return readArchive(url);
  };
  std::optional<RestoredCapture> restored = co_await m_queue->run(reader);
  const auto store = weak.lock();
  // A document tracked while the file was read wins over the file.
  if (!store || store->m_document || !restored) co_return;
  store->m_document =
      CaptureDocument::fromArchive(restored->archive, ImageRef::make(std::move(restored->image)));
  store->installSaveCallback(*store->m_document);
}

Task<> LastCaptureStore::releaseWrittenDocument() {
  if (!m_url || !m_document || m_pendingSave != 0) co_return;
  const std::weak_ptr<LastCaptureStore> weak = weak_from_this();
  // The queue's own copy of the pixels and their bytes goes too; the
  // barrier runs after every write handed over before it.
  auto barrier = [shared = m_shared] {
    shared->cachedImage.reset();
    shared->cachedBytes = QByteArray();
    return bool(shared->lastOutcome);
  };
  const CaptureDocument* const written = m_document.get();
  const bool saved = co_await m_queue->run(barrier);
  const auto store = weak.lock();
  // A change since (a save scheduled), a failed write, or an editor or task
  // that took the document up again keeps it.
  if (!store || !saved || store->m_document.get() != written || store->m_pendingSave != 0 ||
      store->m_document.use_count() != 1) {
    co_return;
  }
  store->m_document->setOnPersistenceChange({});
  store->m_document.reset();
  store->m_released = true;
}

bool LastCaptureStore::hasTrackedDocument() const {
  if (m_document) return true;
  if (!m_released || !m_url) return false;
  struct stat status {};
  return ::lstat(m_url->c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         status.st_uid == ::getuid() && status.st_size <= maximumFileBytes;
}

void LastCaptureStore::readBackReleased() {
  m_released = false;
  if (!m_url) return;
  std::optional<RestoredCapture> restored = readArchive(*m_url);
  if (!restored) {
    logger().notice("The last capture could not be read back from its file; none is kept now");
    return;
  }
  ImageRef image = ImageRef::make(std::move(restored->image));
  m_document = CaptureDocument::fromArchive(restored->archive, image);
  installSaveCallback(*m_document);
  // Its bytes are those on disk: a save before the next change writes them
  // without encoding the image again.
  m_queue->post([shared = m_shared, image, bytes = std::move(restored->archive.imageData)] {
    shared->cachedImage = image;
    shared->cachedBytes = bytes;
  });
}

std::optional<LastCaptureStore::RestoredCapture> LastCaptureStore::readArchive(
    const std::filesystem::path& url) {
  removeAbandonedTemporariesOf(url.parent_path());
  // Opened without following links, and only a regular file of ours within
  // the cap: anything else is left alone and nothing is restored.
  Expected<QByteArray, FileError> data = readPrivateFile(url, maximumFileBytes);
  if (!data) {
    if (data.error().code != FileErrorCode::notFound)
      logger().notice("Not restoring the last capture: {}", data.error().message);
    return std::nullopt;
  }
  std::string damage;
  try {
    const KeyedValue value = readBinaryPropertyList(*data);
    // Another version's file, whatever its fields, is no damage: it is kept
    // whole under a name of its own for that version, so the next capture's
    // write does not replace it.
    if (const KeyedValue* version = value.isDictionary() ? value.find("version") : nullptr;
        version && version->isInteger() &&
        version->asInteger() != LastCaptureArchive::currentVersion) {
      setAsideOtherVersion(url, version->asInteger());
      return std::nullopt;
    }
    LastCaptureArchive archive = LastCaptureArchive::decode(ValueReader(value));
    if (!std::isfinite(archive.density) || archive.density <= 0) {
      damage = "the density is not a positive number";
    } else if (std::optional<QImage> image = decodeWithinBudget(archive.imageData)) {
      return RestoredCapture{std::move(archive), std::move(*image)};
    } else {
      damage = "the image cannot be decoded";
    }
  } catch (const std::exception& error) {
    damage = error.what();
  }
  // Kept beside, as the settings store keeps its own, rather than lost to
  // the next capture's write.
  std::filesystem::path kept = url;
  kept += ".corrupt";
  if (::rename(url.c_str(), kept.c_str()) == 0)
    logger().error("Not restoring the last capture ({}); the file is kept as {}", damage,
                   kept.filename().string());
  else
    logger().error("Not restoring the last capture: {}", damage);
  return std::nullopt;
}

std::shared_ptr<CaptureDocument> LastCaptureStore::trackedDocument(Copy copy) {
  if (!m_document && m_released) readBackReleased();
  if (!m_document) return nullptr;
  if (copy == Copy::tracked) return m_document;
  return makeCleanReviewDocument(*m_document);
}

std::shared_ptr<CaptureDocument> LastCaptureStore::makeCleanReviewDocument(
    const CaptureDocument& source) {
  auto copy = CaptureDocument::make({.image = source.image(),
                                     .density = source.density(),
                                     .composition = source.composition(),
                                     .id = Uuid::random(),
                                     .annotations = {},
                                     .cleanReview = true,
                                     .pdfPage = source.pdfPage(),
                                     .displayName = source.displayName(),
                                     .isScreenCapture = source.isScreenCapture()});
  copy->setCleanReviewSourceID(source.id());
  attachCleanReview(copy, source);
  return copy;
}

void LastCaptureStore::attachCleanReview(const std::shared_ptr<CaptureDocument>& copy,
                                         const CaptureDocument& source) {
  if (!copy) return;
  const std::weak_ptr<LastCaptureStore> weakStore = weak_from_this();
  copy->setCleanReviewMayPromote([weakStore, sourceID = source.id(), sourceImage = source.image()] {
    const auto store = weakStore.lock();
    return store && store->m_document && store->m_document->id() == sourceID &&
           store->m_document->image() == sourceImage;
  });
  copy->setOnPersistenceChange([weakStore, weakCopy = std::weak_ptr<CaptureDocument>(copy),
                                keptComposition = source.composition()] {
    const auto store = weakStore.lock();
    const auto target = weakCopy.lock();
    if (!store || !target || !target->cleanReviewMayPromote()) return;
    if (target->annotations().empty() && target->composition() == keptComposition) return;
    target->setCleanReview(false);
    store->track(target);
  });
}

Task<> LastCaptureStore::adoptCleanReview(std::shared_ptr<CaptureDocument> copy,
                                          QString expectedHash) {
  if (!copy || !copy->isCleanReview() || !copy->cleanReviewSourceID() || !m_document ||
      m_document->id() != *copy->cleanReviewSourceID())
    co_return;
  const std::weak_ptr<LastCaptureStore> weak = weak_from_this();
  const std::shared_ptr<CaptureDocument> tracked = m_document;
  const ImageRef image = tracked->image();
  const std::int64_t revision = tracked->revision();
  auto check = [encoder = m_shared->encoder, image, expectedHash] {
    return imageMatchesHash(encoder, image.image(), expectedHash);
  };
  const bool matches = co_await runInBackground(check);
  const auto store = weak.lock();
  if (!matches || !store || store->m_document != tracked || tracked->revision() != revision ||
      !(tracked->image() == image))
    co_return;
  store->attachCleanReview(copy, *tracked);
}

bool LastCaptureStore::imageMatchesHash(const PNGEncoder& encoder, const QImage& image,
                                        const QString& expected) {
  if (!encoder) return false;
  const Expected<QByteArray, std::string> bytes = encoder(image);
  if (!bytes) return false;
  const QByteArray digest = QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex();
  return QString::fromLatin1(digest) == expected;
}

}  // namespace quillmark
