#include "platform/hotkeys/CarbonKeyCodes.h"

#include <gtest/gtest.h>

#include <set>

namespace quillmark {
namespace {

TEST(CarbonKeyCodes, KeysMapToTheXKeycodesAtTheSamePosition) {
  struct Row {
    std::uint32_t carbon;
    std::uint8_t x;
  };
  // X keycodes of the evdev driver: the kernel's key number plus 8.
  const Row rows[] = {
      {0x12, 10},   // 1
      {0x13, 11},   // 2
      {0x1D, 19},   // 0
      {0x0C, 24},   // Q
      {0x00, 38},   // A
      {0x04, 43},   // H, after G though the virtual codes run the other way
      {0x05, 42},   // G
      {0x06, 52},   // Z
      {0x2E, 58},   // M
      {0x31, 65},   // Space
      {0x35, 9},    // Escape
      {0x7A, 67},   // F1
      {0x7E, 111},  // Up
      {0x52, 90},   // keypad 0
  };
  for (const Row& row : rows) {
    EXPECT_EQ(xKeycodeForCarbonKeyCode(row.carbon), row.x) << row.carbon;
    EXPECT_EQ(carbonKeyCodeForXKeycode(row.x), row.carbon) << int(row.x);
  }
}

TEST(CarbonKeyCodes, EveryShortcutKeyHasAPositionAndTheTableIsOneToOne) {
  const std::uint32_t shortcutKeys[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13,
                                        14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26, 28,
                                        29, 31, 32, 34, 35, 37, 38, 40, 45, 46, 49};
  for (std::uint32_t code : shortcutKeys) EXPECT_TRUE(xKeycodeForCarbonKeyCode(code)) << code;

  std::set<std::uint8_t> seen;
  for (std::uint32_t code = 0; code < 256; ++code) {
    const auto x = xKeycodeForCarbonKeyCode(code);
    if (!x) continue;
    EXPECT_GE(*x, 8);
    EXPECT_TRUE(seen.insert(*x).second) << "two codes at X keycode " << int(*x);
    EXPECT_EQ(carbonKeyCodeForXKeycode(*x), code);
  }
}

TEST(CarbonKeyCodes, ModifierKeysAndUnknownCodesHaveNoPosition) {
  for (std::uint32_t code : {0x37u, 0x38u, 0x3Au, 0x3Bu, 0x3Fu, 0x0Au, 0x7Fu, 0xFFFFFFFFu}) {
    EXPECT_FALSE(xKeycodeForCarbonKeyCode(code)) << code;
  }
  EXPECT_FALSE(carbonKeyCodeForXKeycode(0));
  EXPECT_FALSE(carbonKeyCodeForXKeycode(37));  // left Control
  EXPECT_FALSE(carbonKeyCodeForXKeycode(50));  // left Shift
}

}  // namespace
}  // namespace quillmark
