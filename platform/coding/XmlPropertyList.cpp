#include "platform/coding/KeyedReader.h"
#include "platform/coding/PropertyList.h"
#include "platform/coding/UniqueKeys.h"
#include "platform/coding/Utf8.h"

#include <plist/plist.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace quillmark {

namespace {

constexpr int maximumDepth = 512;

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

struct MallocFree {
  void operator()(void* memory) const { std::free(memory); }
};
template <typename T>
using Malloced = std::unique_ptr<T, MallocFree>;

void checkXmlText(const std::string& text) {
  if (!isValidUtf8(text)) throw EncodingError("Text is not valid UTF-8.");
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
      throw EncodingError("XML property lists cannot hold control characters.");
    }
  }
}

PlistNode toPlist(const KeyedValue& value, int depth) {
  if (depth > maximumDepth) throw EncodingError("The value is nested too deeply.");
  switch (value.kind()) {
    case KeyedValue::Kind::null:
      throw EncodingError("Property lists cannot hold null.");
    case KeyedValue::Kind::boolean:
      return PlistNode(plist_new_bool(value.asBool() ? 1 : 0));
    case KeyedValue::Kind::integer:
      // Eight-byte integer nodes are written as signed numbers.
      return PlistNode(plist_new_uint(static_cast<std::uint64_t>(value.asInteger())));
    case KeyedValue::Kind::real:
      if (!std::isfinite(value.asReal())) throw EncodingError("Numbers must be finite.");
      return PlistNode(plist_new_real(value.asReal()));
    case KeyedValue::Kind::string:
      checkXmlText(value.asString());
      return PlistNode(plist_new_string(value.asString().c_str()));
    case KeyedValue::Kind::data:
      return PlistNode(plist_new_data(value.asData().constData(),
                                      static_cast<std::uint64_t>(value.asData().size())));
    case KeyedValue::Kind::date: {
      const double seconds = value.asDate().secondsSinceReferenceDate;
      if (!std::isfinite(seconds)) throw EncodingError("Numbers must be finite.");
      const double whole = std::floor(seconds);
      if (whole < double(std::numeric_limits<std::int32_t>::min()) ||
          whole > double(std::numeric_limits<std::int32_t>::max())) {
        throw EncodingError("The date is outside the range of XML property lists.");
      }
      return PlistNode(plist_new_date(static_cast<std::int32_t>(whole), 0));
    }
    case KeyedValue::Kind::array: {
      PlistNode array(plist_new_array());
      for (const KeyedValue& element : value.asArray()) {
        plist_array_append_item(array.get(), toPlist(element, depth + 1).release());
      }
      return array;
    }
    case KeyedValue::Kind::dictionary: {
      if (hasRepeatedKey(value.asDictionary())) {
        throw EncodingError("A key occurs twice in one dictionary.");
      }
      PlistNode dictionary(plist_new_dict());
      for (const auto& [key, member] : value.asDictionary()) {
        checkXmlText(key);
        plist_dict_set_item(dictionary.get(), key.c_str(), toPlist(member, depth + 1).release());
      }
      return dictionary;
    }
  }
  throw EncodingError("Unknown value kind.");
}

[[noreturn]] void fail(const std::string& message) {
  throw DecodingError({}, "invalid property list: " + message);
}

std::string checkedText(const char* text) {
  std::string result = text ? text : "";
  if (!isValidUtf8(result)) fail("text is not UTF-8");
  return result;
}

KeyedValue fromPlist(plist_t node, int depth) {
  if (depth > maximumDepth) fail("nested too deeply");
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return KeyedValue(value != 0);
    }
    case PLIST_UINT: {
      // libplist keeps integers as 64-bit patterns; ours are signed.
      std::uint64_t value = 0;
      plist_get_uint_val(node, &value);
      return KeyedValue(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      if (!std::isfinite(value)) fail("number is not finite");
      return KeyedValue(value);
    }
    case PLIST_STRING: {
      char* text = nullptr;
      plist_get_string_val(node, &text);
      const Malloced<char> owner(text);
      return KeyedValue(checkedText(text));
    }
    case PLIST_DATA: {
      char* bytes = nullptr;
      std::uint64_t length = 0;
      plist_get_data_val(node, &bytes, &length);
      const Malloced<char> owner(bytes);
      return KeyedValue(QByteArray(bytes, static_cast<qsizetype>(length)));
    }
    case PLIST_DATE: {
      // XML dates are whole seconds, so the microseconds (whose sign
      // libplist drops) are zero.
      std::int32_t seconds = 0, microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      return KeyedValue(Date{double(seconds)});
    }
    case PLIST_ARRAY: {
      const std::uint32_t count = plist_array_get_size(node);
      KeyedValue::Array elements;
      elements.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        elements.push_back(fromPlist(plist_array_get_item(node, i), depth + 1));
      }
      return KeyedValue(std::move(elements));
    }
    case PLIST_DICT: {
      KeyedValue::Dictionary members;
      UniqueKeys keys;
      plist_dict_iter iterator = nullptr;
      plist_dict_new_iter(node, &iterator);
      const Malloced<void> iteratorOwner(iterator);
      for (;;) {
        char* key = nullptr;
        plist_t member = nullptr;
        plist_dict_next_item(node, iterator, &key, &member);
        const Malloced<char> keyOwner(key);
        if (!member) break;
        std::string text = checkedText(key);
        if (!keys.admit(members, text)) fail("a key occurs twice in one dictionary");
        members.emplace_back(std::move(text), fromPlist(member, depth + 1));
      }
      return KeyedValue(std::move(members));
    }
    default:
      break;
  }
  fail("unsupported value type");
}

