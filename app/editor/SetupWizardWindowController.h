#pragma once

// The first-run setup's window: the three setup questions asked once, ended
// with "Get started" (the answers) or "Skip for now". Either end marks the
// setup as done so it is not offered again; closing it from its title bar
// is skipping. The shell offers it at first launch, an editor after a reset
// of all settings.

#include "app/settings/SetupChoices.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace quillmark {

class AppSettings;

class SetupWizardWindowController : public QWidget {
 public:
  explicit SetupWizardWindowController(AppSettings& settings, QWidget* parent = nullptr);

  // The answers, once, at "Get started"; without it the settings take them.
  std::function<void(const SetupChoices&)> applyChoices;
  // The wizard ended, after either button; the setup counts as completed.
  // Owners may let the wizard go from here, with deleteLater.
  std::function<void()> onComplete;

  // The answers the controls show now.
  SetupChoices choices() const;
  // Centred on the window, inside the visible frame of its screen; on the
  // primary screen without one.
  void centerOnWindow(const QWidget* window);
  void showWindow();
  // Takes the wizard away without an answer: the setup stays due.
  void dismiss();

  void getStarted() { getStarted(choices()); }
  void getStarted(const SetupChoices& answers);
  void skip();

  QPushButton* getStartedButton() const { return m_getStarted; }
  QPushButton* skipButton() const { return m_skip; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void finish();

  AppSettings& m_settings;
  QCheckBox* m_background;
  QComboBox* m_arrow;
  QCheckBox* m_dark;
  QPushButton* m_getStarted;
  QPushButton* m_skip;
  bool m_finished = false;
};

}  // namespace quillmark
