// A path of many subpaths, most of them far beyond the bitmap (the lines of
// a long text below the canvas), draws every pixel as its subpaths drawn one
// by one do: the ones left out could not have reached a pixel.

#include "PixelProbe.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <functional>

namespace quillmark {
namespace {

using test::makeContext;

constexpr int width = 24;
constexpr int height = 120;

// Squares 30 points apart in a column from far below the bitmap to far
// above it, and one across its left edge.
std::vector<QPainterPath> squares() {
  std::vector<QPainterPath> shapes;
  // One of them starts 3.5 points above the top: only a stroke or a shadow
  // reaches in from there.
  for (int y = -900; y <= 900; y += 30) {
    QPainterPath square;
    square.addRect(QRectF(10.5, y + 3.5, 3, 3));
    shapes.push_back(square);
  }
  QPainterPath across;
  across.addRect(QRectF(-2, 60, 5, 4));
  shapes.push_back(across);
  return shapes;
}

// The whole column fits a tall bitmap, where nothing is left out: the short
// bitmap must show the same pixels as the part of it at the same place.
TEST(PathReach, SubpathsBeyondTheBitmapChangeNoPixel) {
  const struct Row {
    const char* name;
    std::function<void(GraphicsContext&)> setUp;
    bool stroke;
  } rows[] = {
      {"filled", [](GraphicsContext&) {}, false},
      {"stroked wide with miters",
       [](GraphicsContext& context) {
         context.setLineWidth(8);
         context.setLineJoin(LineJoin::miter);
       },
       true},
      {"filled with a shadow cast from beyond the top",
       [](GraphicsContext& context) {
         context.setShadow(Size{0, -40}, 3, Color::black);
       },
       false},
      {"knocked out",
       [](GraphicsContext& context) { context.setBlendMode(BlendMode::destinationOut); }, false},
  };
  constexpr int below = 1000;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QPainterPath all;
    for (const QPainterPath& shape : squares()) all.addPath(shape);
    ASSERT_GE(all.elementCount(), 64);
    GraphicsContext clipped = makeContext(width, height);
    GraphicsContext tall = makeContext(width, 2 * below);
    tall.translateBy(0, below);
    for (GraphicsContext* context : {&clipped, &tall}) {
      context->setFillColor(Color{0.2, 0.4, 0.9, 1});
      context->fill(Rect(0, -below, width, 2 * below));
      context->setFillColor(Color{0.9, 0.1, 0.1, 1});
      context->setStrokeColor(Color{0.1, 0.7, 0.2, 1});
      row.setUp(*context);
      if (row.stroke) {
        context->strokePath(all);
      } else {
        context->fillPath(all);
      }
    }
    int differing = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (test::devicePixel(clipped, x, y) != test::devicePixel(tall, x, y + below)) ++differing;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace quillmark
