#include "tests/app/settings/SettingsTestSupport.h"

#include "app/settings/SettingsNotifications.h"
#include "platform/coding/Json.h"

#include <algorithm>
#include <atomic>

namespace quillmark {

void PrintTo(const KeyedValue& value, std::ostream* out) {
  try {
    *out << writeJson(value);
  } catch (const std::exception&) {
    *out << "<" << kindName(value.kind()) << ">";
  }
}

}  // namespace quillmark

namespace quillmark::test {

namespace {

std::string freshSuiteName() {
  static std::atomic<int> counter{0};
  return "com.torvanel.quillmark.settings-test-" + std::to_string(++counter);
}

}  // namespace

SettingsHarness::SettingsHarness(const KeyedValue::Dictionary& stored)
    : m_defaults(std::make_unique<UserDefaults>(freshSuiteName())) {
  for (const auto& [key, value] : stored) m_defaults->set(key, value);
  m_settings = std::make_unique<AppSettings>(*m_defaults, m_center);
  for (std::string_view name :
       {SettingsNotifications::appearanceChanged, SettingsNotifications::alignmentChanged,
        SettingsNotifications::toolStylesChanged}) {
    m_tokens.push_back(m_center.addObserver(
        std::string(name), m_settings.get(),
        [this](const Notification& notification) { m_posted.push_back(notification.name); }));
  }
}

SettingsHarness::~SettingsHarness() {
  m_tokens.clear();
  m_settings.reset();
}

std::vector<std::string> SettingsHarness::storedKeys() const {
  std::vector<std::string> keys;
  for (const auto& member : m_defaults->dictionaryRepresentation()) keys.push_back(member.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

KeyedValue::Dictionary alreadySeeded() {
  return {{"initialAppearanceSeeded", true}};
}

KeyedValue colorValue(double red, double green, double blue, double alpha) {
  return KeyedValue::Array{red, green, blue, alpha};
}

KeyedValue jsonData(const KeyedValue& record) {
  return jsonBytes(writeJson(record));
}

KeyedValue jsonBytes(std::string_view json) {
  return QByteArray(json.data(), qsizetype(json.size()));
}

}  // namespace quillmark::test
