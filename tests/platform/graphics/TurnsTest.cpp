#include "platform/graphics/Turns.h"

#include "platform/graphics/ParallelBands.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillmark::raster {
namespace {

thread_local int drawingState = 0;

void swapDrawingState(std::shared_ptr<void>& kept) {
  if (!kept) kept = std::make_shared<int>(0);
  std::swap(*static_cast<int*>(kept.get()), drawingState);
}

TEST(TurnsTest, TurnsTakenUpInTurnEachGoOnWhereTheyLeftOffWithTheirOwnState) {
  keepPerTurn(&swapDrawingState);
  drawingState = 7;
  std::string log;
  std::vector<std::unique_ptr<Turn>> turns;
  for (const char name : {'a', 'b'}) {
    turns.push_back(std::make_unique<Turn>([&log, name] {
      Turn* const self = Turn::current();
      ASSERT_NE(self, nullptr);
      // The thread's own state is not the turn's.
      EXPECT_EQ(drawingState, 0);
      drawingState = name;
      for (int step = 0; step < 3; ++step) {
        log += std::string(1, name) + std::to_string(step);
        EXPECT_EQ(drawingState, name);
        self->setAside();
      }
      // Within a band of its own, the turn cannot set itself aside.
      forEachBand(1, [&](int) { EXPECT_EQ(Turn::current(), nullptr); });
      EXPECT_EQ(Turn::current(), self);
    }));
  }
  int rounds = 0;
  while (!(turns[0]->finished() && turns[1]->finished())) {
    for (auto& turn : turns) turn->takeUp();
    EXPECT_EQ(Turn::current(), nullptr);
    EXPECT_EQ(drawingState, 7);
    ++rounds;
  }
  EXPECT_EQ(log, "a0b0a1b1a2b2");
  EXPECT_EQ(rounds, 4);
  EXPECT_TRUE(turns[0]->takeUp());
  drawingState = 0;
}

TEST(TurnsTest, AFailureIsKeptForTheOneWhoTookTheTurnUp) {
  Turn turn([] {
    Turn::current()->setAside();
    throw std::runtime_error("drawing failed");
  });
  EXPECT_FALSE(turn.takeUp());
  EXPECT_FALSE(turn.failure());
  EXPECT_TRUE(turn.takeUp());
  ASSERT_TRUE(turn.failure());
  EXPECT_THROW(std::rethrow_exception(turn.failure()), std::runtime_error);
}

TEST(TurnsTest, ATurnSetAsideWhileUnwindingKeepsItsOwnExceptionApart) {
  // One turn is set aside by a destructor run as its exception unwinds;
  // another throws and catches meanwhile. Each sees only its own.
  std::vector<std::string> seen;
  struct SetsAside {
    std::vector<std::string>& seen;
    ~SetsAside() {
      seen.push_back("unwinding " + std::to_string(std::uncaught_exceptions()));
      Turn::current()->setAside();
      seen.push_back("still unwinding " + std::to_string(std::uncaught_exceptions()));
    }
  };
  Turn unwinding([&] {
    try {
      const SetsAside setsAside{seen};
      throw std::runtime_error("first");
    } catch (const std::runtime_error& error) {
      seen.push_back(std::string("caught ") + error.what());
    }
  });
  Turn throwing([&] {
    seen.push_back("other " + std::to_string(std::uncaught_exceptions()));
    try {
      throw std::logic_error("second");
    } catch (const std::logic_error& error) {
      seen.push_back(std::string("caught ") + error.what());
      // Set aside while handling its own.
      Turn::current()->setAside();
      try {
        throw;
      } catch (const std::logic_error& again) {
        seen.push_back(std::string("rethrown ") + again.what());
      }
    }
  });
  EXPECT_FALSE(unwinding.takeUp());
  EXPECT_FALSE(throwing.takeUp());
  EXPECT_TRUE(unwinding.takeUp());
  EXPECT_TRUE(throwing.takeUp());
  EXPECT_FALSE(unwinding.failure());
  EXPECT_FALSE(throwing.failure());
  EXPECT_EQ(std::uncaught_exceptions(), 0);
  const std::vector<std::string> expected{"unwinding 1",       "other 0",      "caught second",
                                          "still unwinding 1", "caught first", "rethrown second"};
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace quillmark::raster
