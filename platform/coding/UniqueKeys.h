#pragma once

// Detects a key that occurs twice while a reader fills one dictionary: a scan
// for small dictionaries, a hash set once they grow (so hostile input with
// many keys costs linear time, not quadratic).

#include "platform/coding/KeyedValue.h"

#include <memory>
#include <string>
#include <unordered_set>

namespace quillmark {

class UniqueKeys {
 public:
  // True when `key` is not yet among `members` (the dictionary being filled,
  // whose keys all passed through here).
  bool admit(const KeyedValue::Dictionary& members, const std::string& key);

 private:
  std::unique_ptr<std::unordered_set<std::string>> m_seen;
};

// For writers: whether some key occurs twice among `members`.
bool hasRepeatedKey(const KeyedValue::Dictionary& members);

}  // namespace quillmark
