#pragma once

#include "app/model/Annotation.h"
#include "app/model/Composition.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace quillmark {

class KeyedValue;
class ValueReader;

// The retained edit history of a document: a short list of named actions,
// each with the annotations and composition before and after it. Unlike the
// native undo stack, whose handlers cannot be stored, it is what archives keep
// and what assistants list and navigate.
struct CaptureHistory {
  struct State {
    std::vector<Annotation> annotations;
    Composition composition;

    // The same length with equal annotations at every position, and equal
    // compositions.
    bool operator==(const State&) const = default;

    // {"annotations", "composition"}.
    KeyedValue encode() const;
    static State decode(const ValueReader& reader);
  };

  struct Action {
    // The undo action name.
    QString name;
    State before;
    State after;
    // True for an action recorded from an assistant commit; absent otherwise.
    // Absent equals only absent.
    std::optional<bool> documentOnly;

    bool operator==(const Action&) const = default;

    // {"name", "before", "after", "documentOnly"?}.
    KeyedValue encode() const;
    static Action decode(const ValueReader& reader);
  };

  // Oldest first; the next action to undo last.
  std::vector<Action> undo;
  // The next action to redo last.
  std::vector<Action> redo;

  bool operator==(const CaptureHistory&) const = default;

  // Appending to the undo list drops the oldest actions beyond this.
  static constexpr std::size_t retainedActionLimit = 25;

  // Whether a stored history fits the state it was stored with: at most
  // retainedActionLimit actions together; walking the undo list from its end,
  // each action's after is the state reached so far and its before the next
  // one; walking the redo list from its end, each before is the state reached
  // so far and its after the next one; both walks start from the given state.
  static bool isChainConsistent(const std::vector<Action>& undo, const std::vector<Action>& redo,
                                const std::vector<Annotation>& annotations,
                                const Composition& composition);

  // {"undo", "redo"}, both required.
  KeyedValue encode() const;
  static CaptureHistory decode(const ValueReader& reader);
};

}  // namespace quillmark
