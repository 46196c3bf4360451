#pragma once

// Rewrites the client's first accepted `initialize` request once before the
// server sees it: an object under "params"."capabilities"."experimental" is
// removed, as some clients send experimental capabilities of shapes that
// cannot be decoded.

#include <string>

namespace quillmark {

struct LegacyInitializationAdapter {
  // Set once an `initialize` request with decodable parameters was seen; from
  // then on every message passes untouched.
  bool initialized = false;

  // The message to deliver: the same bytes, or the rewritten request as
  // canonical JSON (sorted keys, "/" not escaped). Throws what the JSON writer
  // throws.
  std::string prepare(std::string message);

  bool operator==(const LegacyInitializationAdapter&) const = default;
};

}  // namespace quillmark
