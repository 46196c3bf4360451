/*
 * Converts colours between AutomationValue and Ink. parseColor() sends text through the preset
 * names and then the hexadecimal reader, and reads other values as a four-number array; input that
 * fits none of these throws. colorValue() goes the other way and writes just the array form.
 */
#include "app/automation/commands/ColorValues.h"

#include "app/model/AnnotationColorPreset.h"
#include "shared/automation/AutomationFailure.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <string_view>

namespace quillmark::AutomationCatalog {

namespace {

std::optional<Ink> presetInk(const std::string& text) {
  const QString lowered = QString::fromStdString(text).toLower();
  // Both sides are lower-cased, so letter case doesn't matter, but the whole text must match:
  // surrounding spaces make it fail.
  for (AnnotationColorPreset preset : allCases<AnnotationColorPreset>()) {
    const std::string_view name = title(preset);
    if (lowered == QString::fromUtf8(name.data(), qsizetype(name.size())).toLower())
      return ink(preset);
  }
  return std::nullopt;
}

int hexDigit(char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  return -1;
}

// Unsigned base-16 reading as the platform's integer parser does it: one
// leading "+" is admitted, and a leading "-" when every digit after it is 0.
std::optional<std::uint32_t> unsignedHex(std::string_view digits) {
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  // There is no overflow check in the loop. hexInk() passes at most eight characters, and eight
  // digits just fill 32 bits; a longer text would lose its leading digits.
  std::uint32_t value = 0;
  for (char character : digits) {
    const int digit = hexDigit(character);
    if (digit < 0) return std::nullopt;
    value = value * 16 + std::uint32_t(digit);
  }
  if (negative && value != 0) return std::nullopt;
  return value;
}

double component(std::uint32_t value, int shift) {
  // The mask drops the channels above the wanted one: 0xFF8000 shifted by 8 is 0xFF80, masked to
  // 0x80, giving 128 / 255, about 0.502.
  return double((value >> shift) & 0xFF) / 255;
}

std::optional<Ink> hexInk(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  const std::optional<std::uint32_t> value = unsignedHex(text);
  if (!value) return std::nullopt;
  // Six digits carry no alpha, so it is set to 1 and red sits at bit 16. With eight digits alpha
  // takes the low byte and each colour moves up by 8 bits: "#FF800080" has red 1, green and alpha
  // about 0.502, and blue 0.
  if (text.size() == 6)
    return Ink{component(*value, 16), component(*value, 8), component(*value, 0), 1};
  return Ink{component(*value, 24), component(*value, 16), component(*value, 8),
             component(*value, 0)};
}

}  // namespace

Ink parseColor(const AutomationValue& value) {
  // Text is settled inside this branch, by a match or a throw, and never reaches the array check.
  if (const std::string* text = value.string()) {
    if (const std::optional<Ink> preset = presetInk(*text)) return *preset;
    if (const std::optional<Ink> hex = hexInk(*text)) return *hex;
    throw AutomationFailure::invalid(
        "Color must be a preset name, #RRGGBB, #RRGGBBAA, or [r,g,b,a].");
  }
  const AutomationValue::Array* components = value.array();
  if (!components || components->size() != 4)
    throw AutomationFailure::invalid("Color components must be [r,g,b,a].");
  double read[4];
  for (std::size_t index = 0; index < 4; ++index) {
    const std::optional<double> number = (*components)[index].number();
    // NaN compares false with both limits, so the range tests alone would let it through; isfinite
    // stops it. The limits 0 and 1 themselves are accepted.
    if (!number || !std::isfinite(*number) || *number < 0 || *number > 1)
      throw AutomationFailure::invalid("Color components must be in 0...1.");
    read[index] = *number;
  }
  return Ink{read[0], read[1], read[2], read[3]};
}

AutomationValue colorValue(const std::optional<Ink>& color) {
  if (!color) return nullptr;
  return AutomationValue::Array{color->r, color->g, color->b, color->a};
}

}  // namespace quillmark::AutomationCatalog
