#pragma once

// The user's accessibility display options: reduced motion, increased
// contrast and reduced transparency. Read from the desktop's settings portal
// where there is one (animations switched off mean reduced motion; the
// appearance's high contrast means increased contrast; the portal has no
// transparency setting, so that one stays off), fixed by a test override
// otherwise. `changed` fires whenever a value in force changes. Main thread.

#include <QObject>

#include <optional>

namespace quillmark {

struct AccessibilityOptionValues {
  bool reduceMotion = false;
  bool increaseContrast = false;
  bool reduceTransparency = false;

  bool operator==(const AccessibilityOptionValues&) const = default;
};

class AccessibilityOptions : public QObject {
  Q_OBJECT

 public:
  static AccessibilityOptions& shared();

  AccessibilityOptionValues values() const;
  bool reduceMotion() const { return values().reduceMotion; }
  bool increaseContrast() const { return values().increaseContrast; }
  bool reduceTransparency() const { return values().reduceTransparency; }

  // Tests fix the options here; none goes back to the desktop's.
  void setOverride(std::optional<AccessibilityOptionValues> values);

 signals:
  void changed(const AccessibilityOptionValues& values);

 private:
  AccessibilityOptions();
  AccessibilityOptionValues readDesktop() const;
  void replace(std::optional<AccessibilityOptionValues> override,
               std::optional<AccessibilityOptionValues> desktop);

  std::optional<AccessibilityOptionValues> m_override;
  mutable std::optional<AccessibilityOptionValues> m_desktop;
};

}  // namespace quillmark
