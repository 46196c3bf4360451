#pragma once

// The first-run setup's window as its owners drive it: created for the
// settings store, centred on the window it belongs to, ended with "Get
// started" (the answers) or "Skip for now". Either end marks the setup as
// done so it is not offered again. The page of choices itself is the
// settings windows' work; until it exists the window offers the two ends
// with the answers the current settings stand for.

#include "app/settings/SetupChoices.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace quillmark {

class AppSettings;

// Owners let it go with deleteLater: it ends from its own buttons.
class SetupWizardWindowController : public QObject {
 public:
  explicit SetupWizardWindowController(AppSettings& settings, QObject* parent = nullptr);
  ~SetupWizardWindowController() override;

  // Called once with the answers on "Get started"; without it the answers go
  // to the settings directly.
  std::function<void(const SetupChoices&)> applyChoices;
  // Called when the wizard ends, after either button.
  std::function<void()> onComplete;

  QWidget* window() const { return m_window.get(); }
  // Centres the wizard on `window`, kept inside that screen's visible area.
  void centerOnWindow(const QWidget* window);
  void showWindow();
  void close();

  void getStarted(const SetupChoices& choices);
  void skip();
  // The answers the current settings stand for.
  static SetupChoices currentChoices(const AppSettings& settings);

 private:
  void finish();

  AppSettings& m_settings;
  std::unique_ptr<QWidget> m_window;
  bool m_finished = false;
};

}  // namespace quillmark
