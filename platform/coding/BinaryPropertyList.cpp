// Binary property lists ("bplist00"), written and read here rather than by
// libplist: its date nodes hold whole seconds in 32 bits plus microseconds and
// lose the sign of dates just before 2001, so dates would not round-trip.

#include "platform/coding/KeyedReader.h"
#include "platform/coding/PropertyList.h"
#include "platform/coding/UniqueKeys.h"
#include "platform/coding/Utf8.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillmark {

namespace {

constexpr char magic[] = "bplist00";
constexpr std::size_t magicSize = 8;
constexpr std::size_t trailerSize = 32;
constexpr int maximumDepth = 512;
// Our own files decode into about four times their size (1,024 annotations
// with a full history: 4.2); a list that refers to one object over and over
// would take ten to forty.
constexpr std::uint64_t decodedBytesPerFileByte = 16;
constexpr std::uint64_t decodedBytesBeyondFile = 1 << 20;

enum Marker : std::uint8_t {
  markerFalse = 0x08,
  markerTrue = 0x09,
  markerInteger = 0x10,
  markerReal = 0x20,
  markerDate = 0x33,
  markerData = 0x40,
  markerAscii = 0x50,
  markerUtf16 = 0x60,
  markerArray = 0xA0,
  markerDictionary = 0xD0,
};

// Bytes needed for `value` as an unsigned big-endian number of 1, 2, 4 or 8 bytes.
int unsignedSize(std::uint64_t value) {
  if (value <= 0xFF) return 1;
  if (value <= 0xFFFF) return 2;
  if (value <= 0xFFFFFFFF) return 4;
  return 8;
}

int log2Size(int size) {
  return size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
}

bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

class BinaryWriter {
 public:
  QByteArray write(const KeyedValue& root) {
    collect(root, 0);
    const int referenceSize = unsignedSize(m_objects.size() - 1);
    m_out.append(magic, magicSize);
    std::vector<std::uint64_t> offsets;
    offsets.reserve(m_objects.size());
    for (const Object& object : m_objects) {
      offsets.push_back(static_cast<std::uint64_t>(m_out.size()));
      writeObject(object, referenceSize);
    }
    const auto offsetTable = static_cast<std::uint64_t>(m_out.size());
    const int offsetSize = unsignedSize(offsetTable);
    for (std::uint64_t offset : offsets) appendUnsigned(offset, offsetSize);
    const char unused[6] = {};
    m_out.append(unused, 6);
    m_out.push_back(static_cast<char>(offsetSize));
    m_out.push_back(static_cast<char>(referenceSize));
    appendUnsigned(m_objects.size(), 8);
    appendUnsigned(0, 8);  // the top object is the first
    appendUnsigned(offsetTable, 8);
    return m_out;
  }

 private:
  // One object of the file: a value of the tree or a dictionary key, and for
  // containers the indices of their members (keys first, then values).
  struct Object {
    const KeyedValue* value = nullptr;
    const std::string* key = nullptr;
    std::size_t firstReference = 0;
    std::size_t referenceCount = 0;
  };

  std::size_t collect(const KeyedValue& value, int depth) {
    if (depth > maximumDepth) throw EncodingError("The value is nested too deeply.");
    switch (value.kind()) {
      case KeyedValue::Kind::null:
        throw EncodingError("Property lists cannot hold null.");
      case KeyedValue::Kind::real:
        if (!std::isfinite(value.asReal())) throw EncodingError("Numbers must be finite.");
        break;
      case KeyedValue::Kind::date:
        if (!std::isfinite(value.asDate().secondsSinceReferenceDate)) {
          throw EncodingError("Numbers must be finite.");
        }
        break;
      case KeyedValue::Kind::string:
        return collectString(value.asString());
      case KeyedValue::Kind::array: {
        const std::size_t index = add(Object{&value});
        std::vector<std::size_t> members;
        members.reserve(value.asArray().size());
        for (const KeyedValue& element : value.asArray()) {
          members.push_back(collect(element, depth + 1));
        }
        setReferences(index, members);
        return index;
      }
      case KeyedValue::Kind::dictionary: {
        const KeyedValue::Dictionary& dictionary = value.asDictionary();
        if (hasRepeatedKey(dictionary)) {
          throw EncodingError("A key occurs twice in one dictionary.");
        }
        const std::size_t index = add(Object{&value});
        std::vector<std::size_t> members;
        members.reserve(dictionary.size() * 2);
        for (const KeyedValue::Member& member : dictionary) {
          members.push_back(collectString(member.first));
        }
        for (const KeyedValue::Member& member : dictionary) {
          members.push_back(collect(member.second, depth + 1));
        }
        setReferences(index, members);
        return index;
      }
      default:
        break;
    }
    return add(Object{&value});
  }

