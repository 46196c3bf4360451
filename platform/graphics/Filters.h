#pragma once

// Our own image filters on premultiplied sRGB pixels.

#include <cstdint>

class QImage;

namespace quillmark {

// What a blur sees beyond the image's edges.
enum class BlurEdges : int {
  // Transparent pixels: the image's content spreads out and fades at the
  // edges, and the total of every channel is kept.
  transparent = 0,
  // The edge pixels repeated (a clamp to the extent): a uniform image stays uniform.
  extend = 1,
};

// The standard deviation, in pixels, that a Core Graphics shadow blur
// stands for. Core Graphics does not document the relation; the blur
// parameter behaves as the radius of a CSS box-shadow, whose Gaussian has
// a standard deviation of half the radius.
double shadowBlurSigma(double blur);

// A Gaussian blur of standard deviation `sigma` pixels, separable: a true
// kernel below sigma 3, three box passes (their widths chosen so the variance
// matches) from there on, in integer arithmetic on premultiplied pixels.
// The result is premultiplied ARGB32 of the same size; sigma ≤ 0 or not
// finite returns the image unchanged (converted).
QImage gaussianBlur(const QImage& image, double sigma, BlurEdges edges = BlurEdges::transparent);

// Square blocks of `blockSize` pixels from the top-left corner, each filled
// with the average of its premultiplied pixels (partial blocks at the right
// and bottom average what they hold). A block size below 2 returns the image.
QImage pixellate(const QImage& image, int blockSize);

namespace detail {

// How far, in pixels, the blur of `sigma` reaches from a pixel: nothing
// beyond it is touched.
int blurReach(double sigma);

// Blurs `channels` interleaved 8-bit channels in place (1 for an alpha
// plane, 4 for ARGB32 words).
void blurPlane(std::uint8_t* data, int width, int height, std::int64_t stride, int channels,
               double sigma, BlurEdges edges);

}  // namespace detail

}  // namespace quillmark
