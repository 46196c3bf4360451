#include "app/automation/commands/PreparedEdit.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using AutomationCommands::Prepared;

TEST(PreparedEdit, HoldsItsFieldsInOrderAndOwnsItsCopy) {
  Annotation arrow(Tool::arrow, Point{1, 2}, Point{30, 40});
  Composition composition;
  composition.padding = 12;
  Prepared prepared{{arrow}, composition, std::string(Prepared::assistantEditAction), arrow.id};

  EXPECT_EQ(prepared.annotations.size(), 1u);
  EXPECT_EQ(prepared.composition.padding, 12);
  EXPECT_EQ(prepared.action, "Assistant Edit");
  EXPECT_EQ(prepared.selectionID, arrow.id);

  // The stage keeps its own value: changing what it was made from, or a copy
  // made for a marked-regions stage, leaves it as it was.
  arrow.end = Point{99, 99};
  composition.padding = 0;
  Prepared marked = prepared;
  marked.action = Prepared::markRegionsAction;
  marked.annotations.front().start = Point{5, 5};
  EXPECT_EQ(prepared.annotations.front().end, (Point{30, 40}));
  EXPECT_EQ(prepared.annotations.front().start, (Point{1, 2}));
  EXPECT_EQ(prepared.composition.padding, 12);
  EXPECT_EQ(marked.action, "Mark Regions");
  EXPECT_NE(marked, prepared);

  Prepared same = prepared;
  EXPECT_EQ(same, prepared);
  same.selectionID.reset();
  EXPECT_NE(same, prepared);
}

}  // namespace
}  // namespace quillmark
