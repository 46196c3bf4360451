#pragma once

// Running a task to its end on a test loop, for benchmarks that measure work
// the application does in tasks.

#include "platform/tasks/Task.h"
#include "platform/tasks/TestLoop.h"

#include <exception>
#include <optional>
#include <utility>

namespace quillmark::bench {

// The task's value once the loop is idle; its failure is thrown again here.
template <typename T>
T run(TestLoop& loop, Task<T> task) {
  std::optional<T> value;
  std::exception_ptr error;
  startTask([&]() -> Task<> {
    try {
      value = co_await std::move(task);
    } catch (...) {
      error = std::current_exception();
    }
  });
  loop.runUntilIdle();
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

}  // namespace quillmark::bench
