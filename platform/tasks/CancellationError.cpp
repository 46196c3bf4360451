#include "platform/tasks/CancellationError.h"

namespace quillmark {

const char* CancellationError::what() const noexcept {
  return "The operation was cancelled.";
}

bool isCancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace quillmark
