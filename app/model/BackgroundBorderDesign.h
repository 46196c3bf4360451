#pragma once

#include "app/model/ImageBorderStyle.h"

#include <cstdint>
#include <vector>

namespace quillmark {

// The recipe for a frame that matches a backdrop (see borderDesign(Background)).
struct BackgroundBorderDesign {
  // The frame style this design belongs to.
  ImageBorderStyle style = ImageBorderStyle::gradient;
  // Gradient colours, 0xRRGGBB, with the stop (0...1) of each.
  std::vector<std::uint32_t> colors;
  std::vector<double> locations;
  // Direction of the gradient, degrees.
  double angle = 0;
  // The frame's outer and inner edge lines, 0xRRGGBB with an opacity 0...1.
  std::uint32_t outerColor = 0;
  double outerOpacity = 0;
  std::uint32_t innerColor = 0;
  double innerOpacity = 0;
  // Of the whole frame.
  double opacity = 1;
  // Frame width in points for an image whose shorter side is 1000 points; it
  // scales linearly and is held to minimumWidth...maximumWidth.
  double widthAt1000 = 0;
  double minimumWidth = 0;
  double maximumWidth = 0;

  bool operator==(const BackgroundBorderDesign&) const = default;
};

}  // namespace quillmark
