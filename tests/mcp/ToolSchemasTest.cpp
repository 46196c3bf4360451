#include "mcp/ToolSchemas.h"

#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationInputSchema.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using Object = AutomationValue::Object;
using Array = AutomationValue::Array;

AutomationValue json(std::string_view text) {
  return AutomationValue::fromJson(text);
}

const AutomationValue& at(const AutomationValue& value, std::string_view key) {
  static const AutomationValue missing;
  const AutomationValue* found = value[key];
  return found ? *found : missing;
}

std::vector<std::string> names(const AutomationValue& array) {
  std::vector<std::string> result;
  for (const AutomationValue& element : *array.array()) result.push_back(*element.string());
  return result;
}

std::vector<std::string> keys(const AutomationValue& object) {
  std::vector<std::string> result;
  for (const auto& [key, value] : *object.object()) result.push_back(key);
  return result;
}

// {"description":"xx…","type":"string"} with a canonical form of `bytes` bytes.
AutomationValue schemaOfSize(std::size_t bytes, char fill = 'x') {
  return Object{{"type", "string"}, {"description", std::string(bytes - 34, fill)}};
}

TEST(ToolSchemas, ToolsWithoutArgumentsAndUnknownNamesGiveTheBareObject) {
  for (const char* name : {"get_app_state", "list_sources", "no_such_tool", ""}) {
    EXPECT_EQ(ToolSchemas::expandedSchema(name).canonicalData(),
              R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})")
        << name;
  }
}

