#pragma once

// The first-run setup window: three defaults chosen on illustrated cards
// (a backdrop or none, the arrow style, light or dark), then "Get started"
// applies them or "Skip for now" leaves the settings alone. Either end, and
// closing the window, marks the setup as completed, once: `onComplete` runs
// exactly once. The shell offers it at first launch, an editor after a reset
// of all settings. The window previews the chosen appearance at once.

#include "app/settings/SetupChoices.h"

#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;
class QScrollArea;

namespace quillmark {

class AppSettings;
class HandCursorSegmentedControl;
class SetupChoiceButton;

class SetupWizardWindowController : public QWidget {
 public:
  explicit SetupWizardWindowController(AppSettings& settings, QWidget* parent = nullptr);
  ~SetupWizardWindowController() override;

  // The answers at "Get started"; without it the settings store takes them.
  std::function<void(const SetupChoices&)> applyChoices;
  // The wizard ended (started, skipped or closed). Owners may let the
  // wizard go from here, with deleteLater.
  std::function<void()> onComplete;

  const SetupChoices& choices() const { return m_choices; }
  bool answered() const { return m_answered; }

  // The wizard's centre on the window's, kept inside the visible frame of
  // that window's screen. Nothing without a window, or for its own.
  void centerOnWindow(const QWidget* window);
  void showWindow();
  // Takes the wizard away without an answer: the setup stays due.
  void dismiss();

  // --- Answers and ends ---
  void backgroundChanged(int tag);
  void arrowChanged(int tag);
  void appearanceChanged(int segment);
  void start();
  void skip();
  // Starts with these answers, as if chosen on the cards.
  void getStarted(const SetupChoices& answers);
  void getStarted() { start(); }
  // The cards and the control from `choices`, the window in the chosen appearance.
  void refresh();

  const std::vector<SetupChoiceButton*>& backgroundButtons() const { return m_backgroundButtons; }
  const std::vector<SetupChoiceButton*>& arrowButtons() const { return m_arrowButtons; }
  HandCursorSegmentedControl& appearanceControl() const { return *m_appearanceControl; }
  QPushButton* getStartedButton() const { return m_startButton; }
  QPushButton* skipButton() const { return m_skipButton; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void finish(bool apply);
  void hideWizard();
  void applyColors();

  AppSettings& m_settings;
  SetupChoices m_choices;
  std::vector<SetupChoiceButton*> m_backgroundButtons;
  std::vector<SetupChoiceButton*> m_arrowButtons;
  HandCursorSegmentedControl* m_appearanceControl;
  QPushButton* m_skipButton;
  QPushButton* m_startButton;
  QScrollArea* m_scroll = nullptr;
  std::vector<QWidget*> m_texts;
  bool m_answered = false;
};

}  // namespace quillmark
