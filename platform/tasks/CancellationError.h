#pragma once

#include <exception>

namespace quillmark {

// Thrown where a cancelled task stops: by CancellationToken::throwIfCancelled,
// by a cancelled sleep, and by work that checks its token.
class CancellationError : public std::exception {
 public:
  const char* what() const noexcept override;
};

// True when `error` holds a CancellationError.
bool isCancellation(const std::exception_ptr& error);

}  // namespace quillmark
