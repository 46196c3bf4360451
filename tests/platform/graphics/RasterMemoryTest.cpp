// The memory drawing keeps for its next layers: kept per thread and across
// threads while drawing goes on, and all of it given back once drawing is
// over, also what idle threads that are still alive keep.

#include "platform/graphics/RasterOperations.h"

#include <gtest/gtest.h>

#include <QImage>

#include <future>
#include <thread>

namespace quillmark {
namespace {

struct Sizes {
  const char* name;
  QSize size;
};

class RasterMemoryTest : public ::testing::TestWithParam<Sizes> {};

// Layers taken and released on `thread`'s side, as a render does.
void drawLayers(QSize size) {
  for (int layer = 0; layer < 3; ++layer) {
    QImage image = raster::scratchImage(size, QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(image.isNull());
    image.fill(0xff336699);
  }
}

TEST_P(RasterMemoryTest, AnIdleWorkerKeepsNothingOnceReleased) {
  const QSize size = GetParam().size;
  raster::releaseKeptMemory();
  ASSERT_EQ(raster::keptMemoryBytes(), 0u);

  std::promise<void> drawn;
  std::promise<void> finish;
  std::thread worker([&] {
    drawLayers(size);
    drawn.set_value();
    // Idle, as a pool thread waiting for the next job.
    finish.get_future().wait();
  });
  drawn.get_future().wait();
  EXPECT_GE(raster::keptMemoryBytes(), std::size_t(size.width()) * size.height() * 4);

  raster::releaseKeptMemory();
  EXPECT_EQ(raster::keptMemoryBytes(), 0u);
  finish.set_value();
  worker.join();

  // Drawing goes on as before, on fresh memory that starts clear.
  drawLayers(size);
  const QImage next = raster::scratchImage(size, QImage::Format_ARGB32_Premultiplied);
  ASSERT_FALSE(next.isNull());
  for (int y = 0; y < next.height(); y += 17) {
    for (int x = 0; x < next.width(); x += 13) ASSERT_EQ(next.pixel(x, y), 0u) << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Layers, RasterMemoryTest,
                         ::testing::Values(Sizes{"PooledPerThread", QSize(300, 200)},
                                           Sizes{"MappedAcrossThreads", QSize(2100, 1300)}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmark
