#pragma once

#include <string>

namespace quillmark {

// What a notification centre delivers. The object is the sender, compared by
// identity only; notifications carry no further information.
struct Notification {
  std::string name;
  const void* object = nullptr;

  bool operator==(const Notification&) const = default;
};

}  // namespace quillmark
