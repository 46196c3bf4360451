#include "app/settings/AppSettings.h"

#include "app/model/Annotation.h"
#include "app/model/Tool.h"
#include "app/settings/CaptureShortcut.h"
#include "app/settings/SettingsKeys.h"
#include "app/settings/SettingsNotifications.h"
#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/defaults/UserDefaults.h"

#include <cmath>
#include <string>

namespace quillmark {

namespace Keys = SettingsKeys;

std::string SettingsKeys::shadowKey(int toolRawValue) {
  return "shadow." + std::to_string(toolRawValue);
}

AppSettings::AppSettings(UserDefaults& defaults, NotificationCenter& notifications)
    : m_defaults(defaults),
      m_notifications(notifications),
      m_lifetime(std::make_shared<AppSettings*>(this)) {
  runLaunchSteps();
}

AppSettings::~AppSettings() = default;

void AppSettings::setApplicationAppearanceReset(std::function<void()> reset) {
  m_resetApplicationAppearance = std::move(reset);
}

void AppSettings::post(std::string_view name) {
  m_notifications.post(name, this);
}

void AppSettings::resetApplicationAppearance() {
  if (m_resetApplicationAppearance) m_resetApplicationAppearance();
}

// --- Generic readers and writers ---

double AppSettings::readDouble(std::string_view key, double fallback, double minimum,
                               double maximum) const {
  double value = m_defaults.hasValue(key) ? m_defaults.doubleForKey(key) : fallback;
  if (!std::isfinite(value)) value = fallback;
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  return value;
}

Ink AppSettings::readColor(std::string_view key, const Ink& fallback) const {
  const std::optional<KeyedValue::Array> array = m_defaults.arrayForKey(key);
  if (!array || array->size() != 4) return fallback;
  double components[4];
  for (std::size_t index = 0; index < 4; ++index) {
    const KeyedValue& element = (*array)[index];
    if (!element.isNumber()) return fallback;
    const double component = element.asNumber();
    if (!std::isfinite(component) || component < 0 || component > 1) return fallback;
    components[index] = component;
  }
  return Ink{components[0], components[1], components[2], components[3]};
}

void AppSettings::writeColor(const Ink& color, std::string_view key) {
  for (double component : {color.r, color.g, color.b, color.a}) {
    if (!std::isfinite(component)) {
      m_defaults.removeObject(key);
      return;
    }
  }
  m_defaults.set(key, KeyedValue::Array{color.r, color.g, color.b, color.a});
}

std::optional<Ink> AppSettings::readOptionalColor(std::string_view key, const Ink& fallback) const {
  if (!m_defaults.hasValue(key)) return std::nullopt;
  return readColor(key, fallback);
}

void AppSettings::writeOptionalColor(const std::optional<Ink>& color, std::string_view key) {
  if (color) {
    writeColor(*color, key);
  } else {
    m_defaults.removeObject(key);
  }
}

bool AppSettings::readAnnotationBool(std::string_view key,
                                     bool (Annotation::*resolve)() const) const {
  if (m_defaults.hasValue(key)) return m_defaults.boolForKey(key);
  Annotation annotation(Tool::text, Point{}, Point{});
  annotation.fontName = fontName();
  return (annotation.*resolve)();
}

void AppSettings::writeBool(bool value, std::string_view key) {
  m_defaults.set(key, value);
}

void AppSettings::writeInteger(std::int64_t value, std::string_view key) {
  m_defaults.set(key, value);
}

void AppSettings::writeDouble(double value, std::string_view key) {
  if (!std::isfinite(value)) {
    m_defaults.removeObject(key);
    return;
  }
  m_defaults.set(key, value);
}

void AppSettings::writeDouble(double value, std::string_view key, double (*transform)(double)) {
  writeDouble(transform(value), key);
}

bool AppSettings::readPresentBool(std::string_view key, bool fallback) const {
  return m_defaults.hasValue(key) ? m_defaults.boolForKey(key) : fallback;
}

std::optional<bool> AppSettings::readStoredBool(std::string_view key) const {
  const std::optional<KeyedValue> value = m_defaults.objectForKey(key);
  if (!value || !value->isBool()) return std::nullopt;
  return value->asBool();
}

std::optional<KeyedValue> AppSettings::readJsonRecord(std::string_view key) const {
  const std::optional<QByteArray> data = m_defaults.dataForKey(key);
  if (!data) return std::nullopt;
  try {
    return parseJson(std::string_view(data->constData(), std::size_t(data->size())));
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

void AppSettings::writeJsonRecord(const std::function<KeyedValue()>& encode, std::string_view key) {
  try {
    const std::string json = writeJson(encode(), JsonForm::standard);
    m_defaults.set(key, QByteArray(json.data(), qsizetype(json.size())));
  } catch (const EncodingError&) {
    m_defaults.removeObject(key);
  }
}

// --- Application ---

bool AppSettings::copyClosesEditor() const {
  return readPresentBool(Keys::copyClosesEditor, true);
}

void AppSettings::setCopyClosesEditor(bool closes) {
  writeBool(closes, Keys::copyClosesEditor);
}

bool AppSettings::annotationSnapping() const {
  return readPresentBool(Keys::annotationSnapping, true);
}

void AppSettings::setAnnotationSnapping(bool snaps) {
  if (snaps == annotationSnapping()) return;
  writeBool(snaps, Keys::annotationSnapping);
  post(SettingsNotifications::alignmentChanged);
}

bool AppSettings::spotlightDimBackground() const {
  return readPresentBool(Keys::spotlightDimBackground, true);
}

void AppSettings::setSpotlightDimBackground(bool dims) {
  writeBool(dims, Keys::spotlightDimBackground);
}

Tool AppSettings::shapeKind() const {
  const std::optional<Tool> tool = fromRawValue<Tool>(m_defaults.integerForKey(Keys::shapeKind));
  return tool && isShape(*tool) ? *tool : Tool::rectangle;
}

void AppSettings::setShapeKind(Tool tool) {
  if (!isShape(tool)) return;
  writeInteger(rawValue(tool), Keys::shapeKind);
}

namespace {

std::string galleryKey(AppSettings::GallerySection section, int index) {
  const char* name =
      section == AppSettings::GallerySection::backgrounds ? "backgrounds" : "borders";
  return std::string("gallery.") + name + ".expanded." + std::to_string(index);
}

}  // namespace

bool AppSettings::isGallerySectionExpanded(GallerySection section, int index) const {
  return m_defaults.boolForKey(galleryKey(section, index));
}

void AppSettings::setGallerySectionExpanded(GallerySection section, int index, bool expanded) {
  writeBool(expanded, galleryKey(section, index));
}

CaptureShortcut AppSettings::shortcut(std::string_view key, const CaptureShortcut& fallback) const {
  const std::optional<KeyedValue> record = readJsonRecord(key);
  if (!record) return fallback;
  try {
    return CaptureShortcut::decode(ValueReader(*record));
  } catch (const DecodingError&) {
    return fallback;
  }
}

void AppSettings::setShortcut(const CaptureShortcut& shortcut, std::string_view key) {
  writeJsonRecord([&] { return shortcut.encode(); }, key);
}

CaptureShortcut AppSettings::areaShortcut() const {
  return shortcut(Keys::areaShortcut, CaptureShortcut::defaultArea);
}

void AppSettings::setAreaShortcut(const CaptureShortcut& shortcut) {
  setShortcut(shortcut, Keys::areaShortcut);
}

CaptureShortcut AppSettings::fullShortcut() const {
  return shortcut(Keys::fullShortcut, CaptureShortcut::defaultFullScreen);
}

void AppSettings::setFullShortcut(const CaptureShortcut& shortcut) {
  setShortcut(shortcut, Keys::fullShortcut);
}

// --- Appearance and setup ---

std::int64_t AppSettings::appearance() const {
  return m_defaults.integerForKey(Keys::appearance);
}

void AppSettings::setAppearance(std::int64_t appearance) {
  writeInteger(appearance, Keys::appearance);
  refreshAppearance();
}

void AppSettings::refreshAppearance() {
  resetApplicationAppearance();
  post(SettingsNotifications::appearanceChanged);
}

std::optional<WindowAppearance> AppSettings::windowAppearance() const {
  switch (appearance()) {
    case 0:
      return WindowAppearance::light;
    case 1:
      return WindowAppearance::dark;
    default:
      return std::nullopt;
  }
}

std::optional<WindowAppearance> AppSettings::storedAppearance() const {
  if (!m_defaults.hasValue(Keys::appearance)) return std::nullopt;
  return windowAppearance();
}

bool AppSettings::needsSetupWizard() const {
  return !m_defaults.boolForKey(Keys::setupWizardCompleted);
}

void AppSettings::markSetupWizardCompleted() {
  writeBool(true, Keys::setupWizardCompleted);
}

}  // namespace quillmark