  // Equal strings (keys above all) are written once.
  std::size_t collectString(const std::string& text) {
    if (const auto found = m_strings.find(text); found != m_strings.end()) return found->second;
    if (!isValidUtf8(text)) throw EncodingError("Text is not valid UTF-8.");
    const std::size_t index = add(Object{nullptr, &text});
    m_strings.emplace(text, index);
    return index;
  }

  std::size_t add(Object object) {
    m_objects.push_back(object);
    return m_objects.size() - 1;
  }

  void setReferences(std::size_t index, const std::vector<std::size_t>& members) {
    m_objects[index].firstReference = m_references.size();
    m_objects[index].referenceCount = members.size();
    m_references.insert(m_references.end(), members.begin(), members.end());
  }

  void writeObject(const Object& object, int referenceSize) {
    if (object.key) {
      writeString(*object.key);
      return;
    }
    const KeyedValue& value = *object.value;
    switch (value.kind()) {
      case KeyedValue::Kind::boolean:
        m_out.push_back(static_cast<char>(value.asBool() ? markerTrue : markerFalse));
        return;
      case KeyedValue::Kind::integer:
        writeInteger(value.asInteger());
        return;
      case KeyedValue::Kind::real:
        m_out.push_back(static_cast<char>(markerReal | 3));
        appendUnsigned(std::bit_cast<std::uint64_t>(value.asReal()), 8);
        return;
      case KeyedValue::Kind::date:
        m_out.push_back(static_cast<char>(markerDate));
        appendUnsigned(std::bit_cast<std::uint64_t>(value.asDate().secondsSinceReferenceDate), 8);
        return;
      case KeyedValue::Kind::data:
        writeMarker(markerData, static_cast<std::uint64_t>(value.asData().size()));
        m_out.append(value.asData());
        return;
      case KeyedValue::Kind::string:
        writeString(value.asString());
        return;
      case KeyedValue::Kind::array:
        writeMarker(markerArray, object.referenceCount);
        break;
      case KeyedValue::Kind::dictionary:
        writeMarker(markerDictionary, object.referenceCount / 2);
        break;
      case KeyedValue::Kind::null:
        return;  // refused while collecting
    }
    for (std::size_t i = 0; i < object.referenceCount; ++i) {
      appendUnsigned(m_references[object.firstReference + i], referenceSize);
    }
  }

  // Non-negative integers take 1, 2, 4 or 8 bytes (the shorter ones are read
  // as unsigned); negative ones always take 8.
  void writeInteger(std::int64_t value) {
    const int size = value < 0 ? 8 : unsignedSize(static_cast<std::uint64_t>(value));
    m_out.push_back(static_cast<char>(markerInteger | log2Size(size)));
    appendUnsigned(static_cast<std::uint64_t>(value), size);
  }

  void writeString(const std::string& text) {
    if (isAscii(text)) {
      writeMarker(markerAscii, text.size());
      m_out.append(text.data(), static_cast<qsizetype>(text.size()));
      return;
    }
    // Already checked to be UTF-8 while collecting.
    std::u16string units;
    units.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
      const unsigned char lead = bytes[i];
      char32_t scalar;
      if (lead < 0x80) {
        scalar = lead;
        i += 1;
      } else if (lead < 0xE0) {
        scalar = (char32_t{lead} & 0x1F) << 6 | (bytes[i + 1] & 0x3F);
        i += 2;
      } else if (lead < 0xF0) {
        scalar = (char32_t{lead} & 0x0F) << 12 | (char32_t{bytes[i + 1]} & 0x3F) << 6 |
                 (bytes[i + 2] & 0x3F);
        i += 3;
      } else {
        scalar = (char32_t{lead} & 0x07) << 18 | (char32_t{bytes[i + 1]} & 0x3F) << 12 |
                 (char32_t{bytes[i + 2]} & 0x3F) << 6 | (bytes[i + 3] & 0x3F);
        i += 4;
      }
      if (scalar >= 0x10000) {
        units.push_back(static_cast<char16_t>(0xD800 + ((scalar - 0x10000) >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + ((scalar - 0x10000) & 0x3FF)));
      } else {
        units.push_back(static_cast<char16_t>(scalar));
      }
    }
    writeMarker(markerUtf16, units.size());
    for (char16_t unit : units) appendUnsigned(unit, 2);
  }

