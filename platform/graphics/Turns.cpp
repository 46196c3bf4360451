#include "platform/graphics/Turns.h"

#include "platform/graphics/ParallelBands.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

namespace {

// The two words the C++ runtime keeps per thread for exceptions being
// thrown and caught, as the Itanium C++ ABI lays them out. A turn set aside
// while a destructor runs during unwinding takes its own along.
struct ExceptionGlobals {
  void* caughtExceptions;
  unsigned int uncaughtExceptions;
};

}  // namespace

extern "C" ExceptionGlobals* __cxa_get_globals() noexcept;

namespace quillmark::raster {

namespace {

// Drawing code goes deep (Qt's painting among it); the pages are only
// backed as they are touched.
constexpr std::size_t stackSize = std::size_t(1) << 20;
// Stacks kept for the next turns, as mapping them is a system call each.
constexpr std::size_t mostStacksKept = 64;

std::size_t pageSize() {
  static const std::size_t size = std::size_t(sysconf(_SC_PAGESIZE));
  return size;
}

// Stacks with an unmapped page below each, so that running off the end
// faults rather than overwriting other memory.
class Stacks {
 public:
  static Stacks& shared() {
    static Stacks stacks;
    return stacks;
  }

  void* take() {
    {
      std::lock_guard lock(m_mutex);
      if (!m_kept.empty()) {
        void* stack = m_kept.back();
        m_kept.pop_back();
        return stack;
      }
    }
    const std::size_t guard = pageSize();
    void* mapped = mmap(nullptr, stackSize + guard, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    if (mprotect(mapped, guard, PROT_NONE) != 0) {
      munmap(mapped, stackSize + guard);
      throw std::bad_alloc();
    }
    return static_cast<char*>(mapped) + guard;
  }

  void give(void* stack) {
    {
      std::lock_guard lock(m_mutex);
      if (m_kept.size() < mostStacksKept) {
        m_kept.push_back(stack);
        return;
      }
    }
    const std::size_t guard = pageSize();
    munmap(static_cast<char*>(stack) - guard, stackSize + guard);
  }

 private:
  std::mutex m_mutex;
  std::vector<void*> m_kept;
};

std::vector<TurnStateSwap>& stateSwaps() {
  static std::vector<TurnStateSwap> swaps;
  return swaps;
}

thread_local Turn* running = nullptr;
thread_local int runningDepth = 0;
// The turn a new context begins with: makecontext passes no pointer.
thread_local Turn* beginning = nullptr;

}  // namespace

struct Turn::Context {
  ucontext_t own;
  ucontext_t takenFrom;
  void* stack = nullptr;
  ExceptionGlobals exceptions{nullptr, 0};
  bool begun = false;
};

Turn::Turn(std::function<void()> work)
    : m_work(std::move(work)), m_context(std::make_unique<Context>()) {
  m_context->stack = Stacks::shared().take();
}

Turn::~Turn() {
  // A turn set aside still has its work's frames on its stack: dropping
  // them unwound would leave what they hold undone.
  if (!m_finished && m_context->begun) std::abort();
  Stacks::shared().give(m_context->stack);
}

Turn* Turn::current() {
  return running && bandDepth() == runningDepth ? running : nullptr;
}

void Turn::begin() {
  Turn* const turn = beginning;
  try {
    turn->m_work();
  } catch (...) {
    turn->m_failure = std::current_exception();
  }
  turn->m_finished = true;
  // Back for the last time; this stack is not returned to.
  swapcontext(&turn->m_context->own, &turn->m_context->takenFrom);
  std::abort();
}

bool Turn::takeUp() {
  if (m_finished) return true;
  Context& context = *m_context;
  if (!context.begun) {
    getcontext(&context.own);
    context.own.uc_stack.ss_sp = context.stack;
    context.own.uc_stack.ss_size = stackSize;
    context.own.uc_link = nullptr;
    makecontext(&context.own, &Turn::begin, 0);
    context.begun = true;
  }
  const std::vector<TurnStateSwap>& swaps = stateSwaps();
  if (m_kept.size() < swaps.size()) m_kept.resize(swaps.size());
  const auto exchange = [&] {
    std::swap(*__cxa_get_globals(), context.exceptions);
    for (std::size_t i = 0; i < swaps.size(); ++i) swaps[i](m_kept[i]);
  };
  Turn* const outer = running;
  const int outerDepth = runningDepth;
  running = this;
  runningDepth = bandDepth();
  beginning = this;
  exchange();
  swapcontext(&context.takenFrom, &context.own);
  exchange();
  running = outer;
  runningDepth = outerDepth;
  return m_finished;
}

void Turn::setAside() {
  swapcontext(&m_context->own, &m_context->takenFrom);
}

void keepPerTurn(TurnStateSwap swap) {
  stateSwaps().push_back(swap);
}

}  // namespace quillmark::raster
