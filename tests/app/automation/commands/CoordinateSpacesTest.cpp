/*
 * Checks how points and regions sent as automation values become image coordinates. convertPoint
 * checks the shape, then the space name, then the range, and the failure tests hold it to that
 * order. A source_normalized point is scaled to the image and moved by the crop; a point in
 * composition pixels is divided by the snapshot's density and shifted by the image origin, so it
 * needs a snapshot. convertRegion stays in normalized source units and refuses a rectangle that
 * leaves the image.
 */
#include "app/automation/commands/CoordinateSpaces.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/Composition.h"
#include "tests/app/automation/commands/CatalogTestSupport.h"
#include "tests/app/automation/commands/SnapshotMaking.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace quillmark {
namespace {

using AutomationGeometry::convertPoint;
using AutomationGeometry::convertRegion;
using Array = AutomationValue::Array;
using test::failureOf;
using test::invalid;

constexpr Size imageSize{400, 300};

Composition cropped(double crop, Point offset) {
  Composition composition;
  composition.crop = crop;
  composition.cropOffset = offset;
  return composition;
}

// No snapshot is passed: this space needs only the crop and the image size.
Point sourcePoint(const Array& point, const Composition& composition) {
  return convertPoint(point, AutomationGeometry::defaultCoordinateSpace, composition, nullptr,
                      imageSize);
}

TEST(CoordinateSpaces, SourceNormalizedPointsFollowTheCrop) {
  struct Row {
    double crop;
    Point offset;
    Array point;
    Point expected;
  };
  // Crop 1 shows the 400 by 300 source at 1200 by 900, so when centred its corner lies at
  // (400-1200)/2 = -400 and (300-900)/2 = -300. An offset of +1 adds that 400 and 300 back, giving
  // 0,0; -1 moves the corner to -800,-600, so point 1,1 lands on 1200-800 = 400 and 900-600 = 300.
  // Without a crop, 3,-2 is simply 3*400 and -2*300.
  const Row rows[] = {
      {0, {}, {0.5, 0.5}, {200, 150}},
      {0, {}, {1, 1}, {400, 300}},
      // Crop scale 3 about the centre: the centre stays, the source's corner
      // lies outside the displayed image.
      {1, {}, {0.5, 0.5}, {200, 150}},
      {1, {}, {0, 0}, {-400, -300}},
      // Offset +1 lines the leading edges up, -1 the trailing ones.
      {1, {1, 1}, {0, 0}, {0, 0}},
      {1, {-1, -1}, {1, 1}, {400, 300}},
      // Twice the size about the centre.
      {0.5, {}, {0.5, 0.5}, {200, 150}},
      {0, {}, {3, -2}, {1200, -600}},
  };
  for (const Row& row : rows) {
    const Point point = sourcePoint(row.point, cropped(row.crop, row.offset));
    // Allows for rounding in the last places, as scaling and shifting need not be exact.
    EXPECT_DOUBLE_EQ(point.x, row.expected.x)
        << row.crop << " " << AutomationValue(row.point).json();
    EXPECT_DOUBLE_EQ(point.y, row.expected.y)
        << row.crop << " " << AutomationValue(row.point).json();
  }
}

TEST(CoordinateSpaces, CompositionPixelsCountFromTheComposedImageAtItsDensity) {
  Composition composition;
  composition.padding = 64;
  // The crop moves nothing here: these are pixels of the output.
  composition.crop = 1;
  // 800 by 600 pixels at density 2 make an image of 400 by 300 points.
  const CaptureSnapshot snapshot = test::snapshotOf(800, 600, 2, composition);
  // The results below subtract this origin, so the test stops if it is wrong.
  ASSERT_EQ(snapshot.imageOrigin(), (Point{64, 64}));

  const auto convert = [&](const Array& point) {
    return convertPoint(point, AutomationGeometry::compositionPixelsSpace, snapshot.composition,
                        &snapshot, snapshot.imageSize());
  };
  EXPECT_EQ(convert({128, 128}), (Point{0, 0}));
  // 928/2 - 64 = 400 and 728/2 - 64 = 300: the density is divided out before the padding is
  // subtracted.
  EXPECT_EQ(convert({928, 728}), (Point{400, 300}));
  // Both limits of the pixel range are still accepted; half a pixel more is refused.
  EXPECT_EQ(convert({-65536, 98304}), (Point{-32768 - 64, 49152 - 64}));
  EXPECT_EQ(failureOf([&] {
              convert({0, 98304.5});
            }),
            invalid("Value must be in -65536.0...98304.0."));
  // Without a snapshot there is nothing to measure pixels against.
  EXPECT_EQ(failureOf([&] {
              convertPoint(Array{128, 128}, AutomationGeometry::compositionPixelsSpace,
                           snapshot.composition, nullptr, snapshot.imageSize());
            }),
            invalid("Unknown coordinate space."));
}

TEST(CoordinateSpaces, PointFailuresComeInTheirOrder) {
  const Composition composition;
  struct Row {
    AutomationValue point;
    const char* space;
    test::ThrownFailure failure;
  };
  // Text and NaN count as out of range, and no coordinate is clamped or converted from text.
  const Row rows[] = {
      {Array{3.0001, 0}, "source_normalized", invalid("Value must be in -2.0...3.0.")},
      {Array{0, -2.5}, "source_normalized", invalid("Value must be in -2.0...3.0.")},
      {Array{"0.5", 0.5}, "source_normalized", invalid("Value must be in -2.0...3.0.")},
      {Array{std::numeric_limits<double>::quiet_NaN(), 0}, "source_normalized",
       invalid("Value must be in -2.0...3.0.")},
      // The shape is checked before the space.
      {Array{1, 2, 3}, "no_such_space", invalid("Points must be [x,y].")},
      {AutomationValue(AutomationValue::Object{{"x", 1}, {"y", 2}}), "source_normalized",
       invalid("Points must be [x,y].")},
      {Array{0.5}, "source_normalized", invalid("Points must be [x,y].")},
      {Array{0.5, 0.5}, "SOURCE_NORMALIZED", invalid("Unknown coordinate space.")},
      {Array{0.5, 0.5}, "Composition_Pixels", invalid("Unknown coordinate space.")},
      {Array{0.5, 0.5}, "", invalid("Unknown coordinate space.")},
      // An unknown space is refused before its coordinates are read.
      {Array{99, 99}, "pixels", invalid("Unknown coordinate space.")},
  };
  for (const Row& row : rows)
    EXPECT_EQ(
        failureOf([&] { convertPoint(row.point, row.space, composition, nullptr, imageSize); }),
        row.failure)
        << row.point.json() << " " << row.space;
}

TEST(CoordinateSpaces, RegionsMustLieWithinTheirSource) {
  EXPECT_EQ(convertRegion(Array{0.5, 0.5, 0.5, 0.5}), Rect(0.5, 0.5, 0.5, 0.5));
  // A small overshoot is tolerated and returned unclamped: 0.5 + 0.5000005 passes, while 0.5 +
  // 0.5000011 in the table is refused.
  EXPECT_EQ(convertRegion(Array{0.5, 0.5, 0.5000005, 0.5}), Rect(0.5, 0.5, 0.5000005, 0.5));
  EXPECT_EQ(convertRegion(Array{0, 0, 1, 1}), Rect(0, 0, 1, 1));
  EXPECT_EQ(convertRegion(Array{0, 0, 0.000001, 0.000001}), Rect(0, 0, 0.000001, 0.000001));

  struct Row {
    Array region;
    test::ThrownFailure failure;
  };
  // Each number's own range is checked before the sum of origin and size: height 1.5 also reaches
  // past the image, yet it is the range message that comes.
  const Row rows[] = {
      {{0.5, 0.5, 0.6, 0.1}, invalid("The region extends outside its source image.")},
      {{0.1, 0.5, 0.1, 0.5000011}, invalid("The region extends outside its source image.")},
      {{0.5, 0.5, 0, 0.5}, invalid("Value must be in 1e-06...1.0.")},
      {{0.5, 0.5, 0.5, 1.5}, invalid("Value must be in 1e-06...1.0.")},
      {{-0.1, 0.5, 0.5, 0.5}, invalid("Value must be in 0.0...1.0.")},
      // Read in the order x, y, width, height: the first bad one speaks.
      {{0.5, 1.5, 0, 0.5}, invalid("Value must be in 0.0...1.0.")},
      {{0.5, 0.5, 0.5}, invalid("Regions must be [x,y,width,height].")},
      {{0.5, 0.5, 0.5, 0.5, 0.5}, invalid("Regions must be [x,y,width,height].")},
  };
  for (const Row& row : rows)
    EXPECT_EQ(failureOf([&] { convertRegion(row.region); }), row.failure)
        << AutomationValue(row.region).json();
  EXPECT_EQ(failureOf([] { convertRegion("0,0,1,1"); }),
            invalid("Regions must be [x,y,width,height]."));
}

}  // namespace
}  // namespace quillmark
