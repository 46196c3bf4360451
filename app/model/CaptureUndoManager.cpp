#include "app/model/CaptureUndoManager.h"

namespace quillmark {

void CaptureUndoManager::beginUndoGrouping() {
  const bool topLevel = groupingLevel() == 0 && !isUndoing() && !isRedoing();
  if (topLevel && m_hooks.willBeginAction) m_hooks.willBeginAction();
  UndoManager::beginUndoGrouping();
}

bool CaptureUndoManager::endUndoGrouping() {
  if (groupingLevel() != 1 || isUndoing()) return UndoManager::endUndoGrouping();
  const bool redoing = isRedoing();
  const std::size_t stepsBefore = undoStepCount();
  if (!UndoManager::endUndoGrouping()) return false;
  if (redoing) return true;
  // At the levels limit a pushed step drops the oldest, so the count cannot
  // tell; the group is taken to have become a step when anything is undoable.
  const bool atLimit = levelsOfUndo() != 0 && stepsBefore >= levelsOfUndo();
  const bool becameStep = undoStepCount() > stepsBefore || (atLimit && canUndo());
  if (m_hooks.didEndAction) m_hooks.didEndAction(becameStep);
  return true;
}

bool CaptureUndoManager::undo() {
  return travel(TravelDirection::undo);
}

bool CaptureUndoManager::redo() {
  return travel(TravelDirection::redo);
}

bool CaptureUndoManager::canTravel(TravelDirection direction) const {
  if (isUndoing() || isRedoing() || groupingLevel() > 1) return false;
  // With one group open the platform's step closes it first: a group holding
  // handlers becomes the step to undo, and it cannot hold any while redo is
  // possible, since registering clears the redo stack.
  return direction == TravelDirection::undo ? canUndo() : canRedo();
}

bool CaptureUndoManager::travel(TravelDirection direction) {
  if (m_hooks.allowsTravel && !m_hooks.allowsTravel()) return false;
  if (!canTravel(direction)) return false;
  if (m_hooks.willTravel) m_hooks.willTravel();
  const bool isUndo = direction == TravelDirection::undo;
  const bool moved = isUndo ? UndoManager::undo() : UndoManager::redo();
  if (m_hooks.didTravel) m_hooks.didTravel(isUndo);
  return moved;
}

void CaptureUndoManager::removeAllActions() {
  UndoManager::removeAllActions();
  if (m_hooks.didClear) m_hooks.didClear();
}

}  // namespace quillmark
