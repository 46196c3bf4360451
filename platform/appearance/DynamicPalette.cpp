#include "platform/appearance/DynamicPalette.h"

#include "platform/appearance/AppearanceManager.h"
#include "platform/appearance/SystemColors.h"

#include <QApplication>
#include <QHash>
#include <QVariant>
#include <QWidget>

#include <map>
#include <utility>
#include <vector>

namespace quillmark {

namespace {

using RoleKey = std::pair<QPalette::ColorGroup, QPalette::ColorRole>;

struct DynamicEntry {
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
  DynamicColor color;
};

// What a widget asked for, and which standard roles this code gave it (with
// the colour given), so that a role its own code set later is left alone.
struct WidgetColors {
  std::vector<DynamicEntry> dynamic;
  std::map<RoleKey, QColor> standard;
  bool tracked = false;
};

QHash<const QWidget*, WidgetColors>& table() {
  static QHash<const QWidget*, WidgetColors> colors;
  return colors;
}

WidgetColors& colorsOf(QWidget& widget) {
  WidgetColors& colors = table()[&widget];
  if (!colors.tracked) {
    colors.tracked = true;
    QObject::connect(&widget, &QObject::destroyed, [key = &widget] { table().remove(key); });
  }
  return colors;
}

// Windows and widgets of an appearance of their own carry the standard roles;
// everything else inherits them.
bool carriesStandardRoles(const QWidget& widget) {
  return widget.isWindow() || AppearanceManager::shared().widgetAppearance(&widget);
}

void applyStandardRoles(QWidget& widget, Appearance appearance, QPalette& palette, bool& changed) {
  WidgetColors& colors = colorsOf(widget);
  const QPalette standard = appearancePalette(appearance);
  for (int group = 0; group < QPalette::NColorGroups; ++group) {
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const auto colorGroup = static_cast<QPalette::ColorGroup>(group);
      const auto colorRole = static_cast<QPalette::ColorRole>(role);
      if (!standard.isBrushSet(colorGroup, colorRole)) continue;
      const RoleKey key{colorGroup, colorRole};
      auto given = colors.standard.find(key);
      const QColor now = palette.color(colorGroup, colorRole);
      // Set by the widget's own code: its choice stands.
      if (palette.isBrushSet(colorGroup, colorRole) &&
          (given == colors.standard.end() || given->second != now)) {
        if (given != colors.standard.end()) colors.standard.erase(given);
        continue;
      }
      const QColor wanted = standard.color(colorGroup, colorRole);
      if (now != wanted) {
        palette.setColor(colorGroup, colorRole, wanted);
        changed = true;
      }
      colors.standard[key] = wanted;
    }
  }
}

void resolveFor(QWidget& widget, Appearance appearance) {
  QPalette palette = widget.palette();
  bool changed = false;
  if (carriesStandardRoles(widget)) applyStandardRoles(widget, appearance, palette, changed);
  auto found = table().find(&widget);
  if (found != table().end()) {
    for (const DynamicEntry& entry : found->dynamic) {
      const QColor wanted = entry.color.resolve(appearance);
      const QPalette::ColorGroup first = entry.group == QPalette::All ? QPalette::Active : entry.group;
      const QPalette::ColorGroup last =
          entry.group == QPalette::All ? QPalette::Inactive : entry.group;
      for (int group = first; group <= last; ++group) {
        const auto colorGroup = static_cast<QPalette::ColorGroup>(group);
        if (palette.color(colorGroup, entry.role) == wanted &&
            palette.isBrushSet(colorGroup, entry.role)) {
          continue;
        }
        palette.setColor(colorGroup, entry.role, wanted);
        changed = true;
      }
    }
  }
  if (changed) widget.setPalette(palette);
}

constexpr char kToldProperty[] = "quillmark.toldAppearance";

// Widgets that resolve their colours when they hear of an appearance change
// would keep the look they were built in when they are built outside their
// window, or moved into another one. Each widget is therefore told its
// appearance the first time it shows, and again whenever it shows, moves or
// paints under another one than it was last told.
void tellIfChanged(QWidget& widget, Appearance appearance, bool firstShowing) {
  const QVariant told = widget.property(kToldProperty);
  if (told.isValid() ? told.toInt() == static_cast<int>(appearance) : !firstShowing) return;
  AppearanceChangeEvent event(appearance);
  QCoreApplication::sendEvent(&widget, &event);
}

// Resolves palettes and tells appearances as widgets show, move and paint,
// and delivers each paint event again under the painted widget's appearance.
class PaintTimeAppearance : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    const bool change = type == AppearanceChangeEvent::eventType();
    if (type != QEvent::Paint && type != QEvent::Show && type != QEvent::Polish &&
        type != QEvent::ParentChange && !change) {
      return false;
    }
    if (!watched->isWidgetType() || watched == m_delivering) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (change) {
      const Appearance told = static_cast<AppearanceChangeEvent*>(event)->appearance();
      widget->setProperty(kToldProperty, static_cast<int>(told));
      resolveFor(*widget, told);
      return false;
    }
    const Appearance appearance = AppearanceManager::shared().effectiveAppearance(widget);
    resolveFor(*widget, appearance);
    if (type == QEvent::Polish) return false;
    tellIfChanged(*widget, appearance, type == QEvent::Show);
    if (type != QEvent::Paint) return false;
    DrawingAppearanceScope scope(appearance);
    QObject* outer = m_delivering;
    m_delivering = widget;
    QCoreApplication::sendEvent(widget, event);
    m_delivering = outer;
    return true;
  }

 private:
  QObject* m_delivering = nullptr;
};

}  // namespace

