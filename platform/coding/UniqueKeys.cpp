#include "platform/coding/UniqueKeys.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace quillmark {

namespace {

constexpr std::size_t scanLimit = 16;

}  // namespace

bool UniqueKeys::admit(const KeyedValue::Dictionary& members, const std::string& key) {
  if (m_seen) return m_seen->insert(key).second;
  for (const KeyedValue::Member& member : members) {
    if (member.first == key) return false;
  }
  if (members.size() + 1 >= scanLimit) {
    m_seen = std::make_unique<std::unordered_set<std::string>>();
    m_seen->reserve(members.size() * 4);
    for (const KeyedValue::Member& member : members) m_seen->insert(member.first);
    m_seen->insert(key);
  }
  return true;
}

bool hasRepeatedKey(const KeyedValue::Dictionary& members) {
  if (members.size() <= scanLimit) {
    for (std::size_t i = 1; i < members.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (members[i].first == members[j].first) return true;
      }
    }
    return false;
  }
  std::vector<std::string_view> keys;
  keys.reserve(members.size());
  for (const KeyedValue::Member& member : members) keys.push_back(member.first);
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

}  // namespace quillmark
