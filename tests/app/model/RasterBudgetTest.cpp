#include "app/model/ImportedPDFPage.h"
#include "app/model/RasterBudget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace quillmark {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

TEST(RasterBudgetTest, Constants) {
  EXPECT_EQ(RasterBudget::maximumSourceBytes, 128 * 1024 * 1024);
  EXPECT_EQ(RasterBudget::maximumEncodedBytes, 128 * 1024 * 1024);
  EXPECT_EQ(RasterBudget::exportCacheBytes, 64 * 1024 * 1024);
  EXPECT_EQ(RasterBudget::rasterCacheBytes, 32 * 1024 * 1024);
  EXPECT_EQ(RasterBudget::maximumRenderBytes, std::int64_t{768} * 1024 * 1024);
  EXPECT_EQ(RasterBudget::maximumSourcePixels, 32'000'000);
  EXPECT_EQ(RasterBudget::maximumPixels, 48'000'000);
  EXPECT_EQ(RasterBudget::maximumSide, 32'768);
}

TEST(RasterBudgetTest, AcceptsSourceAtAndJustPastEachLimit) {
  struct Row {
    std::int64_t width, height, bytesPerPixel;
    bool accepted;
  };
  const std::vector<Row> rows = {
      {1, 1, 1, true},
      {32'768, 1, 4, true},
      {32'769, 1, 4, false},
      {1, 32'769, 4, false},
      {0, 100, 4, false},
      {100, 0, 4, false},
      {-1, 100, 4, false},
      {100, 100, 0, false},
      {100, 100, -4, false},
      {32'768, 976, 4, true},   // 31,981,568 pixels
      {32'768, 977, 4, false},  // 32,014,336 pixels
      {4'096, 4'096, 8, true},  // 16,777,216 pixels, exactly 128 MiB
      {4'097, 4'096, 8, false},
      {1, 1, 134'217'728, true},
      {1, 1, 134'217'729, false},
      {int64Max, int64Max, 4, false},
      {2, 2, int64Max, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(RasterBudget::acceptsSource(row.width, row.height, row.bytesPerPixel), row.accepted)
        << row.width << " x " << row.height << " x " << row.bytesPerPixel;
  }
}

RasterBudget::RenderFootprint canvas(double width, double height, double density = 1) {
  RasterBudget::RenderFootprint footprint;
  footprint.canvasSize = Size{width, height};
  footprint.density = density;
  return footprint;
}

RasterBudget::RenderFootprint withImage(RasterBudget::RenderFootprint footprint,
                                        std::int64_t bytesPerRow, std::int64_t rows,
                                        bool redactions = false) {
  footprint.imageBytesPerRow = bytesPerRow;
  footprint.imageHeight = rows;
  footprint.drawsRedactions = redactions;
  return footprint;
}

TEST(RasterBudgetTest, CanRenderCanvasSides) {
  struct Row {
    const char* label;
    RasterBudget::RenderFootprint footprint;
    bool accepted;
  };
  const std::vector<Row> rows = {
      {"widest side", canvas(32'768, 1), true},
      {"side scaling to 32768.5 pixels", canvas(32'768.5, 1), false},
      {"side past the limit", canvas(1, 32'769), false},
      {"side past the limit at density 2", canvas(16'384.5, 1, 2), false},
      {"all pixels", canvas(6'000, 8'000), true},
      {"all pixels at density 2", canvas(3'000, 4'000, 2), true},
      // 8000.2 rounds up to 8001 rows: 48,006,000 pixels.
      {"rounded up past the pixels", canvas(6'000, 8'000.2), false},
      {"widest canvas within the pixels", canvas(32'768, 1'464), true},
      {"zero width", canvas(0, 100), false},
      {"negative height", canvas(100, -1), false},
      {"width not a number", canvas(nan, 100), false},
      {"infinite height", canvas(100, infinity), false},
      {"density not a number", canvas(100, 100, nan), false},
      {"infinite density", canvas(100, 100, infinity), false},
      {"zero density", canvas(100, 100, 0), false},
      {"negative density", canvas(100, 100, -1), false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(RasterBudget::canRender(row.footprint, 0), row.accepted) << row.label;
  }
}

TEST(RasterBudgetTest, CanRenderMemory) {
  // 1000 x 1000 pixels: four layers take 16,000,000 bytes, leaving
  // 789,306,368 for the image.
  const RasterBudget::RenderFootprint square = canvas(1'000, 1'000);
  constexpr std::int64_t room = 789'306'368;
  struct Row {
    const char* label;
    RasterBudget::RenderFootprint footprint;
    int extraLayers;
    bool accepted;
  };
  const std::vector<Row> rows = {
      {"no image", square, 0, true},
      {"image filling the room", withImage(square, room, 1), 0, true},
      {"image one byte past", withImage(square, room + 1, 1), 0, false},
      {"redacted image filling the room", withImage(square, room / 2, 1, true), 0, true},
      {"redacted image one byte past", withImage(square, room / 2 + 1, 1, true), 0, false},
      {"image that fits only once", withImage(square, 16'000, 25'000), 0, true},
      {"the same with redactions", withImage(square, 16'000, 25'000, true), 0, false},
      // 805,306,368 / 4,000,000 bytes a layer allows 201 layers: 4 + 197.
      {"most extra layers", square, 197, true},
      {"one extra layer more", square, 198, false},
      {"one extra layer with a full image", withImage(square, room, 1), 1, false},
      {"negative extra layers", withImage(square, room, 1), -3, true},
      {"most negative extra layers", withImage(square, room, 1), std::numeric_limits<int>::min(),
       true},
      {"most extra layers of all", square, std::numeric_limits<int>::max(), false},
      {"rows times bytes overflowing", withImage(square, int64Max, int64Max, true), 0, false},
      {"bytes a row overflowing", withImage(square, int64Max, 2), 0, false},
      {"negative bytes a row", withImage(square, -1, 10), 0, false},
      {"negative rows", withImage(square, 10, -1), 0, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(RasterBudget::canRender(row.footprint, row.extraLayers), row.accepted) << row.label;
  }
}

TEST(ImportedPDFTest, PagesCompareThePdfObject) {
  const QByteArray bytes("%PDF-1.4 ...");
  const auto first = std::make_shared<const ImportedPDF>(bytes, 3);
  const auto twin = std::make_shared<const ImportedPDF>(bytes, 3);
  EXPECT_EQ(first->data(), bytes);
  EXPECT_EQ(first->pageCount(), 3);
  EXPECT_EQ((ImportedPDFPage{first, 2}), (ImportedPDFPage{first, 2}));
  EXPECT_NE((ImportedPDFPage{first, 2}), (ImportedPDFPage{first, 3}));
  EXPECT_NE((ImportedPDFPage{first, 2}), (ImportedPDFPage{twin, 2}));
}

}  // namespace
}  // namespace quillmark
