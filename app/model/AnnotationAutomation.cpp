#include "app/model/AnnotationAutomation.h"

#include "app/model/TextCoding.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

namespace quillmark {

KeyedValue AnnotationAutomation::encode() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("groupID", groupID.string());
  if (targetID) value.set("targetID", targetID->string());
  value.set("role", encodeText(role));
  if (label) value.set("label", encodeText(*label));
  return value;
}

AnnotationAutomation AnnotationAutomation::decode(const ValueReader& reader) {
  const KeyedReader keys = reader.readDictionary();
  AnnotationAutomation automation;
  automation.groupID = keys.require("groupID").readUuid();
  if (const auto target = keys.optional("targetID")) automation.targetID = target->readUuid();
  automation.role = decodeText(keys.require("role"));
  if (const auto label = keys.optional("label")) automation.label = decodeText(*label);
  return automation;
}

}  // namespace quillmark
