/*
 * Exercises a store that keeps one tracked capture document in a property list file and reads it
 * back later. The tests track a document, edit it, and then let the save delay run out or force a
 * flush; they decode the file on their own, so they see what reached the disk and not what the
 * store remembers. The encoder is passed in, which lets a test block it, count its calls or make
 * it fail. Coroutines run on a test loop whose clock moves by explicit steps. Later tests plant
 * hostile or foreign files, kill a saving child process, and follow clean review copies as they
 * replace their source or fail to.
 */
#include "app/model/LastCaptureStore.h"

#include "CaptureDocumentTesting.h"
#include "app/model/CaptureDocument.h"
#include "app/render/PNGCompression.h"
#include "platform/coding/KeyedValue.h"
#include "platform/coding/PropertyList.h"
#include "platform/files/StandardLocations.h"
#include "platform/tasks/TestLoop.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using test::paddedBy;

// The store's encoder reports failure as text while PNGCompression reports a RenderError, so this
// adapter turns the error into its description and passes the encoded bytes through unchanged.
LastCaptureStore::PNGEncoder pngEncoder() {
  return [](const QImage& image) -> Expected<QByteArray, std::string> {
    Expected<QByteArray, RenderError> data = PNGCompression::pngData(image);
    if (!data) return unexpected(std::string(errorDescription(data.error())));
    return *data;
  };
}

// Each pixel depends on its position and the seed, so a shifted, cropped or swapped image shows up
// in a comparison. With seed 1, pixel (7, 9) is red 7 * 7 + 1 = 50, green 27, blue 1. Alpha is
// fully opaque, so no colour is lost to premultiplication.
ImageRef patternImage(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgba(x * 7 + seed, y * 3, seed, 255));
  return ImageRef::make(std::move(image));
}

// The 24 by 16 size is relied on elsewhere: the restore tests expect that size and read the corner
// pixel (23, 15).
std::shared_ptr<CaptureDocument> makeCapture(int seed = 1) {
  return CaptureDocument::make({.image = patternImage(24, 16, seed), .isScreenCapture = true});
}

// A file that cannot be opened gives an empty array, so a comparison with expected contents fails
// instead of throwing.
QByteArray fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return QByteArray::fromStdString(
      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// Replaces the whole content. The length is passed explicitly, so NUL bytes are written too. The
// parent folder must already exist, because a stream does not create it and a failed open is not
// reported here.
void writeBytes(const std::filesystem::path& path, const QByteArray& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.constData(), bytes.size());
}

// Decodes straight from the disk without going through a store, so a save that only changed memory
// cannot pass for a written one.
LastCaptureArchive storedArchive(const std::filesystem::path& path) {
  return LastCaptureArchive::fromPropertyList(fileBytes(path));
}

// lstat reports on a link itself and not on its target. The mask drops the file type bits, leaving
// permissions that compare directly with values such as 0600.
mode_t modeOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Wraps the store's coroutines in plain calls: each helper starts a task and runs the loop until
// nothing is left to do. The tasks write to locals by reference, so they have to finish before the
// helper returns, which each helper checks.
class LastCaptureStoreTest : public ::testing::Test {
 protected:
  // The optional tells a flush that never completed from one that completed with an error; the
  // first fails the test here, the second is handed to the caller to judge.
  LastCaptureStore::SaveResult flush(LastCaptureStore& store) {
    std::optional<LastCaptureStore::SaveResult> result;
    startTask([&]() -> Task<> { result = co_await store.flush(); });
    loop.runUntilIdle();
    EXPECT_TRUE(result.has_value());
    return result.value_or(unexpected(std::string("flush did not finish")));
  }
  // The flag proves only that the call ran to its end. Whether the document was really let go is
  // up to the caller to check, since the store may keep it.
  void release(LastCaptureStore& store) {
    bool finished = false;
    startTask([&]() -> Task<> {
      co_await store.releaseWrittenDocument();
      finished = true;
    });
    loop.runUntilIdle();
    EXPECT_TRUE(finished);
  }
  // Finishing does not mean that something was restored: a refused file also ends normally, so
  // callers look at trackedDocument() afterwards.
  void restore(LastCaptureStore& store) {
    bool finished = false;
    startTask([&]() -> Task<> {
      co_await store.restore();
      finished = true;
    });
    loop.runUntilIdle();
    EXPECT_TRUE(finished);
  }

  // Save delays run on this loop's clock, so a test reaches a deadline exactly, without sleeping.
  TestLoop loop;
  // Only the parent is created here. A store has to make this folder itself on its first write,
  // and a test that plants a file has to create it first.
  std::filesystem::path folder = test::makeTemporaryFolder("last-capture") / "Quillmark";
  std::filesystem::path file = folder / "LastCapture.plist";
};

