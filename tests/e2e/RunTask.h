#pragma once

// Runs a task on the real main loop until it ends, for end-to-end tests whose
// program's own loop keeps serving meanwhile (windows, the clipboard).

#include "platform/tasks/Task.h"

#include <QTest>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace quillmark::test {

// The value of the task `body()` returns, within 15 s; its failure is thrown
// again here, and a task that does not end in time throws.
template <typename T, typename F>
T runTask(F body) {
  auto result = std::make_shared<std::optional<T>>();
  auto error = std::make_shared<std::exception_ptr>();
  startTask([result, error, body]() mutable -> Task<> {
    try {
      result->emplace(co_await body());
    } catch (...) {
      *error = std::current_exception();
    }
  });
  (void)QTest::qWaitFor([&] { return result->has_value() || *error; }, 15000);
  if (*error) std::rethrow_exception(*error);
  if (!*result) throw std::runtime_error("the task did not finish");
  return std::move(**result);
}

}  // namespace quillmark::test
