#include "platform/coding/Base64.h"

#include <array>
#include <cstdint>

namespace quillmark {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint8_t invalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDecodingTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = invalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  return table;
}

constexpr std::array<std::uint8_t, 256> decodingTable = makeDecodingTable();

void encode(char* out, const unsigned char* in, std::size_t size) {
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t triple =
        (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | std::uint32_t{in[i + 2]};
    *out++ = alphabet[(triple >> 18) & 0x3F];
    *out++ = alphabet[(triple >> 12) & 0x3F];
    *out++ = alphabet[(triple >> 6) & 0x3F];
    *out++ = alphabet[triple & 0x3F];
  }
  const std::size_t rest = size - i;
  if (rest == 0) return;
  std::uint32_t triple = std::uint32_t{in[i]} << 16;
  if (rest == 2) triple |= std::uint32_t{in[i + 1]} << 8;
  *out++ = alphabet[(triple >> 18) & 0x3F];
  *out++ = alphabet[(triple >> 12) & 0x3F];
  *out++ = rest == 2 ? alphabet[(triple >> 6) & 0x3F] : '=';
  *out++ = '=';
}

}  // namespace

std::size_t base64EncodedSize(std::size_t size) {
  return (size + 2) / 3 * 4;
}

void encodeBase64Into(char* out, const char* data, std::size_t size) {
  encode(out, reinterpret_cast<const unsigned char*>(data), size);
}

QByteArray encodeBase64(const QByteArray& data) {
  QByteArray out(static_cast<qsizetype>(base64EncodedSize(data.size())), Qt::Uninitialized);
  encodeBase64Into(out.data(), data.constData(), static_cast<std::size_t>(data.size()));
  return out;
}

void appendBase64(std::string& out, const char* data, std::size_t size) {
  const std::size_t start = out.size();
  out.resize(start + base64EncodedSize(size));
  encodeBase64Into(out.data() + start, data, size);
}

std::optional<QByteArray> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return QByteArray();
  std::size_t padding = 0;
  if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t groups = text.size() / 4;
  QByteArray out(static_cast<qsizetype>(groups * 3 - padding), Qt::Uninitialized);
  auto* write = reinterpret_cast<unsigned char*>(out.data());
  const auto* read = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t group = 0; group < groups; ++group, read += 4) {
    const bool last = group + 1 == groups;
    const std::size_t digits = last ? 4 - padding : 4;
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      std::uint8_t sextet = 0;
      if (i < digits) {
        sextet = decodingTable[read[i]];
        if (sextet == invalid) return std::nullopt;
      }
      bits = (bits << 6) | sextet;
    }
    *write++ = static_cast<unsigned char>(bits >> 16);
    if (digits >= 3) *write++ = static_cast<unsigned char>(bits >> 8);
    if (digits == 4) *write++ = static_cast<unsigned char>(bits);
    // The bits below the last whole byte must be zero.
    if (digits == 3 && (bits & 0xFF) != 0) return std::nullopt;
    if (digits == 2 && (bits & 0xFFFF) != 0) return std::nullopt;
  }
  return out;
}

}  // namespace quillmark
