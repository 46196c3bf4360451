/*
 * Builds an in-memory snapshot for tests from a plain white image, with density, composition and
 * annotations chosen by the caller and a new random id on each call.
 */
#pragma once

#include "app/model/CaptureSnapshot.h"

#include <QImage>

#include <utility>
#include <vector>

namespace quillmark::test {

// A snapshot of a blank image of the given pixel size.
inline CaptureSnapshot snapshotOf(int pixelWidth, int pixelHeight, double density,
                                  Composition composition = {},
                                  std::vector<Annotation> annotations = {}) {
  QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialized pixels, so renders would vary without this.
  image.fill(Qt::white);
  return CaptureSnapshot{Uuid::random(),
                         1,
                         ImageRef::make(std::move(image)),
                         density,
                         std::move(annotations),
                         std::move(composition),
                         false};
}

}  // namespace quillmark::test
