#include "app/capture/AreaCaptureSnapshot.h"

#include "tests/app/capture/CaptureFakes.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::filled;
using test::screen;

AreaCaptureSnapshot::Frame frameOf(std::uint32_t id, Rect frame, double density, QColor color) {
  return {{id, frame, density},
          filled(static_cast<int>(std::ceil(frame.width() * density)),
                 static_cast<int>(std::ceil(frame.height() * density)), color)};
}

// Left: 100 × 50 points at density 1, red. Right: 100 × 50 at density 2, blue.
AreaCaptureSnapshot mixedDensities() {
  return {{frameOf(1, Rect(0, 0, 100, 50), 1, Qt::red),
           frameOf(2, Rect(100, 0, 100, 50), 2, Qt::blue)}};
}

TEST(AreaCaptureSnapshotCrop, RefusesTooLittleAndNothing) {
  const AreaCaptureSnapshot snapshot = mixedDensities();
  struct Row {
    Rect rect;
    std::optional<CaptureFailure> failure;
  };
  const Row rows[] = {
      {Rect(10, 10, 2, 2), std::nullopt},
      {Rect(10, 10, 1.5, 40), CaptureError::empty},
      {Rect(10, 10, 40, 1.9), CaptureError::empty},
      {Rect::null(), CaptureError::empty},
      {Rect::infinite(), CaptureError::empty},
      {Rect(500, 500, 20, 20), CaptureError::display},
      // Touching a display along its edge only adds nothing.
      {Rect(200, 0, 20, 20), CaptureError::display},
      {Rect(0, 0, 40000, 20), RenderError::allocation},
      // Within the side limit, beyond the source budget.
      {Rect(0, 0, 6000, 6000), RenderError::allocation},
  };
  for (const Row& row : rows) {
    auto result = snapshot.crop(row.rect);
    if (!row.failure) {
      EXPECT_TRUE(result.hasValue());
    } else {
      ASSERT_FALSE(result.hasValue()) << row.rect.minX();
      EXPECT_EQ(result.error(), *row.failure);
    }
  }
  EXPECT_EQ(snapshot.crop(Rect(10, 10, 1.5, 40)).error().description(),
            "Select an area of at least 2 × 2 points.");
}

TEST(AreaCaptureSnapshotCrop, SpansDensitiesAtTheLargest) {
  // 20.25 × 10 points from x = 90 to 110.25, y = 20 to 30: half on each display.
  auto result = mixedDensities().crop(Rect(90, 20, 20.25, 10));
  ASSERT_TRUE(result.hasValue());
  EXPECT_EQ(result->scale, 2);
  EXPECT_EQ(result->image.size(), QSize(41, 20));
  // The density-1 part is stretched into the left 20 pixels, the rest is blue.
  EXPECT_EQ(result->image.pixelColor(2, 10), QColor(Qt::red));
  EXPECT_EQ(result->image.pixelColor(18, 10), QColor(Qt::red));
  EXPECT_EQ(result->image.pixelColor(22, 10), QColor(Qt::blue));
  EXPECT_EQ(result->image.pixelColor(39, 10), QColor(Qt::blue));
  // The rectangle ends half-way into the last pixel column.
  EXPECT_NEAR(result->image.pixelColor(40, 10).alpha(), 128, 2);
}

TEST(AreaCaptureSnapshotCrop, PlacesPiecesWhereTheyLie) {
  // Two stacked displays of density 1: top one (y up) green, bottom red.
  AreaCaptureSnapshot snapshot{
      {frameOf(1, Rect(0, 0, 50, 50), 1, Qt::red), frameOf(2, Rect(0, 50, 50, 50), 1, Qt::green)}};
  // Partly off every display on the right.
  auto result = snapshot.crop(Rect(40, 40, 20, 20));
  ASSERT_TRUE(result.hasValue());
  EXPECT_EQ(result->image.size(), QSize(20, 20));
  EXPECT_EQ(result->image.pixelColor(5, 5), QColor(Qt::green));  // top-left: upper display
  EXPECT_EQ(result->image.pixelColor(5, 15), QColor(Qt::red));   // bottom-left: lower display
  EXPECT_EQ(result->image.pixelColor(15, 5).alpha(), 0);         // on no display
  EXPECT_EQ(result->image.pixelColor(15, 15).alpha(), 0);
}

TEST(AreaCaptureSnapshotCrop, CutsTheDisplayImageFromItsTopLeft) {
  // A display whose upper half (y up) is white and lower half black.
  QImage image = filled(100, 100, Qt::black);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 100; ++x) image.setPixelColor(x, y, Qt::white);
  }
  AreaCaptureSnapshot snapshot{{{{1, Rect(0, 0, 100, 100), 1}, image}}};
  auto upper = snapshot.crop(Rect(10, 60, 10, 10));
  auto lower = snapshot.crop(Rect(10, 10, 10, 10));
  ASSERT_TRUE(upper.hasValue() && lower.hasValue());
  EXPECT_EQ(upper->image.pixelColor(5, 5), QColor(Qt::white));
  EXPECT_EQ(lower->image.pixelColor(5, 5), QColor(Qt::black));
}

TEST(AreaCaptureSnapshotIsCurrent, FollowsEveryLayoutChange) {
  const std::vector<ScreenDescription> original = {screen(1, Rect(0, 0, 1440, 900), 2),
                                                   screen(2, Rect(1440, 0, 1920, 1080), 1)};
  test::InstalledScreens screens(original);
  const AreaCaptureSnapshot snapshot{{frameOf(1, Rect(0, 0, 1440, 900), 2, Qt::red),
                                      frameOf(2, Rect(1440, 0, 1920, 1080), 1, Qt::red)}};
  EXPECT_TRUE(snapshot.isCurrent());
  struct Row {
    const char* change;
    std::vector<ScreenDescription> screens;
  };
  const Row rows[] = {
      {"added", {original[0], original[1], screen(3, Rect(-800, 0, 800, 600))}},
      {"removed", {original[0]}},
      {"reordered", {original[1], original[0]}},
      {"moved", {original[0], screen(2, Rect(1440, 100, 1920, 1080), 1)}},
      {"rescaled", {original[0], screen(2, Rect(1440, 0, 1920, 1080), 2)}},
      {"renumbered", {original[0], screen(7, Rect(1440, 0, 1920, 1080), 1)}},
  };
  for (const Row& row : rows) {
    screens.set(row.screens);
    EXPECT_FALSE(snapshot.isCurrent()) << row.change;
  }
  screens.set(original);
  EXPECT_TRUE(snapshot.isCurrent());
}

TEST(AreaCaptureSnapshotDisplay, LeavesOutScreensWithoutNumber) {
  ScreenDescription unnamed{std::nullopt, Rect(0, 0, 10, 10), Rect(0, 0, 10, 10), 1};
  test::InstalledScreens screens({unnamed, screen(4, Rect(10, 0, 10, 10), 2)});
  const auto displays = AreaCaptureSnapshot::Display::current();
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_EQ(displays[0], (AreaCaptureSnapshot::Display{4, Rect(10, 0, 10, 10), 2}));
}

}  // namespace
}  // namespace quillmark
