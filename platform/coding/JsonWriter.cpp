#include "platform/coding/Base64.h"
#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/Utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace quillmark {

namespace {

// How each byte of a string is written: copied, escaped, or (a lead byte of a
// multi-byte sequence) validated and copied.
enum ByteClass : unsigned char { copied = 0, escaped = 1, multiByte = 2 };

constexpr std::array<unsigned char, 256> makeByteClasses(bool escapeSlash) {
  std::array<unsigned char, 256> classes{};
  for (int byte = 0; byte < 256; ++byte) {
    if (byte < 0x20 || byte == '"' || byte == '\\' || (escapeSlash && byte == '/')) {
      classes[byte] = escaped;
    } else if (byte >= 0x80) {
      classes[byte] = multiByte;
    }
  }
  return classes;
}

constexpr std::array<unsigned char, 256> classesEscapingSlash = makeByteClasses(true);
constexpr std::array<unsigned char, 256> classesKeepingSlash = makeByteClasses(false);

// Dictionaries up to this size are checked for repeated keys pair by pair;
// larger ones through a sorted copy of their key order.
constexpr std::size_t pairwiseKeyCheckLimit = 32;

bool keyLess(const KeyedValue::Member* a, const KeyedValue::Member* b) {
  return a->first < b->first;
}

// The growing text: a std::string used as a raw buffer, so that writing a
// character is a store rather than a checked push_back.
class Output {
 public:
  explicit Output(std::string& text) : m_text(text) { grow(256); }

  // Room for `count` more characters at `cursor()`.
  char* claim(std::size_t count) {
    if (m_capacity - m_size < count) grow(count);
    return m_data + m_size;
  }
  void commit(std::size_t count) { m_size += count; }

  void put(char c) {
    if (m_size == m_capacity) grow(1);
    m_data[m_size++] = c;
  }
  void append(const char* text, std::size_t count) {
    std::memcpy(claim(count), text, count);
    m_size += count;
  }
  void fill(std::size_t count, char c) {
    std::memset(claim(count), c, count);
    m_size += count;
  }

  std::size_t size() const { return m_size; }
  char* data() { return m_data; }
  void finish() { m_text.resize(m_size); }

 private:
  void grow(std::size_t count) {
    m_text.resize(std::max(m_text.size() * 2, m_size + count));
    m_data = m_text.data();
    m_capacity = m_text.size();
  }

  std::string& m_text;
  char* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

class JsonWriter {
 public:
  JsonWriter(std::string& text, JsonForm form)
      : m_out(text),
        m_classes(form == JsonForm::canonical ? classesKeepingSlash.data()
                                              : classesEscapingSlash.data()),
        m_sorted(form != JsonForm::standard),
        m_pretty(form == JsonForm::prettySorted) {}

  void writeRoot(const KeyedValue& value) {
    write(value, 0);
    m_out.finish();
  }

 private:
  void write(const KeyedValue& value, int depth) {
    switch (value.kind()) {
      case KeyedValue::Kind::null:
        m_out.append("null", 4);
        return;
      case KeyedValue::Kind::boolean:
        if (value.asBool()) {
          m_out.append("true", 4);
        } else {
          m_out.append("false", 5);
        }
        return;
      case KeyedValue::Kind::integer:
        writeInteger(value.asInteger());
        return;
      case KeyedValue::Kind::real:
        writeReal(value.asReal());
        return;
      case KeyedValue::Kind::string:
        writeString(value.asString());
        return;
      case KeyedValue::Kind::data:
        writeData(value.asData());
        return;
      case KeyedValue::Kind::date:
        writeReal(value.asDate().secondsSinceReferenceDate);
        return;
      case KeyedValue::Kind::array:
        writeArray(value.asArray(), depth);
        return;
      case KeyedValue::Kind::dictionary:
        writeDictionary(value.asDictionary(), depth);
        return;
    }
  }

  void writeInteger(std::int64_t value) {
    char* const start = m_out.claim(24);
    const auto result = std::to_chars(start, start + 24, value);
    m_out.commit(static_cast<std::size_t>(result.ptr - start));
  }

