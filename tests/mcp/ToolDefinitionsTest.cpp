#include "mcp/ToolDefinitions.h"

#include "platform/coding/Json.h"
#include "shared/automation/AutomationContract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

const KeyedValue& at(const KeyedValue& value, std::string_view key) {
  static const KeyedValue missing;
  const KeyedValue* found = value.find(key);
  return found ? *found : missing;
}

TEST(ToolDefinitions, DeclareTheEighteenToolsInContractOrderWithTheirHints) {
  struct Row {
    const char* name;
    const char* title;
    bool readOnly;
    bool destructive;
    bool idempotent;
  };
  const Row rows[] = {
      {"get_app_state", "Quillmark: Get App State", true, false, true},
      {"update_preferences", "Quillmark: Update Preferences", false, true, true},
      {"get_document_history", "Quillmark: Get Document History", true, false, true},
      {"navigate_history", "Quillmark: Navigate History", false, true, true},
      {"set_document_page", "Quillmark: Set Document Page", false, true, true},
      {"perform_native_action", "Quillmark: Perform Native Action", false, true, false},
      {"get_capabilities", "Quillmark: Get Capabilities", true, false, true},
      {"list_sources", "Quillmark: List Sources", true, false, true},
      {"acquire_image", "Quillmark: Acquire Image", false, false, true},
      {"inspect_document", "Quillmark: Inspect Document", true, false, true},
      {"mark_regions", "Quillmark: Mark Regions", false, false, true},
      {"edit_document", "Quillmark: Edit image annotations", false, false, true},
      {"commit_edit", "Quillmark: Commit Edit", false, true, true},
      {"cancel_operation", "Quillmark: Cancel Operation", false, false, true},
      {"get_operation", "Quillmark: Get Operation", true, false, true},
      {"present_document", "Quillmark: Present Document", false, false, false},
      {"export_document", "Quillmark: Export Document", false, true, true},
      {"release_document", "Quillmark: Release Document", false, true, true},
  };
  const KeyedValue::Array& tools = ToolDefinitions::tools().asArray();
  ASSERT_EQ(tools.size(), std::size(rows));
  for (std::size_t index = 0; index < tools.size(); ++index) {
    const Row& row = rows[index];
    const KeyedValue& tool = tools[index];
    EXPECT_EQ(at(tool, "name"), KeyedValue(row.name));
    EXPECT_EQ(at(tool, "description"),
              KeyedValue("Quillmark: " + AutomationContract::descriptions().at(row.name)));
    const KeyedValue& annotations = at(tool, "annotations");
    EXPECT_EQ(writeJson(annotations),
              "{\"title\":\"" + std::string(row.title) +
                  "\",\"readOnlyHint\":" + (row.readOnly ? "true" : "false") +
                  ",\"destructiveHint\":" + (row.destructive ? "true" : "false") +
                  ",\"idempotentHint\":" + (row.idempotent ? "true" : "false") +
                  ",\"openWorldHint\":false}");
    EXPECT_EQ(at(at(tool, "inputSchema"), "type"), KeyedValue("object")) << row.name;
    EXPECT_EQ(at(at(tool, "outputSchema"), "type"), KeyedValue("object")) << row.name;
    // Only the edit schema is compacted.
    EXPECT_EQ(at(tool, "inputSchema").find("$defs") != nullptr,
              std::string(row.name) == "edit_document")
        << row.name;
  }
}

TEST(ToolDefinitions, SchemaNumbersAreIntegersWhereWhole) {
  const KeyedValue& tools = ToolDefinitions::tools();
  const KeyedValue& exportSchema = at(tools.asArray()[16], "inputSchema");
  const KeyedValue& filename = at(at(exportSchema, "properties"), "filename");
  EXPECT_TRUE(at(filename, "maxLength").isInteger());
  EXPECT_EQ(at(at(at(exportSchema, "properties"), "scale"), "minimum"), KeyedValue(0.1));
}

TEST(ToolDefinitions, DisplayTitlesCapitaliseEachWord) {
  EXPECT_EQ(ToolDefinitions::displayTitle("get_app_state"), "Get App State");
  EXPECT_EQ(ToolDefinitions::displayTitle("edit_document"), "Edit image annotations");
  EXPECT_EQ(ToolDefinitions::displayTitle("mIxEd_CASE"), "Mixed Case");
}

TEST(ToolDefinitions, TheSelfCheckReport) {
  EXPECT_EQ(
      ToolDefinitions::selfCheckJson(),
      R"({"api_version":1,"protocol_versions":["2024-11-05","2025-03-26","2025-06-18",)"
      R"("2025-11-25"],"tools":["get_app_state","update_preferences","get_document_history",)"
      R"("navigate_history","set_document_page","perform_native_action","get_capabilities",)"
      R"("list_sources","acquire_image","inspect_document","mark_regions","edit_document",)"
      R"("commit_edit","cancel_operation","get_operation","present_document","export_document",)"
      R"("release_document"]})");
  EXPECT_EQ(parseJson(ToolDefinitions::describeToolsJson()), ToolDefinitions::tools());
  EXPECT_EQ(at(ToolDefinitions::listResult(), "tools"), ToolDefinitions::tools());
  EXPECT_EQ(ToolDefinitions::listResult().asDictionary().size(), 1u);
}

}  // namespace
}  // namespace quillmark
