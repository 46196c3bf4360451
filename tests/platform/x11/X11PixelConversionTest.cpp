/*
 * Checks that 32-bit pixels with an undefined fourth byte become opaque images without a change of
 * colour.
 */
#include "platform/x11/X11PixelConversion.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <vector>

namespace quillmark::x11 {
namespace {

TEST(X11PixelConversion, PadBytesBecomeOpaqueAndColoursStay) {
  // B, G, R, pad as the server sends them, the pad undefined; rows padded to 12 bytes.
  const std::vector<std::uint8_t> pixels = {
      0x00, 0x00, 0xff, 0x00, 0x10, 0x20, 0x30, 0x7f, 0xee, 0xee, 0xee, 0xee,
      0xff, 0x00, 0x00, 0xff, 0x01, 0x02, 0x03, 0x04, 0xee, 0xee, 0xee, 0xee,
  };
  // The stride of 12 covers two pixels of 4 bytes and 4 bytes of row padding. The second pixel's
  // bytes 10 20 30 7f become 0xff302010: blue, green and red keep their values and the pad 7f
  // gives way to ff.
  const QImage image = premultipliedImage(pixels.data(), 2, 2, 12);
  ASSERT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(image.pixel(0, 0), 0xffff0000u);
  EXPECT_EQ(image.pixel(1, 0), 0xff302010u);
  EXPECT_EQ(image.pixel(0, 1), 0xff0000ffu);
  EXPECT_EQ(image.pixel(1, 1), 0xff030201u);
}

TEST(X11PixelConversion, MakeOpaqueTouchesOnlyThePad) {
  std::vector<std::uint32_t> words = {0x00123456u, 0x7fabcdefu, 0xff000000u};
  makeOpaque(words.data(), words.size());
  EXPECT_EQ(words, (std::vector<std::uint32_t>{0xff123456u, 0xffabcdefu, 0xff000000u}));
}

}  // namespace
}  // namespace quillmark::x11
