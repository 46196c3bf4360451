#pragma once

#include <cstdint>
#include <string>

namespace quillmark {

// Another program, as far as focus goes: its process and the window of it
// that was active.
struct RunningApplication {
  std::int32_t processID = 0;
  std::string name;
  // 0 when no window is known.
  std::uint32_t window = 0;
  bool operator==(const RunningApplication&) const = default;
};

}  // namespace quillmark
