#include "platform/undo/UndoManager.h"

#include <algorithm>
#include <utility>

namespace quillmark {

namespace {

// Takes the contents out before they are destroyed, so that a handler whose
// captures do work on destruction never sees a half-cleared manager.
template <typename Container>
Container takeAll(Container& container) {
  Container taken;
  taken.swap(container);
  return taken;
}

}  // namespace

UndoManager::UndoManager() = default;
UndoManager::~UndoManager() = default;

void UndoManager::beginUndoGrouping() {
  if (m_groupingLevel == 0) m_openGroup = Step{};
  ++m_groupingLevel;
}

bool UndoManager::endUndoGrouping() {
  // While undoing or redoing, level 1 is the travel's own group.
  const int floor = m_travel == Travel::none ? 0 : 1;
  if (m_groupingLevel <= floor) return false;
  --m_groupingLevel;
  if (m_groupingLevel == 0) closeOutermostGroup();
  return true;
}

void UndoManager::closeOutermostGroup() {
  Step group = std::exchange(m_openGroup, Step{});
  if (!group.handlers.empty()) push(m_undoStack, std::move(group));
}

void UndoManager::registerUndo(Handler handler) {
  if (!handler) return;
  std::deque<Step> dropped;
  if (m_travel == Travel::none) dropped = takeAll(m_redoStack);
  if (m_groupingLevel > 0) {
    m_openGroup.handlers.push_back(std::move(handler));
  } else {
    Step step;
    step.handlers.push_back(std::move(handler));
    push(m_undoStack, std::move(step));
  }
}

void UndoManager::setActionName(std::string name) {
  if (m_groupingLevel > 0) {
    m_openGroup.actionName = std::move(name);
  } else if (!m_undoStack.empty()) {
    m_undoStack.back().actionName = std::move(name);
  }
}

std::string UndoManager::undoActionName() const {
  if (m_travel == Travel::none && m_groupingLevel > 0 && !m_openGroup.handlers.empty())
    return m_openGroup.actionName;
  return m_undoStack.empty() ? std::string() : m_undoStack.back().actionName;
}

std::string UndoManager::redoActionName() const {
  return m_redoStack.empty() ? std::string() : m_redoStack.back().actionName;
}

bool UndoManager::canUndo() const {
  if (!m_undoStack.empty()) return true;
  return m_travel == Travel::none && m_groupingLevel > 0 && !m_openGroup.handlers.empty();
}

bool UndoManager::canRedo() const {
  return !m_redoStack.empty();
}

bool UndoManager::undo() {
  return travel(Travel::undoing);
}

bool UndoManager::redo() {
  return travel(Travel::redoing);
}

bool UndoManager::travel(Travel direction) {
  if (m_travel != Travel::none || m_groupingLevel > 1) return false;
  // Through the overridable call, so a subclass sees the caller's group end.
  if (m_groupingLevel == 1) endUndoGrouping();
  if (m_travel != Travel::none || m_groupingLevel != 0) return false;

  const bool undoing = direction == Travel::undoing;
  std::deque<Step>& source = undoing ? m_undoStack : m_redoStack;
  if (source.empty()) return false;
  Step step = std::move(source.back());
  source.pop_back();

  m_travel = direction;
  m_groupingLevel = 1;
  m_openGroup = Step{};
  try {
    for (auto handler = step.handlers.rbegin(); handler != step.handlers.rend(); ++handler) {
      (*handler)();
    }
  } catch (...) {
    // The step is lost half-done; the manager itself stays usable.
    m_openGroup = Step{};
    m_groupingLevel = 0;
    m_travel = Travel::none;
    throw;
  }

  // Groups a handler left open fold into the step being recorded.
  Step recorded = std::exchange(m_openGroup, Step{});
  recorded.actionName = step.actionName;
  m_groupingLevel = 0;
  m_travel = Travel::none;
  if (!recorded.handlers.empty()) push(undoing ? m_redoStack : m_undoStack, std::move(recorded));
  step.handlers.clear();

  notify(undoing ? Change::didUndo : Change::didRedo);
  return true;
}

void UndoManager::push(std::deque<Step>& stack, Step step) {
  stack.push_back(std::move(step));
  trim(stack);
}

void UndoManager::trim(std::deque<Step>& stack) {
  if (m_levelsOfUndo == 0 || stack.size() <= m_levelsOfUndo) return;
  const auto excess = static_cast<std::ptrdiff_t>(stack.size() - m_levelsOfUndo);
  std::deque<Step> dropped(std::make_move_iterator(stack.begin()),
                           std::make_move_iterator(stack.begin() + excess));
  stack.erase(stack.begin(), stack.begin() + excess);
}

void UndoManager::setLevelsOfUndo(std::size_t levels) {
  m_levelsOfUndo = levels;
  trim(m_undoStack);
  trim(m_redoStack);
}

void UndoManager::removeAllActions() {
  std::deque<Step> undoSteps = takeAll(m_undoStack);
  std::deque<Step> redoSteps = takeAll(m_redoStack);
  std::vector<Handler> grouped = takeAll(m_openGroup.handlers);
  m_openGroup.actionName.clear();
}

UndoManager::Subscription UndoManager::observe(Change change, Observer observer) {
  return m_observers.add(change, std::move(observer));
}

void UndoManager::notify(Change change) {
  m_observers.notify([change](Change observed) { return observed == change; });
}

}  // namespace quillmark
