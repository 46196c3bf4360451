#include "platform/undo/UndoManager.h"

#include <algorithm>
#include <utility>

namespace quillmark {

struct UndoManager::Subscription::Registry {
  struct Entry {
    std::uint64_t id = 0;
    Change change = Change::didUndo;
    // Shared so that an observer removed while it runs stays alive until it returns.
    std::shared_ptr<Observer> observer;
  };

  std::vector<Entry> entries;
  std::uint64_t nextId = 1;

  bool contains(std::uint64_t id) const {
    return std::any_of(entries.begin(), entries.end(),
                       [id](const Entry& entry) { return entry.id == id; });
  }

  void remove(std::uint64_t id) {
    std::erase_if(entries, [id](const Entry& entry) { return entry.id == id; });
  }
};

UndoManager::Subscription::Subscription(std::weak_ptr<Registry> registry, std::uint64_t id)
    : m_registry(std::move(registry)), m_id(id) {}

UndoManager::Subscription::Subscription(Subscription&& other) noexcept
    : m_registry(std::move(other.m_registry)), m_id(std::exchange(other.m_id, 0)) {
  other.m_registry.reset();
}

UndoManager::Subscription& UndoManager::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    cancel();
    m_registry = std::move(other.m_registry);
    other.m_registry.reset();
    m_id = std::exchange(other.m_id, 0);
  }
  return *this;
}

UndoManager::Subscription::~Subscription() {
  cancel();
}

void UndoManager::Subscription::cancel() {
  if (auto registry = m_registry.lock()) registry->remove(m_id);
  m_registry.reset();
  m_id = 0;
}

bool UndoManager::Subscription::isActive() const {
  auto registry = m_registry.lock();
  return registry && registry->contains(m_id);
}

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

UndoManager::UndoManager() : m_observers(std::make_shared<Subscription::Registry>()) {}

// A notification under way keeps the registry alive; emptying it stops that delivery.
UndoManager::~UndoManager() {
  m_observers->entries.clear();
}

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
  if (!observer) return Subscription();
  const std::uint64_t id = m_observers->nextId++;
  m_observers->entries.push_back({id, change, std::make_shared<Observer>(std::move(observer))});
  return Subscription(m_observers, id);
}

void UndoManager::notify(Change change) {
  // A local reference keeps the registry alive should an observer destroy the manager.
  std::shared_ptr<Subscription::Registry> registry = m_observers;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> due;
  for (const auto& entry : registry->entries) {
    if (entry.change == change) due.emplace_back(entry.id, entry.observer);
  }
  for (const auto& [id, observer] : due) {
    if (registry->contains(id)) (*observer)();
  }
}

}  // namespace quillmark
