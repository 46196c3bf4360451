#include "app/settings/CaptureShortcut.h"

#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"
#include "platform/hotkeys/CarbonKeyCodes.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <cctype>
#include <utility>
#include <vector>

namespace quillmark {

namespace {

constexpr std::pair<std::uint32_t, std::string_view> keyNames[] = {
    {0, "a"},  {1, "s"},  {2, "d"},  {3, "f"},  {4, "h"},  {5, "g"},  {6, "z"},  {7, "x"},
    {8, "c"},  {9, "v"},  {11, "b"}, {12, "q"}, {13, "w"}, {14, "e"}, {15, "r"}, {16, "y"},
    {17, "t"}, {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {22, "6"}, {23, "5"}, {25, "9"},
    {26, "7"}, {28, "8"}, {29, "0"}, {31, "o"}, {32, "u"}, {34, "i"}, {35, "p"}, {37, "l"},
    {38, "j"}, {40, "k"}, {45, "n"}, {46, "m"}, {49, " "},
};

struct ModifierName {
  std::uint32_t carbonBit;
  Qt::KeyboardModifier qtModifier;
  std::string_view name;
};

// In the order every presentation lists them: the order of Qt's native key
// texts, which the menus draw ("Meta+Ctrl+Alt+Shift+K").
constexpr ModifierName modifierNames[] = {
    {carbon::controlKey, Qt::MetaModifier, "Meta"},
    {carbon::commandKey, Qt::ControlModifier, "Ctrl"},
    {carbon::optionKey, Qt::AltModifier, "Alt"},
    {carbon::shiftKey, Qt::ShiftModifier, "Shift"},
};

std::vector<std::string> modifierEntries(std::uint32_t modifiers) {
  std::vector<std::string> entries;
  for (const ModifierName& modifier : modifierNames) {
    if (modifiers & modifier.carbonBit) entries.emplace_back(modifier.name);
  }
  return entries;
}

std::string keyEntry(std::string_view name) {
  if (name == " ") return "Space";
  std::string entry(name);
  for (char& c : entry) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return entry;
}

std::string joined(const std::vector<std::string>& entries, std::string_view separator) {
  std::string text;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    if (index > 0) text += separator;
    text += entries[index];
  }
  return text;
}

std::optional<std::uint32_t> keyCodeForName(std::string_view name) {
  for (const auto& [code, keyName] : keyNames) {
    if (keyName == name) return code;
  }
  return std::nullopt;
}

// Without a position (synthesised events, platforms that report none) the
// key is recognised by what it types, which only works for the keys of the
// name table.
std::optional<std::uint32_t> keyCodeForQtKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    return keyCodeForName(std::string(1, static_cast<char>('a' + (key - Qt::Key_A))));
  }
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    return keyCodeForName(std::string(1, static_cast<char>('0' + (key - Qt::Key_0))));
  }
  if (key == Qt::Key_Space) return keyCodeForName(" ");
  return std::nullopt;
}

}  // namespace

std::string_view CaptureShortcut::keyName(std::uint32_t keyCode) {
  for (const auto& [code, name] : keyNames) {
    if (code == keyCode) return name;
  }
  return {};
}

Qt::KeyboardModifiers CaptureShortcut::modifierFlags() const {
  Qt::KeyboardModifiers flags;
  for (const ModifierName& modifier : modifierNames) {
    if (modifiers & modifier.carbonBit) flags |= modifier.qtModifier;
  }
  return flags;
}

QKeySequence CaptureShortcut::keySequence() const {
  const std::string_view name = keyName();
  if (name.empty()) return QKeySequence();
  Qt::Key key = Qt::Key_Space;
  if (name[0] >= 'a' && name[0] <= 'z') {
    key = static_cast<Qt::Key>(Qt::Key_A + (name[0] - 'a'));
  } else if (name[0] >= '0' && name[0] <= '9') {
    key = static_cast<Qt::Key>(Qt::Key_0 + (name[0] - '0'));
  }
  return QKeySequence(QKeyCombination(modifierFlags(), key));
}

std::string CaptureShortcut::symbolDescription() const {
  std::vector<std::string> entries = modifierEntries(modifiers);
  const std::string_view name = keyName();
  if (!name.empty()) entries.push_back(keyEntry(name));
  return joined(entries, "+");
}

std::string CaptureShortcut::spokenDescription() const {
  // One spelling everywhere: the compact form, read as it is written.
  std::vector<std::string> entries = modifierEntries(modifiers);
  entries.push_back(keyEntry(keyName()));
  return joined(entries, "+");
}

std::optional<CaptureShortcut> CaptureShortcut::fromKeyEvent(const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress && event.type() != QEvent::ShortcutOverride) {
    return std::nullopt;
  }
  const Qt::KeyboardModifiers flags = event.modifiers();
  if (!(flags & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return std::nullopt;
  if (event.isAutoRepeat()) return std::nullopt;

  const std::optional<std::uint32_t> keyCode =
      event.nativeScanCode() != 0 ? carbonKeyCodeForXKeycode(event.nativeScanCode())
                                  : keyCodeForQtKey(event.key());
  if (!keyCode || keyName(*keyCode).empty()) return std::nullopt;

  std::uint32_t modifiers = 0;
  for (const ModifierName& modifier : modifierNames) {
    if (flags & modifier.qtModifier) modifiers |= modifier.carbonBit;
  }
  return CaptureShortcut{*keyCode, modifiers};
}

KeyedValue CaptureShortcut::encode() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("keyCode", std::int64_t{keyCode});
  value.set("modifiers", std::int64_t{modifiers});
  return value;
}

CaptureShortcut CaptureShortcut::decode(const ValueReader& reader) {
  const KeyedReader keys = reader.readDictionary();
  constexpr std::int64_t maximum = 4294967295;
  return CaptureShortcut{
      static_cast<std::uint32_t>(keys.require("keyCode").readInteger(0, maximum)),
      static_cast<std::uint32_t>(keys.require("modifiers").readInteger(0, maximum))};
}

}  // namespace quillmark