TEST_F(LastCaptureStoreTest, DefaultLocationIsInApplicationSupport) {
  const auto url = LastCaptureStore::defaultURL();
  ASSERT_TRUE(url);
  EXPECT_EQ(url->filename(), "LastCapture.plist");
  EXPECT_EQ(url->parent_path(), applicationSupportFolder().value());
}

// The pause is 250 ms, counted from the latest change. A delay that was not restarted would fire
// during the third 100 ms step, and the check inside the loop would catch it.
TEST_F(LastCaptureStoreTest, BurstOfChangesIsSavedOnceAQuarterSecondAfterTheLast) {
  const auto store = LastCaptureStore::make(file, pngEncoder());
  const auto document = makeCapture();
  store->track(document);
  for (int change = 1; change <= 10; ++change) {
    document->setComposition(paddedBy(change));
    loop.advance(100ms);
    EXPECT_FALSE(std::filesystem::exists(file)) << "change " << change;
  }
  // The last change is already 100 ms old, so 149 ms more makes 249 ms, one short of the deadline,
  // and the next millisecond reaches it.
  loop.advance(149ms);
  EXPECT_FALSE(std::filesystem::exists(file));
  loop.advance(1ms);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(storedArchive(file).composition, paddedBy(10));
  EXPECT_EQ(storedArchive(file).id, document->id());
}

// The result of enqueue() tells the caller whether it must start a writer. The first call says
// yes; the second says no, because the writer already due will pick up the replacement. A take()
// that finds nothing ends that writer's turn, which is why the last enqueue() says yes again.
TEST_F(LastCaptureStoreTest, SlotKeepsOnlyTheNewestWork) {
  LatestCaptureSave slot;
  const auto first = makeCapture(1);
  const auto second = makeCapture(2);
  EXPECT_TRUE(slot.enqueue({first->image(), first->archive()}));
  EXPECT_FALSE(slot.enqueue({second->image(), second->archive()}));
  const auto taken = slot.take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->state.id, second->id());
  EXPECT_FALSE(slot.take());
  // The writer has stopped: the next work starts a new one.
  EXPECT_TRUE(slot.enqueue({first->image(), first->archive()}));
}

TEST_F(LastCaptureStoreTest, ChangesDuringAWriteGiveExactlyOneFurtherWriteOfTheNewest) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  std::atomic<int> encodings = 0;
  // The encoder lambda refers to these locals, so they are declared before the store and outlive
  // its handle when the test ends.
  const LastCaptureStore::PNGEncoder encoder = pngEncoder();
  const auto store = LastCaptureStore::make(
      file, [&, released](const QImage& image) -> Expected<QByteArray, std::string> {
        // Only the first encoding blocks. Signalling the promise a second time would throw, so the
        // counter also guards set_value().
        if (encodings++ == 0) {
          started.set_value();
          released.wait();
        }
        return encoder(image);
      });
  const auto document = makeCapture();
  store->track(document);
  store->save();
  // Waits until the writer is inside the first encoding, so that the four pastes below surely fall
  // into a write under way. The loop is not run here, so the encoding has to happen on another
  // thread.
  started.get_future().wait();
  // Each save replaces the one waiting before it. Seeds 10 to 12 are never encoded, and seed 13 is
  // the second and last encoding.
  for (int seed = 10; seed < 14; ++seed) {
    document->pasteImage(patternImage(8, 8, seed), paddedBy(seed), std::nullopt, std::nullopt,
                         false, 1);
    store->save();
  }
  // The first encoding must be let go before the flush, or the flush would wait for a writer that
  // cannot continue.
  release.set_value();
  ASSERT_TRUE(flush(*store));
  EXPECT_EQ(encodings.load(), 2);
  EXPECT_EQ(storedArchive(file).composition, paddedBy(13));
}

// The clock is never advanced, so the file can only come from the flush and not from the delayed
// save.
TEST_F(LastCaptureStoreTest, FlushWritesAtOnceAndTheFileIsPrivate) {
  const auto store = LastCaptureStore::make(file, pngEncoder());
  const auto document = makeCapture();
  store->track(document);
  document->addAnnotation(test::arrowAt(3));
  ASSERT_TRUE(flush(*store));
  EXPECT_EQ(storedArchive(file).annotations, document->annotations());
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(folder), 0700u);
}

