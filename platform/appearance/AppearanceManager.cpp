#include "platform/appearance/AppearanceManager.h"

#include "platform/appearance/DesktopPortal.h"
#include "platform/appearance/DynamicPalette.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <utility>
#include <vector>

namespace quillmark {

namespace {

constexpr char kWidgetProperty[] = "quillmark.appearance";
const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

// The portal's colour scheme: 1 prefers dark, 2 prefers light, 0 has no
// preference (the palette decides).
std::optional<Appearance> appearanceOfScheme(const QVariant& value) {
  bool ok = false;
  const uint scheme = value.toUInt(&ok);
  if (!ok) return std::nullopt;
  if (scheme == 1) return Appearance::dark;
  if (scheme == 2) return Appearance::light;
  return std::nullopt;
}

Appearance appearanceOfPalette() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return Appearance::light;
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  return window.lightness() < 128 ? Appearance::dark : Appearance::light;
}

void sendChange(QWidget* widget, Appearance appearance) {
  AppearanceChangeEvent event(appearance);
  QCoreApplication::sendEvent(widget, &event);
}

// Each widget of the subtree with the appearance it has now.
void collect(QWidget* root, std::vector<std::pair<QWidget*, Appearance>>& into) {
  into.emplace_back(root, AppearanceManager::shared().effectiveAppearance(root));
  for (QObject* child : root->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) collect(widget, into);
  }
}

}  // namespace

AppearanceManager& AppearanceManager::shared() {
  static AppearanceManager* manager = new AppearanceManager();
  return *manager;
}

AppearanceManager::AppearanceManager() {
  installPaintTimeAppearance();
  connect(&DesktopPortal::shared(), &DesktopPortal::settingChanged, this,
          [this](const QString& settingsNamespace, const QString& key, const QVariant& value) {
            if (settingsNamespace != kAppearanceNamespace || key != kColorSchemeKey) return;
            updateSystemAppearance(appearanceOfScheme(value).value_or(appearanceOfPalette()));
          });
}

std::optional<Appearance> AppearanceManager::readDesktop() const {
  if (auto value = DesktopPortal::shared().read(kAppearanceNamespace, kColorSchemeKey)) {
    if (auto appearance = appearanceOfScheme(*value)) return appearance;
  }
  return appearanceOfPalette();
}

Appearance AppearanceManager::systemAppearance() const {
  if (m_override) return *m_override;
  if (!m_desktop) m_desktop = readDesktop();
  return *m_desktop;
}

void AppearanceManager::updateSystemAppearance(Appearance appearance) {
  const Appearance before = effectiveAppearance();
  m_desktop = appearance;
  applyChange(before);
}

void AppearanceManager::setSystemAppearanceOverride(std::optional<Appearance> appearance) {
  const Appearance before = effectiveAppearance();
  m_override = appearance;
  applyChange(before);
}

void AppearanceManager::setApplicationAppearance(std::optional<Appearance> appearance) {
  const Appearance before = effectiveAppearance();
  m_application = appearance;
  applyChange(before);
}

Appearance AppearanceManager::effectiveAppearance() const {
  return m_application ? *m_application : systemAppearance();
}

std::optional<Appearance> AppearanceManager::widgetAppearance(const QWidget* widget) const {
  if (!widget) return std::nullopt;
  const QVariant value = widget->property(kWidgetProperty);
  if (!value.isValid()) return std::nullopt;
  return value.toInt() == 1 ? Appearance::dark : Appearance::light;
}

Appearance AppearanceManager::effectiveAppearance(const QWidget* widget) const {
  installPaintTimeAppearance();
  for (const QWidget* current = widget; current; current = current->parentWidget()) {
    if (auto own = widgetAppearance(current)) return *own;
  }
  return effectiveAppearance();
}

void AppearanceManager::setWidgetAppearance(QWidget* widget, std::optional<Appearance> appearance) {
  if (!widget || widgetAppearance(widget) == appearance) return;
  std::vector<std::pair<QWidget*, Appearance>> before;
  collect(widget, before);
  widget->setProperty(kWidgetProperty,
                      appearance ? QVariant(static_cast<int>(*appearance)) : QVariant());
  for (const auto& [each, old] : before) {
    const Appearance now = effectiveAppearance(each);
    if (now != old) sendChange(each, now);
  }
}

void AppearanceManager::applyChange(Appearance before) {
  const Appearance now = effectiveAppearance();
  if (now == before) return;
  // Widgets under an appearance of their own keep it.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    for (QWidget* widget : QApplication::allWidgets()) {
      if (effectiveAppearance(widget) == now) {
        bool own = false;
        for (const QWidget* current = widget; current; current = current->parentWidget()) {
          if (widgetAppearance(current)) {
            own = true;
            break;
          }
        }
        if (!own) sendChange(widget, now);
      }
    }
  }
  emit appearanceChanged(now);
}

}  // namespace quillmark
