#pragma once

// The undo stack of one document: explicit nested groups, named steps, and
// undo and redo that record what their handlers register on the opposite
// stack. Main thread only.
//
// Rules that callers rely on:
// - Only the outermost group becomes a step; nested groups merge into it, and
//   a group that registered nothing is discarded (with its name).
// - There is no grouping by event. A registration made while no group is open
//   is a step of its own.
// - A registration made outside undo and redo clears the redo stack at once.
// - Undo runs the top step's handlers in reverse order of registration inside
//   a group of its own, so groupingLevel() is 1 while they run and everything
//   they register forms one redo step named like the undone step. Redo does
//   the same towards the undo stack and leaves the rest of the redo stack.
//   That group is internal: it does not go through beginUndoGrouping() and
//   endUndoGrouping(), so overrides of those see only the caller's groups.
// - Misuse is refused and reported by the return value, never by a crash:
//   endUndoGrouping() without an open group, undo() or redo() while undoing or
//   redoing or with more than one group open.

#include "platform/base/ObserverList.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillmark {

class UndoManager {
 public:
  using Handler = std::function<void()>;
  using Observer = std::function<void()>;

  enum class Change : int {
    didUndo = 0,
    didRedo = 1,
  };

  // Keeps an observer registered; destroying or cancelling it removes the
  // observer. Safe to outlive the manager.
  using Subscription = ObserverRegistration;

  UndoManager();
  virtual ~UndoManager();
  UndoManager(const UndoManager&) = delete;
  UndoManager& operator=(const UndoManager&) = delete;

  virtual void beginUndoGrouping();
  // False, changing nothing, when no group of the caller's is open.
  virtual bool endUndoGrouping();
  int groupingLevel() const { return m_groupingLevel; }

  // Adds the handler to the open group, or makes it a step of its own when no
  // group is open. An empty handler is ignored.
  void registerUndo(Handler handler);

  // Names the open group; with no group open, the step on top of the undo stack.
  void setActionName(std::string name);
  // The name of what undo() would undo next (an open group that holds
  // handlers comes before the stack); empty when there is nothing.
  std::string undoActionName() const;
  std::string redoActionName() const;

  // Closes a single open group first, as the platform's undo does. True when
  // a step was undone (redone).
  virtual bool undo();
  virtual bool redo();
  // As the platform's: an open group that holds handlers counts, even where
  // undo() would refuse because more than one group is open.
  bool canUndo() const;
  bool canRedo() const;
  bool isUndoing() const { return m_travel == Travel::undoing; }
  bool isRedoing() const { return m_travel == Travel::redoing; }

  // Closed steps on each stack.
  std::size_t undoStepCount() const { return m_undoStack.size(); }
  std::size_t redoStepCount() const { return m_redoStack.size(); }

  // 0 means unlimited. A lower limit drops the oldest steps of both stacks.
  std::size_t levelsOfUndo() const { return m_levelsOfUndo; }
  void setLevelsOfUndo(std::size_t levels);

  // Drops both stacks and whatever the open groups hold; the grouping level
  // stays, so the callers' pending endUndoGrouping() calls still match.
  virtual void removeAllActions();

  // Observers run after the step has moved and the undoing or redoing flag is
  // cleared. Observers added while they run are first called next time.
  Subscription observe(Change change, Observer observer);

 private:
  enum class Travel : int {
    none = 0,
    undoing = 1,
    redoing = 2,
  };

  struct Step {
    std::string actionName;
    std::vector<Handler> handlers;
  };

  bool travel(Travel direction);
  void closeOutermostGroup();
  void push(std::deque<Step>& stack, Step step);
  void trim(std::deque<Step>& stack);
  void notify(Change change);

  std::deque<Step> m_undoStack;
  std::deque<Step> m_redoStack;
  Step m_openGroup;
  int m_groupingLevel = 0;
  Travel m_travel = Travel::none;
  std::size_t m_levelsOfUndo = 0;
  ObserverList<Change, Observer> m_observers;
};

}  // namespace quillmark