// The folder exists with wider permissions before the store sees it, so setting the mode at
// creation alone would not pass. The explicit chmod makes the starting mode independent of the
// umask.
TEST_F(LastCaptureStoreTest, AnOpenedFolderIsMadePrivateAgain) {
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  const auto store = LastCaptureStore::make(file, pngEncoder());
  store->track(makeCapture());
  ASSERT_TRUE(flush(*store));
  EXPECT_EQ(modeOf(folder), 0700u);
}

// A link can stand at the file itself or at the folder above it, and both must make the save fail.
// Following the first would overwrite the victim; following the second would create a new file in
// the other folder.
TEST_F(LastCaptureStoreTest, NoWriteThroughASymbolicLink) {
  const std::filesystem::path elsewhere = folder.parent_path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  const std::filesystem::path victim = elsewhere / "victim";
  writeBytes(victim, "keep");

  struct Case {
    const char* name;
    std::filesystem::path linkPath;
    std::filesystem::path linkTarget;
    std::filesystem::path storeFile;
  };
  const Case cases[] = {
      {"file", file, victim, file},
      {"folder", folder.parent_path() / "Linked", elsewhere,
       folder.parent_path() / "Linked" / "LastCapture.plist"},
  };
  // The first row's link is placed inside this folder, so the folder has to exist before the loop.
  std::filesystem::create_directories(folder);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::filesystem::create_symlink(row.linkTarget, row.linkPath);
    const auto store = LastCaptureStore::make(row.storeFile, pngEncoder());
    store->track(makeCapture());
    EXPECT_FALSE(flush(*store));
    EXPECT_EQ(fileBytes(victim), "keep");
    // The victim's bytes alone would not reveal a write through the linked folder, because that
    // write would land under this other name.
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "LastCapture.plist"));
  }
}

// An encoder can return an error or throw. Both must come back as a failed flush with a message,
// leave the earlier file byte for byte, and leave the store able to save again.
TEST_F(LastCaptureStoreTest, AFailedSaveIsReportedAndTheWriterGoesOn) {
  enum class Encoding { works, fails, throws };
  std::atomic<Encoding> mode = Encoding::works;
  const LastCaptureStore::PNGEncoder encoder = pngEncoder();
  const auto store =
      LastCaptureStore::make(file, [&](const QImage& image) -> Expected<QByteArray, std::string> {
        if (mode == Encoding::throws) throw std::runtime_error("encoder broke");
        if (mode == Encoding::fails) return unexpected(std::string("no memory"));
        return encoder(image);
      });
  const auto document = makeCapture();
  store->track(document);
  ASSERT_TRUE(flush(*store));
  const QByteArray saved = fileBytes(file);

  int seed = 20;
  for (const Encoding failing : {Encoding::fails, Encoding::throws}) {
    mode = failing;
    // A fresh image in each round, with seeds 21 and 22, makes the save depend on the encoder, so
    // the chosen failure is really met.
    document->pasteImage(patternImage(8, 8, ++seed), {}, std::nullopt, std::nullopt, false, 1);
    const auto result = flush(*store);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
    EXPECT_EQ(fileBytes(file), saved);
  }
  // The image pasted in the last failed round is still unsaved, so this save has to encode it
  // along with the new composition.
  mode = Encoding::works;
  document->setComposition(paddedBy(5));
  ASSERT_TRUE(flush(*store));
  EXPECT_EQ(storedArchive(file).composition, paddedBy(5));
}

TEST_F(LastCaptureStoreTest, AnnotationOnlyChangeRewritesTheSameImageBytes) {
  const auto store = LastCaptureStore::make(file, pngEncoder());
  const auto document = makeCapture();
  store->track(document);
  ASSERT_TRUE(flush(*store));
  const QByteArray before = storedArchive(file).imageData;
  document->addAnnotation(test::arrowAt(2));
  ASSERT_TRUE(flush(*store));
  const LastCaptureArchive after = storedArchive(file);
  EXPECT_EQ(after.annotations.size(), 1u);
  EXPECT_EQ(after.imageData, before);
  // A restarted store encodes afresh and still writes the same bytes.
  const auto restarted = LastCaptureStore::make(file, pngEncoder());
  // The restored pixels have been through a PNG decode. Equal bytes after the next save therefore
  // need both a lossless round trip and an encoder whose output does not vary between runs.
  restore(*restarted);
  ASSERT_TRUE(restarted->trackedDocument());
  restarted->trackedDocument()->addAnnotation(test::arrowAt(4));
  ASSERT_TRUE(flush(*restarted));
  EXPECT_EQ(storedArchive(file).imageData, before);
}

