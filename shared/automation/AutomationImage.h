#pragma once

// An image returned to an assistant with a tool's result.

#include <string>
#include <string_view>

class QByteArray;

namespace quillmark {

class KeyedValue;

struct AutomationImage {
  AutomationImage() = default;
  // Stores `bytes` as standard, padded Base64.
  explicit AutomationImage(const QByteArray& bytes, std::string mimeType = "image/png");

  // Standard Base64 with padding and no line breaks; not checked when read.
  std::string data;
  std::string mimeType = "image/png";

  // The object {data, mimeType}; reading requires both as strings (throws
  // DecodingError).
  KeyedValue toKeyedValue() const;
  static AutomationImage fromKeyedValue(const KeyedValue& value, std::string path = {});
  std::string json() const;
  std::string canonicalData() const;
  static AutomationImage fromJson(std::string_view json);

  bool operator==(const AutomationImage&) const = default;
};

}  // namespace quillmark