void setDynamicPaletteColor(QWidget& widget, QPalette::ColorRole role, const DynamicColor& color) {
  setDynamicPaletteColor(widget, QPalette::All, role, color);
}

void setDynamicPaletteColor(QWidget& widget, QPalette::ColorGroup group, QPalette::ColorRole role,
                            const DynamicColor& color) {
  std::vector<DynamicEntry>& entries = colorsOf(widget).dynamic;
  bool replaced = false;
  for (DynamicEntry& entry : entries) {
    if (entry.group == group && entry.role == role) {
      entry.color = color;
      replaced = true;
    }
  }
  if (!replaced) entries.push_back({group, role, color});
  resolveDynamicPalette(widget);
}

void resolveDynamicPalette(QWidget& widget) {
  resolveFor(widget, AppearanceManager::shared().effectiveAppearance(&widget));
}

QPalette appearancePalette(Appearance appearance) {
  QPalette palette;
  const auto set = [&](QPalette::ColorRole role, const DynamicColor& color) {
    palette.setColor(QPalette::Active, role, color.resolve(appearance));
    palette.setColor(QPalette::Inactive, role, color.resolve(appearance));
  };
  const bool dark = appearance == Appearance::dark;
  // Dark buttons stay deep enough that the standard style's lighter default
  // button still carries its white title at 4.5:1.
  const DynamicColor button = dynamicColor(0xFFFFFF, 0x4A4A4A);
  set(QPalette::Window, SystemColors::windowBackground());
  set(QPalette::WindowText, SystemColors::label());
  set(QPalette::Base, SystemColors::controlBackground());
  set(QPalette::AlternateBase, dynamicColor(0xF4F5F5, 0x2A2A2A));
  set(QPalette::Text, SystemColors::controlText());
  set(QPalette::Button, button);
  set(QPalette::ButtonText, SystemColors::controlText());
  set(QPalette::BrightText, DynamicColor::fixed(Qt::white));
  set(QPalette::PlaceholderText, SystemColors::secondaryLabel());
  set(QPalette::Highlight, SystemColors::controlAccent());
  set(QPalette::HighlightedText, DynamicColor::fixed(Qt::white));
  set(QPalette::Link, SystemColors::systemBlue());
  set(QPalette::LinkVisited, SystemColors::systemBlue());
  set(QPalette::ToolTipBase, dynamicColor(0xFFFFFF, 0x3C3C3C));
  set(QPalette::ToolTipText, SystemColors::label());
  set(QPalette::Light, dynamicColor(0xFFFFFF, 0x6E6E6E));
  set(QPalette::Midlight, dynamicColor(0xE3E3E3, 0x505050));
  set(QPalette::Mid, dynamicColor(0xB8B8B8, 0x3C3C3C));
  set(QPalette::Dark, dynamicColor(0x9F9F9F, 0x232323));
  set(QPalette::Shadow, dynamicColor(0x767676, 0x141414));
  for (int role = 0; role < QPalette::NColorRoles; ++role) {
    const auto colorRole = static_cast<QPalette::ColorRole>(role);
    palette.setColor(QPalette::Disabled, colorRole, palette.color(QPalette::Active, colorRole));
  }
  // Disabled text still reads at 2:1 and more on its own background.
  const QColor disabled = dark ? QColor(0x8C, 0x8C, 0x8C) : QColor(0x8E, 0x8E, 0x8E);
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                          QPalette::PlaceholderText}) {
    palette.setColor(QPalette::Disabled, role, disabled);
  }
  return palette;
}

void installPaintTimeAppearance() {
  static bool installed = false;
  if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  installed = true;
  QCoreApplication::instance()->installEventFilter(new PaintTimeAppearance(QCoreApplication::instance()));
}

}  // namespace quillmark
