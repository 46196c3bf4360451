#pragma once

// A typed user-defaults store: one binary property list per suite, kept at
// $XDG_CONFIG_HOME/Quillmark/<suite>.plist (the variable is read on every
// access). Values are keyed-value trees; keys are any text, "." and "/"
// included.
//
// Reads see this instance's own changes at once. Changes reach the file within
// a short delay (writes are coalesced on a background thread), on
// synchronize() and when the instance ends; each write takes an advisory lock
// beside the file, reads the file afresh and applies only the keys this
// instance changed, so processes sharing a suite keep each other's keys. Every
// access checks the file's identity, size and time stamps and reads it again
// when another writer replaced it.
//
// An unreadable file (not a binary property list, not a dictionary, too large) reads
// as empty; before it is replaced, it is kept beside as "<suite>.plist.corrupt".
//
// Thread-safe. Separate instances of one suite behave like separate
// processes; standard() and shared() give the one instance of a suite that the
// parts of a process should share.

#include "platform/base/Expected.h"
#include "platform/coding/KeyedValue.h"
#include "platform/files/FileError.h"

#include <QByteArray>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

class UserDefaults {
 public:
  static constexpr std::string_view standardSuiteName = "com.torvanel.quillmark";

  // A suite name becomes a file name: it must be non-empty, without "/" or NUL,
  // and neither "." nor "..". Throws std::invalid_argument otherwise.
  explicit UserDefaults(std::string suiteName = std::string(standardSuiteName));
  // Writes what is still pending.
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The process's instance of the standard suite, and of any named suite;
  // they live until the process exits.
  static UserDefaults& standard();
  static UserDefaults& shared(const std::string& suiteName);

  static bool isValidSuiteName(std::string_view suiteName);

  const std::string& suiteName() const;
  // Where the suite's file lies now; locationUnavailable without a home.
  Expected<std::filesystem::path, FileError> filePath() const;

  // Presence: the store holds an object for the key.
  bool hasValue(std::string_view key) const;
  std::optional<KeyedValue> objectForKey(std::string_view key) const;

  // The platform's coercions. Booleans, integers and reals convert into each
  // other (a real becomes an integer by truncation, saturating at the ends of
  // the range); text is read as the platform reads numbers from text: leading
  // white space, an optional sign, then for Booleans "Y", "y", "T", "t" or a
  // digit 1-9 after any zeros ("YES", "true", "1", "007" are true; "NO",
  // "false", "0", "0.5" are false), for integers the leading digits ("42abc"
  // is 42, "3.9" is 3) and for reals the leading decimal number ("2.5e1x" is
  // 25). Absent keys and other kinds read 0, false or 0.0.
  bool boolForKey(std::string_view key) const;
  std::int64_t integerForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;

  // No coercion: a value of another kind reads as nullopt.
  std::optional<std::string> stringForKey(std::string_view key) const;
  std::optional<QByteArray> dataForKey(std::string_view key) const;
  std::optional<KeyedValue::Array> arrayForKey(std::string_view key) const;
  std::optional<KeyedValue::Dictionary> dictionaryForKey(std::string_view key) const;

  // Stores the value; null removes the key. A value that a property list cannot
  // hold (a non-finite number, text that is not UTF-8, null inside a
  // container, a repeated dictionary key) is refused: false, nothing changes.
  bool set(std::string_view key, KeyedValue value);
  void removeObject(std::string_view key);

  // Writes pending changes now and reads the file again.
  Expected<void, FileError> synchronize();

  // Every key and value, as the file holds them with this instance's pending
  // changes applied.
  KeyedValue::Dictionary dictionaryRepresentation() const;

 private:
  class State;
  std::unique_ptr<State> m_state;
};

}  // namespace quillmark