TEST_F(LastCaptureStoreTest, PNGDataIsTheSameForTheSameImage) {
  const ImageRef image = patternImage(33, 17, 3);
  // copy() makes a deep copy, so the two encodings start from separate pixel buffers and can agree
  // only through their content.
  const QImage copy = image.image().copy();
  const auto first = PNGCompression::pngData(image.image());
  const auto second = PNGCompression::pngData(copy);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
}

TEST_F(LastCaptureStoreTest, RestoreRebuildsTheSavedDocument) {
  const auto document = makeCapture();
  document->addAnnotation(test::arrowAt(1));
  document->setComposition(paddedBy(12));
  {
    const auto store = LastCaptureStore::make(file, pngEncoder());
    store->track(document);
    ASSERT_TRUE(flush(*store));
  }
  // The first store is gone by now, so whatever this one returns must have come from the file.
  const auto store = LastCaptureStore::make(file, pngEncoder());
  EXPECT_EQ(store->trackedDocument(), nullptr);
  restore(*store);
  const auto restored = store->trackedDocument();
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->id(), document->id());
  EXPECT_EQ(restored->annotations(), document->annotations());
  EXPECT_EQ(restored->composition(), document->composition());
  // A decoded PNG may arrive in another pixel format, so it is converted to the format of the
  // pattern before single pixels are compared.
  const QImage restoredImage = restored->image().image().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(restoredImage.size(), document->image().image().size());
  for (const QPoint pixel : {QPoint(0, 0), QPoint(23, 15), QPoint(7, 9)})
    EXPECT_EQ(restoredImage.pixel(pixel), document->image().image().pixel(pixel));
  // Restoring schedules nothing, but the restored document's changes save.
  const QByteArray saved = fileBytes(file);
  // One second is four times the save delay, long enough for a save wrongly scheduled by the
  // restore to run.
  loop.advance(1s);
  EXPECT_EQ(fileBytes(file), saved);
  restored->setComposition(paddedBy(3));
  loop.advance(250ms);
  EXPECT_EQ(storedArchive(file).composition, paddedBy(3));
}

// A written document nothing else holds goes with its pixels, and comes back
// from the file, changes and all, when asked for; one still held, changed
// since its last write, or never written stays.
TEST_F(LastCaptureStoreTest, AWrittenDocumentNobodyHoldsIsLetGoAndReadBackWhenAsked) {
  const auto store = LastCaptureStore::make(file, pngEncoder());
  // A weak pointer shows whether the document is alive without being one of the holders that keep
  // it so.
  std::weak_ptr<CaptureDocument> watched;
  Uuid id;
  {
    // This local plays the part of the editor. While it is in scope the document must survive a
    // release, whether its save is pending or done.
    auto document = makeCapture();
    document->addAnnotation(test::arrowAt(1));
    id = document->id();
    watched = document;
    store->track(document);
    // Held by an editor, and with its save still pending: kept.
    release(*store);
    EXPECT_FALSE(watched.expired());
    loop.advance(250ms);
    loop.runUntilIdle();
    release(*store);
    EXPECT_FALSE(watched.expired());
  }
  // Now both conditions hold: the file is up to date and the store is the last holder.
  release(*store);
  EXPECT_TRUE(watched.expired());
  // The store still counts the document as its own after dropping it, because the file can bring
  // it back.
  EXPECT_TRUE(store->hasTrackedDocument());

  const auto back = store->trackedDocument();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id(), id);
  EXPECT_EQ(back->annotations().size(), 1u);
  EXPECT_EQ(back->image().image().size(), QSize(24, 16));
  // The first request makes the document that was read back the tracked one, so a second request
  // returns the same object. Two separate copies would let edits to one of them be lost.
  EXPECT_EQ(store->trackedDocument(), back);
  // Its changes save as before.
  back->setComposition(paddedBy(5));
  loop.advance(250ms);
  loop.runUntilIdle();
  EXPECT_EQ(storedArchive(file).composition, paddedBy(5));
}

// A document let go counts only while its file is there to read it back from.
TEST_F(LastCaptureStoreTest, ADocumentLetGoWhoseFileIsGoneIsNoLastCapture) {
  const auto store = LastCaptureStore::make(file, pngEncoder());
  // No pointer is kept here, so after the flush nothing but the store holds the capture and the
  // release can drop it.
  store->track(makeCapture());
  ASSERT_TRUE(flush(*store));
  release(*store);
  ASSERT_TRUE(store->hasTrackedDocument());
  std::filesystem::remove(file);
  // Asked before and after trackedDocument(), so the answer must follow the missing file itself
  // and not depend on a failed read having been noticed first.
  EXPECT_FALSE(store->hasTrackedDocument());
  EXPECT_EQ(store->trackedDocument(), nullptr);
  EXPECT_FALSE(store->hasTrackedDocument());
  const auto next = makeCapture(2);
  store->track(next);
  EXPECT_TRUE(store->hasTrackedDocument());
  EXPECT_EQ(store->trackedDocument(), next);
}

