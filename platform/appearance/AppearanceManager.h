#pragma once

// Which appearance applies where. The application may choose light or dark
// (none: follow the desktop); the desktop's own is the portal's colour scheme,
// or, without a portal, the lightness of the palette's window colour. A widget
// may be given an appearance of its own, which its descendants inherit.
// Whenever a widget's effective appearance changes it receives an
// AppearanceChangeEvent. Main thread only.

#include "platform/appearance/Appearance.h"

#include <QObject>

#include <optional>

class QWidget;

namespace quillmark {

class AppearanceManager : public QObject {
  Q_OBJECT

 public:
  static AppearanceManager& shared();

  std::optional<Appearance> applicationAppearance() const { return m_application; }
  void setApplicationAppearance(std::optional<Appearance> appearance);

  // The desktop's appearance, read once and then followed.
  Appearance systemAppearance() const;
  // Tests fix the desktop's appearance here; the portal is then not asked.
  // None goes back to the desktop.
  void setSystemAppearanceOverride(std::optional<Appearance> appearance);

  // The application's choice, else the desktop's.
  Appearance effectiveAppearance() const;
  // The nearest own appearance of the widget or an ancestor, else the
  // application's effective one.
  Appearance effectiveAppearance(const QWidget* widget) const;

  std::optional<Appearance> widgetAppearance(const QWidget* widget) const;
  void setWidgetAppearance(QWidget* widget, std::optional<Appearance> appearance);

 signals:
  // The application's effective appearance changed.
  void appearanceChanged(Appearance appearance);

 private:
  AppearanceManager();
  void updateSystemAppearance(Appearance appearance);
  void applyChange(Appearance before);
  std::optional<Appearance> readDesktop() const;

  std::optional<Appearance> m_application;
  std::optional<Appearance> m_override;
  mutable std::optional<Appearance> m_desktop;
};

}  // namespace quillmark