TEST(ToolSchemas, StringFieldsAreBoundedAndDescribedOnlyWhereGiven) {
  const std::set<std::string> described = {"acquire_image.source", "acquire_image.image_base64",
                                           "export_document.idempotency_key",
                                           "edit_document.base_stage_id"};
  for (const std::string& tool : AutomationContract::tools()) {
    const AutomationValue schema = ToolSchemas::expandedSchema(tool);
    for (const auto& [name, property] : *at(schema, "properties").object()) {
      if (at(property, "type") != AutomationValue("string") || !property["maxLength"]) continue;
      const std::string where = tool + "." + name;
      EXPECT_EQ(*at(property, "maxLength").number(), name == "image_base64" ? 28'000'000 : 16'384)
          << where;
      EXPECT_EQ(at(property, "description").string()->empty(), !described.contains(where)) << where;
    }
  }
}

TEST(ToolSchemas, RequiredListsKeepTheirOrder) {
  struct Row {
    const char* tool;
    std::vector<std::string> required;
  };
  const Row rows[] = {
      {"edit_document", {"document_id", "expected_version", "idempotency_key", "operations"}},
      {"navigate_history",
       {"document_id", "expected_version", "idempotency_key", "direction", "action_id"}},
      {"set_document_page", {"document_id", "expected_version", "idempotency_key", "page"}},
      {"update_preferences", {"expected_version", "idempotency_key", "changes"}},
      {"export_document", {"document_id", "expected_version"}},
      {"acquire_image", {"idempotency_key"}},
      {"inspect_document", {}},
      {"cancel_operation", {}},
      {"perform_native_action", {"action"}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(names(at(ToolSchemas::expandedSchema(row.tool), "required")), row.required)
        << row.tool;
  for (const char* tool : {"inspect_document", "cancel_operation"}) {
    const AutomationValue schema = ToolSchemas::expandedSchema(tool);
    const AutomationValue& oneOf = at(schema, "oneOf");
    ASSERT_TRUE(oneOf.array()) << tool;
    EXPECT_EQ(oneOf.array()->size(), 2u);
  }
}

TEST(ToolSchemas, NativeActionsAreDeclaredWithTheirConditions) {
  const AutomationValue schema = ToolSchemas::expandedSchema("perform_native_action");
  const AutomationValue& actions = at(at(at(schema, "properties"), "action"), "enum");
  EXPECT_EQ(names(actions), AutomationContract::nativeActions());
  EXPECT_EQ(actions.array()->size(), 22u);
  const AutomationValue& conditions = at(schema, "allOf");
  ASSERT_EQ(conditions.array()->size(), 2u);
  EXPECT_EQ((*conditions.array())[0].canonicalData(),
            R"({"if":{"properties":{"action":{"const":"resume_application"}}},)"
            R"("then":{"maxProperties":1}})");
  const AutomationValue& split = at(schema, "oneOf");
  ASSERT_EQ(split.array()->size(), 2u);
  EXPECT_EQ(names(at(at(at((*split.array())[0], "properties"), "action"), "enum")),
            AutomationContract::documentActions());
  EXPECT_EQ(at(at(at((*split.array())[1], "properties"), "action"), "enum").array()->size(), 13u);
  EXPECT_EQ(at(schema, "anyOf").array()->size(), 2u);
}

TEST(ToolSchemas, OperationSchemaHasTwentyClosedBranches) {
  const AutomationValue& schema = ToolSchemas::operationSchema();
  EXPECT_EQ(names(at(schema, "required")), std::vector<std::string>{"op"});
  EXPECT_EQ(at(schema, "additionalProperties"), AutomationValue(false));
  const Array& branches = *at(schema, "oneOf").array();
  ASSERT_EQ(branches.size(), 20u);
  std::vector<std::string> ops;
  for (const AutomationValue& branch : branches) {
    const AutomationValue& properties = at(branch, "properties");
    ops.push_back(*at(at(properties, "op"), "const").string());
    EXPECT_EQ(at(branch, "additionalProperties"), AutomationValue(false));
    EXPECT_EQ(properties["tool"] != nullptr, ops.back() == "add") << ops.back();
  }
  EXPECT_EQ(ops,
            (std::vector<std::string>{
                "add",  "add",   "add",    "add",          "add",           "add",       "add",
                "add",  "add",   "update", "remove",       "remove_target", "duplicate", "front",
                "back", "reset", "move",   "remove_group", "composition",   "reset_all"}));

  const AutomationValue& freehand = branches[8];
  EXPECT_EQ(at(at(at(freehand, "properties"), "tool"), "const"), AutomationValue("freehand"));
  EXPECT_EQ(keys(at(freehand, "properties")),
            (std::vector<std::string>{"coordinate_space", "end", "op", "points", "settings",
                                      "start", "tool"}));
  EXPECT_EQ(at(freehand, "oneOf").canonicalData(),
            R"([{"required":["start","end"]},{"not":{"anyOf":[{"required":["start"]},)"
            R"({"required":["end"]}]},"required":["points"]}])");
  EXPECT_EQ(at(at(freehand, "properties"), "settings"),
            AutomationInputSchema::annotationSettings(std::string_view("freehand")));

  const AutomationValue& text = branches[1];
  EXPECT_EQ(keys(at(text, "properties")),
            (std::vector<std::string>{"coordinate_space", "end", "op", "settings", "start", "text",
                                      "text_box_height", "title", "tool"}));

  const AutomationValue& update = branches[9];
  EXPECT_EQ(at(update, "properties").object()->size(), 13u);
  EXPECT_EQ(at(at(update, "properties"), "settings"),
            AutomationInputSchema::annotationSettings(std::nullopt));
  EXPECT_EQ(names(at(update, "required")), (std::vector<std::string>{"op", "id"}));

  EXPECT_EQ(branches[19].canonicalData(),
            R"({"additionalProperties":false,"properties":{"op":{"const":"reset_all"}},)"
            R"("required":["op"],"type":"object"})");
}

TEST(SchemaCompaction, MovesOnlyLargeRepeatedSubSchemas) {
  const AutomationValue large = schemaOfSize(160);
  const AutomationValue small = schemaOfSize(159);
  ASSERT_EQ(large.canonicalData().size(), 160u);
  ASSERT_EQ(small.canonicalData().size(), 159u);

  const AutomationValue repeatedLarge =
      Object{{"type", "object"}, {"properties", Object{{"a", large}, {"b", large}, {"c", small}}}};
  EXPECT_EQ(ToolSchemas::compact(repeatedLarge).canonicalData(),
            R"({"$defs":{"input_0":)" + large.canonicalData() +
                R"(},"properties":{"a":{"$ref":"#/$defs/input_0"},"b":{"$ref":"#/$defs/input_0"},)"
                R"("c":)" +
                small.canonicalData() + R"(},"type":"object"})");

  for (const AutomationValue& unchanged : {
           AutomationValue(Object{{"properties", Object{{"a", small}, {"b", small}}}}),
           AutomationValue(Object{{"properties", Object{{"a", schemaOfSize(4000)}}}}),
           AutomationValue(Array{large, large}),
           AutomationValue("text"),
       }) {
    EXPECT_EQ(ToolSchemas::compact(unchanged), unchanged) << unchanged.canonicalData();
  }
}

TEST(SchemaCompaction, NamesFollowTheByteOrderOfTheForms) {
  const AutomationValue first = schemaOfSize(200, 'a');
  const AutomationValue second = schemaOfSize(200, 'b');
  const AutomationValue schema =
      Object{{"anyOf", Array{second, first, second, first}}, {"items", first}};
  const AutomationValue compacted = ToolSchemas::compact(schema);
  EXPECT_EQ(at(at(compacted, "$defs"), "input_0"), first);
  EXPECT_EQ(at(at(compacted, "$defs"), "input_1"), second);
  EXPECT_EQ(at(compacted, "items").canonicalData(), R"({"$ref":"#/$defs/input_0"})");
  EXPECT_EQ(ToolSchemas::compact(schema), compacted);
}

TEST(SchemaCompaction, MemberOrderDoesNotMatterAndNestedRepeatsGetTheirOwnDefinition) {
  const AutomationValue inner = schemaOfSize(170);
  const AutomationValue outer = json(R"({"type":"object","properties":{"x":)" +
                                     inner.canonicalData() + R"(,"y":{"type":"number"}}})");
  const AutomationValue reordered = json(R"({"properties":{"y":{"type":"number"},"x":)" +
                                         inner.canonicalData() + R"(},"type":"object"})");
  const AutomationValue compacted =
      ToolSchemas::compact(Object{{"oneOf", Array{outer, reordered}}});
  const AutomationValue& defs = at(compacted, "$defs");
  EXPECT_EQ(keys(defs), (std::vector<std::string>{"input_0", "input_1"}));
  EXPECT_EQ(at(defs, "input_0"), inner);
  EXPECT_EQ(at(at(at(defs, "input_1"), "properties"), "x").canonicalData(),
            R"({"$ref":"#/$defs/input_0"})");
  EXPECT_EQ(at(compacted, "oneOf").canonicalData(),
            R"([{"$ref":"#/$defs/input_1"},{"$ref":"#/$defs/input_1"}])");
}

TEST(SchemaCompaction, NeverEntersEnumConstOrRequired) {
  const AutomationValue big = schemaOfSize(300);
  const AutomationValue schema =
      Object{{"properties", Object{
                                {"a", Object{{"enum", Array{big}}, {"title", "a"}}},
                                {"b", Object{{"const", big}, {"title", "b"}}},
                                {"c", Object{{"enum", Array{big}}, {"title", "c"}}},
                            }}};
  EXPECT_EQ(ToolSchemas::compact(schema), schema);
}

// Every reference of the compacted edit schema names one of its definitions,
// and nothing that could be shared is left inline twice.
TEST(SchemaCompaction, TheEditSchemaIsConsistent) {
  const AutomationValue& schema = ToolSchemas::compactEditSchema();
  const AutomationValue& defs = at(schema, "$defs");
  ASSERT_TRUE(defs.object());
  ASSERT_FALSE(defs.object()->empty());
  std::set<std::string> referenced;
  std::function<void(const AutomationValue&)> walk = [&](const AutomationValue& value) {
    if (const AutomationValue* reference = value["$ref"]) referenced.insert(*reference->string());
    if (value.object())
      for (const auto& [key, member] : *value.object()) walk(member);
    if (value.array())
      for (const AutomationValue& element : *value.array()) walk(element);
  };
  walk(schema);
  std::size_t index = 0;
  for (const auto& [name, definition] : *defs.object()) {
    EXPECT_TRUE(referenced.contains("#/$defs/" + name)) << name;
    EXPECT_FALSE(definition["$ref"]) << name;
    ++index;
  }
  for (std::size_t number = 0; number < index; ++number)
    EXPECT_TRUE(defs["input_" + std::to_string(number)]) << number;
  EXPECT_EQ(referenced.size(), index);
  EXPECT_EQ(ToolSchemas::compact(schema), schema);

  // The bounded text (148 bytes) stays inline, as the identifiers show.
  const AutomationValue boundedText = AutomationInputSchema::text(16'384);
  EXPECT_EQ(boundedText.canonicalData().size(), 148u);
  const AutomationValue expanded = ToolSchemas::expandedSchema("edit_document");
  EXPECT_EQ(at(at(schema, "properties"), "document_id"),
            at(at(expanded, "properties"), "document_id"));
  const AutomationValue& operation = at(at(at(schema, "properties"), "operations"), "items");
  EXPECT_EQ(at(at(operation, "properties"), "op"), boundedText);
  EXPECT_LT(schema.canonicalData().size(), expanded.canonicalData().size());
}

}  // namespace
}  // namespace quillmark
