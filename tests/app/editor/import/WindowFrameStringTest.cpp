/*
 * Pins the text form of a window placement: eight numbers, the window's rectangle and then the
 * screen's, written by format and read by parse. One test makes the round trip, the other runs a
 * table of accepted and refused strings.
 */
#include "app/editor/import/WindowFrameString.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(WindowFrameString, WritesWholeNumbersAndReadsThemBack) {
  const WindowFrameString placement{Rect(120.4, 80.6, 1220, 1010), Rect(0, 25, 1920, 1055)};
  EXPECT_EQ(placement.format(), QStringLiteral("120 81 1220 1010 0 25 1920 1055"));
  const auto parsed = WindowFrameString::parse(placement.format());
  ASSERT_TRUE(parsed);
  // Compared with rounded rectangles rather than `placement`, since format drops the fractions:
  // 80.6 comes back as 81.
  EXPECT_EQ(*parsed, (WindowFrameString{Rect(120, 81, 1220, 1010), Rect(0, 25, 1920, 1055)}));
}

TEST(WindowFrameString, OnlyEightFiniteNumbersWithPositiveSizesAreAccepted) {
  struct Case {
    const char* text;
    bool accepted;
  };
  // Fractions are accepted on reading although format writes none. 1e400 is well formed but beyond
  // a double's range, so it is refused like inf.
  const Case cases[] = {
      {"10 20 940 810 0 0 1440 900", true},
      {"-1440 20 940 810 -1440 0 1440 900 ", true},  // a screen left of the main one
      {"10.5 20 940.25 810 0 0 1440 900", true},
      {"", false},
      {"10 20 940 810", false},                 // no screen frame
      {"10 20 940 810 0 0 1440 900 7", false},  // nine numbers
      {"10 20 0 810 0 0 1440 900", false},      // zero width
      {"10 20 940 -810 0 0 1440 900", false},   // negative height
      {"10 20 940 810 0 0 1440 0", false},      // empty screen
      {"10 20 nan 810 0 0 1440 900", false},
      {"10 20 inf 810 0 0 1440 900", false},
      {"10 20 1e400 810 0 0 1440 900", false},
      {"10 20 940px 810 0 0 1440 900", false},
      {"{{10, 20}, {940, 810}}", false},
      {"10,20,940,810,0,0,1440,900", false},
  };
  for (const auto& row : cases)
    EXPECT_EQ(WindowFrameString::parse(QString::fromLatin1(row.text)).has_value(), row.accepted)
        << row.text;
}

}  // namespace
}  // namespace quillmark
