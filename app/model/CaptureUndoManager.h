#pragma once

#include "platform/undo/UndoManager.h"

#include <functional>

namespace quillmark {

// The undo manager of every document: the platform manager with hooks that
// let the document keep its retained history in step with the native stack.
// The action hooks fire only around top-level groups that the user or the
// program opens, never around the groups of an undo or redo itself. Main
// thread only.
class CaptureUndoManager : public UndoManager {
 public:
  enum class TravelDirection : int {
    undo = 0,
    redo = 1,
  };

  struct Hooks {
    // Asked before an undo or redo; false cancels it (no other hook runs).
    std::function<bool()> allowsTravel;
    // A top-level group opens outside undo and redo.
    std::function<void()> willBeginAction;
    // A top-level group closed outside undo and redo; the flag says whether it
    // became a step on the undo stack (an empty group is discarded).
    std::function<void(bool becameStep)> didEndAction;
    // Just before the platform's undo or redo runs, and just after it ran.
    std::function<void()> willTravel;
    std::function<void(bool wasUndo)> didTravel;
    // After all actions were removed.
    std::function<void()> didClear;
  };

  CaptureUndoManager() = default;

  void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

  void beginUndoGrouping() override;
  bool endUndoGrouping() override;
  // Both go through travel().
  bool undo() override;
  bool redo() override;
  // The guarded step: nothing at all happens when allowsTravel refuses or when
  // the platform manager has no step to take in that direction; otherwise
  // willTravel, the platform's step, didTravel.
  bool travel(TravelDirection direction);
  void removeAllActions() override;

 private:
  bool canTravel(TravelDirection direction) const;

  Hooks m_hooks;
};

}  // namespace quillmark