bool looksBinary(const QByteArray& bytes) {
  return bytes.startsWith("bplist");
}

// libplist must not see some texts at all: a NUL inside an element makes its
// string getter assert, and a deep tree, built whole, overflows the stack when
// it is freed. So the text is first walked token by token, as libplist reads it
// (quoted parts of tags and declarations skipped, comments and CDATA up to
// their first end marker), with every end tag matched to its start tag. Where
// the two readings could part (an angle bracket inside a tag or a declaration,
// an internal DTD subset), the text is refused, so the depth and the count
// found here bound those of the tree libplist would build.
class XmlShapeCheck {
 public:
  explicit XmlShapeCheck(std::string_view text) : m_text(text) {}

  void run() {
    if (m_text.find('\0') != std::string_view::npos) fail("the text holds a NUL character");
    while (m_position < m_text.size()) {
      const std::size_t open = m_text.find('<', m_position);
      if (open == std::string_view::npos) break;
      m_position = open + 1;
      if (startsWith("?")) {
        skipDeclaration("?>");
      } else if (startsWith("!--")) {
        skipPast("-->");
      } else if (startsWith("![CDATA[")) {
        skipPast("]]>");
      } else if (startsWith("!DOCTYPE")) {
        skipDeclaration(">");
      } else if (startsWith("!")) {
        fail("unsupported markup declaration");
      } else if (startsWith("/")) {
        endTag();
      } else {
        startTag();
      }
    }
    if (m_depth != 0) fail("an element is not closed");
  }

 private:
  // Two for the plist element and a leaf around the deepest value.
  static constexpr std::size_t maximumOpenElements = maximumDepth + 2;
  static constexpr std::size_t maximumElements = 1 << 20;

  bool startsWith(std::string_view prefix) const {
    return m_text.substr(m_position, prefix.size()) == prefix;
  }

  void skipPast(std::string_view marker) {
    const std::size_t end = m_text.find(marker, m_position);
    if (end == std::string_view::npos) fail("a comment or CDATA section is not closed");
    m_position = end + marker.size();
  }

  // Up to `marker` outside double quotes; no other angle bracket and no '['.
  void skipDeclaration(std::string_view marker) { m_position = endOfTag(marker, "["); }

  // The position after `marker`, skipping quoted parts; refuses '<', '>' and
  // `alsoRefused` before it.
  std::size_t endOfTag(std::string_view marker, std::string_view alsoRefused) {
    for (std::size_t i = m_position; i < m_text.size(); ++i) {
      const char c = m_text[i];
      if (c == '"') {
        const std::size_t close = m_text.find('"', i + 1);
        if (close == std::string_view::npos) fail("a quoted value is not closed");
        const std::string_view quoted = m_text.substr(i + 1, close - i - 1);
        if (quoted.find_first_of("<>") != std::string_view::npos) fail("angle bracket in a tag");
        i = close;
        continue;
      }
      if (m_text.substr(i, marker.size()) == marker) return i + marker.size();
      if (c == '<' || c == '>' || alsoRefused.find(c) != std::string_view::npos) {
        fail("unexpected character in a tag");
      }
    }
    fail("a tag is not closed");
  }

  static bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
  }

  std::string_view name() {
    const std::size_t start = m_position;
    while (m_position < m_text.size() && isNameCharacter(m_text[m_position])) ++m_position;
    if (m_position == start) fail("a tag has no name");
    return m_text.substr(start, m_position - start);
  }

  void startTag() {
    const std::string_view tag = name();
    const std::size_t end = endOfTag(">", "");
    const bool empty = m_text[end - 2] == '/';
    m_position = end;
    if (++m_elements > maximumElements) fail("too many elements");
    if (empty) return;
    if (m_depth == maximumOpenElements) fail("nested too deeply");
    m_open[m_depth++] = tag;
  }

  void endTag() {
    ++m_position;
    const std::string_view tag = name();
    while (m_position < m_text.size() && std::strchr(" \t\r\n", m_text[m_position])) ++m_position;
    if (m_position >= m_text.size() || m_text[m_position] != '>') fail("malformed end tag");
    ++m_position;
    if (m_depth == 0 || m_open[m_depth - 1] != tag) fail("an end tag does not match");
    --m_depth;
  }

  [[noreturn]] static void fail(const std::string& message) {
    throw DecodingError({}, "invalid property list: " + message);
  }

  std::string_view m_text;
  std::size_t m_position = 0;
  std::size_t m_elements = 0;
  std::size_t m_depth = 0;
  std::array<std::string_view, maximumOpenElements> m_open;
};

}  // namespace

QByteArray writeXmlPropertyList(const KeyedValue& value) {
  const PlistNode root = toPlist(value, 0);
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(root.get(), &xml, &length);
  if (!xml) throw EncodingError("The property list could not be written.");
  QByteArray result(xml, static_cast<qsizetype>(length));
  plist_to_xml_free(xml);
  return result;
}

KeyedValue readPropertyList(const QByteArray& bytes) {
  if (looksBinary(bytes)) return readBinaryPropertyList(bytes);
  if (bytes.size() > qsizetype(std::numeric_limits<std::uint32_t>::max())) fail("too large");
  XmlShapeCheck(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))).run();
  plist_t root = nullptr;
  plist_from_xml(bytes.constData(), static_cast<std::uint32_t>(bytes.size()), &root);
  if (!root) fail("neither binary nor XML");
  const PlistNode owner(root);
  return fromPlist(root, 0);
}

}  // namespace quillmark
