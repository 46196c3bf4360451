// First-launch seeding, the migrations of older versions' keys at launch, and
// the two size conversions that need a document's image.

#include "app/settings/AppSettings.h"

#include "app/model/ArrowPathStyle.h"
#include "app/model/CounterSizing.h"
#include "app/model/TextSizing.h"
#include "app/settings/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillmark {

namespace Keys = SettingsKeys;

namespace {

// Keys and prefixes that only an earlier version of the application stores,
// so their presence tells an existing user from a new one.
constexpr std::array<std::string_view, 15> existingUserKeys{
    "presentationMode",   "curved",
    "background",         "padding",
    "cornerRadius",       "innerCornerRadius",
    "watermark",          "watermarkIntensity",
    "watermarkStyle",     "shadowLighting",
    "floatingShadow",     "widescreen",
    "widescreenLevel",    "widescreenAlignment",
    "separateShapeStyles"};

constexpr std::array<std::string_view, 12> existingUserPrefixes{
    "arrow",   "text",      "ink",     "font",       "shape",   "rectangle",
    "counter", "spotlight", "redact.", "highlight.", "shadow.", "imageBorder"};

bool marksExistingUser(std::string_view key) {
  if (std::find(existingUserKeys.begin(), existingUserKeys.end(), key) != existingUserKeys.end()) {
    return true;
  }
  return std::any_of(existingUserPrefixes.begin(), existingUserPrefixes.end(),
                     [&](std::string_view prefix) { return key.starts_with(prefix); });
}

}  // namespace

void AppSettings::runLaunchSteps() {
  if (!m_defaults.hasValue(Keys::initialAppearanceSeeded)) {
    const KeyedValue::Dictionary stored = m_defaults.dictionaryRepresentation();
    const bool existingUser = std::any_of(
        stored.begin(), stored.end(),
        [](const KeyedValue::Member& member) { return marksExistingUser(member.first); });
    if (!m_defaults.hasValue(Keys::setupWizardCompleted)) {
      // A new user who already chose an appearance has been through the setup.
      writeBool(existingUser || m_defaults.hasValue(Keys::appearance), Keys::setupWizardCompleted);
    }
    if (!existingUser) writeFactoryDefaults();
    writeBool(true, Keys::initialAppearanceSeeded);
  } else if (!m_defaults.hasValue(Keys::setupWizardCompleted)) {
    writeBool(true, Keys::setupWizardCompleted);
  }

  if (!m_defaults.hasValue(Keys::arrowColor)) setArrowColor(arrowColor());
  if (!m_defaults.hasValue(Keys::arrowPathStyle)) {
    const bool curved =
        m_defaults.hasValue(Keys::curved) ? m_defaults.boolForKey(Keys::curved) : true;
    writeInteger(rawValue(curved ? ArrowPathStyle::curved : ArrowPathStyle::standard),
                 Keys::arrowPathStyle);
  }
  m_defaults.removeObject(Keys::curved);
  m_defaults.removeObject(Keys::arrowSoftEdges);
}

void AppSettings::migrateTextSizePercent(double width, double height) {
  if (m_defaults.hasValue(Keys::textSizePercent.name)) return;
  const double size = fontSize();
  double percent = TextSizing::defaultPercent;
  if (std::isfinite(size) && size > 16) {
    const double derived = TextSizing::percent(size, width, height);
    // An image size that is not finite gives no usable percentage.
    if (std::isfinite(derived)) {
      percent = std::clamp(derived, TextSizing::minimumPercent, TextSizing::maximumPercent);
    }
  }
  writeDouble(percent, Keys::textSizePercent.name);
}

void AppSettings::migrateCounterSizePercent(double width, double height, double density) {
  if (m_defaults.hasValue(Keys::counterSizePercent)) return;
  constexpr double defaultPercent = 18;
  const double defaultSize = CounterSizing::size(defaultPercent, width, height, density);
  double percent = defaultPercent;
  if (m_defaults.hasValue(Keys::counterSize.name)) {
    const double storedSize = counterSize();
    if (defaultSize < storedSize) {
      const double derived = TextSizing::percent(storedSize, width, height);
      if (std::isfinite(derived)) percent = derived;
    }
  }
  writeDouble(percent, Keys::counterSizePercent);
}

}  // namespace quillmark
