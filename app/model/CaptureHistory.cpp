#include "app/model/CaptureHistory.h"

#include "app/model/AnnotationLimit.h"
#include "app/model/LastCaptureArchive.h"
#include "app/model/TextCoding.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

namespace quillmark {

namespace {

KeyedValue encodeActions(const std::vector<CaptureHistory::Action>& actions) {
  KeyedValue::Array array;
  array.reserve(actions.size());
  for (const CaptureHistory::Action& action : actions) array.push_back(action.encode());
  return KeyedValue(std::move(array));
}

std::vector<CaptureHistory::Action> decodeActions(const ValueReader& reader) {
  const std::size_t count = reader.readArray().size();
  std::vector<CaptureHistory::Action> actions;
  actions.reserve(count);
  for (std::size_t index = 0; index < count; ++index)
    actions.push_back(CaptureHistory::Action::decode(reader.element(index)));
  return actions;
}

}  // namespace

KeyedValue CaptureHistory::State::encode() const {
  AnnotationLimit::requireStorable(annotations.size());
  KeyedValue::Array list;
  list.reserve(annotations.size());
  for (const Annotation& annotation : annotations) list.push_back(annotation.encode());
  KeyedValue value = KeyedValue::dictionary();
  value.set("annotations", KeyedValue(std::move(list)));
  value.set("composition", composition.encode());
  return value;
}

CaptureHistory::State CaptureHistory::State::decode(const ValueReader& reader) {
  const KeyedReader keys = reader.readDictionary();
  State state;
  state.annotations = LastCaptureArchive::decodeAnnotations(keys.require("annotations"));
  state.composition = Composition::decode(keys.require("composition"));
  return state;
}

KeyedValue CaptureHistory::Action::encode() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("name", encodeText(name));
  value.set("before", before.encode());
  value.set("after", after.encode());
  if (documentOnly) value.set("documentOnly", *documentOnly);
  return value;
}

CaptureHistory::Action CaptureHistory::Action::decode(const ValueReader& reader) {
  const KeyedReader keys = reader.readDictionary();
  Action action;
  action.name = decodeText(keys.require("name"));
  action.before = State::decode(keys.require("before"));
  action.after = State::decode(keys.require("after"));
  action.documentOnly = keys.optionalBool("documentOnly");
  return action;
}

bool CaptureHistory::isChainConsistent(const std::vector<Action>& undo,
                                       const std::vector<Action>& redo,
                                       const std::vector<Annotation>& annotations,
                                       const Composition& composition) {
  if (undo.size() + redo.size() > retainedActionLimit) return false;
  const State start{annotations, composition};
  const State* reached = &start;
  for (auto action = undo.rbegin(); action != undo.rend(); ++action) {
    if (action->after != *reached) return false;
    reached = &action->before;
  }
  reached = &start;
  for (auto action = redo.rbegin(); action != redo.rend(); ++action) {
    if (action->before != *reached) return false;
    reached = &action->after;
  }
  return true;
}

KeyedValue CaptureHistory::encode() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("undo", encodeActions(undo));
  value.set("redo", encodeActions(redo));
  return value;
}

CaptureHistory CaptureHistory::decode(const ValueReader& reader) {
  const KeyedReader keys = reader.readDictionary();
  CaptureHistory history;
  history.undo = decodeActions(keys.require("undo"));
  history.redo = decodeActions(keys.require("redo"));
  return history;
}

}  // namespace quillmark