  // The shortest digits that read back as the same double, laid out as
  // ECMAScript's Number::toString does: plain digits for magnitudes from 1e-6
  // below 1e21 (so integral reals have no ".0"), an exponent outside that.
  // Negative zero is written as 0: the two compare equal, and equal values
  // must give equal bytes.
  void writeReal(double value) {
    if (!std::isfinite(value)) throw EncodingError("Numbers must be finite.");
    if (value == 0) {
      m_out.put('0');
      return;
    }
    const bool integral = std::trunc(value) == value;
    if (integral && std::fabs(value) < 9007199254740992.0) {
      writeInteger(static_cast<std::int64_t>(value));
      return;
    }
    char* const start = m_out.claim(32);
    if (!integral) {
      // For a fraction the shortest form is plain digits exactly when
      // JavaScript's is too (its plain form is no longer than the exponent
      // form); otherwise it is an exponent form, laid out again below.
      const auto result = std::to_chars(start, start + 32, value);
      const auto length = static_cast<std::size_t>(result.ptr - start);
      if (!std::memchr(start, 'e', length)) {
        m_out.commit(length);
        return;
      }
    }
    // Large integers too: their plain shortest form has all exact digits,
    // JavaScript's the shortest digits followed by zeros.
    char scientific[32];
    const auto result =
        std::to_chars(scientific, scientific + 32, value, std::chars_format::scientific);
    writeExponentForm(scientific, result.ptr);
  }

  // Lays out "[-]d[.ddd]e(+|-)xx" as ECMAScript does.
  void writeExponentForm(const char* p, const char* end) {
    if (*p == '-') {
      m_out.put('-');
      ++p;
    }
    char digits[20];
    int digitCount = 0;
    for (; *p != 'e'; ++p) {
      if (*p != '.') digits[digitCount++] = *p;
    }
    int exponent = 0;
    std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, exponent);
    const int pointPosition = exponent + 1;  // digits before the decimal point
    if (pointPosition >= digitCount && pointPosition <= 21) {
      m_out.append(digits, static_cast<std::size_t>(digitCount));
      m_out.fill(static_cast<std::size_t>(pointPosition - digitCount), '0');
    } else if (pointPosition > 0 && pointPosition <= 21) {
      m_out.append(digits, static_cast<std::size_t>(pointPosition));
      m_out.put('.');
      m_out.append(digits + pointPosition, static_cast<std::size_t>(digitCount - pointPosition));
    } else if (pointPosition > -6 && pointPosition <= 0) {
      m_out.append("0.", 2);
      m_out.fill(static_cast<std::size_t>(-pointPosition), '0');
      m_out.append(digits, static_cast<std::size_t>(digitCount));
    } else {
      m_out.put(digits[0]);
      if (digitCount > 1) {
        m_out.put('.');
        m_out.append(digits + 1, static_cast<std::size_t>(digitCount - 1));
      }
      m_out.put('e');
      m_out.put(exponent < 0 ? '-' : '+');
      writeInteger(exponent < 0 ? -exponent : exponent);
    }
  }

  void writeString(const std::string& text) {
    m_out.put('"');
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* run = begin;
    const char* p = begin;
    while (p < end) {
      const unsigned char byteClass = m_classes[static_cast<unsigned char>(*p)];
      if (byteClass == copied) {
        ++p;
      } else if (byteClass == multiByte) {
        const std::size_t length =
            utf8SequenceLength(std::string_view(p, static_cast<std::size_t>(end - p)));
        if (length == 0) throw EncodingError("Text is not valid UTF-8.");
        p += length;
      } else {
        m_out.append(run, static_cast<std::size_t>(p - run));
        writeEscape(static_cast<unsigned char>(*p));
        run = ++p;
      }
    }
    m_out.append(run, static_cast<std::size_t>(end - run));
    m_out.put('"');
  }

  void writeEscape(unsigned char byte) {
    char* const escape = m_out.claim(6);
    escape[0] = '\\';
    switch (byte) {
      case '"':
      case '\\':
      case '/':
        escape[1] = static_cast<char>(byte);
        break;
      case '\b':
        escape[1] = 'b';
        break;
      case '\f':
        escape[1] = 'f';
        break;
      case '\n':
        escape[1] = 'n';
        break;
      case '\r':
        escape[1] = 'r';
        break;
      case '\t':
        escape[1] = 't';
        break;
      default: {
        static constexpr char hex[] = "0123456789abcdef";
        escape[1] = 'u';
        escape[2] = '0';
        escape[3] = '0';
        escape[4] = hex[byte >> 4];
        escape[5] = hex[byte & 0x0F];
        m_out.commit(6);
        return;
      }
    }
    m_out.commit(2);
  }

