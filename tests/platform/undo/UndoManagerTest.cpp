#include "platform/undo/UndoManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {
namespace {

// Runs a compact script against a manager and records what happened.
//
//   +x   register a handler that logs "x"
//   *x   register a handler that logs "x" and registers itself again, as the
//        document's handlers register their inverse
//   {x   like *x, but registers inside a group of its own (begin, register, end)
//   <x   like *x, but opens a group before registering and never closes it
//   ~x   like *x, and renames the action to "Other" while it runs
//   [ ]  begin and end a group; a refused end logs "]!"
//   =N   set the action name to N ("=" alone sets the empty name)
//   u r  undo and redo; when nothing was undone (redone) they log "u!" ("r!")
//   Ln   set the levels of undo to n
//   clear  remove all actions
class ScriptRunner {
 public:
  void run(std::string_view script) {
    std::istringstream words{std::string(script)};
    std::string word;
    while (words >> word) step(word);
  }

  std::string log() const {
    std::string joined;
    for (const auto& entry : m_log) {
      if (!joined.empty()) joined += ' ';
      joined += entry;
    }
    return joined;
  }

  std::string state() const {
    std::ostringstream out;
    out << "undo " << manager.undoStepCount() << " '" << manager.undoActionName() << "' | redo "
        << manager.redoStepCount() << " '" << manager.redoActionName() << "' | level "
        << manager.groupingLevel() << " | can " << (manager.canUndo() ? 'U' : '-')
        << (manager.canRedo() ? 'R' : '-');
    return out.str();
  }

  // Whether the handler registered last under this label is still held.
  bool alive(const std::string& label) const {
    auto found = m_trackers.find(label);
    return found != m_trackers.end() && !found->second.expired();
  }

  UndoManager manager;

 private:
  UndoManager::Handler handler(char kind, std::string label) {
    auto tracker = std::make_shared<int>(0);
    m_trackers[label] = tracker;
    return [this, kind, label, tracker] {
      m_log.push_back(label);
      switch (kind) {
        case '+':
          break;
        case '*':
          manager.registerUndo(handler(kind, label));
          break;
        case '{':
          manager.beginUndoGrouping();
          manager.registerUndo(handler(kind, label));
          manager.endUndoGrouping();
          break;
        case '<':
          manager.beginUndoGrouping();
          manager.registerUndo(handler(kind, label));
          break;
        case '~':
          manager.registerUndo(handler(kind, label));
          manager.setActionName("Other");
          break;
      }
    };
  }

  void step(const std::string& word) {
    if (word == "[") {
      manager.beginUndoGrouping();
    } else if (word == "]") {
      if (!manager.endUndoGrouping()) m_log.push_back("]!");
    } else if (word == "u") {
      if (!manager.undo()) m_log.push_back("u!");
    } else if (word == "r") {
      if (!manager.redo()) m_log.push_back("r!");
    } else if (word == "clear") {
      manager.removeAllActions();
    } else if (word[0] == '=') {
      manager.setActionName(word.substr(1));
    } else if (word[0] == 'L') {
      manager.setLevelsOfUndo(std::stoul(word.substr(1)));
    } else if (std::string_view("+*{<~").find(word[0]) != std::string_view::npos &&
               word.size() > 1) {
      manager.registerUndo(handler(word[0], word.substr(1)));
    } else {
      ADD_FAILURE() << "unknown script word " << word;
    }
  }

