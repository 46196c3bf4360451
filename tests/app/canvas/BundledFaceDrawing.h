#pragma once

// A labelled redaction ("Redacted", laid out in the face "Impact" stands for)
// and a text in Impact, restored from a stored archive and drawn as the
// canvas shows them and as an export writes them. Drawn the same way by a
// test and by a fresh process that registers no fonts itself.

#include "platform/geometry/Rect.h"

#include <QImage>

namespace quillmark {

struct BundledFaceDrawing {
  QImage canvas;
  QImage exported;
};

// The redaction's and the text's areas, in image points (one pixel a point).
inline const Rect bundledFaceRedactionArea(20, 20, 300, 80);
inline const Rect bundledFaceTextArea(20, 120, 340, 100);

BundledFaceDrawing drawLabelledRedactionAndImpactText();

// How many pixels of `area` differ between the two images by more than
// `tolerance` in some channel; every pixel when the sizes differ.
long long differingPixels(const QImage& a, const QImage& b, const Rect& area, int tolerance = 8);

}  // namespace quillmark
