#pragma once

namespace quillmark::EditorStrokeSizing {

// The factor by which the editor scales stroke-dependent metrics: 1 for an
// image whose shorter side, less the inset on both sides, is 1200 points.
double scale(double imageWidth, double imageHeight, double inset);

}  // namespace quillmark::EditorStrokeSizing