  std::vector<std::string> m_log;
  std::map<std::string, std::weak_ptr<int>> m_trackers;
};

struct ScriptCase {
  const char* script;
  const char* log;
  const char* state;
};

std::ostream& operator<<(std::ostream& out, const ScriptCase& row) {
  return out << row.script;
}

class UndoScript : public testing::TestWithParam<ScriptCase> {};

TEST_P(UndoScript, EndsInExpectedState) {
  const ScriptCase& row = GetParam();
  ScriptRunner runner;
  runner.run(row.script);
  EXPECT_EQ(runner.log(), row.log);
  EXPECT_EQ(runner.state(), row.state);
}

INSTANTIATE_TEST_SUITE_P(
    OutsideGroups, UndoScript,
    testing::Values(ScriptCase{"", "", "undo 0 '' | redo 0 '' | level 0 | can --"},
                    ScriptCase{"u r", "u! r!", "undo 0 '' | redo 0 '' | level 0 | can --"},
                    // Without grouping by event every lone registration is a step of its own.
                    ScriptCase{"+a +b", "", "undo 2 '' | redo 0 '' | level 0 | can U-"},
                    ScriptCase{"+a +b u", "b", "undo 1 '' | redo 0 '' | level 0 | can U-"},
                    ScriptCase{"+a =A +b =B u", "b", "undo 1 'A' | redo 0 '' | level 0 | can U-"},
                    ScriptCase{"=Nothing", "", "undo 0 '' | redo 0 '' | level 0 | can --"},
                    ScriptCase{"]", "]!", "undo 0 '' | redo 0 '' | level 0 | can --"},
                    ScriptCase{"+a ] +b ]", "]! ]!", "undo 2 '' | redo 0 '' | level 0 | can U-"}));

INSTANTIATE_TEST_SUITE_P(
    Groups, UndoScript,
    testing::Values(
        ScriptCase{"[ +a +b =Move ]", "", "undo 1 'Move' | redo 0 '' | level 0 | can U-"},
        // Handlers of a step run in reverse order of registration.
        ScriptCase{"[ +a +b +c ] u", "c b a", "undo 0 '' | redo 0 '' | level 0 | can --"},
        ScriptCase{"[ *a *b =Move ] u", "b a", "undo 0 '' | redo 1 'Move' | level 0 | can -R"},
        ScriptCase{"[ *a *b =Move ] u r", "b a a b",
                   "undo 1 'Move' | redo 0 '' | level 0 | can U-"},
        ScriptCase{"[ *a *b =Move ] u r u", "b a a b b a",
                   "undo 0 '' | redo 1 'Move' | level 0 | can -R"},
        // Only the outermost group is a step; the last name set inside wins.
        ScriptCase{"[ *a [ *b =Inner ] *c =Outer ]", "",
                   "undo 1 'Outer' | redo 0 '' | level 0 | can U-"},
        ScriptCase{"[ *a [ *b =Inner ] *c =Outer ] u", "c b a",
                   "undo 0 '' | redo 1 'Outer' | level 0 | can -R"},
        ScriptCase{"[ *a [ *b =Inner ]", "", "undo 0 'Inner' | redo 0 '' | level 1 | can U-"},
        ScriptCase{"[ *a [ *b ] ] ]", "]!", "undo 1 '' | redo 0 '' | level 0 | can U-"},
        // Empty groups are discarded, their names with them.
        ScriptCase{"[ ]", "", "undo 0 '' | redo 0 '' | level 0 | can --"},
        ScriptCase{"[ [ =Inner ] ]", "", "undo 0 '' | redo 0 '' | level 0 | can --"},
        ScriptCase{"*a =A [ =B ]", "", "undo 1 'A' | redo 0 '' | level 0 | can U-"},
        ScriptCase{"*a =A [ =B", "", "undo 1 'A' | redo 0 '' | level 1 | can U-"},
        ScriptCase{"*a =A [ =B ] =C", "", "undo 1 'C' | redo 0 '' | level 0 | can U-"}));

INSTANTIATE_TEST_SUITE_P(
    RedoStack, UndoScript,
    testing::Values(
        ScriptCase{"*a =A u", "a", "undo 0 '' | redo 1 'A' | level 0 | can -R"},
        // A fresh registration clears redo at once, even inside an open group.
        ScriptCase{"*a =A u *b =B", "a", "undo 1 'B' | redo 0 '' | level 0 | can U-"},
        ScriptCase{"*a =A u [ *b", "a", "undo 0 '' | redo 0 '' | level 1 | can U-"},
        // Opening, naming or discarding a group registers nothing.
        ScriptCase{"*a =A u [ =B ]", "a", "undo 0 '' | redo 1 'A' | level 0 | can -R"},
        // Redo records on the undo stack and keeps the rest of the redo stack.
        ScriptCase{"*a =A *b =B u u r", "b a a", "undo 1 'A' | redo 1 'B' | level 0 | can UR"},
        ScriptCase{"*a =A *b =B u u r r", "b a a b", "undo 2 'B' | redo 0 '' | level 0 | can U-"},
        // A step whose handlers register nothing leaves nothing to redo.
        ScriptCase{"+a =A u r", "a r!", "undo 0 '' | redo 0 '' | level 0 | can --"},
        // The undone step's name carries over, whatever the handlers named.
        ScriptCase{"~a =A u", "a", "undo 0 '' | redo 1 'A' | level 0 | can -R"},
        ScriptCase{"~a =A u r", "a a", "undo 1 'A' | redo 0 '' | level 0 | can U-"},
        // Groups that handlers open while undoing belong to the one recorded step.
        ScriptCase{"[ {a {b =AB ] u", "b a", "undo 0 '' | redo 1 'AB' | level 0 | can -R"},
        ScriptCase{"[ {a {b =AB ] u r", "b a a b", "undo 1 'AB' | redo 0 '' | level 0 | can U-"},
        ScriptCase{"[ <a <b =AB ] u", "b a", "undo 0 '' | redo 1 'AB' | level 0 | can -R"},
        ScriptCase{"[ <a <b =AB ] u r u", "b a a b b a",
                   "undo 0 '' | redo 1 'AB' | level 0 | can -R"}));

INSTANTIATE_TEST_SUITE_P(
    OpenGroupTravel, UndoScript,
    testing::Values(
        // Undo closes a single open group first and then undoes it.
        ScriptCase{"*a =A [ *b =B u", "b", "undo 1 'A' | redo 1 'B' | level 0 | can UR"},
        ScriptCase{"*a =A [ u", "a", "undo 0 '' | redo 1 'A' | level 0 | can -R"},
        // With more than one group open it refuses and changes nothing.
        ScriptCase{"*a =A [ [ *b u", "u!", "undo 1 '' | redo 0 '' | level 2 | can U-"},
        ScriptCase{"*a =A u [ [ r", "a r!", "undo 0 '' | redo 1 'A' | level 2 | can -R"},
        // Redo closes a single group too; a group that registered has cleared redo.
        ScriptCase{"*a =A u [ r", "a a", "undo 1 'A' | redo 0 '' | level 0 | can U-"},
        ScriptCase{"*a =A u [ *b =B r", "a r!", "undo 1 'B' | redo 0 '' | level 0 | can U-"}));

INSTANTIATE_TEST_SUITE_P(
    LevelsAndClearing, UndoScript,
    testing::Values(
        ScriptCase{"L2 *a =A *b =B *c =C", "", "undo 2 'C' | redo 0 '' | level 0 | can U-"},
        ScriptCase{"L2 *a =A *b =B *c =C u u u", "c b u!",
                   "undo 0 '' | redo 2 'B' | level 0 | can -R"},
        ScriptCase{"L2 *a =A *b =B *c =C u u u r r r", "c b u! b c r!",
                   "undo 2 'C' | redo 0 '' | level 0 | can U-"},
        ScriptCase{"L2 [ *a ] [ *b ] [ *c =C ] [ *d =D ] u u u", "d c u!",
                   "undo 0 '' | redo 2 'C' | level 0 | can -R"},
        // Lowering the limit drops the oldest steps of both stacks.
        ScriptCase{"*a =A *b =B *c =C L1", "", "undo 1 'C' | redo 0 '' | level 0 | can U-"},
        ScriptCase{"*a =A *b =B *c =C u u L1", "c b", "undo 1 'A' | redo 1 'B' | level 0 | can UR"},
        ScriptCase{"L1 *a =A L0 *b =B *c =C", "", "undo 3 'C' | redo 0 '' | level 0 | can U-"},
        ScriptCase{"*a *b u clear", "b", "undo 0 '' | redo 0 '' | level 0 | can --"},
        // Clearing drops what an open group holds but keeps the level.
        ScriptCase{"[ *a =A clear", "", "undo 0 '' | redo 0 '' | level 1 | can --"},
        ScriptCase{"[ *a =A clear ]", "", "undo 0 '' | redo 0 '' | level 0 | can --"},
        ScriptCase{"[ *a =A clear *b ] u", "b", "undo 0 '' | redo 1 '' | level 0 | can -R"}));

struct LifetimeCase {
  const char* script;
  const char* label;
  bool alive;
};

std::ostream& operator<<(std::ostream& out, const LifetimeCase& row) {
  return out << row.script << " (" << row.label << ")";
}

class UndoHandlerLifetime : public testing::TestWithParam<LifetimeCase> {};

// Handlers may hold large payloads (former images); dropping a step must free them.
TEST_P(UndoHandlerLifetime, StepsReleaseTheirHandlers) {
  const LifetimeCase& row = GetParam();
  ScriptRunner runner;
  runner.run(row.script);
  EXPECT_EQ(runner.alive(row.label), row.alive);
}

INSTANTIATE_TEST_SUITE_P(
    Drops, UndoHandlerLifetime,
    testing::Values(LifetimeCase{"+a", "a", true}, LifetimeCase{"+a u", "a", false},
                    LifetimeCase{"*a u", "a", true}, LifetimeCase{"*a u *b", "a", false},
                    LifetimeCase{"*a u clear", "a", false}, LifetimeCase{"L1 +a +b", "a", false},
                    LifetimeCase{"L1 +a +b", "b", true}, LifetimeCase{"+a +b L1", "a", false},
                    LifetimeCase{"[ +a clear", "a", false}, LifetimeCase{"[ +a ]", "a", true}));

TEST(UndoManager, FlagsWhileHandlersRun) {
  UndoManager manager;
  std::vector<std::string> seen;
  auto record = [&](const char* phase) {
    std::ostringstream out;
    out << phase << " undoing=" << manager.isUndoing() << " redoing=" << manager.isRedoing()
        << " level=" << manager.groupingLevel();
    seen.push_back(out.str());
  };
  std::function<void()> toggle = [&] {
    record("handler");
    manager.registerUndo(toggle);
  };
  manager.beginUndoGrouping();
  manager.registerUndo(toggle);
  manager.endUndoGrouping();
  manager.undo();
  record("after undo");
  manager.redo();
  record("after redo");
  EXPECT_EQ(seen,
            (std::vector<std::string>{
                "handler undoing=1 redoing=0 level=1", "after undo undoing=0 redoing=0 level=0",
                "handler undoing=0 redoing=1 level=1", "after redo undoing=0 redoing=0 level=0"}));
}

TEST(UndoManager, RefusesTravelAndStrayEndsFromHandlers) {
  UndoManager manager;
  std::vector<bool> results;
  manager.registerUndo([] {});
  manager.setActionName("First");
  manager.registerUndo([&] {
    results.push_back(manager.undo());
    results.push_back(manager.redo());
    // Level 1 here is the undo's own group, which a handler cannot close.
    results.push_back(manager.endUndoGrouping());
    results.push_back(manager.groupingLevel() == 1);
    manager.registerUndo([] {});
  });
  manager.setActionName("Second");
  ASSERT_TRUE(manager.undo());
  EXPECT_EQ(results, (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(manager.undoStepCount(), 1u);
  EXPECT_EQ(manager.undoActionName(), "First");
  EXPECT_EQ(manager.redoStepCount(), 1u);
  EXPECT_EQ(manager.redoActionName(), "Second");
}

TEST(UndoManager, ThrowingHandlerLeavesManagerUsable) {
  UndoManager manager;
  int undone = 0;
  manager.registerUndo([&] { ++undone; });
  manager.beginUndoGrouping();
  manager.registerUndo([] { throw std::runtime_error("failed"); });
  // Runs first; what it registers must not survive the failed undo.
  manager.registerUndo([&] { manager.registerUndo([] {}); });
  manager.endUndoGrouping();
  EXPECT_THROW(manager.undo(), std::runtime_error);
  EXPECT_FALSE(manager.isUndoing());
  EXPECT_EQ(manager.groupingLevel(), 0);
  EXPECT_EQ(manager.redoStepCount(), 0u);
  EXPECT_EQ(manager.undoStepCount(), 1u);
  EXPECT_TRUE(manager.undo());
  EXPECT_EQ(undone, 1);
}

TEST(UndoManager, ObserversSeeTheFinishedStep) {
  UndoManager manager;
  std::vector<std::string> events;
  auto describe = [&](const char* change) {
    std::ostringstream out;
    out << change << " undoing=" << manager.isUndoing() << " redoing=" << manager.isRedoing()
        << " undo=" << manager.undoStepCount() << " redo=" << manager.redoStepCount() << " '"
        << manager.redoActionName() << "'";
    events.push_back(out.str());
  };
  auto onUndo = manager.observe(UndoManager::Change::didUndo, [&] { describe("did undo"); });
  auto onRedo = manager.observe(UndoManager::Change::didRedo, [&] { describe("did redo"); });
  std::function<void()> toggle = [&] { manager.registerUndo(toggle); };
  manager.registerUndo(toggle);
  manager.setActionName("Add");

  manager.undo();
  manager.undo();  // nothing left: no notification
  manager.redo();
  manager.redo();
  EXPECT_EQ(events, (std::vector<std::string>{"did undo undoing=0 redoing=0 undo=0 redo=1 'Add'",
                                              "did redo undoing=0 redoing=0 undo=1 redo=0 ''"}));

  events.clear();
  onUndo.cancel();
  EXPECT_FALSE(onUndo.isActive());
  EXPECT_TRUE(onRedo.isActive());
  manager.undo();
  manager.redo();
  EXPECT_EQ(events, (std::vector<std::string>{"did redo undoing=0 redoing=0 undo=1 redo=0 ''"}));
}

TEST(UndoManager, ObserverListChangesDuringNotification) {
  UndoManager manager;
  std::vector<std::string> calls;
  UndoManager::Subscription second;
  UndoManager::Subscription added;
  UndoManager::Subscription self;
  auto first = manager.observe(UndoManager::Change::didUndo, [&] {
    calls.push_back("first");
    second.cancel();
    added = manager.observe(UndoManager::Change::didUndo, [&] { calls.push_back("added"); });
  });
  second = manager.observe(UndoManager::Change::didUndo, [&] { calls.push_back("second"); });
  self = manager.observe(UndoManager::Change::didUndo, [&] {
    calls.push_back("self");
    self.cancel();  // the running observer stays alive until it returns
    calls.push_back("self after cancel");
  });

  std::function<void()> toggle = [&] { manager.registerUndo(toggle); };
  manager.registerUndo(toggle);
  manager.undo();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "self", "self after cancel"}));

