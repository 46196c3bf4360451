// The composition defaults and the operations on the whole managed set:
// factory defaults, snapshot and restore, reset, and the setup answers.

#include "app/settings/AppSettings.h"

#include "app/model/Composition.h"
#include "app/model/PresetChangeLists.h"
#include "app/model/ShapeBorderStyle.h"
#include "app/model/ToolStyleChange.h"
#include "app/settings/SettingsKeys.h"
#include "app/settings/SettingsNotifications.h"
#include "app/settings/SetupChoices.h"
#include "platform/coding/KeyedReader.h"
#include "platform/defaults/UserDefaults.h"

#include <array>

namespace quillmark {

namespace Keys = SettingsKeys;

namespace {

double readNumber(const AppSettings& settings, const NumberKey& key) {
  return settings.readDouble(key.name, key.fallback, key.minimum, key.maximum);
}

constexpr std::array<std::string_view, 17> managedKeys{"initialAppearanceSeeded",
                                                       "presentationMode",
                                                       "curved",
                                                       "background",
                                                       "padding",
                                                       "cornerRadius",
                                                       "innerCornerRadius",
                                                       "shadowLighting",
                                                       "floatingShadow",
                                                       "widescreen",
                                                       "widescreenLevel",
                                                       "widescreenAlignment",
                                                       "separateShapeStyles",
                                                       "lastTextBanner",
                                                       "recentTextBanners",
                                                       "handwritingBold",
                                                       "annotationSnapping"};

constexpr std::array<std::string_view, 16> managedPrefixes{
    "arrow",   "text",        "ink",       "font",    "shape",      "rectangle",
    "circle.", "counter",     "spotlight", "redact.", "highlight.", "shadow.",
    "banner",  "imageBorder", "watermark", "gallery."};

// The optional keys of a composition: an absent field is stored as no key.
void writeOptionalDouble(AppSettings& settings, const std::optional<double>& value,
                         std::string_view key) {
  if (value) {
    settings.writeDouble(*value, key);
  } else {
    settings.defaults().removeObject(key);
  }
}

}  // namespace

bool AppSettings::isManagedKey(std::string_view key) {
  if (key == Keys::appearance) return true;
  for (std::string_view managed : managedKeys) {
    if (key == managed) return true;
  }
  for (std::string_view prefix : managedPrefixes) {
    if (key.starts_with(prefix)) return true;
  }
  return false;
}

Composition AppSettings::compositionDefaults() const {
  const UserDefaults& defaults = m_defaults;
  Composition composition;

  const std::optional<Background> background =
      defaults.hasValue(Keys::background)
          ? fromRawValue<Background>(defaults.integerForKey(Keys::background))
          : std::nullopt;
  // The plain colour and the blurred backdrop are no longer offered; a stored
  // one shows the application's own backdrop.
  composition.background =
      background && *background != Background::solid && *background != Background::blur
          ? *background
          : Background::quillmark;
  composition.padding =
      defaults.hasValue(Keys::padding) ? defaults.doubleForKey(Keys::padding) : 32;
  composition.customWatermark =
      QString::fromStdString(defaults.stringForKey(Keys::watermark).value_or(std::string()));
  composition.cornerRadius = readNumber(*this, Keys::cornerRadius);
  composition.innerCornerRadius = readNumber(*this, Keys::innerCornerRadius);
  composition.shadowLighting.reset();
  if (const std::optional<KeyedValue> record = readJsonRecord(Keys::shadowLighting)) {
    try {
      composition.shadowLighting = ShadowLighting::decode(ValueReader(*record));
    } catch (const DecodingError&) {
    }
  }
  if (defaults.hasValue(Keys::floatingShadow.name)) {
    composition.floatingShadow = readNumber(*this, Keys::floatingShadow);
  }
  composition.spotlightDimBackground = spotlightDimBackground();
  composition.watermarkIntensity = readNumber(*this, Keys::watermarkIntensity);
  if (const std::optional<KeyedValue> record = readJsonRecord(Keys::watermarkStyle)) {
    try {
      composition.watermarkStyle = WatermarkStyle::decode(ValueReader(*record)).normalized();
    } catch (const DecodingError&) {
    }
  }
  composition.borderEnabled = defaults.boolForKey(Keys::imageBorderEnabled);
  composition.borderStyle =
      readEnumeration(defaults, Keys::imageBorderStyle, ImageBorderStyle::gradient);
  if (defaults.hasValue(Keys::imageBorderWidth.name)) {
    composition.borderWidth = readNumber(*this, Keys::imageBorderWidth);
  }
  composition.crop = 0;
  composition.cropOffset = Point{0, 0};
  if (defaults.hasValue(Keys::widescreen)) {
    composition.widescreen = defaults.boolForKey(Keys::widescreen);
  }
  if (defaults.hasValue(Keys::widescreenLevel)) {
    composition.widescreenLevel = defaults.integerForKey(Keys::widescreenLevel);
  }
  if (defaults.hasValue(Keys::widescreenAlignment)) {
    composition.widescreenAlignment =
        fromRawValue<WidescreenAlignment>(defaults.integerForKey(Keys::widescreenAlignment));
  }
  const std::optional<std::string> mode = defaults.stringForKey(Keys::presentationMode);
  composition.presentationMode = presentationModeFromRawText(mode.value_or(std::string()))
                                     .value_or(ScreenshotPresentationMode::floating);
  return composition;
}

void AppSettings::setCompositionDefaults(const Composition& composition) {
  if (composition.floatingShadow) {
    writeDouble(composition.effectiveFloatingShadow(), Keys::floatingShadow.name);
  } else {
    m_defaults.removeObject(Keys::floatingShadow.name);
  }
  m_defaults.set(Keys::presentationMode, std::string(rawText(composition.presentationMode)));
  if (composition.widescreenAlignment) {
    writeInteger(rawValue(*composition.widescreenAlignment), Keys::widescreenAlignment);
  } else {
    m_defaults.removeObject(Keys::widescreenAlignment);
  }
  if (composition.widescreenLevel) {
    writeInteger(*composition.widescreenLevel, Keys::widescreenLevel);
  } else {
    m_defaults.removeObject(Keys::widescreenLevel);
  }
  if (composition.widescreen) {
    writeBool(*composition.widescreen, Keys::widescreen);
  } else {
    m_defaults.removeObject(Keys::widescreen);
  }
  if (const std::optional<ShadowLighting>& lighting = composition.shadowLighting) {
    writeJsonRecord([&] { return lighting->encode(); }, Keys::shadowLighting);
  } else {
    m_defaults.removeObject(Keys::shadowLighting);
  }
  writeInteger(rawValue(composition.background), Keys::background);
  writeDouble(composition.padding, Keys::padding);
  m_defaults.set(Keys::watermark, composition.customWatermark.toStdString());
  writeDouble(composition.effectiveCornerRadius(), Keys::cornerRadius.name);
  if (composition.innerCornerRadius) {
    writeDouble(composition.effectiveInnerCornerRadius(), Keys::innerCornerRadius.name);
  } else {
    m_defaults.removeObject(Keys::innerCornerRadius.name);
  }
  writeOptionalDouble(*this, composition.effectiveBorderWidth(), Keys::imageBorderWidth.name);
  writeDouble(composition.effectiveWatermarkIntensity(), Keys::watermarkIntensity.name);
  if (composition.watermarkStyle) {
    const WatermarkStyle style = composition.watermarkStyle->normalized();
    writeJsonRecord([&] { return style.encode(); }, Keys::watermarkStyle);
  } else {
    m_defaults.removeObject(Keys::watermarkStyle);
  }
  writeBool(composition.borderEnabled, Keys::imageBorderEnabled);
  writeInteger(rawValue(composition.borderStyle), Keys::imageBorderStyle);
  writeBool(composition.spotlightDimBackground, Keys::spotlightDimBackground);
}

Composition AppSettings::factoryComposition() {
  Composition composition;
  composition.background = Background::ocean;
  composition.padding = 181;
  composition.customWatermark.clear();
  composition.cornerRadius = Composition::defaultCornerRadius;
  composition.innerCornerRadius = 60;
  composition.shadowLighting.reset();
  composition.floatingShadow.reset();
  composition.spotlightDimBackground = true;
  composition.watermarkIntensity = 0.65;
  composition.watermarkStyle.reset();
  composition.borderEnabled = true;
  composition.borderStyle = ImageBorderStyle::gradient;
  composition.borderWidth = 14;
  composition.crop = 0;
  composition.cropOffset = Point{0, 0};
  composition.widescreen.reset();
  composition.widescreenLevel.reset();
  composition.widescreenAlignment.reset();
  composition.presentationMode = ScreenshotPresentationMode::floating;
  return composition;
}

void AppSettings::writeFactoryDefaults() {
  setCompositionDefaults(factoryComposition());
  for (const ToolStyleChange& change : styleChanges(ArrowPreset::handDrawn)) {
    saveToolStyle(change, Tool::arrow, nullptr, Posting::silent);
  }
}

void AppSettings::rememberComposition(const Composition& composition) {
  const Composition stored = compositionDefaults();
  Composition remembered = composition;
  remembered.customWatermark = stored.customWatermark;
  remembered.spotlightDimBackground = stored.spotlightDimBackground;
  remembered.watermarkIntensity = stored.watermarkIntensity;
  remembered.watermarkStyle = stored.watermarkStyle;
  remembered.crop = stored.crop;
  remembered.cropOffset = stored.cropOffset;
  setCompositionDefaults(remembered);
}

AppSettings::PreferencesSnapshot AppSettings::preferencesSnapshot() const {
  PreferencesSnapshot snapshot;
  for (KeyedValue::Member& member : m_defaults.dictionaryRepresentation()) {
    if (isManagedKey(member.first)) snapshot.push_back(std::move(member));
  }
  return snapshot;
}

void AppSettings::restorePreferences(const PreferencesSnapshot& snapshot, Posting posting) {
  const std::int64_t appearanceBefore = appearance();
  for (const KeyedValue::Member& member : preferencesSnapshot()) {
    m_defaults.removeObject(member.first);
  }
  for (const KeyedValue::Member& member : snapshot) {
    if (isManagedKey(member.first)) m_defaults.set(member.first, member.second);
  }
  if (posting != Posting::post) return;
  if (appearance() != appearanceBefore) refreshAppearance();
  post(SettingsNotifications::toolStylesChanged);
  post(SettingsNotifications::alignmentChanged);
}

void AppSettings::resetAll() {
  restorePreferences({}, Posting::silent);
  writeFactoryDefaults();
  setArrowColor(arrowColor());
  const std::optional<ArrowPathStyle> path =
      fromRawValue<ArrowPathStyle>(m_defaults.integerForKey(Keys::arrowPathStyle));
  writeInteger(rawValue(path.value_or(ArrowPathStyle::curved)), Keys::arrowPathStyle);
  writeBool(true, Keys::initialAppearanceSeeded);
  writeBool(false, Keys::setupWizardCompleted);
  resetApplicationAppearance();
  post(SettingsNotifications::appearanceChanged);
  post(SettingsNotifications::toolStylesChanged);
  post(SettingsNotifications::alignmentChanged);
}

void AppSettings::applySetupChoices(const SetupChoices& choices) {
  setCompositionDefaults(SetupChoices::composition(choices.background));
  for (const ToolStyleChange& change : styleChanges(choices.arrow)) {
    saveToolStyle(change, Tool::arrow, nullptr, Posting::silent);
  }
  const ToolStyleChange border = ToolStyleChange::shapeBorderStyle(
      choices.arrow == ArrowPreset::handDrawn ? ShapeBorderStyle::handDrawn
                                              : ShapeBorderStyle::solid);
  saveToolStyle(border, Tool::rectangle, nullptr, Posting::silent);
  saveToolStyle(border, Tool::circle, nullptr, Posting::silent);
  writeInteger(choices.dark ? 1 : 0, Keys::appearance);
  refreshAppearance();
  markSetupWizardCompleted();
  post(SettingsNotifications::toolStylesChanged);
  post(SettingsNotifications::alignmentChanged);
}

}  // namespace quillmark
