#pragma once

// Printed-text recognition of an image: lines of text with their word boxes,
// in the order the engine reports them. Boxes are unit coordinates of the
// image (0 to 1 on both axes, origin top left, y down). Synchronous; safe on
// any thread, one engine per thread, so callers serialise what they want
// serialised.

#include "platform/tasks/CancellationToken.h"

#include <QImage>
#include <QRectF>

#include <vector>

namespace quillmark {

struct RecognizedTextLine {
  QRectF bounds;
  // 0...1.
  double confidence = 0;
  // The words of the line; empty when the engine gave no word boxes.
  std::vector<QRectF> words;
};

// `density` is the image's pixels per point; the engine is told about 72 ×
// density pixels an inch. Throws CancellationError when the token is
// cancelled while the engine runs, std::runtime_error when the engine cannot
// start or read the image.
std::vector<RecognizedTextLine> recognizeTextLines(const QImage& image, double density,
                                                   const CancellationToken& token);

}  // namespace quillmark