  // A type nibble with a count: counts from 15 follow as an integer object.
  void writeMarker(std::uint8_t type, std::uint64_t count) {
    if (count < 15) {
      m_out.push_back(static_cast<char>(type | count));
      return;
    }
    m_out.push_back(static_cast<char>(type | 0x0F));
    const int size = unsignedSize(count);
    m_out.push_back(static_cast<char>(markerInteger | log2Size(size)));
    appendUnsigned(count, size);
  }

  void appendUnsigned(std::uint64_t value, int size) {
    char bytes[8];
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(value >> (8 * (size - 1 - i)));
    m_out.append(bytes, size);
  }

  std::vector<Object> m_objects;
  std::vector<std::size_t> m_references;
  std::unordered_map<std::string_view, std::size_t> m_strings;
  QByteArray m_out;
};

// Thrown from a non-finite number up to the dictionary member that holds it.
struct NonFiniteMember {};

class BinaryReader {
 public:
  BinaryReader(const QByteArray& bytes, NonFiniteNumbers nonFinite)
      : m_data(reinterpret_cast<const std::uint8_t*>(bytes.constData())),
        m_size(static_cast<std::size_t>(bytes.size())),
        m_budget(binaryPropertyListDecodingBudget(bytes.size())),
        m_nonFinite(nonFinite) {}

  KeyedValue read() {
    if (m_size < magicSize + 1 + trailerSize || std::memcmp(m_data, magic, magicSize) != 0) {
      fail("not a binary property list");
    }
    const std::size_t trailer = m_size - trailerSize;
    m_offsetSize = m_data[trailer + 6];
    m_referenceSize = m_data[trailer + 7];
    const std::uint64_t objectCount = unsignedAt(trailer + 8, 8);
    const std::uint64_t topObject = unsignedAt(trailer + 16, 8);
    const std::uint64_t offsetTable = unsignedAt(trailer + 24, 8);
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8) {
      fail("invalid trailer");
    }
    if (offsetTable <= magicSize || offsetTable > trailer || objectCount == 0 ||
        objectCount > (trailer - offsetTable) / m_offsetSize || topObject >= objectCount) {
      fail("invalid trailer");
    }
    m_objectCount = objectCount;
    m_offsetTable = static_cast<std::size_t>(offsetTable);
    m_expanded.assign(static_cast<std::size_t>(objectCount), false);
    spend(sizeof(KeyedValue));
    try {
      return readObject(topObject, 0);
    } catch (const NonFiniteMember&) {
      fail("number is not finite");
    }
  }

 private:
  [[noreturn]] void fail(const std::string& message) const {
    throw DecodingError({}, "invalid property list: " + message);
  }

