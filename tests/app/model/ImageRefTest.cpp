#include "app/model/ImageRef.h"

#include <QImage>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace quillmark {
namespace {

QImage filled(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

TEST(ImageRef, IdentityIsTheMadeImageNotItsPixels) {
  const QImage pixels = filled(4, 3, qRgb(10, 20, 30));
  const ImageRef first = ImageRef::make(pixels);
  const ImageRef second = ImageRef::make(pixels);
  const ImageRef copy = first;

  EXPECT_EQ(copy, first);
  EXPECT_EQ(copy.serial(), first.serial());
  EXPECT_EQ(&copy.image(), &first.image());
  EXPECT_NE(first, second);
  EXPECT_EQ(first.image(), second.image());
  EXPECT_EQ(first.width(), 4);
  EXPECT_EQ(first.height(), 3);
}

TEST(ImageRef, KeepsItsPixelsWhenTheCallersImageChanges) {
  QImage pixels = filled(2, 2, qRgb(255, 0, 0));
  const ImageRef reference = ImageRef::make(pixels);
  pixels.fill(qRgb(0, 0, 255));
  EXPECT_EQ(reference.image().pixel(0, 0), qRgb(255, 0, 0));
}

TEST(ImageRef, SerialsAreNeverReused) {
  std::set<std::uint64_t> seen;
  std::uint64_t previous = 0;
  for (int round = 0; round < 100; ++round) {
    // Each image dies before the next is made, so a freed address or cache
    // key could come back; the serial must not.
    const ImageRef reference = ImageRef::make(filled(1, 1, qRgb(round, 0, 0)));
    EXPECT_GT(reference.serial(), previous);
    previous = reference.serial();
    EXPECT_TRUE(seen.insert(reference.serial()).second);
  }

  constexpr int threads = 4;
  constexpr int perThread = 500;
  std::vector<std::vector<std::uint64_t>> serials(threads);
  std::vector<std::thread> workers;
  for (int index = 0; index < threads; ++index) {
    workers.emplace_back([&serials, index] {
      for (int count = 0; count < perThread; ++count) {
        serials[index].push_back(ImageRef::make(QImage()).serial());
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (const auto& list : serials) {
    for (std::uint64_t serial : list) EXPECT_TRUE(seen.insert(serial).second) << serial;
  }
  EXPECT_EQ(seen.size(), 100u + threads * perThread);
}

}  // namespace
}  // namespace quillmark
