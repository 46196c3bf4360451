#include "app/automation/workspace/AutomationJournal.h"
#include "app/render/PNGCompression.h"
#include "platform/coding/Uuid.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace quillmark {
namespace {

constexpr int kDocuments = 8;

// Screenshot-like content: flat panels with text-like noise, different per
// document so that every save writes its own source.
std::vector<QImage> screenImages() {
  std::vector<QImage> images;
  std::mt19937 random(7);
  for (int index = 0; index < kDocuments; ++index) {
    QImage image(2560, 1440, QImage::Format_ARGB32);
    image.fill(QColor(240 - index * 10, 240, 245));
    for (int y = 0; y < image.height(); y += 3) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = (y * 7 + index) % 40; x < image.width(); x += 1 + int(random() % 9)) {
        line[x] = qRgb(int(random() % 80), int(random() % 80), int(random() % 120));
      }
    }
    images.push_back(std::move(image));
  }
  return images;
}

std::filesystem::path freshFolder(const std::string& name) {
  const auto folder = std::filesystem::temp_directory_path() / ("quillmark-bench-" + name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// The floor: encode each image and make it durable, nothing else.
void BM_PngWriteFsync(benchmark::State& state) {
  const std::vector<QImage> images = screenImages();
  for (auto _ : state) {
    state.PauseTiming();
    const auto folder = freshFolder("baseline");
    state.ResumeTiming();
    for (int index = 0; index < kDocuments; ++index) {
      const QByteArray png = *PNGCompression::pngData(images[index]);
      const std::string path = (folder / (std::to_string(index) + ".png")).string();
      const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (::write(file, png.constData(), size_t(png.size())) != png.size()) {
        state.SkipWithError("write failed");
      }
      ::fsync(file);
      ::close(file);
    }
  }
}
BENCHMARK(BM_PngWriteFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

// Eight retained editors saved: each source stored and its record written.
void BM_SaveEightRetainedDocuments(benchmark::State& state) {
  const std::vector<QImage> images = screenImages();
  for (auto _ : state) {
    state.PauseTiming();
    const auto folder = freshFolder("journal") / "RetainedEditors";
    AutomationJournal::Store store(folder, {});
    state.ResumeTiming();
    for (int index = 0; index < kDocuments; ++index) {
      const Uuid reservation = Uuid::random();
      AutomationStoredDocument document;
      document.sourceHash = store.storeSource(images[index], reservation);
      document.archive.id = Uuid::random();
      document.incarnation = Uuid::random();
      document.sequence = 1;
      store.saveDocument(document, reservation);
    }
  }
}
BENCHMARK(BM_SaveEightRetainedDocuments)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillmark
