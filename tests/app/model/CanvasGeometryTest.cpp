#include "app/model/AnnotationInteraction.h"
#include "app/model/CanvasGeometry.h"
#include "app/model/DisplayCaptureGeometry.h"
#include "platform/geometry/AffineTransform.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillmark {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(CanvasGeometryTest, FitsContentCentredWithinTheMargin) {
  struct Row {
    Size content;
    Rect view;
    double margin;
    double scale;
    Point origin;
  };
  const Row rows[] = {
      {{2000, 1000}, {0, 0, 1000, 600}, 20, 0.48, {20, 60}},
      // The view's origin plays no part.
      {{2000, 1000}, {300, -40, 1000, 600}, 20, 0.48, {20, 60}},
      // Small content is magnified without bound.
      {{10, 10}, {0, 0, 500, 300}, 0, 30, {100, 0}},
      // A view narrower than both margins leaves 1 point, and the scale stops at 0.01.
      {{1000, 1000}, {0, 0, 30, 30}, 20, 0.01, {10, 10}},
      // Content without width fits by its height.
      {{0, 100}, {0, 0, 400, 200}, 0, 2, {200, 0}},
      // Content without any size, or a size that is not a number, shows at 1.
      {{0, 0}, {0, 0, 400, 200}, 0, 1, {200, 100}},
  };
  for (const Row& row : rows) {
    const CanvasGeometry g = CanvasGeometry::fitting(row.content, row.view, row.margin);
    EXPECT_DOUBLE_EQ(g.scale, row.scale) << row.content.width << "x" << row.content.height;
    EXPECT_DOUBLE_EQ(g.origin.x, row.origin.x);
    EXPECT_DOUBLE_EQ(g.origin.y, row.origin.y);
    EXPECT_EQ(g.size, row.content);
  }
  EXPECT_DOUBLE_EQ(CanvasGeometry::fitting({nan, nan}, {0, 0, 400, 200}, 0).scale, 1);
}

TEST(CanvasGeometryTest, ViewAndImageConversionsRoundTrip) {
  const CanvasGeometry g = CanvasGeometry::fitting({2000, 1000}, {0, 0, 1000, 600}, 20);
  const Point view{333, 222};
  for (const double inset : {0.0, 48.0}) {
    const Point image = g.imagePoint(view, inset);
    const Rect back = g.viewRect(Rect(image.x, image.y, 0, 0), inset);
    EXPECT_NEAR(back.minX(), view.x, 1e-9);
    EXPECT_NEAR(back.minY(), view.y, 1e-9);
  }
  const Point offsetPoint = g.imagePoint({20, 60}, Point{10, 30});
  EXPECT_DOUBLE_EQ(offsetPoint.x, -10);
  EXPECT_DOUBLE_EQ(offsetPoint.y, -30);
  EXPECT_EQ(g.viewRect(Rect(0, 0, 100, 50), Point{10, 30}), Rect(24.8, 74.4, 48, 24));
  const Point mapped = Point{100, 50}.applying(g.transform());
  EXPECT_DOUBLE_EQ(mapped.x, 68);
  EXPECT_DOUBLE_EQ(mapped.y, 84);
}

TEST(CanvasGeometryTest, DegenerateRectangles) {
  EXPECT_TRUE(isDegenerateRect(Rect(0, 0, 0, 10)));
  EXPECT_TRUE(isDegenerateRect(Rect::null()));
  EXPECT_TRUE(isDegenerateRect(Rect(-infinity, 0, 10, 10)));
  EXPECT_TRUE(isDegenerateRect(Rect(0, 0, 10, nan)));
  EXPECT_FALSE(isDegenerateRect(Rect(-5, -5, 1, 1)));
  EXPECT_FALSE(isDegenerateRect(Rect(10, 10, -5, -5)));
}

TEST(CanvasGeometryTest, DisplayCaptureConversions) {
  EXPECT_EQ(DisplayCaptureGeometry::flippedRect({100, 100, 50, 20}, {0, 0, 1440, 900}),
            Rect(100, 780, 50, 20));
  EXPECT_EQ(DisplayCaptureGeometry::flippedRect({1540, 100, 50, 20}, {1440, 0, 1920, 1080}),
            Rect(100, 960, 50, 20));
  EXPECT_EQ(DisplayCaptureGeometry::pixelRect({1540, 100, 50, 20}, {1440, 50, 1920, 1080}, 2),
            Rect(200, 100, 100, 40));
  EXPECT_TRUE(DisplayCaptureGeometry::pixelRect(Rect::null(), {0, 0, 10, 10}, 2).isNull());
}

}  // namespace
}  // namespace quillmark