TEST_F(LastCaptureStoreTest, ATrackedDocumentWinsOverTheFile) {
  {
    const auto store = LastCaptureStore::make(file, pngEncoder());
    store->track(makeCapture(1));
    ASSERT_TRUE(flush(*store));
  }
  // First order: the document is tracked before the restore starts, so the capture on disk must
  // not replace it.
  const auto before = LastCaptureStore::make(file, pngEncoder());
  const auto tracked = makeCapture(2);
  before->track(tracked);
  restore(*before);
  EXPECT_EQ(before->trackedDocument(), tracked);

  const auto during = LastCaptureStore::make(file, pngEncoder());
  const auto late = makeCapture(3);
  startTask([&]() -> Task<> { co_await during->restore(); });
  ASSERT_TRUE(loop.step());  // the restore has handed the read to the queue
  // Second order: the read is already under way when a newer document arrives. The result of the
  // read must be dropped when it comes back.
  during->track(late);
  loop.runUntilIdle();
  EXPECT_EQ(during->trackedDocument(), late);
}

// Without a location there is nothing to write, so a flush counts as success and the document
// simply stays in memory.
TEST_F(LastCaptureStoreTest, AStoreWithoutALocationNeitherWritesNorReads) {
  const auto store = LastCaptureStore::make(std::nullopt, pngEncoder());
  const auto document = makeCapture();
  store->track(document);
  document->setComposition(paddedBy(1));
  loop.advance(1s);
  EXPECT_TRUE(flush(*store));
  EXPECT_EQ(store->trackedDocument(), document);
}

