#pragma once

// Reading a context's pixels in device space (origin bottom left, y up),
// premultiplied, as the drawing left them.

#include "platform/graphics/GraphicsContext.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>

namespace quillmark::test {

struct Pixel {
  int r = 0;
  int g = 0;
  int b = 0;
  int a = 0;

  bool operator==(const Pixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& pixel) {
  return out << "(" << pixel.r << ", " << pixel.g << ", " << pixel.b << ", " << pixel.a << ")";
}

inline Pixel rasterPixel(const QImage& image, int x, int row) {
  const std::uint32_t value = reinterpret_cast<const std::uint32_t*>(image.constScanLine(row))[x];
  return {static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
          static_cast<int>(value & 0xff), static_cast<int>(value >> 24)};
}

inline Pixel devicePixel(const GraphicsContext& context, int x, int y) {
  return rasterPixel(context.image(), x, context.height() - 1 - y);
}

inline bool near(const Pixel& left, const Pixel& right, int tolerance) {
  return std::abs(left.r - right.r) <= tolerance && std::abs(left.g - right.g) <= tolerance &&
         std::abs(left.b - right.b) <= tolerance && std::abs(left.a - right.a) <= tolerance;
}

// The largest difference of any channel between the two over `device`.
inline int largestDifference(const GraphicsContext& left, const GraphicsContext& right,
                             const Rect& device) {
  int largest = 0;
  for (int y = int(device.minY()); y < int(device.maxY()); ++y) {
    for (int x = int(device.minX()); x < int(device.maxX()); ++x) {
      const Pixel a = devicePixel(left, x, y), b = devicePixel(right, x, y);
      largest = std::max({largest, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b),
                          std::abs(a.a - b.a)});
    }
  }
  return largest;
}

inline GraphicsContext makeContext(int width, int height) {
  return std::move(GraphicsContext::create(width, height).value());
}

// The largest difference between `scene` drawn one way (true) and the
// other (false), each on a transparent bitmap of the size given.
template <typename Scene>
int largestDifferenceBetweenWays(int width, int height, const Scene& scene) {
  GraphicsContext oneWay = makeContext(width, height);
  GraphicsContext other = makeContext(width, height);
  scene(oneWay, true);
  scene(other, false);
  return largestDifference(oneWay, other, Rect{0, 0, double(width), double(height)});
}

constexpr Pixel transparentPixel{0, 0, 0, 0};
constexpr Pixel blackPixel{0, 0, 0, 255};
constexpr Pixel whitePixel{255, 255, 255, 255};
constexpr Pixel redPixel{255, 0, 0, 255};
constexpr Pixel bluePixel{0, 0, 255, 255};

}  // namespace quillmark::test
