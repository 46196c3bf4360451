#pragma once

// A settings store over a user-defaults suite of its own, with a private
// notification centre whose posts are recorded.

#include "app/settings/AppSettings.h"
#include "platform/coding/KeyedValue.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notifications/NotificationCenter.h"

#include <memory>
#include <string>
#include <vector>

#include <ostream>

namespace quillmark {

// Failure messages show stored values as JSON.
void PrintTo(const KeyedValue& value, std::ostream* out);

}  // namespace quillmark

namespace quillmark::test {

class SettingsHarness {
 public:
  // `stored` is written to the fresh suite before the store starts, so the
  // launch steps see it.
  explicit SettingsHarness(const KeyedValue::Dictionary& stored = {});
  ~SettingsHarness();

  UserDefaults& defaults() { return *m_defaults; }
  AppSettings& settings() { return *m_settings; }

  // The notification names posted with the store as object, in order.
  const std::vector<std::string>& posted() const { return m_posted; }
  void clearPosted() { m_posted.clear(); }

  // Every stored key, sorted.
  std::vector<std::string> storedKeys() const;

 private:
  std::unique_ptr<UserDefaults> m_defaults;
  NotificationCenter m_center;
  std::unique_ptr<AppSettings> m_settings;
  std::vector<NotificationCenter::Token> m_tokens;
  std::vector<std::string> m_posted;
};

// A suite that has been seeded already, so the store writes no factory
// defaults when it starts.
KeyedValue::Dictionary alreadySeeded();

// A colour as the store keeps it.
KeyedValue colorValue(double red, double green, double blue, double alpha);

// The bytes of a record's standard JSON, as the store keeps records.
KeyedValue jsonData(const KeyedValue& record);
// Text as stored data, for records written by hand.
KeyedValue jsonBytes(std::string_view json);

}  // namespace quillmark::test