// A PNG whose header claims a size; its pixel data is missing, which only a
// full decode would notice.
QByteArray pngHeader(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth) {
  QByteArray ihdr("IHDR");
  // PNG stores numbers with the high byte first, so a width of 32769 (0x8001) becomes the bytes 00
  // 00 80 01.
  for (std::uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.append(char((value >> shift) & 0xff));
  // After the bit depth come colour type 6, which is RGB with alpha, and the compression, filter
  // and interlace methods, each 0.
  ihdr.append(char(bitDepth)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
  // The checksum of a PNG chunk is CRC-32 over its type and data but not its length, which is why
  // the array starts with the chunk name. Without a correct checksum a reader could reject the
  // header before looking at the size it claims.
  std::uint32_t crc = 0xffffffffu;
  for (const char byte : ihdr) {
    crc ^= std::uint8_t(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xffffffffu;
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  // The length 13 counts the data alone: 4 bytes of width, 4 of height and 5 single bytes. The
  // array size is given explicitly because the literal starts with NUL bytes.
  png.append(QByteArray("\0\0\0\x0d", 4)).append(ihdr);
  for (int shift = 24; shift >= 0; shift -= 8) png.append(char((crc >> shift) & 0xff));
  return png;
}

TEST_F(LastCaptureStoreTest, UnsafeFilesStayInPlaceAndDamagedOnesAreSetAside) {
  const auto document = makeCapture();
  const LastCaptureArchive valid = [&] {
    LastCaptureArchive archive = document->archive();
    archive.imageData = *PNGCompression::pngData(document->image().image());
    return archive;
  }();
  // Changes one thing in a copy of the valid archive, so a refusal can be traced to that change.
  const auto archiveWith = [&](auto change) {
    LastCaptureArchive archive = valid;
    change(archive);
    return archive.propertyListData();
  };
  const std::filesystem::path real = folder.parent_path() / "real.plist";
  std::filesystem::create_directories(folder);
  writeBytes(real, valid.propertyListData());

  // Anything but a plain file of ours stays where it is; a damaged archive is
  // kept beside as the settings store keeps its own, and another version's
  // file under a name of its own, both out of the next capture's way.
  enum class Outcome { staysInPlace, setAside, keptForItsVersion };
  using enum Outcome;
  // A row that names no outcome expects the file to be set aside as damaged.
  struct Case {
    const char* name;
    std::function<void()> plant;
    Outcome outcome = setAside;
  };
  const Case cases[] = {
      {"symbolic link to a valid archive", [&] { std::filesystem::create_symlink(real, file); },
       staysInPlace},
      {"folder", [&] { std::filesystem::create_directory(file); }, staysInPlace},
      {"pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, staysInPlace},
      {"over the size cap",
       [&] {
         writeBytes(file, valid.propertyListData());
         // Growing the file pads it with zero bytes to one byte over the cap, so the boundary
         // itself is tested on a file that begins with a valid archive.
         std::filesystem::resize_file(file, LastCaptureStore::maximumFileBytes + 1);
       },
       staysInPlace},
      {"not a property list", [&] { writeBytes(file, "garbage"); }},
      // Only binary lists are read: the valid archive as XML, and the 12-byte
      // XML file whose NUL made libplist abort the process.
      {"XML form of a valid archive",
       [&] { writeBytes(file, writeXmlPropertyList(valid.encode())); }},
      {"NUL inside an XML key", [&] { writeBytes(file, QByteArray("<key>\0</key>", 12)); }},
      // An ignored key whose million elements are one shared text: 1 MiB that
      // would decode into 40.
      {"one object referenced a million times",
       [&] {
         // Starts from all the valid fields, so the padding is the only thing that can have the
         // file refused.
         KeyedValue padded = valid.encode();
         padded.set("padding", KeyedValue::Array(1 << 20, KeyedValue("x")));
         writeBytes(file, writeBinaryPropertyList(padded));
       }},
      {"version 2",
       [&] { writeBytes(file, archiveWith([](LastCaptureArchive& a) { a.version = 2; })); },
       keptForItsVersion},
      // Another version may lay its fields out otherwise: still no damage.
      {"version 2 without the fields of this one",
       [&] {
         KeyedValue other = KeyedValue::Dictionary{};
         other.set("version", 2);
         other.set("pages", KeyedValue::Array{});
         writeBytes(file, writeBinaryPropertyList(other));
       },
       keptForItsVersion},
      {"density 0",
       [&] { writeBytes(file, archiveWith([](LastCaptureArchive& a) { a.density = 0; })); }},
      {"undecodable image",
       [&] { writeBytes(file, archiveWith([](LastCaptureArchive& a) { a.imageData = "x"; })); }},
      {"32,769 pixels wide",
       [&] {
         // The width is 2^15 + 1 but the height is 1, so the pixel count stays tiny and the long
         // side is what stands out.
         writeBytes(file, archiveWith(
                              [](LastCaptureArchive& a) { a.imageData = pngHeader(32769, 1, 8); }));
       }},
      {"36,000,000 pixels",
       [&] {
         writeBytes(file, archiveWith([](LastCaptureArchive& a) {
                      // 6000 * 6000 is 36,000,000 pixels, while each side is far shorter than in
                      // the row above.
                      a.imageData = pngHeader(6000, 6000, 8);
                    }));
       }},
      {"16-bit over 128 MiB",
       [&] {
         writeBytes(file, archiveWith([](LastCaptureArchive& a) {
                      // 4500 * 4000 is 18,000,000 pixels, half of the row above, but four 16-bit
                      // channels take 8 bytes each: 144,000,000 bytes against the 134,217,728 of
                      // 128 MiB.
                      a.imageData = pngHeader(4500, 4000, 16);
                    }));
       }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    row.plant();
    // Type and size are noted before the restore, which may rename the entry. symlink_status
    // describes a link itself, and the size is read for regular files alone because the other
    // kinds have no usable one.
    const auto kind = std::filesystem::symlink_status(file).type();
    const auto size = kind == std::filesystem::file_type::regular ? std::filesystem::file_size(file)
                                                                  : std::uintmax_t(0);
    std::filesystem::path kept = file;
    // The suffix is appended to the file name, not added as a path component, which gives
    // LastCapture.plist.corrupt beside the original.
    kept += row.outcome == keptForItsVersion ? ".version-2" : ".corrupt";
    const auto store = LastCaptureStore::make(file, pngEncoder());
    restore(*store);
    EXPECT_EQ(store->trackedDocument(), nullptr);
    const std::filesystem::path left = row.outcome == staysInPlace ? file : kept;
    EXPECT_EQ(std::filesystem::symlink_status(left).type(), kind);
    if (kind == std::filesystem::file_type::regular) {
      EXPECT_EQ(std::filesystem::file_size(left), size);
    }
    // Asks about the directory entry itself, so a link counts as present whatever it points to. A
    // file that was set aside must have freed the name for the next save.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(file)),
              row.outcome == staysInPlace);
    // Both names are cleared because the next row plants its own entry and could not create a
    // link, folder or pipe over an old one.
    std::filesystem::remove(file);
    std::filesystem::remove(kept);
  }
  // The same archive as a plain file restores.
  writeBytes(file, valid.propertyListData());
  EXPECT_TRUE(LastCaptureStore::readArchive(file));
}

// A file of another version survives the next capture, whether the launch
// read it first or a capture was taken before the launch's read.
TEST_F(LastCaptureStoreTest, AnotherVersionsFileIsKeptWhenTheNextCaptureIsSaved) {
  const auto document = makeCapture(4);
  LastCaptureArchive other = document->archive();
  other.imageData = *PNGCompression::pngData(document->image().image());
  other.version = 7;
  const QByteArray otherBytes = other.propertyListData();
  std::filesystem::path kept = file;
  kept += ".version-7";
  // In the first round the restore meets the foreign file. In the second it is skipped, so the
  // save has to notice the other version before replacing the file.
  for (const bool restoredFirst : {true, false}) {
    SCOPED_TRACE(restoredFirst ? "restored first" : "captured first");
    std::filesystem::create_directories(folder);
    writeBytes(file, otherBytes);
    const auto store = LastCaptureStore::make(file, pngEncoder());
    const auto capture = makeCapture(5);
    if (restoredFirst) {
      restore(*store);
      store->track(capture);
    } else {
      store->track(capture);
      restore(*store);  // skipped: a document is tracked
    }
    ASSERT_TRUE(flush(*store));
    EXPECT_EQ(fileBytes(kept), otherBytes);
    EXPECT_EQ(storedArchive(file).id, capture->id());
    // Removes the kept file too, so the second round cannot pass on what the first one left
    // behind.
    std::filesystem::remove_all(folder);
  }
}

// The prefix must match the one the store gives its temporary files, or the kill test would find
// none. The folder must exist, since the iterator throws otherwise.
std::vector<std::string> temporariesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".write-")) names.push_back(name);
  }
  return names;
}

// The last number of each kind ('s' started, 'd' done) that the child wrote
// to the pipe, or -1.
std::pair<long, long> lastReported(int pipe) {
  // Reads to the end of the pipe, so the write end must be closed in the parent and the child must
  // be dead, or this would wait forever. Later lines overwrite earlier ones: "s5", "d5", "s6" give
  // {6, 5}.
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  long started = -1, done = -1;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // A line without a digit after its letter is skipped, because std::stol throws on an empty
    // string.
    if (line.size() < 2) continue;
    (line[0] == 's' ? started : done) = std::stol(line.substr(1));
  }
  return {started, done};
}

