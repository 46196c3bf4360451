#pragma once

// Drawings that take turns on one thread: each runs on a stack of its own
// and can set itself aside partway, so that the thread goes on with
// another rather than sleeping while the first waits. A turn is only ever
// taken up on the thread that first took it up.

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace quillmark::raster {

class Turn {
 public:
  explicit Turn(std::function<void()> work);
  // Only once the work has finished.
  ~Turn();
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

  // Runs the work from where it was set aside until it finishes or sets
  // itself aside again; says whether it has finished. The work's failure
  // is kept, not thrown.
  bool takeUp();
  bool finished() const { return m_finished; }
  std::exception_ptr failure() const { return m_failure; }

  // The turn whose work runs on this thread now, or none. Inside a band
  // worked for that work (see ParallelBands.h), none either: a turn sets
  // itself aside only from its own work's level.
  static Turn* current();
  // From within the work: back to the thread's code that took it up.
  void setAside();

  struct Context;

 private:
  static void begin();

  std::function<void()> m_work;
  std::unique_ptr<Context> m_context;
  bool m_finished = false;
  std::exception_ptr m_failure;
  // Each kept state (see keepPerTurn) of this turn while it is not running,
  // and of the code that took it up while it is.
  std::vector<std::shared_ptr<void>> m_kept;
};

// Per-thread state that drawing code sets for its own length registers a
// swap for itself here, once, before any turn is taken: a turn taken up is
// given its own state, and the thread's is put back whenever the turn is
// set aside or finishes. `swap` exchanges the thread's state with the one
// kept in `kept`, which is empty until the first exchange.
using TurnStateSwap = void (*)(std::shared_ptr<void>& kept);
void keepPerTurn(TurnStateSwap swap);

}  // namespace quillmark::raster
