#include "app/model/AutomationGeometry.h"

#include "app/model/Composition.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace quillmark {
namespace {

Composition cropped(double crop, Point offset) {
  Composition composition;
  composition.crop = crop;
  composition.cropOffset = offset;
  return composition;
}

TEST(AutomationGeometry, MapsSourceFractionsToTheDisplayedImage) {
  const Size size{400, 300};
  struct Row {
    double crop;
    Point offset;
    Point normalized;
    Point expected;
  };
  const std::vector<Row> rows = {
      {0, {}, {0.5, 0.5}, {200, 150}},
      {0, {}, {1, 1}, {400, 300}},
      // Without a crop the offset is not in effect.
      {0, {1, -1}, {0.25, 0.5}, {100, 150}},
      // A full crop magnifies three times about the centre.
      {1, {}, {0.5, 0.5}, {200, 150}},
      {1, {}, {0, 0}, {-400, -300}},
      {1, {}, {1, 1}, {800, 600}},
      // Offset +1 lines the leading edges up, -1 the trailing ones.
      {1, {1, 1}, {0, 0}, {0, 0}},
      {1, {-1, -1}, {1, 1}, {400, 300}},
      {0.5, {1, -1}, {0, 1}, {0, 300}},
      // Crop amount and offset are read clamped.
      {7, {4, -9}, {0, 1}, {0, 300}},
  };
  for (const Row& row : rows) {
    const Composition composition = cropped(row.crop, row.offset);
    const Point point = AutomationGeometry::imagePoint(row.normalized, composition, size);
    EXPECT_DOUBLE_EQ(point.x, row.expected.x) << row.crop << " " << row.normalized.x;
    EXPECT_DOUBLE_EQ(point.y, row.expected.y) << row.crop << " " << row.normalized.y;
  }
}

TEST(AutomationGeometry, NormalizedPointInvertsImagePointForEveryCrop) {
  const Size size{1280, 721.5};
  for (double crop : {0.0, 0.1, 0.5, 0.999, 1.0}) {
    for (Point offset : {Point{0, 0}, Point{1, 1}, Point{-1, 0.3}, Point{0.25, -0.75}}) {
      const Composition composition = cropped(crop, offset);
      for (Point normalized : {Point{0, 0}, Point{1, 1}, Point{0.37, 0.81}, Point{-2, 3}}) {
        const Point image = AutomationGeometry::imagePoint(normalized, composition, size);
        const Point back = AutomationGeometry::normalizedPoint(image, composition, size);
        EXPECT_NEAR(back.x, normalized.x, 1e-12) << crop << " " << offset.x;
        EXPECT_NEAR(back.y, normalized.y, 1e-12) << crop << " " << offset.y;
      }
      // And the other way round, from annotation space.
      const Point image{-50.5, 900};
      const Point again = AutomationGeometry::imagePoint(
          AutomationGeometry::normalizedPoint(image, composition, size), composition, size);
      EXPECT_NEAR(again.x, image.x, 1e-9);
      EXPECT_NEAR(again.y, image.y, 1e-9);
    }
  }
}

TEST(AutomationGeometry, AnAxisWithoutExtentNormalizesToZero) {
  const Composition composition = cropped(1, {});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (Size size : {Size{0, 300}, Size{nan, 300}, Size{-4, 300}}) {
    const Point normalized = AutomationGeometry::normalizedPoint({10, 150}, composition, size);
    EXPECT_EQ(normalized.x, 0);
    EXPECT_DOUBLE_EQ(normalized.y, 0.5);
  }
}

TEST(AutomationGeometry, PointsGoBackAsTwoNumbers) {
  EXPECT_EQ(AutomationGeometry::pointValue({0.25, -2}).canonicalData(), "[0.25,-2]");
}

}  // namespace
}  // namespace quillmark
