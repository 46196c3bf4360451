#include "app/settings/CaptureShortcut.h"

#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QKeySequence>

#include <map>
#include <optional>
#include <string>

namespace quillmark {
namespace {

constexpr std::uint32_t command = 0x100;
constexpr std::uint32_t shift = 0x200;
constexpr std::uint32_t option = 0x800;
constexpr std::uint32_t control = 0x1000;

CaptureShortcut decodeJson(const std::string& json) {
  const KeyedValue value = parseJson(json);
  return CaptureShortcut::decode(ValueReader(value));
}

TEST(CaptureShortcut, DefaultsAreShiftCommandTwoAndOne) {
  EXPECT_EQ(CaptureShortcut::defaultArea, (CaptureShortcut{19, shift | command}));
  EXPECT_EQ(CaptureShortcut::defaultFullScreen, (CaptureShortcut{18, shift | command}));
  EXPECT_NE(CaptureShortcut::defaultArea, CaptureShortcut::defaultFullScreen);
  // Bits outside the four modifiers are kept and compared.
  EXPECT_NE(CaptureShortcut::defaultArea, (CaptureShortcut{19, shift | command | 0x1}));
}

TEST(CaptureShortcut, KeyedFormHasTheTwoIntegers) {
  EXPECT_EQ(writeJson(CaptureShortcut::defaultArea.encode()), R"({"keyCode":19,"modifiers":768})");
  EXPECT_EQ(decodeJson(writeJson(CaptureShortcut::defaultArea.encode())),
            CaptureShortcut::defaultArea);
  EXPECT_EQ(decodeJson(R"({"modifiers":4294967295,"keyCode":0,"extra":true})"),
            (CaptureShortcut{0, 4294967295u}));
  EXPECT_EQ(decodeJson(R"({"keyCode":19.0,"modifiers":768})"), CaptureShortcut::defaultArea);
}

TEST(CaptureShortcut, KeyedFormRefusesIncompleteOrOutOfRangeRecords) {
  for (const char* json : {
           R"({"keyCode":19})",
           R"({"modifiers":768})",
           R"({"keyCode":"19","modifiers":768})",
           R"({"keyCode":19,"modifiers":null})",
           R"({"keyCode":19.5,"modifiers":768})",
           R"({"keyCode":-1,"modifiers":768})",
           R"({"keyCode":19,"modifiers":4294967296})",
           R"({"keyCode":true,"modifiers":768})",
           R"([19,768])",
       }) {
    EXPECT_THROW(decodeJson(json), DecodingError) << json;
  }
}

TEST(CaptureShortcut, KeyTableNamesTheLettersDigitsAndSpace) {
  const std::map<std::uint32_t, std::string> expected = {
      {0, "a"},  {1, "s"},  {2, "d"},  {3, "f"},  {4, "h"},  {5, "g"},  {6, "z"},  {7, "x"},
      {8, "c"},  {9, "v"},  {11, "b"}, {12, "q"}, {13, "w"}, {14, "e"}, {15, "r"}, {16, "y"},
      {17, "t"}, {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {22, "6"}, {23, "5"}, {25, "9"},
      {26, "7"}, {28, "8"}, {29, "0"}, {31, "o"}, {32, "u"}, {34, "i"}, {35, "p"}, {37, "l"},
      {38, "j"}, {40, "k"}, {45, "n"}, {46, "m"}, {49, " "},
  };
  ASSERT_EQ(expected.size(), 37u);
  for (std::uint32_t code = 0; code < 512; ++code) {
    auto found = expected.find(code);
    EXPECT_EQ(std::string(CaptureShortcut::keyName(code)),
              found == expected.end() ? std::string() : found->second)
        << code;
  }
  EXPECT_EQ(CaptureShortcut::keyName(4294967295u), "");
  EXPECT_EQ(CaptureShortcut::defaultArea.keyName(), "2");
}

struct PresentationRow {
  CaptureShortcut shortcut;
  std::string symbol;
  std::string spoken;
  Qt::KeyboardModifiers flags;
};

TEST(CaptureShortcut, PresentationsUseTheMappedKeyNames) {
  const PresentationRow rows[] = {
      {CaptureShortcut::defaultArea, "Ctrl+Shift+2", "Ctrl+Shift+2",
       Qt::ShiftModifier | Qt::ControlModifier},
      {CaptureShortcut::defaultFullScreen, "Ctrl+Shift+1", "Ctrl+Shift+1",
       Qt::ShiftModifier | Qt::ControlModifier},
      {{40, control | option | command},
       "Meta+Ctrl+Alt+K",
       "Meta+Ctrl+Alt+K",
       Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier},
      {{49, control | option},
       "Meta+Alt+Space",
       "Meta+Alt+Space",
       Qt::MetaModifier | Qt::AltModifier},
      // The order is fixed, whatever the bits: Meta, Ctrl, Alt, Shift.
      {{0, command | shift | option | control},
       "Meta+Ctrl+Alt+Shift+A",
       "Meta+Ctrl+Alt+Shift+A",
       Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier},
      // A key without a name: the modifiers alone; the help texts' form
      // keeps an empty entry for the key.
      {{122, shift | command},
       "Ctrl+Shift",
       "Ctrl+Shift+",
       Qt::ShiftModifier | Qt::ControlModifier},
      // Other bits are ignored by every presentation.
      {{19, shift | command | 0x1 | 0x10000 | 0x80000000u},
       "Ctrl+Shift+2",
       "Ctrl+Shift+2",
       Qt::ShiftModifier | Qt::ControlModifier},
      {{0, 0}, "A", "A", Qt::NoModifier},
  };
  for (const PresentationRow& row : rows) {
    SCOPED_TRACE(row.symbol);
    EXPECT_EQ(row.shortcut.symbolDescription(), row.symbol);
    EXPECT_EQ(row.shortcut.spokenDescription(), row.spoken);
    EXPECT_EQ(row.shortcut.modifierFlags(), row.flags);
    // Spelled as the menus draw the same keys.
    if (!row.shortcut.keyName().empty()) {
      EXPECT_EQ(row.shortcut.keySequence().toString(QKeySequence::NativeText).toStdString(),
                row.symbol);
    }
  }
}

TEST(CaptureShortcut, KeySequenceIsTheKeyWithItsModifiers) {
  EXPECT_EQ(CaptureShortcut::defaultArea.keySequence(),
            QKeySequence(QKeyCombination(Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_2)));
  EXPECT_EQ((CaptureShortcut{40, control | option}).keySequence(),
            QKeySequence(QKeyCombination(Qt::MetaModifier | Qt::AltModifier, Qt::Key_K)));
  EXPECT_EQ((CaptureShortcut{49, command}).keySequence(),
            QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Space)));
  EXPECT_TRUE((CaptureShortcut{122, command}).keySequence().isEmpty());
}

struct KeyEventRow {
  std::string label;
  QEvent::Type type;
  int key;
  Qt::KeyboardModifiers modifiers;
  quint32 scanCode;  // an X keycode; 0 where the platform gives none
  bool autoRepeat;
  std::optional<CaptureShortcut> expected;
};

TEST(CaptureShortcut, KeyPressesGiveAShortcutOnlyWithANamedKeyAndARealModifier) {
  const KeyEventRow rows[] = {
      {"Shift alone is not enough", QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, 0, false,
       std::nullopt},
      {"a plain key", QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 0, false, std::nullopt},
      {"Shift-Meta-A", QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier | Qt::MetaModifier, 0, false,
       CaptureShortcut{0, shift | control}},
      {"Shift-Ctrl-2", QEvent::KeyPress, Qt::Key_2, Qt::ShiftModifier | Qt::ControlModifier, 0,
       false, CaptureShortcut::defaultArea},
      {"Alt-Ctrl-Space", QEvent::KeyPress, Qt::Key_Space, Qt::AltModifier | Qt::ControlModifier, 0,
       false, CaptureShortcut{49, option | command}},
      {"a repeat, even with Ctrl", QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, 0, true,
       std::nullopt},
      {"Ctrl-F1", QEvent::KeyPress, Qt::Key_F1, Qt::ControlModifier, 0, false, std::nullopt},
      {"Ctrl-Left", QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier, 0, false, std::nullopt},
      {"Ctrl-comma", QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier, 0, false, std::nullopt},
      {"a release", QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier, 0, false, std::nullopt},
      {"other flags are dropped", QEvent::KeyPress, Qt::Key_A,
       Qt::ControlModifier | Qt::GroupSwitchModifier | Qt::KeypadModifier, 0, false,
       CaptureShortcut{0, command}},
      // With a position, the key is the key at that position, whatever it
      // types: Shift-2 types "@" on a US board, the Q position types "a" on a
      // French one.
      {"Shift-Ctrl at the 2 position", QEvent::KeyPress, Qt::Key_At,
       Qt::ShiftModifier | Qt::ControlModifier, 11, false, CaptureShortcut::defaultArea},
      {"Ctrl at the Q position", QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, 24, false,
       CaptureShortcut{12, command}},
      {"Ctrl at the F1 position", QEvent::KeyPress, Qt::Key_2, Qt::ControlModifier, 67, false,
       std::nullopt},
      {"Ctrl with keypad 1", QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier,
       87, false, std::nullopt},
      {"shortcut override", QEvent::ShortcutOverride, Qt::Key_K, Qt::MetaModifier, 0, false,
       CaptureShortcut{40, control}},
  };
  for (const KeyEventRow& row : rows) {
    SCOPED_TRACE(row.label);
    QKeyEvent event(row.type, row.key, row.modifiers, row.scanCode, 0, 0, QString(),
                    row.autoRepeat);
    EXPECT_EQ(CaptureShortcut::fromKeyEvent(event), row.expected);
  }
}

}  // namespace
}  // namespace quillmark
