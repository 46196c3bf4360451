#pragma once

#include "app/model/Annotation.h"
#include "platform/geometry/QtGeometry.h"

#include <QPainterPath>

#include <gtest/gtest.h>

namespace quillmark::test {

inline Annotation annotation(Tool tool, Point start, Point end) {
  return Annotation(tool, start, end);
}

inline bool contains(const QPainterPath& path, double x, double y) {
  return path.contains(QPointF(x, y));
}

inline Rect boundsOf(const QPainterPath& path) {
  return fromQt(path.boundingRect());
}

inline void expectRectNear(const Rect& actual, const Rect& expected, double tolerance = 1e-6) {
  EXPECT_NEAR(actual.minX(), expected.minX(), tolerance);
  EXPECT_NEAR(actual.minY(), expected.minY(), tolerance);
  EXPECT_NEAR(actual.width(), expected.width(), tolerance);
  EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

inline int subpathCount(const QPainterPath& path) {
  int count = 0;
  for (int i = 0; i < path.elementCount(); ++i) {
    if (path.elementAt(i).type == QPainterPath::MoveToElement) ++count;
  }
  return count;
}

}  // namespace quillmark::test
