#include "app/model/EnumerationCoding.h"
#include "app/model/Tool.h"

#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace quillmark {
namespace {

struct ToolRow {
  Tool tool;
  int raw;
  std::string_view title;
  std::string_view symbol;
  bool shape;
  bool box;
  bool elliptical;
  Tool dock;
  std::string_view dockTitle;
  std::string_view dockSymbol;
  int number;
  std::string_view key;
};

const std::vector<ToolRow> toolRows = {
    {Tool::arrow, 1, "Arrow", "arrow.up.right", false, false, false, Tool::arrow, "Arrow",
     "arrow.up.right", 2, "a"},
    {Tool::text, 2, "Text", "textformat", false, false, false, Tool::text, "Text", "textformat", 1,
     "t"},
    {Tool::rectangle, 3, "Rectangle", "rectangle", true, true, false, Tool::rectangle, "Shapes",
     "square.on.circle", 4, "s"},
    {Tool::counter, 4, "Counter", "number.circle", false, false, false, Tool::counter, "Counter",
     "number.circle", 5, "c"},
    {Tool::circle, 5, "Circle", "circle", true, true, true, Tool::rectangle, "Shapes",
     "square.on.circle", 4, "s"},
    {Tool::spotlight, 6, "Spotlight", "circle.inset.filled", false, true, true, Tool::spotlight,
     "Spotlight", "circle.inset.filled", 6, "p"},
    {Tool::redact, 7, "Redact", "rectangle.fill", false, true, false, Tool::redact, "Redact",
     "rectangle.fill", 7, "r"},
    {Tool::highlight, 8, "Highlight", "highlighter", false, false, false, Tool::highlight,
     "Highlight", "highlighter", 8, "h"},
    {Tool::freehand, 9, "Freehand", "pencil.tip", false, false, false, Tool::freehand, "Freehand",
     "pencil.tip", 10, "f"},
};

TEST(ToolTest, EveryToolHasItsVocabularyAndClassification) {
  ASSERT_EQ(allCases<Tool>().size(), toolRows.size());
  for (std::size_t i = 0; i < toolRows.size(); ++i) {
    const ToolRow& row = toolRows[i];
    SCOPED_TRACE(row.title);
    EXPECT_EQ(allCases<Tool>()[i], row.tool) << "declaration order";
    EXPECT_EQ(rawValue(row.tool), row.raw);
    EXPECT_EQ(fromRawValue<Tool>(row.raw), row.tool);
    EXPECT_EQ(title(row.tool), row.title);
    EXPECT_EQ(symbolName(row.tool), row.symbol);
    EXPECT_EQ(isShape(row.tool), row.shape);
    EXPECT_EQ(isBoxTool(row.tool), row.box);
    EXPECT_EQ(isElliptical(row.tool), row.elliptical);
    EXPECT_EQ(dockTool(row.tool), row.dock);
    EXPECT_EQ(dockTitle(row.tool), row.dockTitle);
    EXPECT_EQ(dockSymbolName(row.tool), row.dockSymbol);
    EXPECT_EQ(shortcutNumber(row.tool), row.number);
    EXPECT_EQ(shortcutKey(row.tool), row.key);
  }
}

TEST(ToolTest, DockOrderHasEightEntriesWithoutCircle) {
  const std::vector<Tool> expected{Tool::text,    Tool::arrow,    Tool::rectangle,
                                   Tool::counter, Tool::freehand, Tool::spotlight,
                                   Tool::redact,  Tool::highlight};
  const auto order = toolDockOrder();
  EXPECT_EQ(std::vector<Tool>(order.begin(), order.end()), expected);
}

TEST(ToolTest, ShortcutNumbersMapToLettersAndTools) {
  struct Row {
    int number;
    std::optional<std::string_view> letter;
    std::optional<Tool> tool;
  };
  const std::vector<Row> rows = {
      {0, std::nullopt, std::nullopt},  {1, "t", Tool::text},      {2, "a", Tool::arrow},
      {3, "b", std::nullopt},           {4, "s", Tool::rectangle}, {5, "c", Tool::counter},
      {6, "p", Tool::spotlight},        {7, "r", Tool::redact},    {8, "h", Tool::highlight},
      {9, "w", std::nullopt},           {10, "f", Tool::freehand}, {11, std::nullopt, std::nullopt},
      {-1, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    EXPECT_EQ(toolShortcutKey(row.number), row.letter);
    EXPECT_EQ(toolForShortcutNumber(row.number), row.tool);
  }
}

TEST(ToolTest, RawValuesOutsideOneToNineHaveNoTool) {
  for (int raw : {0, 10, -1, 100}) EXPECT_EQ(fromRawValue<Tool>(raw), std::nullopt) << raw;
}

TEST(ToolTest, EncodesAsItsRawValueAndRefusesUnknownIntegers) {
  for (Tool tool : allCases<Tool>()) {
    const KeyedValue encoded = encodeEnumeration(tool);
    ASSERT_TRUE(encoded.isInteger());
    EXPECT_EQ(encoded.asInteger(), rawValue(tool));
    EXPECT_EQ(decodeEnumeration<Tool>(ValueReader(encoded)), tool);
  }
  for (std::int64_t raw : {0, 10}) {
    EXPECT_THROW(decodeEnumeration<Tool>(ValueReader(KeyedValue(raw))), DecodingError) << raw;
  }
  EXPECT_THROW(decodeEnumeration<Tool>(ValueReader(KeyedValue("arrow"))), DecodingError);
}

}  // namespace
}  // namespace quillmark
