#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/UniqueKeys.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace quillmark {

namespace {

// Builds the tree from nlohmann-json's SAX events. Only the innermost open
// container grows, so pointers to the open containers stay valid.
class TreeBuilder {
 public:
  using Json = nlohmann::json;

  explicit TreeBuilder(int maximumDepth) : m_maximumDepth(maximumDepth) {}

  KeyedValue takeResult() { return std::move(m_root); }
  const std::string& errorPath() const { return m_errorPath; }
  const std::string& errorMessage() const { return m_errorMessage; }

  bool null() { return add(KeyedValue()) != nullptr; }
  bool boolean(bool value) { return add(KeyedValue(value)) != nullptr; }
  bool number_integer(std::int64_t value) { return add(KeyedValue(value)) != nullptr; }
  bool number_unsigned(std::uint64_t value) {
    if (value <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
      return add(KeyedValue(static_cast<std::int64_t>(value))) != nullptr;
    }
    return add(KeyedValue(static_cast<double>(value))) != nullptr;
  }
  bool number_float(double value, const std::string&) { return add(KeyedValue(value)) != nullptr; }
  bool string(std::string& value) { return add(KeyedValue(std::move(value))) != nullptr; }
  bool binary(Json::binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(KeyedValue::dictionary()); }
  bool start_array(std::size_t) { return open(KeyedValue::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& key) {
    Frame& frame = m_open.back();
    if (!frame.keys.admit(frame.container->asDictionary(), key)) {
      return fail("the key \"" + key + "\" occurs twice");
    }
    m_key = std::move(key);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    // Drop the library's "[json.exception.parse_error.101] " prefix.
    std::string message = error.what();
    if (const auto end = message.find("] "); message.starts_with("[json.") && end != message.npos) {
      message.erase(0, end + 2);
    }
    m_errorPath.clear();
    m_errorMessage = "invalid JSON: " + message;
    return false;
  }

 private:
  struct Frame {
    KeyedValue* container;
    UniqueKeys keys;
  };

  KeyedValue* add(KeyedValue value) {
    if (m_open.empty()) {
      m_root = std::move(value);
      return &m_root;
    }
    KeyedValue& container = *m_open.back().container;
    if (container.isArray()) {
      KeyedValue::Array& elements = container.asArray();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    KeyedValue::Dictionary& members = container.asDictionary();
    members.emplace_back(std::move(m_key), std::move(value));
    return &members.back().second;
  }

  bool open(KeyedValue container) {
    if (m_open.size() >= static_cast<std::size_t>(std::max(m_maximumDepth, 0))) {
      return fail("nesting is deeper than " + std::to_string(m_maximumDepth) + " levels");
    }
    m_open.push_back(Frame{add(std::move(container)), {}});
    return true;
  }

  bool close() {
    m_open.pop_back();
    return true;
  }

  bool fail(std::string message) {
    m_errorPath = currentPath();
    m_errorMessage = std::move(message);
    return false;
  }

  // The path of the innermost open container: each container is the last
  // element or member of the one that holds it.
  std::string currentPath() const {
    std::string path;
    for (std::size_t i = 1; i < m_open.size(); ++i) {
      const KeyedValue& parent = *m_open[i - 1].container;
      if (parent.isArray()) {
        path += '[' + std::to_string(parent.asArray().size() - 1) + ']';
      } else {
        if (!path.empty()) path += '.';
        path += parent.asDictionary().back().first;
      }
    }
    return path;
  }

  int m_maximumDepth;
  KeyedValue m_root;
  std::vector<Frame> m_open;
  std::string m_key;
  std::string m_errorPath;
  std::string m_errorMessage;
};

// Counts values and depth and keeps nothing; stops at the first bound passed.
class ValueCounter {
 public:
  using Json = nlohmann::json;

  ValueCounter(int maximumDepth, std::size_t maximumValues)
      : m_maximumDepth(static_cast<std::size_t>(std::max(maximumDepth, 0))),
        m_maximumValues(maximumValues) {}

  bool tooMany() const { return m_tooMany; }

  bool null() { return count(); }
  bool boolean(bool) { return count(); }
  bool number_integer(std::int64_t) { return count(); }
  bool number_unsigned(std::uint64_t) { return count(); }
  bool number_float(double, const std::string&) { return count(); }
  bool string(std::string&) { return count(); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(); }
  bool start_array(std::size_t) { return open(); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string&) { return true; }
  // The tree builder reads the text again and names the fault.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  bool count() {
    if (++m_values <= m_maximumValues) return true;
    m_tooMany = true;
    return false;
  }
  bool open() {
    // Too deep is the tree builder's to report, with its path.
    if (++m_depth > m_maximumDepth) return false;
    return count();
  }
  bool close() {
    --m_depth;
    return true;
  }

  std::size_t m_maximumDepth;
  std::size_t m_maximumValues;
  std::size_t m_values = 0;
  std::size_t m_depth = 0;
  bool m_tooMany = false;
};

}  // namespace

KeyedValue parseJson(std::string_view text, int maximumDepth) {
  return parseJson(text, JsonLimits{maximumDepth, 0});
}

KeyedValue parseJson(std::string_view text, const JsonLimits& limits) {
  // nlohmann-json takes a NUL byte for the end of the text and would ignore
  // whatever follows it; JSON allows none outside strings (and strings hold
  // only escaped ones).
  if (const auto nul = text.find('\0'); nul != text.npos) {
    throw DecodingError({}, "invalid JSON: NUL byte at offset " + std::to_string(nul));
  }
  // Every value takes at least one byte, so only a longer text can hold too
  // many.
  if (limits.maximumValues > 0 && text.size() > limits.maximumValues) {
    ValueCounter counter(limits.maximumDepth, limits.maximumValues);
    nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &counter,
                              nlohmann::json::input_format_t::json, true, false);
    if (counter.tooMany()) {
      throw JsonValueLimitError({},
                                "more than " + std::to_string(limits.maximumValues) + " values");
    }
  }
  const int maximumDepth = limits.maximumDepth;
  TreeBuilder builder(maximumDepth);
  const bool parsed = nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                                nlohmann::json::input_format_t::json, true, false);
  if (!parsed) throw DecodingError(builder.errorPath(), builder.errorMessage());
  return builder.takeResult();
}

}  // namespace quillmark