  // Base64 text holds no character that needs escaping except "/".
  void writeData(const QByteArray& data) {
    m_out.put('"');
    const auto size = static_cast<std::size_t>(data.size());
    const std::size_t length = base64EncodedSize(size);
    char* const start = m_out.claim(length);
    encodeBase64Into(start, data.constData(), size);
    const std::size_t slashes =
        m_classes[static_cast<unsigned char>('/')] == escaped
            ? static_cast<std::size_t>(std::count(start, start + length, '/'))
            : 0;
    if (slashes == 0) {
      m_out.commit(length);
    } else {
      // Spread the text out from the back, escaping in place.
      char* const text = m_out.claim(length + slashes);
      std::size_t read = length;
      std::size_t write = length + slashes;
      while (read > 0) {
        const char c = text[--read];
        text[--write] = c;
        if (c == '/') text[--write] = '\\';
      }
      m_out.commit(length + slashes);
    }
    m_out.put('"');
  }

  void writeArray(const KeyedValue::Array& elements, int depth) {
    m_out.put('[');
    if (m_pretty) m_out.put('\n');
    for (std::size_t i = 0; i < elements.size(); ++i) {
      writeSeparator(i, depth);
      write(elements[i], depth + 1);
    }
    if (m_pretty) writeLineBreak(depth);
    m_out.put(']');
  }

  void writeMember(const KeyedValue::Member& member, int depth) {
    writeString(member.first);
    if (m_pretty) {
      m_out.append(" : ", 3);
    } else {
      m_out.put(':');
    }
    write(member.second, depth + 1);
  }

  void writeDictionary(const KeyedValue::Dictionary& members, int depth) {
    m_out.put('{');
    if (m_pretty) m_out.put('\n');
    if (m_sorted || members.size() > pairwiseKeyCheckLimit) {
      // The order is kept on one stack shared by all levels; indices stay
      // valid while nested dictionaries push their own members after ours.
      const std::size_t base = m_order.size();
      for (const KeyedValue::Member& member : members) m_order.push_back(&member);
      const auto first = m_order.begin() + static_cast<std::ptrdiff_t>(base);
      std::sort(first, m_order.end(), keyLess);
      const auto repeated = std::adjacent_find(
          first, m_order.end(), [](const auto* a, const auto* b) { return a->first == b->first; });
      if (repeated != m_order.end()) repeatedKey((*repeated)->first);
      for (std::size_t i = 0; i < members.size(); ++i) {
        writeSeparator(i, depth);
        writeMember(m_sorted ? *m_order[base + i] : members[i], depth);
      }
      m_order.resize(base);
    } else {
      for (std::size_t i = 0; i < members.size(); ++i) {
        const std::string& key = members[i].first;
        for (std::size_t j = 0; j < i; ++j) {
          const std::string& other = members[j].first;
          if (other.size() == key.size() && other == key) repeatedKey(key);
        }
        writeSeparator(i, depth);
        writeMember(members[i], depth);
      }
    }
    if (m_pretty) writeLineBreak(depth);
    m_out.put('}');
  }

  [[noreturn]] static void repeatedKey(const std::string& key) {
    throw EncodingError("The key \"" + key + "\" occurs twice in one dictionary.");
  }

  // Pretty output indents each element on its own line, so an empty
  // container is an empty line between its brackets.
  void writeSeparator(std::size_t index, int depth) {
    if (m_pretty) {
      if (index > 0) m_out.append(",\n", 2);
      m_out.fill(static_cast<std::size_t>(depth + 1) * 2, ' ');
    } else if (index > 0) {
      m_out.put(',');
    }
  }

  void writeLineBreak(int depth) {
    m_out.put('\n');
    m_out.fill(static_cast<std::size_t>(depth) * 2, ' ');
  }

  Output m_out;
  const unsigned char* m_classes;
  bool m_sorted;
  bool m_pretty;
  std::vector<const KeyedValue::Member*> m_order;
};

}  // namespace

std::string writeJson(const KeyedValue& value, JsonForm form) {
  std::string text;
  JsonWriter(text, form).writeRoot(value);
  return text;
}

}  // namespace quillmark
