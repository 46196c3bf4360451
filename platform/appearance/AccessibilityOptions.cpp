#include "platform/appearance/AccessibilityOptions.h"

#include "platform/appearance/DesktopPortal.h"

#include <QVariant>

namespace quillmark {

namespace {

const QString kInterfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimationsKey = QStringLiteral("enable-animations");
const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kContrastKey = QStringLiteral("contrast");

}  // namespace

AccessibilityOptions& AccessibilityOptions::shared() {
  static AccessibilityOptions* options = new AccessibilityOptions();
  return *options;
}

AccessibilityOptions::AccessibilityOptions() {
  connect(&DesktopPortal::shared(), &DesktopPortal::settingChanged, this,
          [this](const QString& settingsNamespace, const QString& key, const QVariant& value) {
            AccessibilityOptionValues desktop = m_desktop.value_or(readDesktop());
            if (settingsNamespace == kInterfaceNamespace && key == kAnimationsKey) {
              desktop.reduceMotion = !value.toBool();
            } else if (settingsNamespace == kAppearanceNamespace && key == kContrastKey) {
              desktop.increaseContrast = value.toUInt() == 1;
            } else {
              return;
            }
            replace(m_override, desktop);
          });
}

AccessibilityOptionValues AccessibilityOptions::readDesktop() const {
  AccessibilityOptionValues values;
  DesktopPortal& portal = DesktopPortal::shared();
  if (auto animations = portal.read(kInterfaceNamespace, kAnimationsKey)) {
    values.reduceMotion = !animations->toBool();
  }
  if (auto contrast = portal.read(kAppearanceNamespace, kContrastKey)) {
    values.increaseContrast = contrast->toUInt() == 1;
  }
  return values;
}

AccessibilityOptionValues AccessibilityOptions::values() const {
  if (m_override) return *m_override;
  if (!m_desktop) m_desktop = readDesktop();
  return *m_desktop;
}

void AccessibilityOptions::setOverride(std::optional<AccessibilityOptionValues> values) {
  replace(values, m_desktop);
}

void AccessibilityOptions::replace(std::optional<AccessibilityOptionValues> override,
                                   std::optional<AccessibilityOptionValues> desktop) {
  const AccessibilityOptionValues before = values();
  m_override = override;
  m_desktop = desktop;
  const AccessibilityOptionValues now = values();
  if (now != before) emit changed(now);
}

}  // namespace quillmark
