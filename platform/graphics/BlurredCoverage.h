#pragma once

// The blurred alpha plane behind a shadow. A wide blur is worked at reduced
// resolution: the plane is box-averaged down, blurred with the standard
// deviation that is left once the averaging and the bilinear expansion have
// had their share, and read back expanded, row by row, where it is
// composited. A Gaussian that wide has no detail the reduction could lose,
// and the work shrinks with the square of the factor. Not for use outside
// platform/graphics.

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

namespace quillmark {

class BlurredCoverage {
 public:
  // The factor by which a blur of `sigma` pixels is worked reduced: 1 (none)
  // below 4 pixels, 2 up to 12, then one reduced pixel for every 4 of sigma,
  // at most 16.
  static int reduction(double sigma);

  // Blurs `coverage` (Alpha8, consumed), which covers `area`, by `sigma`
  // with transparent edges, at the resolution `factor` allows.
  static BlurredCoverage make(QImage coverage, const QRect& area, double sigma, int factor);

  BlurredCoverage() = default;

  const QRect& area() const { return m_area; }
  int factor() const { return m_factor; }
  bool isNull() const { return m_plane.isNull(); }

  // The coverage of the `count` pixels of row `y` from column `x` (all
  // inside the area, in its own coordinates): a pointer into the plane when
  // it is not reduced, otherwise `buffer` filled with the expansion.
  const std::uint8_t* row(int y, int x, int count, std::uint8_t* buffer) const;

  // The whole area at full resolution.
  QImage expanded() const;

  // The part of the area outside which every value is below `least`:
  // empty when none reaches it.
  QRect reaching(int least) const;

 private:
  QImage m_plane;
  QRect m_area;
  int m_factor = 1;
  // Each row of the reduced plane expanded across the area's columns, in
  // 256ths: a column's two samples weighted by where it lies between them.
  std::vector<std::uint16_t> m_across;
};

}  // namespace quillmark