  std::uint64_t unsignedAt(std::size_t position, std::size_t size) const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | m_data[position + i];
    return value;
  }

  // Object bytes must lie between the header and the offset table.
  void require(std::size_t position, std::uint64_t size) const {
    if (position > m_offsetTable || size > m_offsetTable - position) fail("truncated object");
  }

  // Charged before the memory is taken: every element (shared objects once
  // for each reference to them) and every byte of text and data.
  void spend(std::uint64_t bytes) {
    if (bytes > m_budget) fail("the decoded values exceed the memory budget");
    m_budget -= bytes;
  }

  // A container's elements, charged whole before its references are read.
  void spendElements(std::uint64_t count, std::size_t elementSize) {
    if (count > m_budget / elementSize) fail("the decoded values exceed the memory budget");
    spend(count * elementSize);
  }

  std::size_t offsetOf(std::uint64_t index) const {
    if (index >= m_objectCount) fail("reference out of range");
    const std::uint64_t offset =
        unsignedAt(m_offsetTable + static_cast<std::size_t>(index) * m_offsetSize, m_offsetSize);
    if (offset < magicSize || offset >= m_offsetTable) fail("object offset out of range");
    return static_cast<std::size_t>(offset);
  }

  // The count in a marker's low nibble, or in the integer object after it.
  std::uint64_t readCount(std::size_t& position, std::uint8_t nibble) const {
    if (nibble != 0x0F) return nibble;
    require(position, 1);
    const std::uint8_t marker = m_data[position++];
    if ((marker & 0xF0) != markerInteger || (marker & 0x0F) > 3) fail("invalid count");
    const std::size_t size = std::size_t{1} << (marker & 0x0F);
    require(position, size);
    const std::uint64_t count = unsignedAt(position, size);
    position += size;
    if (size == 8 && count > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
      fail("invalid count");
    }
    return count;
  }

  KeyedValue readObject(std::uint64_t index, int depth) {
    if (depth > maximumDepth) fail("nested too deeply");
    std::size_t position = offsetOf(index);
    const std::uint8_t marker = m_data[position++];
    const std::uint8_t nibble = marker & 0x0F;
    switch (marker & 0xF0) {
      case 0x00:
        if (marker == markerFalse) return KeyedValue(false);
        if (marker == markerTrue) return KeyedValue(true);
        break;
      case markerInteger:
        return readInteger(position, nibble);
      case markerReal:
        return KeyedValue(readReal(position, nibble));
      case 0x30:
        if (marker == markerDate) return KeyedValue(Date{readReal(position, 3)});
        break;
      case markerData: {
        const std::uint64_t size = readCount(position, nibble);
        require(position, size);
        spend(size);
        return KeyedValue(QByteArray(reinterpret_cast<const char*>(m_data + position),
                                     static_cast<qsizetype>(size)));
      }
      case markerAscii:
        return KeyedValue(readAscii(position, nibble));
      case markerUtf16:
        return KeyedValue(readUtf16(position, nibble));
      case markerArray:
        return readArray(index, position, nibble, depth);
      case markerDictionary:
        return readDictionary(index, position, nibble, depth);
      default:
        break;
    }
    fail("unsupported object type");
  }

  KeyedValue readInteger(std::size_t position, std::uint8_t nibble) const {
    if (nibble > 4) fail("invalid integer size");
    const std::size_t size = std::size_t{1} << nibble;
    require(position, size);
    if (size < 8) return KeyedValue(static_cast<std::int64_t>(unsignedAt(position, size)));
    if (size == 8) {
      return KeyedValue(std::bit_cast<std::int64_t>(unsignedAt(position, 8)));
    }
    // 16 bytes: a signed 128-bit number; the part beyond 64 bits must only
    // extend the sign, except for the unsigned 64-bit values above the signed
    // range, which become reals like larger JSON numbers.
    const std::uint64_t high = unsignedAt(position, 8);
    const std::uint64_t low = unsignedAt(position + 8, 8);
    const bool lowNegative = low > std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (high == 0 && !lowNegative) return KeyedValue(static_cast<std::int64_t>(low));
    if (high == 0) return KeyedValue(static_cast<double>(low));
    if (high == ~std::uint64_t{0} && lowNegative) {
      return KeyedValue(std::bit_cast<std::int64_t>(low));
    }
    fail("integer out of range");
  }

  double readReal(std::size_t position, std::uint8_t nibble) const {
    double value;
    if (nibble == 2) {
      require(position, 4);
      value = std::bit_cast<float>(static_cast<std::uint32_t>(unsignedAt(position, 4)));
    } else if (nibble == 3) {
      require(position, 8);
      value = std::bit_cast<double>(unsignedAt(position, 8));
    } else {
      fail("invalid real size");
    }
    if (!std::isfinite(value)) {
      if (m_nonFinite == NonFiniteNumbers::dropMember) throw NonFiniteMember();
      fail("number is not finite");
    }
    return value;
  }

  std::string readAscii(std::size_t position, std::uint8_t nibble) {
    const std::uint64_t size = readCount(position, nibble);
    require(position, size);
    spend(size);
    std::string text(reinterpret_cast<const char*>(m_data + position),
                     static_cast<std::size_t>(size));
    if (!isAscii(text)) fail("ASCII string with other characters");
    return text;
  }

  std::string readUtf16(std::size_t position, std::uint8_t nibble) {
    const std::uint64_t units = readCount(position, nibble);
    if (units > m_offsetTable) fail("truncated object");
    require(position, units * 2);
    spend(units * 3);
    std::string text;
    text.reserve(static_cast<std::size_t>(units));
    for (std::uint64_t i = 0; i < units; ++i) {
      char32_t unit = static_cast<char32_t>(unsignedAt(position + 2 * i, 2));
      if (unit >= 0xDC00 && unit <= 0xDFFF) fail("unpaired surrogate");
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (i + 1 == units) fail("unpaired surrogate");
        const auto trail = static_cast<char32_t>(unsignedAt(position + 2 * (i + 1), 2));
        if (trail < 0xDC00 || trail > 0xDFFF) fail("unpaired surrogate");
        unit = 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00);
        ++i;
      }
      appendUtf8(text, unit);
    }
    return text;
  }

  // Containers may be referenced once: sharing or cycles would let a small
  // file stand for an unbounded tree.
  void claim(std::uint64_t index) {
    if (m_expanded[static_cast<std::size_t>(index)]) fail("container referenced twice");
    m_expanded[static_cast<std::size_t>(index)] = true;
  }

  std::vector<std::uint64_t> readReferences(std::size_t position, std::uint64_t count) const {
    if (count > m_offsetTable / m_referenceSize) fail("truncated object");
    require(position, count * m_referenceSize);
    std::vector<std::uint64_t> references(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < references.size(); ++i) {
      references[i] = unsignedAt(position + i * m_referenceSize, m_referenceSize);
    }
    return references;
  }

  KeyedValue readArray(std::uint64_t index, std::size_t position, std::uint8_t nibble, int depth) {
    claim(index);
    const std::uint64_t count = readCount(position, nibble);
    spendElements(count, sizeof(KeyedValue));
    const std::vector<std::uint64_t> references = readReferences(position, count);
    KeyedValue::Array elements;
    elements.reserve(references.size());
    for (std::uint64_t reference : references) {
      elements.push_back(readObject(reference, depth + 1));
    }
    return KeyedValue(std::move(elements));
  }

  KeyedValue readDictionary(std::uint64_t index, std::size_t position, std::uint8_t nibble,
                            int depth) {
    claim(index);
    const std::uint64_t count = readCount(position, nibble);
    if (count > m_offsetTable) fail("truncated object");
    spendElements(count, sizeof(KeyedValue::Member));
    const std::vector<std::uint64_t> references = readReferences(position, count * 2);
    KeyedValue::Dictionary members;
    members.reserve(static_cast<std::size_t>(count));
    UniqueKeys keys;
    for (std::size_t i = 0; i < count; ++i) {
      std::string key = readKey(references[i]);
      if (!keys.admit(members, key)) fail("a key occurs twice in one dictionary");
      try {
        KeyedValue value = readObject(references[count + i], depth + 1);
        members.emplace_back(std::move(key), std::move(value));
      } catch (const NonFiniteMember&) {
      }
    }
    return KeyedValue(std::move(members));
  }

  std::string readKey(std::uint64_t index) {
    std::size_t position = offsetOf(index);
    const std::uint8_t marker = m_data[position++];
    if ((marker & 0xF0) == markerAscii) return readAscii(position, marker & 0x0F);
    if ((marker & 0xF0) == markerUtf16) return readUtf16(position, marker & 0x0F);
    fail("dictionary key is not a string");
  }

  const std::uint8_t* m_data;
  std::size_t m_size;
  std::uint64_t m_budget;
  std::size_t m_offsetSize = 0;
  std::size_t m_referenceSize = 0;
  std::uint64_t m_objectCount = 0;
  std::size_t m_offsetTable = 0;
  std::vector<bool> m_expanded;
  NonFiniteNumbers m_nonFinite;
};

}  // namespace

std::uint64_t binaryPropertyListDecodingBudget(qsizetype bytes) {
  return static_cast<std::uint64_t>(std::max<qsizetype>(bytes, 0)) * decodedBytesPerFileByte +
         decodedBytesBeyondFile;
}

QByteArray writeBinaryPropertyList(const KeyedValue& value) {
  return BinaryWriter().write(value);
}

KeyedValue readBinaryPropertyList(const QByteArray& bytes, NonFiniteNumbers nonFinite) {
  return BinaryReader(bytes, nonFinite).read();
}

}  // namespace quillmark