  calls.clear();
  first.cancel();
  manager.redo();
  manager.undo();
  EXPECT_EQ(calls, (std::vector<std::string>{"added"}));
}

TEST(UndoManager, SubscriptionOutlivesManagerAndMoves) {
  UndoManager::Subscription kept;
  int calls = 0;
  {
    UndoManager manager;
    auto subscription = manager.observe(UndoManager::Change::didUndo, [&] { ++calls; });
    kept = std::move(subscription);
    EXPECT_TRUE(kept.isActive());
    manager.registerUndo([] {});
    manager.undo();
  }
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(kept.isActive());
  kept.cancel();

  UndoManager manager;
  {
    auto scoped = manager.observe(UndoManager::Change::didUndo, [&] { ++calls; });
  }
  manager.registerUndo([] {});
  manager.undo();
  EXPECT_EQ(calls, 1);
}

// Records the grouping calls that reach the overridable members, as a
// subclass with hooks around the caller's groups would see them.
class RecordingUndoManager : public UndoManager {
 public:
  void beginUndoGrouping() override {
    calls.push_back("begin " + std::to_string(groupingLevel()));
    UndoManager::beginUndoGrouping();
  }
  bool endUndoGrouping() override {
    calls.push_back("end " + std::to_string(groupingLevel()));
    return UndoManager::endUndoGrouping();
  }
  std::vector<std::string> calls;
};

TEST(UndoManager, OverridesSeeOnlyCallerGroups) {
  RecordingUndoManager manager;
  std::function<void()> toggle = [&] {
    manager.beginUndoGrouping();
    manager.registerUndo(toggle);
    manager.endUndoGrouping();
  };
  manager.beginUndoGrouping();
  manager.registerUndo(toggle);
  // Undo closes this group through the override before it undoes.
  ASSERT_TRUE(manager.undo());
  ASSERT_TRUE(manager.redo());
  EXPECT_EQ(manager.calls,
            (std::vector<std::string>{"begin 0", "end 1", "begin 1", "end 2", "begin 1", "end 2"}));
  EXPECT_EQ(manager.undoStepCount(), 1u);
  EXPECT_EQ(manager.redoStepCount(), 0u);
}

}  // namespace
}  // namespace quillmark
