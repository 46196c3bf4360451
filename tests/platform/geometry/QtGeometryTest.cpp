#include "platform/geometry/QtGeometry.h"

#include "platform/geometry/AffineTransform.h"
#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"
#include "platform/geometry/Size.h"
#include "tests/platform/geometry/GeometryPrinting.h"

#include <gtest/gtest.h>

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace quillmark {
namespace {

TEST(QtGeometry, ValuesRoundTrip) {
  const Point point{1.25, -3.5};
  EXPECT_EQ(fromQt(toQt(point)), point);
  const Size size{0.1, 7};
  EXPECT_EQ(fromQt(toQt(size)), size);
  const Rect rect(0.1, -0.2, 30.3, 4e9);
  EXPECT_TRUE(fromQt(toQt(rect)).fieldsEqual(rect));
  const AffineTransform transform{0.5, -0.25, 2, 3, -7, 11};
  EXPECT_EQ(fromQt(toQt(transform)), transform);
  EXPECT_EQ(toQt(fromQt(QRectF(1, 2, 3, 4))), QRectF(1, 2, 3, 4));
}

TEST(QtGeometry, RectsQtCannotDrawAreMadeValid) {
  EXPECT_EQ(toQt(Rect(10, 10, -4, -6)), QRectF(6, 4, 4, 6));
  const QRectF null = toQt(Rect::null());
  EXPECT_TRUE(null.isNull());
  EXPECT_EQ(null.x(), 0);
  EXPECT_EQ(null.y(), 0);
}

TEST(QtGeometry, TransformsAgreeWithQt) {
  const AffineTransform first = AffineTransform::rotation(0.7);
  const AffineTransform second = AffineTransform::translation(3, -2);
  const AffineTransform third = AffineTransform::scale(2, 0.5);
  const AffineTransform combined = first.concatenating(second).concatenating(third);
  const QTransform qtCombined = toQt(first) * toQt(second) * toQt(third);
  const Point p{4, 5};
  const QPointF mapped = qtCombined.map(toQt(p));
  const Point ours = p.applying(combined);
  EXPECT_NEAR(mapped.x(), ours.x, 1e-12);
  EXPECT_NEAR(mapped.y(), ours.y, 1e-12);

  const QRectF qtBox = qtCombined.mapRect(QRectF(0, 0, 2, 3));
  const Rect box = Rect(0, 0, 2, 3).applying(combined);
  EXPECT_NEAR(qtBox.x(), box.minX(), 1e-12);
  EXPECT_NEAR(qtBox.y(), box.minY(), 1e-12);
  EXPECT_NEAR(qtBox.width(), box.width(), 1e-12);
  EXPECT_NEAR(qtBox.height(), box.height(), 1e-12);

  const QTransform projective(1, 0, 0.01, 0, 1, 0, 5, 6, 1);
  EXPECT_EQ(fromQt(projective), (AffineTransform{1, 0, 0, 1, 5, 6}));
}

}  // namespace
}  // namespace quillmark
