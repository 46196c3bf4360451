#include "app/model/CounterSizing.h"
#include "app/model/EditorStrokeSizing.h"
#include "app/model/ShapeSizing.h"
#include "app/model/TextSizing.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace quillmark {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct SizingRow {
  std::string name;
  std::function<double()> compute;
  double expected;
};

TEST(SizingTest, Table) {
  const std::vector<SizingRow> rows = {
      // Text: percentages of the shorter side, raised so text is at least 24 pixels.
      {"text minimum, 1000x500 @2", [] { return TextSizing::minimumPercentFor(1000, 500, 2); }, 3},
      {"text minimum, 400x300 @1", [] { return TextSizing::minimumPercentFor(400, 300, 1); }, 8},
      {"text minimum, tiny image uses density",
       [] { return TextSizing::minimumPercentFor(0.5, 0.5, 0.5); }, 2400},
      {"font size, NaN percent", [] { return TextSizing::fontSize(nan, 1000, 500, 2); }, 30},
      {"font size, 12 percent", [] { return TextSizing::fontSize(12, 1000, 500, 2); }, 60},
      {"font size, raised to minimum", [] { return TextSizing::fontSize(1, 400, 300, 1); }, 24},
      {"percent of font size", [] { return TextSizing::percent(30, 1000, 500); }, 6},
      {"percent on zero image", [] { return TextSizing::percent(30, 0, 0); }, 3000},
      {"short side", [] { return TextSizing::shortSide(0.2, 50); }, 1},
      {"initial box, small font", [] { return TextSizing::initialBoxWidth(10); }, 280 * 5 / 3.0},
      {"initial box, large font", [] { return TextSizing::initialBoxWidth(60); }, 600},
      // Counters: 4 % of the shorter side, at least 48 pixels, at most 432 points.
      {"counter default, 1000x500 @2", [] { return CounterSizing::defaultPercent(1000, 500, 2); },
       4.8},
      {"counter default, 20000 square",
       [] { return CounterSizing::defaultPercent(20000, 20000, 2); }, 2.16},
      {"counter default, density 0", [] { return CounterSizing::defaultPercent(100, 100, 0); }, 48},
      {"counter default, density NaN", [] { return CounterSizing::defaultPercent(100, 100, nan); },
       48},
      {"counter default, density 0.5 large image",
       [] { return CounterSizing::defaultPercent(4000, 4000, 0.5); }, 4},
      {"counter maximum percent", [] { return CounterSizing::maximumPercent(1000, 500); }, 86.4},
      {"counter slider bound", [] { return CounterSizing::sliderUpperBound(1000, 500, 2); }, 7.5},
      {"counter size, NaN percent", [] { return CounterSizing::size(nan, 1000, 500, 2); }, 90},
      {"counter size, below default", [] { return CounterSizing::size(1, 1000, 500, 2); }, 24},
      {"counter size, capped", [] { return CounterSizing::size(200, 1000, 500, 2); }, 432},
      // Shapes: 50 slider units per doubling.
      {"shape scale 50", [] { return ShapeSizing::scale(50); }, 2},
      {"shape scale -50", [] { return ShapeSizing::scale(-50); }, 0.5},
      {"shape scale NaN", [] { return ShapeSizing::scale(nan); }, 1},
      {"slider value 0.5/0.5", [] { return ShapeSizing::sliderValue(0.5, 0.5); }, 0},
      {"slider value 400/100", [] { return ShapeSizing::sliderValue(400, 100); }, 100},
      // Editor strokes: 1 at a 1200-point shorter side.
      {"stroke scale 2400x1800", [] { return EditorStrokeSizing::scale(2400, 1800, 0); }, 1.5},
      {"stroke scale with inset", [] { return EditorStrokeSizing::scale(2400, 1800, 300); }, 1},
      {"stroke scale, inset too large", [] { return EditorStrokeSizing::scale(2400, 1800, 1000); },
       1.0 / 1200},
  };
  for (const SizingRow& row : rows) {
    EXPECT_NEAR(row.compute(), row.expected, 1e-9 * std::max(1.0, std::abs(row.expected)))
        << row.name;
  }
}

}  // namespace
}  // namespace quillmark