namespace quillmark {

namespace {

// Follows one path of members and stops the parse at the first value there:
// nothing before it is kept, nothing after it read.
class MemberFinder {
 public:
  using Json = nlohmann::json;
  enum class Want { number, string };

  MemberFinder(const std::vector<std::string_view>& path, Want want) : m_path(path), m_want(want) {}

  std::optional<std::string> takeResult() { return std::move(m_result); }

  bool null() { return value(std::nullopt); }
  bool boolean(bool) { return value(std::nullopt); }
  bool number_integer(std::int64_t value) { return numeral(std::to_string(value)); }
  bool number_unsigned(std::uint64_t value) { return numeral(std::to_string(value)); }
  bool number_float(double, const std::string& text) { return numeral(text); }
  bool string(std::string& text) {
    if (m_want != Want::string) return value(std::nullopt);
    return value(std::move(text));
  }
  bool binary(Json::binary_t&) { return false; }

  bool start_object(std::size_t) {
    if (atTarget()) return false;
    m_open.push_back({true, m_open.empty() || onPath()});
    return true;
  }
  bool start_array(std::size_t) {
    if (atTarget()) return false;
    m_open.push_back({false, false});
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& key) {
    Frame& frame = m_open.back();
    frame.keyMatches =
        frame.followed && m_open.size() <= m_path.size() && key == m_path[m_open.size() - 1];
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  struct Frame {
    bool object;
    bool followed;  // this object lies on the path
    bool keyMatches = false;
  };

  // The value now starting is the member the path names next.
  bool onPath() const {
    return !m_open.empty() && m_open.back().object && m_open.back().keyMatches;
  }
  bool atTarget() const { return onPath() && m_open.size() == m_path.size(); }

  bool value(std::optional<std::string> text) {
    if (!atTarget()) return true;
    m_result = std::move(text);
    return false;
  }
  bool numeral(std::string text) {
    if (m_want != Want::number) return value(std::nullopt);
    return value(std::move(text));
  }

  bool close() {
    m_open.pop_back();
    return true;
  }

  const std::vector<std::string_view>& m_path;
  const Want m_want;
  std::vector<Frame> m_open;
  std::optional<std::string> m_result;
};

}  // namespace

namespace {

std::optional<std::string> findMember(std::string_view text,
                                      const std::vector<std::string_view>& path,
                                      MemberFinder::Want want) {
  if (path.empty()) return std::nullopt;
  MemberFinder finder(path, want);
  // As parseJson: a NUL byte would end the text early.
  const std::string_view before = text.substr(0, text.find('\0'));
  nlohmann::json::sax_parse(before.data(), before.data() + before.size(), &finder,
                            nlohmann::json::input_format_t::json, true, false);
  return finder.takeResult();
}

}  // namespace

std::optional<std::string> jsonNumberText(std::string_view text,
                                          const std::vector<std::string_view>& path) {
  return findMember(text, path, MemberFinder::Want::number);
}

std::optional<std::string> jsonStringAt(std::string_view text,
                                        const std::vector<std::string_view>& path) {
  return findMember(text, path, MemberFinder::Want::string);
}

}  // namespace quillmark
