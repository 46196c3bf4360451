// Imports from a mount that never answers a read and from one that answers
// slowly: the import ends within its one bound, the read included, with
// "could not be read in time", and the next file is taken; the document
// reader leaves no thread of this process in the read.

#include "app/editor/import/ImageImportError.h"
#include "app/editor/import/ImageImportSource.h"
#include "app/editor/import/ImportFileRead.h"
#include "platform/pdf/PDFDocument.h"
#include "tests/support/StallingMount.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using Result = Expected<ImportedImage, ImageImportFailure>;

// A PNG of noise, which does not compress: `side` × `side` pixels.
QByteArray noisePNG(int side) {
  QImage image(side, side, QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) image.setPixel(x, y, random.generate() | 0xff000000u);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  writer.write(image);
  return bytes;
}

std::filesystem::path writeFile(const std::filesystem::path& path, const QByteArray& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
  return path;
}

// loadImage on a thread of the test's own, so that an import that never
// returns is seen as one (and left to the mount's end) rather than hanging
// the test.
std::optional<Result> loadWithin(const std::filesystem::path& path, std::chrono::seconds watchdog) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result> result;
  };
  const auto shared = std::make_shared<Shared>();
  std::thread([shared, path] {
    Result result =
        ImageImportSource::loadImage(ImageImportSourceValue::file(QString::fromStdString(path)));
    std::lock_guard lock(shared->mutex);
    shared->result.emplace(std::move(result));
    shared->done.notify_all();
  }).detach();
  std::unique_lock lock(shared->mutex);
  shared->done.wait_for(lock, watchdog, [&] { return shared->result.has_value(); });
  return shared->result;
}

std::optional<ImageImportError> importError(const Result& result) {
  if (result) return std::nullopt;
  if (const auto* own = std::get_if<ImageImportError>(&result.error())) return *own;
  return std::nullopt;
}

// Threads of this process waiting where no signal reaches them (a FUSE read
// the server took and never answered).
int uninterruptibleThreads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'D') ++count;
  }
  return count;
}

enum class Reader { process, thread };

class StalledSource : public ::testing::TestWithParam<Reader> {
 protected:
  void SetUp() override {
    ImportFileRead::setReaderProgram(GetParam() == Reader::process
                                         ? std::string(QUILLMARK_DOCUMENT_READER)
                                         : std::string("/nonexistent/QuillmarkDocumentReader"));
    PDFDocument::setTimeLimit(2s);
  }
  void TearDown() override {
    ImportFileRead::setReaderProgram({});
    PDFDocument::setTimeLimit(m_limit);
  }

  const std::filesystem::path m_folder = test::makeTemporaryFolder("stalled-source");

 private:
  const std::chrono::milliseconds m_limit = PDFDocument::timeLimit();
};

// A read that never returns ends the import at its bound, as one that could
// not be read in time, and the next file is read and decoded at once.
TEST_P(StalledSource, AReadThatNeverReturnsEndsAtTheBoundAndTheNextFileIsTaken) {
  const auto picture = writeFile(m_folder / "picture.png", noisePNG(64));
  test::StallingMount mount(m_folder / "mount", picture, 0ms);
  if (!mount.available()) GTEST_SKIP() << "no FUSE mount can be made here";

  const std::optional<Result> stalled = loadWithin(mount.stalled(), 30s);
  ASSERT_TRUE(stalled) << "the import waited on the read";
  EXPECT_EQ(importError(*stalled), ImageImportError::readTimedOut);
  EXPECT_EQ(fileFailureDescription("stalled.png", stalled->error()),
            "“stalled.png” could not be read in time. Check that the drive or network folder it "
            "is on responds, then try again.");

  const std::optional<Result> next = loadWithin(picture, 30s);
  ASSERT_TRUE(next) << "the next file waited behind the stalled one";
  ASSERT_TRUE(*next);
  EXPECT_EQ((*next)->image.size(), QSize(64, 64));
  if (GetParam() == Reader::process) {
    EXPECT_EQ(uninterruptibleThreads(), 0) << "a thread of the program is left in the read";
  }
}

// A slow source (8 × 16 KiB pieces of a second each) is cut at the bound of
// two seconds that began with its read, rather than read whole and then
// given a bound of its own.
TEST_P(StalledSource, ASlowReadUsesUpTheImportsOneBound) {
  const QByteArray bytes = noisePNG(200);
  ASSERT_GT(bytes.size(), 7 * 16 * 1024);
  const auto picture = writeFile(m_folder / "picture.png", bytes);
  test::StallingMount mount(m_folder / "mount", picture, 1000ms);
  if (!mount.available()) GTEST_SKIP() << "no FUSE mount can be made here";

  const std::optional<Result> slow = loadWithin(mount.slow(), 60s);
  ASSERT_TRUE(slow) << "the import waited on the read";
  EXPECT_EQ(importError(*slow), ImageImportError::readTimedOut)
      << (*slow ? "the whole file was read" : "another failure");
}

INSTANTIATE_TEST_SUITE_P(Readers, StalledSource, ::testing::Values(Reader::process, Reader::thread),
                         [](const auto& info) {
                           return info.param == Reader::process ? "DocumentReader" : "OwnThread";
                         });

}  // namespace
}  // namespace quillmark