// Saves in a child that is killed at random moments: after every kill the file
// holds the last finished save or the one under way, whole and readable, and
// once the store has opened its folder no temporary is left.
TEST_F(LastCaptureStoreTest, KilledSavesLeaveAWholeDocumentAndNoTemporaryAfterTheNextOpen) {
  // Noise does not compress: each save writes about 260 KB and waits for the disk.
  QImage noise(256, 256, QImage::Format_ARGB32);
  // The fixed seed gives the same noise and the same sequence of pauses on each run, though the
  // scheduler still decides where a kill lands.
  std::mt19937 random(26);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random() | 0xFF000000u);
  LastCaptureArchive archive = CaptureDocument::make({.image = ImageRef::make(noise)})->archive();
  archive.imageData = *PNGCompression::pngData(noise);
  // The display name carries the number of the save, so the file itself tells which save it holds.
  const auto documentNumbered = [&](long number) {
    LastCaptureArchive numbered = archive;
    numbered.displayName = QString::number(number);
    return numbered.propertyListData();
  };
  // Save 0 is finished before the first child starts, so even a kill before any write must find a
  // whole file.
  ASSERT_TRUE(LastCaptureStore::writeArchiveFile(file, documentNumbered(0)));

  long next = 1, onFile = 0;
  int killsDuringASave = 0;
  // Turns a slow disk into a clear failure instead of a test that seems to hang.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (int kill = 0; kill < 120; ++kill) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "after " << kill << " kills";
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(report[0]);
      // The child saves without end and leaves this loop only by being killed, so it never runs on
      // into the parent's checks.
      for (long number = next;; ++number) {
        // The start is reported before the save and the end after it. A number found in the file
        // has therefore been announced, even if the kill came before its "done" line.
        const std::string started = "s" + std::to_string(number) + "\n";
        (void)!::write(report[1], started.data(), started.size());
        if (LastCaptureStore::writeArchiveFile(file, documentNumbered(number))) {
          const std::string done = "d" + std::to_string(number) + "\n";
          (void)!::write(report[1], done.data(), done.size());
        }
      }
    }
    ::close(report[1]);
    // Between 200 and 15,199 microseconds, so that the kills spread over different stages of a
    // save.
    std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 15000));
    ::kill(child, SIGKILL);
    int status = 0;
    // Only after the child has been reaped can the file and folder no longer change under the
    // checks.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that crashed or exited by itself would also be gone, so the signal is checked to
    // make sure that the kill ended it.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const auto [started, done] = lastReported(report[0]);
    ::close(report[0]);

    // Must come before readArchive(), which opens the folder and clears the leftovers. A temporary
    // seen here shows that the kill interrupted a save.
    if (!temporariesIn(folder).empty()) ++killsDuringASave;
    const std::optional<LastCaptureStore::RestoredCapture> restored =
        LastCaptureStore::readArchive(file);
    ASSERT_TRUE(restored) << "after kill " << kill;
    const long found = restored->archive.displayName.value_or("").toLong();
    // A child killed before finishing any save reports no "done" line; the last finished save is
    // then the one found after the previous kill.
    const long finished = done >= 0 ? done : onFile;
    // With "d7" and "s8" as the last reports, 7 means save 8 had not yet replaced the file, and 8
    // means it had but was not yet reported. Any other number would be a lost or invented save.
    ASSERT_TRUE(found == finished || found == started)
        << "found " << found << ", finished " << finished << ", started " << started;
    ASSERT_THAT(temporariesIn(folder), ::testing::IsEmpty()) << "after kill " << kill;
    onFile = found;
    next = std::max(started, done) + 1;
  }
  // The kills did come during saves, so the removal was needed.
  EXPECT_GT(killsDuringASave, 10);
}

TEST_F(LastCaptureStoreTest, CleanCopyTakesOverAtItsFirstEditWhileItsSourceIsTracked) {
  const auto store = LastCaptureStore::make(file, pngEncoder());
  const auto source = makeCapture();
  source->addAnnotation(test::arrowAt(1));
  store->track(source);
  // The copy shares the source's image and remembers its id but starts without annotations.
  const auto copy = store->trackedDocument(LastCaptureStore::Copy::cleanReview);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isCleanReview());
  EXPECT_TRUE(copy->annotations().empty());
  EXPECT_EQ(copy->cleanReviewSourceID(), source->id());
  EXPECT_TRUE(copy->image() == source->image());

  // Tracking a copy that is still clean must not push out the source.
  store->track(copy);
  EXPECT_EQ(store->trackedDocument(), source);

  // The edit alone causes the takeover; track() is not called again.
  copy->addAnnotation(test::arrowAt(5));
  EXPECT_EQ(store->trackedDocument(), copy);
  EXPECT_FALSE(copy->isCleanReview());
  ASSERT_TRUE(flush(*store));
  EXPECT_EQ(storedArchive(file).id, copy->id());
}

TEST_F(LastCaptureStoreTest, CleanCopyOfAReplacedImageStaysACleanReview) {
  const auto store = LastCaptureStore::make(file, pngEncoder());
  const auto source = makeCapture();
  store->track(source);
  const auto copy = store->trackedDocument(LastCaptureStore::Copy::cleanReview);
  // The source takes another image after the copy was made, so the copy's edit must neither end
  // its clean review nor replace the source.
  source->pasteImage(patternImage(8, 8, 9), {}, std::nullopt, std::nullopt, true, 1);
  copy->addAnnotation(test::arrowAt(5));
  EXPECT_TRUE(copy->isCleanReview());
  EXPECT_EQ(store->trackedDocument(), source);
}

TEST_F(LastCaptureStoreTest, AdoptedCleanCopyNeedsTheSourceImageHash) {
  const auto store = LastCaptureStore::make(file, pngEncoder());
  const auto source = makeCapture();
  store->track(source);
  const QByteArray png = *PNGCompression::pngData(source->image().image());
  // The hash covers the encoded PNG, not the raw pixels, so matching it later relies on the
  // encoder giving the same bytes for the same image.
  const QString hash =
      QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());
  EXPECT_TRUE(LastCaptureStore::imageMatchesHash(pngEncoder(), source->image().image(), hash));

  for (const bool matching : {false, true}) {
    SCOPED_TRACE(matching);
    // Image and source id are right in both rounds and only the expected hash differs, so the hash
    // alone decides whether the copy may promote.
    const auto copy = CaptureDocument::make({.image = source->image(), .cleanReview = true});
    copy->setCleanReviewSourceID(source->id());
    const QString expected = matching ? hash : QString(64, QLatin1Char('0'));
    startTask([&]() -> Task<> {
      Task<> adoption = store->adoptCleanReview(copy, expected);
      co_await adoption;
    });
    loop.runUntilIdle();
    EXPECT_EQ(copy->cleanReviewMayPromote(), matching);
  }
}

}  // namespace
}  // namespace quillmark
